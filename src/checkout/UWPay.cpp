// WeChat/Alipay barcode payment window and payment query window.
#include "checkout/UWPay.h"

#include <QKeyEvent>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(TWPay)
REGISTER_WINDOW(TWPayCd)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kNoMerchant = S("您还没有设置微信支付宝收款商户ID，不能使用微信或支付宝收款！\r\n请咨询服务商获取商户ID。");
const QString kOffline = S("检测到本机不能上网，暂时不能使用微信支付宝结账，请检查本机网络。");
const QString kFrame = QStringLiteral("background:#f4f6fa;");
const QString kNotPaid = S("支付状态：支付失败！");
// Besides being shown, this text marks a state: Timer1Timer compares the status line with it to
// decide whether the line may still change to kStillUnknown.
const QString kChecking = S("支付结果未确认，正在查询...");
const QString kStillUnknown = S("支付结果仍未确认！请看顾客手机");
const QString kMayBePaid = S("支付结果还没有确认，顾客可能已经付款！\r\n请查看顾客手机上的支付记录。\r\n"
                             "确定顾客没有付款吗？（点“否”继续查询）");

void Warn(QWidget *owner, const QString &text) { MessageBox(owner, text, S("错误"), MB_OK | MB_ICONWARNING); }

QLabel *Text(QWidget *parent, const char *name, const QString &text, const QRect &r, const QString &style) {
    return dining::Label(parent, QLatin1String(name), text, r, style);
}

// Called when AcceptPaid reports an insert error. Both reply parsers still count the payment as
// successful afterwards, because the gateway has confirmed it, so the trade number shown here is
// what the cashier has to trace it by.
void Unrecorded(QWidget *owner, const QString &tradeNo) {
    InfoBox(S("顾客已支付成功，但支付记录未能保存到本机数据库。\r\n请记下交易单号：") + tradeNo, owner);
}

// Purpose and amount are read from the payment window's labels even when the query window calls
// this, so those labels must keep describing the same payment for as long as the query window is
// open. Only the kind and the trade number come from the caller.
paygw::PaymentFacts FactsOf(const QString &kind, const QString &tradeNo) {
    return {wpay->RzLabel11->text().trimmed(), kind.trimmed(), tradeNo.trimmed(), wpay->RzLabel6->text().trimmed()};
}
}  // namespace

// ---------------------------------------------------------------- TWPay

