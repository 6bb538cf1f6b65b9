/*
 * Lets a cashier with the needed right type a new unit price for the current open order line.
 * FormShow checks the right and shows the line's name and present price. The typed text is checked
 * in confirmClicked, and pricedlg::WritePrice then stores the price together with the amount and
 * the marks of a hand-made price. After a successful write the line figures and the second screen
 * are refreshed before the dialog closes.
 */
#include "dining/PriceDialog.h"
#include "data/TillSession.h"

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "order/OrderScreens.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

using openorder::LocalQuery;

REGISTER_WINDOW(Tgdj)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Statements built with this filter need openorder::Bind before they run, as in WritePrice.
QString Filter() { return QLatin1String(openorder::kFilter); }
}  // namespace

namespace pricedlg {

// Checks neither the range of the price nor the user's right; both are done in the dialog, so
// another caller has to do them itself. Database errors are passed on to the caller.
bool WritePrice(const QString &sx, double price) {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("sx,bh,sl"), sx);
    if (q.IsEmpty()) return false;
    // The amount is worked out from the stored quantity: a price of 12.5 with sl 3 puts 37.5 in
    // both jg and jg2. Writing dj alone would leave the line with an amount that belongs to its
    // old price.
    const double amount = ordercmd::ViaText(price * q["sl"].AsFloat());
    // Price and hand-price marks in one statement: the discount engine keeps a
    // hand price only when both marks are there.
    LocalQuery u;
    u.SetSQL(QStringLiteral("update cp set dj=:dj,jg=:jg,jg2=:jg2,zkcz=:zkcz,zkxgdj=:zkxgdj where %1 and bh=:bh "
                            "and sx=:sx")
                 .arg(Filter()));
    u.Param(QStringLiteral("dj"), price);
    u.Param(QStringLiteral("jg"), amount);
    u.Param(QStringLiteral("jg2"), amount);
    u.Param(QStringLiteral("zkcz"), S("修改单价"));
    u.Param(QStringLiteral("zkxgdj"), S("已改单价"));
    // The key values come from the row just read, so the update addresses the line by product and
    // line number as they are stored.
    u.Param(QStringLiteral("bh"), q["bh"].AsString().trimmed());
    u.Param(QStringLiteral("sx"), q["sx"].AsString().trimmed());
    openorder::Bind(u);
    u.ExecSQL();
    return true;
}

}  // namespace pricedlg

Tgdj::Tgdj(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("gdj"), S("修改单价"), 420, 624) {
    closeButton = dining::TitleBar(this, 420, S("修改商品单价"), QStringLiteral("closeButton"));
    productName = dining::NameLabel(this, QStringLiteral("productName"), QRect(24, 64, 372, 40));
    currentPrice = dining::Label(this, QStringLiteral("currentPrice"), S("现单价："), QRect(24, 106, 372, 32),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:20px;}"));
    currentPrice->setAlignment(Qt::AlignCenter);
    dining::Label(this, QStringLiteral("newPriceCaption"), S("新单价："), QRect(24, 146, 100, 56),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    priceEdit = dining::FigureEdit(this, QStringLiteral("priceEdit"), QRect(124, 146, 220, 56));
    dining::Label(this, QStringLiteral("yuanCaption"), S("元"), QRect(352, 146, 44, 56),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    Keys = dining::Keypad(this, 24, 216, 116, 70, 12, S("."));
    BNumd = Keys.value(QStringLiteral("BNumd"));
    BNumt = Keys.value(QStringLiteral("BNumt"));
    cancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), S("取消"), touch::SecondaryStyle());
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), S("确定"), touch::PrimaryStyle());
    cancelButton->setGeometry(24, 546, 180, 60);
    confirmButton->setGeometry(216, 546, 180, 60);

    HookKeys(priceEdit, [this](QChar k) { return priceKeyPress(k); }, touch::Holds::Digits);
    dining::KeypadTypesInto(Keys, priceEdit);
    OnClick(confirmButton, this, [this] { confirmClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

void Tgdj::FormShow() {
    CentreOnOrdering();
    // The right is checked at each showing for the user of the present session, so a change of
    // cashier takes effect at once. Without it the dialog closes before any line data is read.
    if (!CheckUserRight(Session().UserNo, S("修改单价"))) {
        close();
        return;
    }
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("mc,sl,dj"), CurrentLineNo());
    productName->setText(q.IsEmpty() ? QString() : q["mc"].AsString().trimmed());
    // A dj of 12.5 reads "现单价：12.5元". If the line is gone, the figure between the caption and the
    // unit stays blank.
    currentPrice->setText(S("现单价：") + (q.IsEmpty() ? QString() : FloatToStr(q["dj"].AsFloat())) + S("元"));
    priceEdit->clear();
    priceEdit->setFocus();
}

// Enter has to pass the number filter first and then confirms. It returns false because
// confirmClicked has already dealt with it, and may have closed the dialog.
bool Tgdj::priceKeyPress(QChar key) {
    if (!dining::NumberKeyPasses(priceEdit, key, 2)) return false;
    if (key == QLatin1Char('\r')) {
        confirmClicked();
        return false;
    }
    return true;
}

void Tgdj::confirmClicked() {
    // Confirming an empty field means no change: the old price stays and no hand-price mark is
    // set.
    if (priceEdit->text().trimmed().isEmpty()) {
        close();
        return;
    }
    // Text that is no number ("nan", "inf" pasted in) is refused like a price
    // out of range, never read as 0.
    bool number = false;
    const double price = StrToFloatDef(priceEdit->text(), 0, &number);
    if (!number) {
        dining::Info(S("单价必须为合法的数字。"));
        priceEdit->setFocus();
        return;
    }
    // The limit itself is allowed: 10000 passes, 10000.01 is refused. The dialog stays open with
    // the typed text so that it can be corrected.
    if (price > 10000) {
        dining::Info(S("单价不能大于10000！"));
        return;
    }
    try {
        pricedlg::WritePrice(CurrentLineNo(), price);
    } catch (const EDatabaseError &e) {
        // After a failed write the dialog also stays open, and the refresh below is skipped
        // because nothing new was stored.
        dining::Info(dining::WriteErrorText(e.Message()));
        return;
    }
    dining::RefreshLineFigures();
    MirrorSecondScreen();
    close();
}
