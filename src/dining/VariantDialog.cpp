/*
 * Changes the variant of an open order line. The functions in specdlg do the database work:
 * SpecCaptions supplies the button texts and WriteSpec stores the choice, and the dialog for
 * variant and notes uses WriteSpec too. Tgg is a thin window over them that reads its line from
 * LineSx, which must be set before it is shown. Choosing a variant writes it, refreshes the
 * figures and closes.
 */
#include "dining/VariantDialog.h"
#include "data/TillSession.h"

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

using openorder::LocalQuery;

REGISTER_WINDOW(Tgg)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
QString Filter() { return QLatin1String(openorder::kFilter); }

// bh and sl of the open line.
bool LineOf(const QString &sx, QString *bh, double *sl) {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("bh,sl"), sx);
    // Neither output is touched when the line is not found, so callers must test the result before
    // using them.
    if (q.IsEmpty()) return false;
    *bh = q["bh"].AsString().trimmed();
    *sl = q["sl"].AsFloat();
    return true;
}
}  // namespace

namespace specdlg {

// The list has eight entries in every case, with an empty text for a variant that has no name or
// when the line or product is missing, so callers can index it without checking its length.
// Variant k is at k - 1: a third variant named "L" at 12 gives "L 12元" at index 2. productName may
// be null and is left unchanged if nothing is found.
QStringList SpecCaptions(const QString &sx, QString *productName) {
    QStringList out;
    for (int k = 0; k < 8; ++k) out << QString();
    QString bh;
    double qty = 0;
    if (!LineOf(sx, &bh, &qty)) return out;
    LocalQuery z;
    z.SetSQL(QStringLiteral("select * from zcp where bh=:bh"));
    z.Param(QStringLiteral("bh"), bh);
    z.Open();
    if (z.IsEmpty()) return out;
    if (productName) *productName = z["mc"].AsString().trimmed();
    const bool member = !Session().MemberCardNo.trimmed().isEmpty();
    for (int k = 1; k <= 8; ++k) {
        const QString name = z[QStringLiteral("dgg%1").arg(k)].AsString().trimmed();
        if (name.isEmpty()) continue;
        const TField price = z[(member ? QStringLiteral("djgv%1") : QStringLiteral("djg%1")).arg(k)];
        out[k - 1] = name + S(" ") + FloatToStr(price.AsFloat()) + S("元");
    }
    return out;
}

// k must be 1 to 8, because it becomes part of the column names. Returns false, with nothing
// written, if the line or its product is missing. Database errors are passed on, so callers need
// to catch EDatabaseError.
bool WriteSpec(const QString &sx, int k, QString *spec) {
    QString bh;
    double qty = 0;
    if (!LineOf(sx, &bh, &qty)) return false;
    LocalQuery z;
    z.SetSQL(QStringLiteral("select * from zcp where bh=:bh"));
    z.Param(QStringLiteral("bh"), bh);
    z.Open();
    if (z.IsEmpty()) return false;
    const QString name = z[QStringLiteral("dgg%1").arg(k)].AsString().trimmed();
    const double price = z[QStringLiteral("djg%1").arg(k)].AsFloat();
    LocalQuery u;
    u.SetSQL(QStringLiteral("update cp set mc=:mc,dj=:dj,dj2=:dj2,dj3=:dj3,jg=:jg,jg2=:jg2,gg=:gg where %1 and sx=:sx")
                 .arg(Filter()));
    // The name is built from the product row, not from the line's present mc, so choosing again
    // replaces the variant instead of appending a second one.
    u.Param(QStringLiteral("mc"), z["mc"].AsString().trimmed() + S("\\") + name);
    for (const char *c : {"dj", "dj2", "dj3"}) u.Param(QLatin1String(c), price);
    // Both amounts follow from the line's present quantity: a price of 12 with sl 2 gives 24.
    u.Param(QStringLiteral("jg"), price * qty);
    u.Param(QStringLiteral("jg2"), price * qty);
    u.Param(QStringLiteral("gg"), name);
    u.Param(QStringLiteral("sx"), sx.trimmed());
    openorder::Bind(u);
    u.ExecSQL();
    if (spec) *spec = name;
    return true;
}

}  // namespace specdlg

Tgg::Tgg(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("gg"), S("规格"), 540, 470) {
    closeButton = dining::TitleBar(this, 540, S("规格"), QStringLiteral("closeButton"));
    productName = dining::NameLabel(this, QStringLiteral("productName"), QRect(24, 64, 492, 40));
    chooseVariantCaption = dining::Label(this, QStringLiteral("chooseVariantCaption"), S("请选择规格"), QRect(24, 106, 492, 30),
                             QStringLiteral("QLabel{color:" TOUCH_SECONDARY_PRESSED ";font-size:17px;}"));
    chooseVariantCaption->setAlignment(Qt::AlignCenter);
    // Slot 0 is unused so that k is the variant number passed to WriteSpec.
    bgg[0] = nullptr;
    for (int k = 1; k <= 8; ++k) {
        bgg[k] = touch::MakeButton(this, QStringLiteral("bgg%1").arg(k), QString(), touch::PrimaryStyle());
        const int col = (k - 1) % 2, row = (k - 1) / 2;
        bgg[k]->setGeometry(24 + col * 252, 146 + row * 78, 240, 68);
        bgg[k]->setStyleSheet(QStringLiteral("QPushButton{background:" TOUCH_PRIMARY ";color:#fff;border:none;border-radius:4px;"
                                             "font-size:21px;font-weight:600;}QPushButton:pressed{background:" TOUCH_PRIMARY_PRESSED ";}"));
        OnClick(bgg[k], this, [this, k] { variantClicked(k); });
    }
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

void Tgg::FormShow() {
    CentreOnOrdering();
    QString name;
    const QStringList captions = specdlg::SpecCaptions(LineSx, &name);
    productName->setText(name);
    // Starts at 1 so that one row of height remains even without variants. With 5 as the last used
    // variant, (5 + 1) / 2 gives 3 rows and a height of 146 + 234 + 14 = 394.
    int last = 1;
    for (int k = 1; k <= 8; ++k) {
        bgg[k]->setText(captions.at(k - 1));
        bgg[k]->setVisible(!captions.at(k - 1).isEmpty());
        if (!captions.at(k - 1).isEmpty()) last = k;
    }
    // the window ends below the last row of variant buttons
    setFixedHeight(146 + ((last + 1) / 2) * 78 + 14);
}

void Tgg::variantClicked(int k) {
    try {
        specdlg::WriteSpec(LineSx, k);
    } catch (const EDatabaseError &e) {
        dining::Info(dining::WriteErrorText(e.Message()));
        // After a database error the window stays open so that the cashier can choose again.
        return;
    }
    // The figures are refreshed after the write and before the second screen is mirrored, so that
    // both work from the new variant.
    dining::RefreshLineFigures();
    MirrorSecondScreen();
    close();
}
