/*
 * Changes the quantity of an open order line, or takes the weight of a weighed line. FormShow
 * picks the line and the look of the dialog from EntryMode, and each change of the text updates
 * the amount preview. Confirming checks the limits and the stock, then WriteQuantity stores the
 * quantity with the figures that depend on it. The order line is looked up afresh through LineSx
 * at each step, so LineSx must be set before anything else runs. ShowQuantityDialog sets the line
 * and the mode before it shows the window.
 */
#include "dining/QuantityDialog.h"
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

// Returns false without writing when no open line has the number. The limits and the stock are not
// checked here; confirmClicked does that beforehand. Database errors go to the caller.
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
        // With note price 1.5 and packing 1 on a line that pays it, a count of 3 gives 3 portions,
        // js 4.5 and dbjs 3. A weight of 2.35 gives 1 portion, js 1.5 and dbjs 1, since a weighed
        // line is one portion however heavy it is.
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
    // The line and its set meal components change in one transaction; an error between the two
    // writes leaves before Commit.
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

// An empty result means the sale may go on: the line is gone, the product has no stock row or no
// figure in it, or there is enough. Asking for exactly the stock is enough. The whole new quantity
// is compared, not the increase. With 5 份 in stock and 8 asked for, the text ends in
// "的库存只有5份;不够销售8份", and stock, if given, receives "5".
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
    if (!(qty > k["kc"].AsFloat())) return QString();
    const QString kc = k["kc"].AsString().trimmed();
    if (stock) *stock = kc;
    const QString dw = q["dw"].AsString().trimmed();
    return q["mc"].AsString().trimmed() + S("的库存只有") + kc + dw + S(";不够销售") + FloatToStr(qty) + dw;
}

}  // namespace qtydlg