TWPay::TWPay() : TForm(nullptr, QStringLiteral("WPay")) {
    setWindowTitle(S("微信支付宝支付"));
    SetDesignSize(560, 400);
    setStyleSheet(QStringLiteral("#WPay{background:#f4f6fa;}"));
    const QString big = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:26px;font-weight:700;}");
    const QString red = QStringLiteral("QLabel{color:#d7262b;font-size:26px;font-weight:700;}");
    Text(this, "RzLabel1", S("请使用"), QRect(40, 24, 90, 44), big);
    RzLabel2 = Text(this, "RzLabel2", QString(), QRect(130, 24, 96, 44), red);
    RzLabel2->setAlignment(Qt::AlignCenter);
    Text(this, "RzLabel4", S("支付"), QRect(226, 24, 80, 44), big);
    const QString mid = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:22px;}");
    Text(this, "RzLabel10", S("请使用"), QRect(40, 84, 70, 36), mid);
    RzLabel5 = Text(this, "RzLabel5", QString(), QRect(110, 84, 80, 36), QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:22px;font-weight:700;}"));
    RzLabel5->setAlignment(Qt::AlignCenter);
    Text(this, "RzLabel12", S("支付："), QRect(190, 84, 70, 36), mid);
    RzLabel6 = Text(this, "RzLabel6", QString(), QRect(260, 80, 200, 44), QStringLiteral("QLabel{color:#d7262b;font-size:32px;font-weight:700;}"));
    Text(this, "RzLabel13", S("元"), QRect(462, 84, 50, 36), mid);
    // Hidden carrier of the payment's purpose: ShowGatewayPayment fills it before each showing and
    // FactsOf reads it back when a result is recorded.
    RzLabel11 = Text(this, "RzLabel11", S("消费"), QRect(0, 0, 10, 10), QString());
    RzLabel11->hide();
    RzLabel3 = Text(this, "RzLabel3", S("请刷顾客手机支付条码："), QRect(40, 144, 480, 34), mid);
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(40, 184, 480, 72);
    RzEdit1->setMaxLength(18);
    RzEdit1->setStyleSheet(QStringLiteral("QLineEdit{background:" TOUCH_WHITE ";color:" TOUCH_PRIMARY ";font-size:38px;font-weight:700;"
                                          "border:2px solid #9ca3af;border-radius:6px;padding:0 10px;}"
                                          "QLineEdit:focus{border-color:" TOUCH_PRIMARY ";}QLineEdit:disabled{background:#e5e7eb;}"));
    BitBtn1 = touch::MakeButton(this, QStringLiteral("BitBtn1"), S("关闭"), touch::SecondaryStyle());
    BitBtn1->setGeometry(360, 300, 160, 64);
    BitBtn2 = touch::MakeButton(this, QStringLiteral("BitBtn2"), S("确认"), touch::PrimaryStyle());
    BitBtn2->setGeometry(180, 300, 160, 64);
    // The button stays hidden and is pressed from code: Enter in the code field calls click() once
    // the length check has passed, so BitBtn2Click is the one place that sends a payment.
    BitBtn2->hide();
    RzLabel9 = Text(this, "RzLabel9", S("未接连支付服务器！"), QRect(40, 262, 300, 28), QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:16px;}"));
    RzLabel7 = Text(this, "RzLabel7", S("网页状态"), QRect(0, 0, 10, 10), QString());
    RzLabel7->hide();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
    Button1 = new QPushButton(QStringLiteral("close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->hide();

    // Two loaders keep the two conversations apart: probe only finds out whether the gateway
    // answers, request carries the payment itself. Each has its own handler, so a late probe page
    // cannot be taken for a payment answer.
    probe = new paygw::PageLoader(this);
    request = new paygw::PageLoader(this);
    probe->onPage = [this](const QString &text, bool) { Guard([&] { ProbeAnswer(text); }, this); };
    request->onPage = [this](const QString &text, bool ok) { Guard([&] { PayAnswer(text, ok); }, this); };

    touch::HookEdit(RzEdit1, [this](QChar k) {
        // Starts as false so that a key whose handler does not finish is not let into the field.
        bool pass = false;
        Guard([&] { pass = RzEdit1KeyPress(k); }, this);
        return pass;
    }, [this] { touch::AlphanumericInput(RzEdit1); });
    OnClick(BitBtn1, this, [this] { BitBtn1Click(); });
    OnClick(BitBtn2, this, [this] { BitBtn2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(0); });
}

void TWPay::CloseSoon() {
    // Closing inside the show handler would leave a modal loop without a
    // window; a later showing is never closed by this.
    const int showing = m_showing;
    QTimer::singleShot(0, this, [this, showing] {
        // The captured number ties the queued close to one showing: if showing 3 queued it and the
        // window has since been reopened as showing 4, the numbers differ and nothing happens.
        if (showing == m_showing && isVisible()) done(0);
    });
}

// Starts every showing with the code field locked and PayResult at 0. The field opens only when
// ProbeAnswer finds the gateway's marker, so no code can be entered before the gateway has
// answered. The probe address depends on the payment kind in RzLabel2, which must therefore be set
// before the window is shown.
void TWPay::FormShow() {
    ++m_showing;
    PayResult = 0;
    RzLabel7->setText(S("网页状态"));
    RzEdit1->setEnabled(false);
    RzLabel9->setText(S("未接连支付服务器！"));
    if (!IsInternetOnline()) {
        Warn(this, kOffline);
        CloseSoon();
        return;
    }
    probe->Load(paygw::PayPage(RzLabel2->text()));
    request->Blank();
}

void TWPay::ProbeAnswer(const QString &text) {
    if (!isVisible()) return;
    // Any page can come back here, an error page included, so the loader's own success flag is
    // ignored and the marker text decides whether the gateway was reached.
    if (!text.contains(GatewayMarker())) {
        InfoBox(S("本地网络慢或故障，或支付服务器错误，无法连接支付服务器，请再次结账重试。"), this);
        RzLabel9->setText(S("未连接支付服务器！"));
        CloseSoon();
        return;
    }
    RzEdit1->setEnabled(true);
    RzEdit1->clear();
    RzEdit1->setFocus();
    RzLabel9->setText(S("已连接支付服务器！"));
}

// Returns whether the key may enter the field. Enter never does: it checks the code and then
// triggers the payment. A scanned code that ends with Enter is thus sent without a further touch.
bool TWPay::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        const QString code = RzEdit1->text().trimmed();
        const QString kind = RzLabel2->text().trimmed();
        // The length is checked for WeChat and Alipay only. With 17 digits the message names the
        // 17, the field is emptied for a new scan and nothing is sent.
        if ((kind == paygw::kWeChat || kind == paygw::kAlipay) && code.size() != 18) {
            InfoBox(kind + S("支付码是由18位数字组成，现只有") + QString::number(code.size()) + S("位，请重新扫描或输入！"), this);
            RzEdit1->setEnabled(true);
            RzEdit1->clear();
            RzEdit1->setFocus();
            return false;
        }
        BitBtn2->click();
        return false;
    }
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

