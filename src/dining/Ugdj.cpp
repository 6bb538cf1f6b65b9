/*
 * Lets the cashier type a new unit price for the current order line and stores it on that line.
 * FormShow checks the user's right and shows the line's name and present price; the keypad and the
 * keyboard fill RzEdit1, and Enter or "确定" leads to FlatButton4Click. That handler checks the
 * figure, hands it to pricedlg::WritePrice, and then has the order figures and the second screen
 * brought up to date. The line number is asked for again on confirming and is not kept in the
 * dialog.
 */
#include "dining/Ugdj.h"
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
QString Filter() { return QLatin1String(openorder::kFilter); }
}  // namespace

namespace pricedlg {

// Reads the line first, because the amount needs its quantity sl: price 12.5 on a line with sl 3
// writes dj 12.5 and 37.5 in both jg and jg2. With no matching line nothing is written.
bool WritePrice(const QString &sx, double price) {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("sx,bh,sl"), sx);
    if (q.IsEmpty()) return false;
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
    u.Param(QStringLiteral("bh"), q["bh"].AsString().trimmed());
    u.Param(QStringLiteral("sx"), q["sx"].AsString().trimmed());
    // Bind goes with the Filter() text in the where clause; it has to run before ExecSQL, as the
    // other parameters do.
    openorder::Bind(u);
    u.ExecSQL();
    return true;
}

}  // namespace pricedlg

Tgdj::Tgdj(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("gdj"), S("修改单价"), 420, 624) {
    Image2 = dining::TitleBar(this, 420, S("修改商品单价"), QStringLiteral("Image2"));
    RzLabel3 = dining::NameLabel(this, QStringLiteral("RzLabel3"), QRect(24, 64, 372, 40));
    RzLabel4 = dining::Label(this, QStringLiteral("RzLabel4"), S("现单价："), QRect(24, 106, 372, 32),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:20px;}"));
    RzLabel4->setAlignment(Qt::AlignCenter);
    dining::Label(this, QStringLiteral("RzLabel1"), S("新单价："), QRect(24, 146, 100, 56),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    RzEdit1 = dining::FigureEdit(this, QStringLiteral("RzEdit1"), QRect(124, 146, 220, 56));
    dining::Label(this, QStringLiteral("RzLabel2"), S("元"), QRect(352, 146, 44, 56),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    Keys = dining::Keypad(this, 24, 216, 116, 70, 12, S("."));
    BNumd = Keys.value(QStringLiteral("BNumd"));
    BNumt = Keys.value(QStringLiteral("BNumt"));
    FlatButton3 = touch::MakeButton(this, QStringLiteral("FlatButton3"), S("取消"), touch::SecondaryStyle());
    FlatButton4 = touch::MakeButton(this, QStringLiteral("FlatButton4"), S("确定"), touch::PrimaryStyle());
    FlatButton3->setGeometry(24, 546, 180, 60);
    FlatButton4->setGeometry(216, 546, 180, 60);

    HookKeys(RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, true);
    dining::KeypadTypesInto(Keys, RzEdit1);
    OnClick(FlatButton4, this, [this] { FlatButton4Click(); });
    connect(FlatButton3, &QPushButton::clicked, this, [this] { close(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

// The right is checked at every showing, before any line data are read. If the line is not found,
// the name is blank and the price label has no figure between its caption and "元".
void Tgdj::FormShow() {
    CentreOnOrdering();
    if (!CheckUserRight(Session().UserNo, S("修改单价"))) {
        close();
        return;
    }
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("mc,sl,dj"), CurrentLineNo());
    RzLabel3->setText(q.IsEmpty() ? QString() : q["mc"].AsString().trimmed());
    RzLabel4->setText(S("现单价：") + (q.IsEmpty() ? QString() : FloatToStr(q["dj"].AsFloat())) + S("元"));
    RzEdit1->clear();
    RzEdit1->setFocus();
}

bool Tgdj::RzEdit1KeyPress(QChar key) {
    // NumberKeyPasses sees each key before the Enter test, so Enter confirms only when it lets
    // '\r' through. Enter then returns false, because it has already been dealt with.
    if (!dining::NumberKeyPasses(RzEdit1, key, 2)) return false;
    if (key == QLatin1Char('\r')) {
        FlatButton4Click();
        return false;
    }
    return true;
}

// An empty field means no change: the dialog closes without writing. A refused price leaves it
// open for another try.
void Tgdj::FlatButton4Click() {
    if (RzEdit1->text().trimmed().isEmpty()) {
        close();
        return;
    }
    // Text that is no number ("nan", "inf" pasted in) is refused like a price
    // out of range, never read as 0.
    bool number = false;
    const double price = StrToFloatDef(RzEdit1->text(), 0, &number);
    if (!number) {
        dining::Info(S("单价必须为合法的数字。"));
        RzEdit1->setFocus();
        return;
    }
    // The limit itself is allowed: 10000 passes, 10000.01 is refused.
    if (price > 10000) {
        dining::Info(S("单价不能大于10000！"));
        return;
    }
    // On a database error the dialog stays open with the typed price, and neither the figures nor
    // the second screen are refreshed.
    try {
        pricedlg::WritePrice(CurrentLineNo(), price);
    } catch (const EDatabaseError &e) {
        dining::Info(dining::WriteErrorText(e.Message()));
        return;
    }
    dining::RefreshLineFigures();
    MirrorSecondScreen();
    close();
}