Tsl::Tsl(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("sl"), S("修改数量"), 520, 580) {
    closeButton = dining::TitleBar(this, 520, S("修改数量"), QStringLiteral("closeButton"));

    const QString plain = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}");
    productName = dining::NameLabel(this, QStringLiteral("productName"), QRect(24, 64, 472, 40));
    quantityCaption = dining::Label(this, QStringLiteral("quantityCaption"), S("当前数量："), QRect(24, 116, 120, 56), plain);
    quantityEdit = dining::FigureEdit(this, QStringLiteral("quantityEdit"), QRect(144, 116, 272, 56));
    quantityEdit->setText(S("1"));
    unitLabel = dining::Label(this, QStringLiteral("unitLabel"), QString(), QRect(426, 116, 70, 56), plain);

    amountRow = new QWidget(this);
    amountRow->setObjectName(QStringLiteral("amountRow"));
    amountRow->setGeometry(24, 182, 472, 40);
    dining::Label(amountRow, QStringLiteral("amountCaption"), S("价格："), QRect(0, 0, 70, 40), plain);
    amount = dining::Label(amountRow, QStringLiteral("amount"), QString(), QRect(70, 0, 160, 40),
                             QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:22px;font-weight:700;}"));
    dining::Label(amountRow, QStringLiteral("unitPriceCaption"), S("单价："), QRect(250, 0, 70, 40), plain);
    unitPrice = dining::Label(amountRow, QStringLiteral("unitPrice"), QString(), QRect(320, 0, 150, 40), plain);
    // Takes the same place as amountRow. FormShow shows one of the two and hides the other, so
    // they must change together.
    weighedAmountRow = new QWidget(this);
    weighedAmountRow->setObjectName(QStringLiteral("weighedAmountRow"));
    weighedAmountRow->setGeometry(24, 182, 472, 40);
    dining::Label(weighedAmountRow, QStringLiteral("weighedAmountCaption"), S("价格："), QRect(0, 0, 70, 40), plain);
    weighedAmount = dining::Label(weighedAmountRow, QStringLiteral("weighedAmount"), QString(), QRect(70, 0, 200, 40),
                             QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:22px;font-weight:700;}"));
    weighedAmountRow->hide();

    Keys = dining::Keypad(this, 24, 236, 100, 74, 10, S("00"));
    BNumd = Keys.value(QStringLiteral("BNumd"));
    BNumt = Keys.value(QStringLiteral("BNumt"));
    plusOneButton = touch::MakeButton(this, QStringLiteral("plusOneButton"), S("加一"), touch::SecondaryStyle());
    minusOneButton = touch::MakeButton(this, QStringLiteral("minusOneButton"), S("减一"), touch::SecondaryStyle());
    deleteButton = touch::MakeButton(this, QStringLiteral("deleteButton"), S("删除"),
                                    QStringLiteral("QPushButton{background:" TOUCH_DANGER ";color:#fff;border:none;border-radius:4px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:" TOUCH_DANGER_PRESSED ";}"));
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), S("确定"), touch::PrimaryStyle());
    plusOneButton->setGeometry(356, 236, 140, 74);
    minusOneButton->setGeometry(356, 320, 140, 74);
    deleteButton->setGeometry(356, 404, 140, 74);
    confirmButton->setGeometry(356, 488, 140, 74);

    HookKeys(quantityEdit, [this](QChar k) { return quantityKeyPress(k); }, touch::Holds::Digits);
    // Connected after the first setText above, so building the window does not look up a line that
    // has not been chosen yet.
    connect(quantityEdit, &QLineEdit::textChanged, this, [this] { UpdatePriceLabels(); });
    for (QPushButton *b : Keys) {
        // These two keys are not plain digits and get their own handlers below; the digit handler
        // would type just the first character of their caption.
        if (b == BNumd || b == BNumt) continue;
        OnClick(b, this, [this, b] { BNumClick(b); });
    }
    OnClick(BNumd, this, [this] { BNumdClick(); });
    OnClick(BNumt, this, [this] { BNumtClick(); });
    OnClick(plusOneButton, this, [this] { plusOneClicked(); });
    OnClick(minusOneButton, this, [this] { minusOneClicked(); });
    OnClick(deleteButton, this, [this] { deleteClicked(); });
    OnClick(confirmButton, this, [this] { confirmClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

void Tsl::FormShow() {
    CentreOnOrdering();
    const bool weighing = EntryMode == S("称重");
    // When weighing, the line given by the caller is kept, because a newly added line may not be
    // the current one yet. In the other modes LineSx is replaced by the current line.
    if (!weighing) LineSx = CurrentLineNo().trimmed();
    QString ggfs;
    {
        LocalQuery q;
        openorder::OpenLine(q, QStringLiteral("mc,sl,dw,ggfs"), LineSx);
        productName->setText(q.IsEmpty() ? QString() : q["mc"].AsString().trimmed());
        unitLabel->setText(q.IsEmpty() ? QString() : q["dw"].AsString().trimmed());
        ggfs = q.IsEmpty() ? QString() : q["ggfs"].AsString().trimmed();
        if (!weighing) quantityEdit->setText(q.IsEmpty() ? QString() : q["sl"].AsString().trimmed());
    }
    if (weighing) {
        quantityEdit->clear();
        quantityCaption->setText(S("输入数量："));
        weighedAmountRow->show();
        amountRow->hide();
    } else {
        quantityCaption->setText(S("当前数量："));
        weighedAmountRow->hide();
        amountRow->show();
    }
    // Tells BNumClick that the figure shown was not typed by the cashier, so the first digit of
    // the keypad replaces it.
    KeypadFresh = true;
    quantityEdit->setFocus();
    // Depends on the line and not on EntryMode: a weighed line opened later to change its quantity
    // also needs the decimal point.
    BNumd->setText(ggfs == S("称重") ? S(".") : S("00"));
    // Called directly because textChanged stays silent when the new line has the same quantity as
    // the text already shown, and the labels would keep the price of the earlier line.
    UpdatePriceLabels();
    quantityEdit->selectAll();
}

// Shows price times typed quantity, so dj 6.5 and "4" give 26; note surcharges and packing are not
// included. Text that is no number counts as 0. Both amount labels are filled, whichever row is
// visible. It runs while typing, so a database error is logged and not shown in a message.
void Tsl::UpdatePriceLabels() {
    if (quantityEdit->text().isEmpty()) {
        weighedAmount->clear();
        amount->clear();
        unitPrice->clear();
        return;
    }
    try {
        LocalQuery q;
        openorder::OpenLine(q, QStringLiteral("dj,ggfs"), LineSx);
        if (q.IsEmpty()) return;
        const QString figure = FloatToStr(q["dj"].AsFloat() * StrToFloatDef(quantityEdit->text(), 0));
        weighedAmount->setText(figure);
        amount->setText(figure);
        unitPrice->setText(q["dj"].AsString().trimmed());
    } catch (const EDatabaseError &e) {
        qWarning("quantity: amount preview not shown (%s); the labels keep their last figures", e.what());
    }
}

QString Tsl::LineGgfs() {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("ggfs,mc"), LineSx);
    return q.IsEmpty() ? QString() : q["ggfs"].AsString().trimmed();
}

// Has a side effect: an empty field is first filled with the stored quantity, so plus and minus
// have a figure to start from. If the line is gone too, the result is 0.
double Tsl::CurrentSl() {
    if (quantityEdit->text().isEmpty()) {
        LocalQuery q;
        openorder::OpenLine(q, QStringLiteral("mc,sl,dw"), LineSx);
        if (!q.IsEmpty()) quantityEdit->setText(q["sl"].AsString().trimmed());
    }
    return StrToFloatDef(quantityEdit->text(), 0);
}

bool Tsl::quantityKeyPress(QChar key) {
    if (!dining::NumberKeyPasses(quantityEdit, key, 2)) return false;
    // The line is looked up only when a point is typed. A line that no longer exists gives an
    // empty ggfs and is treated as not weighed.
    if (key == QLatin1Char('.') && LineGgfs() != S("称重")) {
        dining::Info(productName->text().trimmed() + S(" 不是称重商品，不能以小数销售！"));
        return false;
    }
    if (key == QLatin1Char('\r')) {
        confirmClicked();
        return false;
    }
    return true;
}

void Tsl::BNumClick(QPushButton *key) {
    // With 2 on show, the keys 5 and 3 give "5" and then "53", not "253".
    if (KeypadFresh) {
        KeypadFresh = false;
        quantityEdit->clear();
    }
    touch::InjectKey(quantityEdit, key->text().at(0));
}

void Tsl::BNumdClick() {
    KeypadFresh = false;
    // The caption set in FormShow decides what the key types, so the text compared here must match
    // the one written there. Clearing KeypadFresh first keeps the next digit from wiping the
    // entry.
    if (BNumd->text() == S("00")) {
        touch::InjectKey(quantityEdit, QLatin1Char('0'));
        touch::InjectKey(quantityEdit, QLatin1Char('0'));
    } else {
        touch::InjectKey(quantityEdit, QLatin1Char('.'));
    }
}

void Tsl::BNumtClick() {
    // Correcting the shown figure counts as editing it, so the digits that follow are added to
    // what is left.
    KeypadFresh = false;
    touch::Backspace(quantityEdit);
}

void Tsl::plusOneClicked() {
    const double v = CurrentSl();
    if (v > 1000) {
        dining::Info(kLimitText);
        return;
    }
    quantityEdit->setText(FloatToStr(v + 1));
}

void Tsl::minusOneClicked() {
    const double v = CurrentSl();
    // Stops at 1 for whole counts: 2 becomes 1 and 1 stays. A weight of 1.5 still goes down to
    // 0.5.
    if (v > 1) quantityEdit->setText(FloatToStr(v - 1));
}

void Tsl::deleteClicked() {
    // The order core deletes the current line: point it at the line shown
    // here. A newly added weighed line is not under the grid cursor yet, and
    // the delete must not take the line the cursor still stands on.
    if (OrderScreens().setCurrentLine && !LineSx.trimmed().isEmpty()) OrderScreens().setCurrentLine(LineSx.trimmed());
    ExecOrderFunction(S("删除"));
    close();
}

void Tsl::confirmClicked() {
    // An empty field closes the dialog and leaves the stored quantity unchanged.
    if (quantityEdit->text().trimmed().isEmpty()) {
        close();
        return;
    }
    const double qty = StrToFloatDef(quantityEdit->text(), 0);
    if (qty > 1000) {
        dining::Info(kLimitText);
        return;
    }
    // A zero quantity would leave a line that sells nothing; deleting a line
    // has its own key.
    if (qty == 0) {
        dining::Info(kZeroText);
        quantityEdit->setFocus();
        return;
    }
    QString stock;
    const QString shortText = qtydlg::StockShortText(LineSx, qty, &stock);
    if (!shortText.isEmpty()) {
        MessageBox(nullptr, shortText, S("信息"), MB_OK | MB_ICONINFORMATION);
        // Offers the quantity in stock and stays open. Confirming again passes the stock check,
        // since only a larger quantity is refused; a stock of 0 is then stopped by the zero check.
        quantityEdit->setText(stock);
        return;
    }
    try {
        qtydlg::WriteQuantity(LineSx, qty);
    } catch (const EDatabaseError &e) {
        // The typed quantity stays in the field after a failed write, so the cashier can confirm
        // again.
        dining::Info(dining::WriteErrorText(e.Message()));
        return;
    }
    close();
    // Runs only after a successful write, so the line figures and the second screen take up the
    // new quantity.
    dining::RefreshLineFigures();
    MirrorSecondScreen();
}

void ShowQuantityDialog(const QString &sx, const QString &entryMode) {
    Tsl *w = qobject_cast<Tsl *>(EnsureWindow(QStringLiteral("Tsl")));
    // Both members must be set before ShowModal, because FormShow reads them. The given sx is kept
    // only with the entry mode "称重"; otherwise FormShow puts the current line in its place.
    w->LineSx = sx;
    w->EntryMode = entryMode;
    w->ShowModal();
}