// Everything that can be refused locally is checked before a trade number is drawn, so a missing
// merchant id, an empty code or a bad amount uses up no number. Each attempt that passes draws a
// new one.
void TWPay::BitBtn2Click() {
    if (Session().PayId.trimmed().isEmpty()) {
        InfoBox(kNoMerchant, this);
        return;
    }
    const QString code = RzEdit1->text().trimmed();
    if (code.isEmpty()) {
        InfoBox(S("请刷顾客手机条码，或手工输入条码后按回车！"), this);
        return;
    }
    bool isNumber = false;
    const double amount = RzLabel6->text().trimmed().toDouble(&isNumber);
    if (!isNumber) {
        InfoBox(S("支付金额必须为金额形式，请返回结账界面调整！"), this);
        return;
    }
    if (!(amount > 0)) {
        InfoBox(S("支付金额必须大于零，请返回结账界面调整！"), this);
        return;
    }
    const QString kind = RzLabel2->text().trimmed();
    try {
        // TradeNo has to be set before the request goes out: PayAnswer checks the reply against it
        // and hands it to the query window, and FormClose passes it on for the sync. If drawing
        // fails, nothing is sent.
        TradeNo = paygw::DrawTradeNo(dm->conn, Session().StoreId, qclock::Now());
    } catch (const std::exception &e) {
        InfoBox(S("生成商家交易单号时发生错误，不能收款！\r\n错误原因:<") + QString::fromUtf8(e.what()) + S(">"), this);
        return;
    }
    if (kind == paygw::kWeChat) WxTradeNo = TradeNo;
    else if (kind == paygw::kAlipay) AliTradeNo = TradeNo;
    const paygw::PayRequest req = paygw::PayRequestOf(kind, Session().PayId, code, TradeNo, RzLabel6->text().trimmed());
    // an answer that does not come in time leaves the payment to the query window
    request->SetTimeout(paygw::PaymentWaits().payAnswerMs);
    request->Post(req.url, req.body);
    // Locking the field after sending keeps a second scan or Enter from posting another payment
    // while the first is unanswered.
    RzEdit1->setEnabled(false);
}

// Returns true only when the reply says paid and AcceptPaid raises no objection to the trade
// number or the facts. False does not mean the customer has not paid; PayAnswer decides whether to
// end or to query.
bool TWPay::ParsePayReply(const QString &text) {
    Memo1->clear();
    if (text.contains(QStringLiteral("HTTP 500"))) return false;
    const paygw::Reply r = paygw::ReadReply(text, paygw::PayReplyIsWeChat(text));
    Memo1->setPlainText(r.MemoLines().join(QLatin1Char('\n')));
    if (!r.Paid()) return false;
    const paygw::AcceptResult a = paygw::AcceptPaid(dm->conn, FactsOf(RzLabel2->text(), TradeNo), r);
    if (a.verdict == paygw::Acceptance::EchoDiffers) {
        InfoBox(S("商家交易单号和返回单号对不上！请尝试重新结账。"), this);
        return false;
    }
    if (a.verdict == paygw::Acceptance::NotUnique) {
        InfoBox(S("自己生成的商家单号不唯一！请尝试重新结账。"), this);
        return false;
    }
    if (!a.mismatch.isEmpty()) {
        InfoBox(a.mismatch, this);
        return false;
    }
    // A failed insert does not turn a confirmed payment into a failed one: the cashier is told and
    // the result stays true.
    if (!a.insertError.isEmpty()) Unrecorded(this, TradeNo);
    return true;
}

