/*
 * Changes the quantity of an open order line, or takes the first quantity of a weighed one.
 * ShowQuantityDialog sets the line and the entry mode, then FormShow loads the line and picks the
 * panel to show. Each change of RzEdit1 recalculates the price preview through UpdatePriceLabels.
 * FlatButton4Click checks limit, zero and stock in that order before qtydlg::WriteQuantity stores
 * the line together with its set meal components.
 */
#include "dining/Usl.h"
#include "data/TillSession.h"

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "order/OrderScreens.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

using openorder::LocalQuery;

REGISTER_WINDOW(Tsl)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kLimitText = QStringLiteral("数量不能大于1000！");
const QString kZeroText = QStringLiteral("数量必须大于0！");
}  // namespace

namespace qtydlg {

// Recalculates everything on the line that depends on the quantity: amount, portions, note
// surcharge and packing. Returns false, with nothing written, when the line is not found.
bool WriteQuantity(const QString &sx, double qty) {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("sx,bh,mc,dw,sl,dj,jsdj,ggfs,xsfs"), sx);
    if (q.IsEmpty()) return false;
    const QString lineSx = q["sx"].AsString().trimmed();
    const QString bh = q["bh"].AsString().trimmed();
    const bool weighed = q["ggfs"].AsString().trimmed() == S("称重");
    const double surcharge = Session().TakeawaySurcharge;
    // portions, note surcharge and packing of a line with note price jsdj
    auto figures = [&](double jsdj, bool pays, int *fs, double *js, double *dbjs) {
        // A weighed line counts as one portion whatever it weighs. With jsdj 3 and a packing
        // surcharge of 1, a weighed quantity of 2.5 gives fs 1, js 3, dbjs 1; a quantity of 4 sold
        // by the piece gives fs 4, js 12, dbjs 4. Without packing dbjs is 0 in both cases.
        if (weighed) {
            *fs = 1;
            *js = jsdj;
            *dbjs = pays ? surcharge : 0;
        } else {
            const int n = static_cast<int>(qty);
            *fs = n;
            *js = n * jsdj;
            *dbjs = pays ? n * surcharge : 0;
        }
    };
    // The line and its components belong together, so one transaction spans both updates and
    // Commit comes only after the second.
    DbTransaction tx(dm->conn);
    int fs;
    double js, dbjs;
    figures(q["jsdj"].AsFloat(), ordercmd::PaysPacking(ordercmd::PackFlagOf(bh), q["xsfs"].AsString()), &fs, &js, &dbjs);
    ordercmd::UpdatePortions(lineSx, &bh, qty, ordercmd::ViaText(qty * q["dj"].AsFloat()), dbjs, fs, js);

    // a set meal's components keep their count per set meal
    ordercmd::ScaleComponents(lineSx, bh, q["sl"].AsFloat(), qty);
    tx.Commit();
    return true;
}

// An empty text means there is no objection. That covers a missing line, a product with no row
// where kms is 1, and a null kc, as well as enough stock.
QString StockShortText(const QString &sx, double qty, QString *stock) {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("bh,mc,dw"), sx);
    if (q.IsEmpty()) return QString();
    LocalQuery k;
    k.SetSQL(QStringLiteral("select kc from zcp where bh=:bh and kms=:kms"));
    k.Param(QStringLiteral("bh"), q["bh"].AsString().trimmed());
    k.Param(QStringLiteral("kms"), 1);
    k.Open();
    if (k.IsEmpty() || k["kc"].IsNull()) return QString();
    // Selling exactly what is left is allowed: with kc 5 a quantity of 5 passes, while 6 gives the
    // text and puts "5" in *stock. In the other cases *stock is not touched.
    if (!(qty > k["kc"].AsFloat())) return QString();
    const QString kc = k["kc"].AsString().trimmed();
    if (stock) *stock = kc;
    const QString dw = q["dw"].AsString().trimmed();
    return q["mc"].AsString().trimmed() + S("的库存只有") + kc + dw + S(";不够销售") + FloatToStr(qty) + dw;
}

}  // namespace qtydlg