// Ends the payment in one of three ways: an accepted reply closes with 1, a small Alipay payment
// with a readable unpaid state closes with 0, and everything else goes to the query window, whose
// result becomes this window's. A 200 yuan Alipay reply with a readable unpaid state ends at once;
// the same reply for 1200 yuan, or for WeChat, is queried.
void TWPay::PayAnswer(const QString &text, bool ok) {
    if (!isVisible() || text.trimmed().isEmpty()) return;
    RzLabel7->setText(request->Status());
    Edit1->setText(text);
    if (ok && ParsePayReply(text)) {
        PayResult = 1;
        done(1);
        return;
    }
    // Alipay up to 1000 yuan ends here only when the gateway gave a readable
    // state; an error page or "HTTP 500" may hide a payment, so it is queried.
    const QString kind = RzLabel2->text().trimmed();
    // The flag first receives whether the amount could be read and only then the comparison, so an
    // unreadable amount counts as not small and is queried.
    bool small = false;
    const double amount = RzLabel6->text().trimmed().toDouble(&small);
    small = small && amount <= 1000;
    if (kind == paygw::kAlipay && small && ok && !text.contains(QStringLiteral("HTTP 500"))) {
        const paygw::Reply r = paygw::ReadReply(text, paygw::PayReplyIsWeChat(text));
        if (!r.state.isEmpty() && !r.Paid()) {
            PayResult = 0;
            done(0);
            return;
        }
    }
    // The query window takes its input from these two labels and refuses to run when either is
    // empty. Its FormClose clears them, so they have to be filled before each ShowModal.
    wpaycd->RzLabel1->setText(TradeNo);
    wpaycd->RzLabel7->setText(RzLabel2->text());
    wpaycd->QueryResult = 0;
    wpaycd->ShowModal();
    PayResult = wpaycd->QueryResult != 0 ? 1 : 0;
    done(PayResult);
}

void TWPay::BitBtn1Click() {
    PayResult = 0;
    done(0);
}

bool TWPay::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        BitBtn1Click();
        return true;
    }
    return false;
}

void TWPay::FormClose() {
    probe->Blank();
    request->Blank();
    // queue the record, sync, and queue again when the internet database lacks it
    dataUp.get();
    dataUp->AfterPayment(TradeNo);
}

// ---------------------------------------------------------------- TWPayCd