Tsl::Tsl(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("sl"), S("修改数量"), 520, 580) {
    Image2 = dining::TitleBar(this, 520, S("修改数量"), QStringLiteral("Image2"));

    const QString plain = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}");
    RzLabel3 = dining::NameLabel(this, QStringLiteral("RzLabel3"), QRect(24, 64, 472, 40));
    RzLabel1 = dining::Label(this, QStringLiteral("RzLabel1"), S("当前数量："), QRect(24, 116, 120, 56), plain);
    RzEdit1 = dining::FigureEdit(this, QStringLiteral("RzEdit1"), QRect(144, 116, 272, 56));
    // Set before textChanged is connected further down, so this first text does not start a price
    // lookup while there is no line yet.
    RzEdit1->setText(S("1"));
    RzLabel2 = dining::Label(this, QStringLiteral("RzLabel2"), QString(), QRect(426, 116, 70, 56), plain);

    RzPanel4 = new QWidget(this);
    RzPanel4->setObjectName(QStringLiteral("RzPanel4"));
    RzPanel4->setGeometry(24, 182, 472, 40);
    dining::Label(RzPanel4, QStringLiteral("RzLabel7"), S("价格："), QRect(0, 0, 70, 40), plain);
    RzLabel8 = dining::Label(RzPanel4, QStringLiteral("RzLabel8"), QString(), QRect(70, 0, 160, 40),
                             QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:22px;font-weight:700;}"));
    dining::Label(RzPanel4, QStringLiteral("RzLabel10"), S("单价："), QRect(250, 0, 70, 40), plain);
    RzLabel11 = dining::Label(RzPanel4, QStringLiteral("RzLabel11"), QString(), QRect(320, 0, 150, 40), plain);
    // Takes the same place as RzPanel4. FormShow shows one and hides the other, and must always
    // switch both.
    RzPanel2 = new QWidget(this);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setGeometry(24, 182, 472, 40);
    dining::Label(RzPanel2, QStringLiteral("RzLabel4"), S("价格："), QRect(0, 0, 70, 40), plain);
    RzLabel5 = dining::Label(RzPanel2, QStringLiteral("RzLabel5"), QString(), QRect(70, 0, 200, 40),
                             QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:22px;font-weight:700;}"));
    RzPanel2->hide();

    Keys = dining::Keypad(this, 24, 236, 100, 74, 10, S("00"));
    BNumd = Keys.value(QStringLiteral("BNumd"));
    BNumt = Keys.value(QStringLiteral("BNumt"));
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("加一"), touch::SecondaryStyle());
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("减一"), touch::SecondaryStyle());
    FlatButton3 = touch::MakeButton(this, QStringLiteral("FlatButton3"), S("删除"),
                                    QStringLiteral("QPushButton{background:" TOUCH_DANGER ";color:#fff;border:none;border-radius:4px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:" TOUCH_DANGER_PRESSED ";}"));
    FlatButton4 = touch::MakeButton(this, QStringLiteral("FlatButton4"), S("确定"), touch::PrimaryStyle());
    FlatButton1->setGeometry(356, 236, 140, 74);
    FlatButton2->setGeometry(356, 320, 140, 74);
    FlatButton3->setGeometry(356, 404, 140, 74);
    FlatButton4->setGeometry(356, 488, 140, 74);

    HookKeys(RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, true);
    // textChanged also fires for setText, so the plus and minus buttons and the stock correction
    // refresh the preview without calling it themselves.
    connect(RzEdit1, &QLineEdit::textChanged, this, [this] { UpdatePriceLabels(); });
    for (QPushButton *b : Keys) {
        // Keys holds these two as well; they get handlers of their own below, and without the skip
        // each press would also be typed as a digit.
        if (b == BNumd || b == BNumt) continue;
        OnClick(b, this, [this, b] { BNumClick(b); });
    }
    OnClick(BNumd, this, [this] { BNumdClick(); });
    OnClick(BNumt, this, [this] { BNumtClick(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    OnClick(FlatButton3, this, [this] { FlatButton3Click(); });
    OnClick(FlatButton4, this, [this] { FlatButton4Click(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

void Tsl::FormShow() {
    CentreOnOrdering();
    const bool weighing = EntryMode == S("称重");
    // Only weighing keeps the line handed in by the caller; otherwise the current order line
    // replaces it. LineSx must be settled before the text is set below, because the textChanged
    // handler looks the line up by it.
    if (!weighing) LineSx = CurrentLineNo().trimmed();
    QString ggfs;
    {
        LocalQuery q;
        openorder::OpenLine(q, QStringLiteral("mc,sl,dw,ggfs"), LineSx);
        RzLabel3->setText(q.IsEmpty() ? QString() : q["mc"].AsString().trimmed());
        RzLabel2->setText(q.IsEmpty() ? QString() : q["dw"].AsString().trimmed());
        ggfs = q.IsEmpty() ? QString() : q["ggfs"].AsString().trimmed();
        if (!weighing) RzEdit1->setText(q.IsEmpty() ? QString() : q["sl"].AsString().trimmed());
    }
    if (weighing) {
        RzEdit1->clear();
        RzLabel1->setText(S("输入数量："));
        RzPanel2->show();
        RzPanel4->hide();
    } else {
        RzLabel1->setText(S("当前数量："));
        RzPanel2->hide();
        RzPanel4->show();
    }
    KeypadFresh = true;
    RzEdit1->setFocus();
    // The key follows the line's ggfs and not the entry mode, so a weighed line gets the decimal
    // point when its quantity is changed later, too.
    BNumd->setText(ggfs == S("称重") ? S(".") : S("00"));
    // Called directly because textChanged stays silent when the text is the same as at the last
    // showing, and the labels would then keep the price of another line.
    UpdatePriceLabels();
    RzEdit1->selectAll();
}

// Fills the labels of both panels, so it need not know which one is visible: dj 12.5 and a typed 3
// show 37.5. An empty field clears them; a line that is not found leaves them as they are.
void Tsl::UpdatePriceLabels() {
    if (RzEdit1->text().isEmpty()) {
        RzLabel5->clear();
        RzLabel8->clear();
        RzLabel11->clear();
        return;
    }
    try {
        LocalQuery q;
        openorder::OpenLine(q, QStringLiteral("dj,ggfs"), LineSx);
        if (q.IsEmpty()) return;
        const QString amount = FloatToStr(q["dj"].AsFloat() * StrToFloatDef(RzEdit1->text(), 0));
        RzLabel5->setText(amount);
        RzLabel8->setText(amount);
        RzLabel11->setText(q["dj"].AsString().trimmed());
    } catch (const EDatabaseError &e) {
        qWarning("quantity: amount preview not shown (%s); the labels keep their last figures", e.what());
    }
}

QString Tsl::LineGgfs() {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("ggfs,mc"), LineSx);
    return q.IsEmpty() ? QString() : q["ggfs"].AsString().trimmed();
}

// Has a side effect: an empty field is first filled with the stored quantity. Pressing "加一" on an
// empty field for a line with sl 2 therefore gives 3, not 1.
double Tsl::CurrentSl() {
    if (RzEdit1->text().isEmpty()) {
        LocalQuery q;
        openorder::OpenLine(q, QStringLiteral("mc,sl,dw"), LineSx);
        if (!q.IsEmpty()) RzEdit1->setText(q["sl"].AsString().trimmed());
    }
    return StrToFloatDef(RzEdit1->text(), 0);
}

bool Tsl::RzEdit1KeyPress(QChar key) {
    if (!dining::NumberKeyPasses(RzEdit1, key, 2)) return false;
    // The line is looked up only when the key is a decimal point; other keys do not cost a query.
    if (key == QLatin1Char('.') && LineGgfs() != S("称重")) {
        dining::Info(RzLabel3->text().trimmed() + S(" 不是称重商品，不能以小数销售！"));
        return false;
    }
    if (key == QLatin1Char('\r')) {
        FlatButton4Click();
        return false;
    }
    return true;
}

void Tsl::BNumClick(QPushButton *key) {
    // The first digit after opening replaces the loaded quantity and later ones are appended: with
    // 2 shown, pressing 5 and then 0 gives 5 and then 50.
    if (KeypadFresh) {
        KeypadFresh = false;
        RzEdit1->clear();
    }
    touch::InjectKey(RzEdit1, key->text().at(0));
}

void Tsl::BNumdClick() {
    KeypadFresh = false;
    // The caption set in FormShow is also the switch: changing its text there without changing it
    // here would make the key type a decimal point.
    if (BNumd->text() == S("00")) {
        touch::InjectKey(RzEdit1, QLatin1Char('0'));
        touch::InjectKey(RzEdit1, QLatin1Char('0'));
    } else {
        touch::InjectKey(RzEdit1, QLatin1Char('.'));
    }
}

void Tsl::BNumtClick() {
    KeypadFresh = false;
    touch::Backspace(RzEdit1);
}

void Tsl::FlatButton1Click() {
    const double v = CurrentSl();
    if (v > 1000) {
        dining::Info(kLimitText);
        return;
    }
    RzEdit1->setText(FloatToStr(v + 1));
}

void Tsl::FlatButton2Click() {
    const double v = CurrentSl();
    // Stops at 1, so stepping down a whole quantity does not reach 0. A weighed 1.5 still goes to
    // 0.5.
    if (v > 1) RzEdit1->setText(FloatToStr(v - 1));
}

void Tsl::FlatButton3Click() {
    // The order core deletes the current line: point it at the line shown
    // here. A newly added weighed line is not under the grid cursor yet, and
    // the delete must not take the line the cursor still stands on.
    if (OrderScreens().setCurrentLine && !LineSx.trimmed().isEmpty()) OrderScreens().setCurrentLine(LineSx.trimmed());
    ExecOrderFunction(S("删除"));
    close();
}

void Tsl::FlatButton4Click() {
    if (RzEdit1->text().trimmed().isEmpty()) {
        close();
        return;
    }
    // Text that cannot be read as a number becomes 0 here and is then turned away by the zero
    // check below.
    const double qty = StrToFloatDef(RzEdit1->text(), 0);
    if (qty > 1000) {
        dining::Info(kLimitText);
        return;
    }
    // A zero quantity would leave a line that sells nothing; deleting a line
    // has its own key.
    if (qty == 0) {
        dining::Info(kZeroText);
        RzEdit1->setFocus();
        return;
    }
    QString stock;
    // Checked before the write. When stock is short, the field is set to what is left and the
    // dialog stays open, so the cashier has to confirm the lower quantity.
    const QString shortText = qtydlg::StockShortText(LineSx, qty, &stock);
    if (!shortText.isEmpty()) {
        MessageBox(nullptr, shortText, S("信息"), MB_OK | MB_ICONINFORMATION);
        RzEdit1->setText(stock);
        return;
    }
    try {
        qtydlg::WriteQuantity(LineSx, qty);
    } catch (const EDatabaseError &e) {
        // After a database error the dialog stays open with the typed quantity, and the order
        // display is not refreshed.
        dining::Info(dining::WriteErrorText(e.Message()));
        return;
    }
    close();
    dining::RefreshLineFigures();
    MirrorSecondScreen();
}

void ShowQuantityDialog(const QString &sx, const QString &entryMode) {
    Tsl *w = qobject_cast<Tsl *>(EnsureWindow(QStringLiteral("Tsl")));
    // Both fields must be set before ShowModal, because FormShow reads them. sx counts only when
    // entryMode is "称重"; in other modes FormShow takes the current line.
    w->LineSx = sx;
    w->EntryMode = entryMode;
    w->ShowModal();
}