TWPayCd::TWPayCd() : TForm(nullptr, QStringLiteral("WPayCd")) {
    setWindowTitle(S("微信支付宝收款查单"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(560, 380);
    setStyleSheet(QStringLiteral("#WPayCd{background:#f4f6fa;border:2px solid " TOUCH_PRIMARY ";}"));
    auto *title = Text(this, "RzLabel9", S("微信支付宝收款查单"), QRect(0, 0, 560, 52),
                       QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:22px;font-weight:700;}"));
    title->setAlignment(Qt::AlignCenter);
    RzLabel6 = Text(this, "RzLabel6", kChecking, QRect(30, 70, 500, 48),
                    QStringLiteral("QLabel{color:#d7262b;font-size:28px;font-weight:700;}"));
    RzLabel6->setAlignment(Qt::AlignCenter);
    const QString line = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}");
    const char *lines[] = {"支付失败，但可能是顾客正在输入支付密码；", "系统正在等待，请稍等...",
                           "如果长时间显示支付失败，或顾客已确认支付", "失败，请点击“确认支付失败”按钮。"};
    // Creates RzLabel2 to RzLabel5, 34 pixels apart, at y = 132, 166, 200 and 234.
    for (int i = 0; i < 4; ++i)
        Text(this, QStringLiteral("RzLabel%1").arg(2 + i).toLatin1().constData(), S(lines[i]), QRect(60, 132 + i * 34, 460, 32), line);
    BitBtn1 = touch::MakeButton(this, QStringLiteral("BitBtn1"), S("确认支付失败"), touch::WarnStyle());
    BitBtn1->setGeometry(160, 284, 240, 68);
    // The hidden labels hold the window's working data: RzLabel1 the trade number and RzLabel7 the
    // payment kind, both set by the caller, and RzLabel8 the count of answers that did not settle
    // the payment.
    RzLabel1 = Text(this, "RzLabel1", QString(), QRect(0, 0, 10, 10), QString());
    RzLabel1->hide();
    RzLabel7 = Text(this, "RzLabel7", QString(), QRect(0, 0, 10, 10), QString());
    RzLabel7->hide();
    RzLabel8 = Text(this, "RzLabel8", QStringLiteral("0"), QRect(0, 0, 10, 10), QString());
    RzLabel8->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Only a starting value: FormShow replaces it with the interval from PaymentWaits before the
    // timer is started.
    Timer1->setInterval(3000);
    WebBrowser1 = new paygw::PageLoader(this);
    WebBrowser1->onPage = [this](const QString &text, bool ok) { Guard([&] { QueryAnswer(text, ok); }, this); };
    GuardedConnect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    OnClick(BitBtn1, this, [this] { BitBtn1Click(); });
}

void TWPayCd::CloseSoon() {
    const int showing = m_showing;
    QTimer::singleShot(0, this, [this, showing] {
        if (showing == m_showing && isVisible()) done(0);
    });
}

QString TWPayCd::QueryRequest() const {
    return paygw::QueryUrl(RzLabel7->text().trimmed(), Session().PayId, RzLabel1->text().trimmed());
}

void TWPayCd::FormShow() {
    ++m_showing;
    if (QWidget *owner = wpay.Existing(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    // Each refusal sets the result to 0 and closes through CloseSoon, because the modal loop is
    // not yet running while the window is being shown. No query is sent and the timer is not
    // started.
    auto refuse = [this](const QString &text) {
        InfoBox(text, this);
        QueryResult = 0;
        CloseSoon();
    };
    const QString trade = RzLabel1->text().trimmed();
    if (!IsInternetOnline()) {
        Warn(this, kOffline);
        QueryResult = 0;
        CloseSoon();
        return;
    }
    if (Session().PayId.trimmed().isEmpty()) return refuse(kNoMerchant);
    if (trade.isEmpty()) return refuse(S("没有交易单号，无法查询。"));
    if (RzLabel7->text().trimmed().isEmpty()) return refuse(S("没有微信支付宝标识，无法查询。"));
    // The till's own numbers are the store id and 17 digits, whatever the
    // length of the store id; other numbers must be 23 digits.
    if (!paygw::IsTillTradeNo(trade, Session().StoreId)) {
        // A six-digit store id plus 17 digits happens to give 23, but a four-digit one gives 21.
        // Such a number passes as the till's own above, while any other number of 21 characters is
        // refused here.
        if (trade.size() != 23)
            return refuse(S("微信支付宝支付码是由23位数字组成，现只有") + QString::number(trade.size()) + S("位，无法查询！"));
        // isDigit also accepts digits of other scripts, such as full-width ones, so the bound of
        // 127 limits the number to ASCII 0 to 9.
        for (QChar c : trade)
            if (!c.isDigit() || c.unicode() > 127) return refuse(S("交易单号必须全为纯23位数字，无法查询。"));
    }
    // Until an answer about this trade number says otherwise, the customer may have paid.
    RzLabel6->setText(kChecking);
    m_known = Known::Nothing;
    // -1 means that no answer has settled the payment yet; Settled replaces it with the
    // milliseconds counted by m_open, which starts on the next step.
    m_settledAfter = -1;
    m_open.start();
    QueryResult = 0;
    WebBrowser1->Blank();
    // a query left unanswered is asked again, never waited for longer than this
    WebBrowser1->SetTimeout(paygw::PaymentWaits().queryAnswerMs);
    Timer1->setInterval(paygw::PaymentWaits().queryTickMs);
    Timer1->start();
    m_count = 0;
    RzLabel8->setText(QStringLiteral("0"));
    // The first query goes out at once instead of waiting for the first tick. The timer then
    // repeats it until an answer is accepted or the window closes.
    WebBrowser1->Load(QueryRequest());
    m_fresh = true;
}

void TWPayCd::Timer1Timer() {
    const QString kind = RzLabel7->text().trimmed();
    if (kind != paygw::kWeChat && kind != paygw::kAlipay) return;
    // Only the initial wording is replaced once the time is up. A line that already tells
    // something more definite, such as a password being entered or an amount that differs, is left
    // as it is.
    if (m_known == Known::Nothing && RzLabel6->text() == kChecking &&
        m_open.elapsed() >= paygw::PaymentWaits().uncertainMs)
        RzLabel6->setText(kStillUnknown);
    // One request at a time: a tick while an answer is awaited waits.
    if (WebBrowser1->Pending()) return;
    // Ticks alternate between loading the address anew and reloading the page. As FormShow leaves
    // m_fresh true, the first tick loads, the second reloads, the third loads again.
    if (m_fresh) {
        m_fresh = false;
        WebBrowser1->Load(QueryRequest());
    } else {
        WebBrowser1->Reload();
        m_fresh = true;
    }
}

void TWPayCd::ShowUncertain() {
    // a payment once answered as not paid stays so; else it may be paid
    if (m_known == Known::NotPaid) return;
    if (m_known == Known::Paying) return;  // the customer's last known step stays on the line
    // The wording depends on the time since the window opened: before uncertainMs it says the
    // check is running, from then on it asks the cashier to look at the customer's phone.
    RzLabel6->setText(m_open.elapsed() >= paygw::PaymentWaits().uncertainMs ? kStillUnknown : kChecking);
}

void TWPayCd::Settled() {
    // Keeps the time of the first settling answer only; later ones leave it unchanged.
    if (m_settledAfter < 0) m_settledAfter = m_open.elapsed();
}

// Returns true only for a paid reply that AcceptPaid accepts; QueryAnswer then closes the window.
// Every false keeps the queries going. Along the way it updates the status line and m_known, which
// decides whether BitBtn1Click must ask before declaring a failure.
bool TWPayCd::ParseQueryReply(const QString &text) {
    const QString trade = RzLabel1->text().trimmed();
    if (text.contains(QStringLiteral("FAILED"))) {
        m_known = Known::NotPaid;
        Settled();
        RzLabel6->setText(kNotPaid);
        return false;
    }
    const QString kind = RzLabel7->text().trimmed();
    const paygw::Reply r = paygw::ReadReply(text, kind == paygw::kWeChat);
    Memo1->setPlainText(r.MemoLines().join(QLatin1Char('\n')));
    // a state that is not "paid" tells of this payment only when it names this trade number
    const bool aboutThis = r.outTradeNo.trimmed() == trade;
    if (r.state == QStringLiteral("USERPAYING")) {
        if (aboutThis) m_known = Known::Paying;
        RzLabel6->setText(S("顾客正在输入支付密码！"));
        // Undoes the slower pace set after a wrong password: the customer is typing again, so a
        // result may come soon.
        Timer1->setInterval(paygw::PaymentWaits().queryTickMs);
        return false;
    }
    // A PAYERROR that names another trade number does not count as a failure here. It falls
    // through to the unpaid branch below, which treats it as uncertain.
    if (r.state == QStringLiteral("PAYERROR") && aboutThis) {
        m_known = Known::NotPaid;
        Settled();
        RzLabel6->setText(S("支付失败！用户输了错误的支付密码！"));
        Timer1->setInterval(paygw::PaymentWaits().slowTickMs);
        return false;
    }
    if (!r.Paid()) {
        if (r.state.isEmpty() || !aboutThis) {
            // an error page or an answer that cannot be read: nothing is known
            ShowUncertain();
            return false;
        }
        m_known = Known::NotPaid;
        Settled();
        RzLabel6->setText(kNotPaid);
        return false;
    }
    // From here on the gateway says paid, yet a differing number or amount still returns false.
    // m_known is left as it was, so such a reply is never taken as proof that the customer has not
    // paid.
    const paygw::AcceptResult a = paygw::AcceptPaid(dm->conn, FactsOf(kind, trade), r);
    if (a.verdict == paygw::Acceptance::EchoDiffers) {
        InfoBox(S("查单时商家交易单号和返回单号对不上！请等待系统再次尝试。"), this);
        // Both numbers are shown one after the other, the till's first and the returned one
        // second, so that they can be compared.
        ShowInfo(trade);
        ShowInfo(r.outTradeNo);
        return false;
    }
    if (a.verdict == paygw::Acceptance::NotUnique) {
        InfoBox(S("查单时自己生成的商家单号不唯一！请等待系统再次尝试。"), this);
        return false;
    }
    if (!a.mismatch.isEmpty()) {
        // on the status line: the query goes on and may still find the payment
        RzLabel6->setText(a.verdict == paygw::Acceptance::AmountDiffers ? S("支付金额不符，未记为成功！")
                                                                        : S("没有支付交易号，未记为成功！"));
        return false;
    }
    if (!a.insertError.isEmpty()) Unrecorded(this, trade);
    Settled();
    return true;
}

// Handles each answer to a query. A failed load only refreshes the uncertain status and an empty
// page is skipped without being counted; neither ends the query. Closing with 1 runs FormClose,
// which stops the timer.
void TWPayCd::QueryAnswer(const QString &text, bool ok) {
    if (!isVisible()) return;
    if (!ok) {
        // lost on the way or not answered in time: asked again at the next tick
        ShowUncertain();
        RzLabel8->setText(QString::number(++m_count));
        return;
    }
    if (text.trimmed().isEmpty()) return;
    if (ParseQueryReply(text)) {
        QueryResult = 1;
        done(1);
        return;
    }
    QueryResult = 0;
    RzLabel8->setText(QString::number(++m_count));
}

// Lets the cashier end the query as failed. If an answer has already said the payment was not
// made, no question is asked; otherwise the cashier must confirm it first. Even then a recorded
// success wins over the declaration, and the window closes with 1.
void TWPayCd::BitBtn1Click() {
    const QString trade = RzLabel1->text().trimmed();
    if (m_known != Known::NotPaid) {
        // No answer has said this payment failed: the cashier looks at the
        // customer's phone before it is declared failed. The queries go on
        // meanwhile and may settle it.
        const bool notPaid = YesNoBox(kMayBePaid, this);
        // An answer may arrive while the question is open and close this window with a result of
        // 1. Going on would overwrite that result with 0 and record a failure for a paid trade.
        if (!isVisible()) return;
        if (!notPaid) return;
    }
    QueryResult = 0;
    try {
        // A success recorded meanwhile means the money was taken.
        if (paygw::SuccessRowExists(dm->conn, trade)) QueryResult = 1;
        else paygw::RecordFailure(dm->conn, FactsOf(RzLabel7->text(), trade));
    } catch (const std::exception &e) {
        // A database error does not keep the window open: it is logged and the window closes with
        // the result still at 0.
        qWarning("payment %s: failure declaration not recorded: %s", qPrintable(trade), e.what());
    }
    done(QueryResult);
}

bool TWPayCd::FormKeyDown(QKeyEvent *e) {
    // Escape takes the same path as the button, so leaving by keyboard also needs the confirmation
    // and records the failure.
    if (e->key() == Qt::Key_Escape) {
        BitBtn1Click();
        return true;
    }
    return false;
}

// Ends the polling and empties the trade number and kind, so that a later showing cannot query an
// old payment by mistake. QueryResult is kept, because TWPay reads it after ShowModal returns.
void TWPayCd::FormClose() {
    WebBrowser1->Blank();
    Timer1->stop();
    RzLabel1->clear();
    RzLabel7->clear();
}

// ---------------------------------------------------------------- the call in

int ShowGatewayPayment(const QString &kind, const QString &amount, const QString &purpose, QString *tradeNo) {
    // The labels are filled before ShowModal because FormShow already needs the kind for its
    // probe, and the amount and purpose are later read back from them. The kind goes into two
    // labels since the window shows it twice.
    TWPay *w = wpay;
    w->PayResult = 0;
    w->RzLabel11->setText(purpose);
    w->RzLabel2->setText(kind.trimmed());
    w->RzLabel5->setText(kind.trimmed());
    w->RzLabel6->setText(amount.trimmed());
    w->ShowModal();
    // The number is handed over whatever the result, so a caller can also refer to a payment that
    // did not succeed. Callers that do not need it pass a null pointer. The return value is 1 for
    // paid and 0 otherwise.
    if (tradeNo) *tradeNo = w->TradeNo;
    return w->PayResult;
}
