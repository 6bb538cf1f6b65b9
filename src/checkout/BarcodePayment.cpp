// WeChat/Alipay barcode payment window and payment query window.
#include "checkout/BarcodePayment.h"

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
#include "ui/TouchBoxes.h"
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
// Also serves as a state: pollTimerFired puts kStillUnknown on the status line only while it still
// reads exactly this text.
const QString kChecking = S("支付结果未确认，正在查询...");
const QString kStillUnknown = S("支付结果仍未确认！请看顾客手机");
const QString kMayBePaid = S("支付结果还没有确认，顾客可能已经付款！\r\n请查看顾客手机上的支付记录。\r\n"
                             "确定顾客没有付款吗？（点“否”继续查询）");

void Warn(QWidget *owner, const QString &text) { MessageBox(owner, text, S("错误"), MB_OK | MB_ICONWARNING); }

QLabel *Text(QWidget *parent, const char *name, const QString &text, const QRect &r, const QString &style) {
    return dining::Label(parent, QLatin1String(name), text, r, style);
}

// The money is taken although the local row could not be written, so both callers show the number
// and still report success.
void Unrecorded(QWidget *owner, const QString &tradeNo) {
    InfoBox(S("顾客已支付成功，但支付记录未能保存到本机数据库。\r\n请记下交易单号：") + tradeNo, owner);
}

// Purpose and amount come from the payment window's labels even when the query window calls this,
// so those labels must keep their text until the query is over. Kind and trade number are passed
// in, as the two windows hold them in different places.
paygw::PaymentFacts FactsOf(const QString &kind, const QString &tradeNo) {
    return {wpay->purposeLabel->text().trimmed(), kind.trimmed(), tradeNo.trimmed(), wpay->amountYuan->text().trimmed()};
}
}  // namespace

// ---------------------------------------------------------------- TWPay

TWPay::TWPay() : TForm(nullptr, QStringLiteral("WPay")) {
    setWindowTitle(S("微信支付宝支付"));
    SetDesignSize(560, 400);
    setStyleSheet(QStringLiteral("#WPay{background:#f4f6fa;}"));
    const QString big = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:26px;font-weight:700;}");
    const QString red = QStringLiteral("QLabel{color:#d7262b;font-size:26px;font-weight:700;}");
    Text(this, "titleUseCaption", S("请使用"), QRect(40, 24, 90, 44), big);
    titleKind = Text(this, "titleKind", QString(), QRect(130, 24, 96, 44), red);
    titleKind->setAlignment(Qt::AlignCenter);
    Text(this, "titlePayCaption", S("支付"), QRect(226, 24, 80, 44), big);
    const QString mid = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:22px;}");
    Text(this, "amountUseCaption", S("请使用"), QRect(40, 84, 70, 36), mid);
    amountKind = Text(this, "amountKind", QString(), QRect(110, 84, 80, 36), QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:22px;font-weight:700;}"));
    amountKind->setAlignment(Qt::AlignCenter);
    Text(this, "amountPayCaption", S("支付："), QRect(190, 84, 70, 36), mid);
    amountYuan = Text(this, "amountYuan", QString(), QRect(260, 80, 200, 44), QStringLiteral("QLabel{color:#d7262b;font-size:32px;font-weight:700;}"));
    Text(this, "yuanCaption", S("元"), QRect(462, 84, 50, 36), mid);
    // Hidden, used as storage: ShowGatewayPayment writes the purpose here and FactsOf reads it
    // back for AcceptPaid.
    purposeLabel = Text(this, "purposeLabel", S("消费"), QRect(0, 0, 10, 10), QString());
    purposeLabel->hide();
    scanPrompt = Text(this, "scanPrompt", S("请刷顾客手机支付条码："), QRect(40, 144, 480, 34), mid);
    payCodeEdit = new QLineEdit(this);
    payCodeEdit->setObjectName(QStringLiteral("payCodeEdit"));
    payCodeEdit->setGeometry(40, 184, 480, 72);
    // The same 18 that payCodeKeyPress demands of WeChat and Alipay codes; a shorter entry is
    // refused there at Enter.
    payCodeEdit->setMaxLength(18);
    payCodeEdit->setStyleSheet(QStringLiteral("QLineEdit{background:" TOUCH_WHITE ";color:" TOUCH_PRIMARY ";font-size:38px;font-weight:700;"
                                          "border:2px solid #9ca3af;border-radius:6px;padding:0 10px;}"
                                          "QLineEdit:focus{border-color:" TOUCH_PRIMARY ";}QLineEdit:disabled{background:#e5e7eb;}"));
    closeButton = touch::MakeButton(this, QStringLiteral("closeButton"), S("关闭"), touch::SecondaryStyle());
    closeButton->setGeometry(360, 300, 160, 64);
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), S("确认"), touch::PrimaryStyle());
    confirmButton->setGeometry(180, 300, 160, 64);
    // Hidden but still in use: Enter in the code field calls its click(), which Qt carries out on
    // a hidden button as long as it is enabled.
    confirmButton->hide();
    serverStatus = Text(this, "serverStatus", S("未接连支付服务器！"), QRect(40, 262, 300, 28), QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:16px;}"));
    pageStatus = Text(this, "pageStatus", S("网页状态"), QRect(0, 0, 10, 10), QString());
    pageStatus->hide();
    pageText = new QLineEdit(this);
    pageText->setObjectName(QStringLiteral("pageText"));
    pageText->hide();
    replyMemo = new QPlainTextEdit(this);
    replyMemo->setObjectName(QStringLiteral("replyMemo"));
    replyMemo->hide();
    hiddenCloseButton = new QPushButton(QStringLiteral("close"), this);
    hiddenCloseButton->setObjectName(QStringLiteral("hiddenCloseButton"));
    hiddenCloseButton->hide();

    probe = new paygw::PageLoader(this);
    request = new paygw::PageLoader(this);
    // The probe drops the loader's success flag, since ProbeAnswer judges by the gateway's marker
    // in the text. The payment request passes it on, because an answer that was lost must not be
    // taken for a refusal.
    probe->onPage = [this](const QString &text, bool) { Guard([&] { ProbeAnswer(text); }, this); };
    request->onPage = [this](const QString &text, bool ok) { Guard([&] { PayAnswer(text, ok); }, this); };

    touch::HookEdit(payCodeEdit, [this](QChar k) {
        // Starts as false, so a key whose check does not finish is not let through.
        bool pass = false;
        Guard([&] { pass = payCodeKeyPress(k); }, this);
        return pass;
    }, [this] { touch::AlphanumericInput(payCodeEdit); });
    touch::DigitInput(payCodeEdit);
    OnClick(closeButton, this, [this] { closeClicked(); });
    OnClick(confirmButton, this, [this] { confirmClicked(); });
    connect(hiddenCloseButton, &QPushButton::clicked, this, [this] { done(0); });
}

void TWPay::CloseSoon() {
    // Closing inside the show handler would leave a modal loop without a
    // window; a later showing is never closed by this.
    const int showing = m_showing;
    // The timer fires once control is back in the event loop. If this was showing 3 and the window
    // has been opened again as showing 4, the numbers differ and nothing is closed.
    QTimer::singleShot(0, this, [this, showing] {
        if (showing == m_showing && isVisible()) done(0);
    });
}

// The code field stays disabled until ProbeAnswer has seen the gateway's page, so no payment can
// be entered without a connection. The page is chosen by titleKind, which must therefore be set
// before the window is shown.
void TWPay::FormShow() {
    ++m_showing;
    PayResult = 0;
    pageStatus->setText(S("网页状态"));
    payCodeEdit->setEnabled(false);
    serverStatus->setText(S("未接连支付服务器！"));
    if (!IsInternetOnline()) {
        Warn(this, kOffline);
        CloseSoon();
        return;
    }
    probe->SetTimeout(paygw::PaymentWaits().probeAnswerMs);
    probe->Load(paygw::PayPage(titleKind->text()));
    request->Blank();
}

void TWPay::ProbeAnswer(const QString &text) {
    if (!isVisible()) return;
    // A page that loads but lacks the marker did not come from the gateway, for example an error
    // page, and counts as no connection.
    if (!text.contains(GatewayMarker())) {
        InfoBox(S("本地网络慢或故障，或支付服务器错误，无法连接支付服务器，请再次结账重试。"), this);
        serverStatus->setText(S("未连接支付服务器！"));
        CloseSoon();
        return;
    }
    payCodeEdit->setEnabled(true);
    payCodeEdit->clear();
    payCodeEdit->setFocus();
    serverStatus->setText(S("已连接支付服务器！"));
}

// Returns whether the edit may take the key. Enter is used up here in both outcomes: a WeChat or
// Alipay code of, say, 17 characters is reported and cleared for a new scan, while one of 18 goes
// on to confirmClicked. Other kinds are not checked for length.
bool TWPay::payCodeKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        const QString code = payCodeEdit->text().trimmed();
        const QString kind = titleKind->text().trimmed();
        if ((kind == paygw::kWeChat || kind == paygw::kAlipay) && code.size() != 18) {
            InfoBox(kind + S("支付码是由18位数字组成，现只有") + QString::number(code.size()) + S("位，请重新扫描或输入！"), this);
            payCodeEdit->setEnabled(true);
            payCodeEdit->clear();
            payCodeEdit->setFocus();
            return false;
        }
        confirmButton->click();
        return false;
    }
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

void TWPay::confirmClicked() {
    if (Session().PayId.trimmed().isEmpty()) {
        InfoBox(kNoMerchant, this);
        return;
    }
    const QString code = payCodeEdit->text().trimmed();
    if (code.isEmpty()) {
        InfoBox(S("请刷顾客手机条码，或手工输入条码后按回车！"), this);
        return;
    }
    bool isNumber = false;
    const double amount = amountYuan->text().trimmed().toDouble(&isNumber);
    if (!isNumber) {
        InfoBox(S("支付金额必须为金额形式，请返回结账界面调整！"), this);
        return;
    }
    if (!(amount > 0)) {
        InfoBox(S("支付金额必须大于零，请返回结账界面调整！"), this);
        return;
    }
    const QString kind = titleKind->text().trimmed();
    try {
        // Drawn after the entry checks, so refused input uses up no trade number. If drawing
        // fails, nothing has been sent to the gateway yet.
        TradeNo = paygw::DrawTradeNo(dm->conn, Session().StoreId, qclock::Now());
    } catch (const std::exception &e) {
        InfoBox(S("生成商家交易单号时发生错误，不能收款！\r\n错误原因:<") + QString::fromUtf8(e.what()) + S(">"), this);
        return;
    }
    if (kind == paygw::kWeChat) WxTradeNo = TradeNo;
    else if (kind == paygw::kAlipay) AliTradeNo = TradeNo;
    // The amount goes out as the text on the label, not as the parsed double, so the gateway gets
    // the same digits the cashier sees.
    const paygw::PayRequest req = paygw::PayRequestOf(kind, Session().PayId, code, TradeNo, amountYuan->text().trimmed());
    // an answer that does not come in time leaves the payment to the query window
    request->SetTimeout(paygw::PaymentWaits().payAnswerMs);
    request->Post(req.url, req.body);
    // Keeps a second scan or Enter from posting another payment while the answer is awaited.
    // PayAnswer takes over when the answer arrives.
    payCodeEdit->setEnabled(false);
}

// True means that the payment counts as made. False is not proof of the opposite: it also covers
// an error page and a paid reply that did not match this sale, and PayAnswer decides what follows.
bool TWPay::ParsePayReply(const QString &text) {
    replyMemo->clear();
    if (text.contains(QStringLiteral("HTTP 500"))) return false;
    const paygw::Reply r = paygw::ReadReply(text, paygw::PayReplyIsWeChat(text));
    replyMemo->setPlainText(r.MemoLines().join(QLatin1Char('\n')));
    if (!r.Paid()) return false;
    // Reached only for a reply that says paid. AcceptPaid compares it with this sale's facts, and
    // the refusals below are told apart by verdict, then by the mismatch text.
    const paygw::AcceptResult a = paygw::AcceptPaid(dm->conn, FactsOf(titleKind->text(), TradeNo), r);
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
    // A failed insert does not undo the payment, so the result is still true.
    if (!a.insertError.isEmpty()) Unrecorded(this, TradeNo);
    return true;
}

void TWPay::PayAnswer(const QString &text, bool ok) {
    // A late answer for a closed window is dropped, and so is an empty page.
    if (!isVisible() || text.trimmed().isEmpty()) return;
    pageStatus->setText(request->Status());
    pageText->setText(text);
    if (ok && ParsePayReply(text)) {
        PayResult = 1;
        done(1);
        return;
    }
    // Alipay up to 1000 yuan ends here only when the gateway gave a readable
    // state; an error page or "HTTP 500" may hide a payment, so it is queried.
    const QString kind = titleKind->text().trimmed();
    // The flag first takes whether the amount is a number, then whether it is within the limit:
    // 1000.00 counts as small, 1000.01 does not, and neither does text that is not a number.
    bool small = false;
    const double amount = amountYuan->text().trimmed().toDouble(&small);
    small = small && amount <= 1000;
    if (kind == paygw::kAlipay && small && ok && !text.contains(QStringLiteral("HTTP 500"))) {
        const paygw::Reply r = paygw::ReadReply(text, paygw::PayReplyIsWeChat(text));
        // A paid reply that ParsePayReply turned down does not end here either; it falls through
        // to the query window.
        if (!r.state.isEmpty() && !r.Paid()) {
            PayResult = 0;
            done(0);
            return;
        }
    }
    // The query window's FormShow reads both labels and refuses to start when one is empty, so
    // they are filled before ShowModal. Its modal loop runs inside this handler, and the payment
    // window closes with its result afterwards.
    wpaycd->tradeNumber->setText(TradeNo);
    wpaycd->kindLabel->setText(titleKind->text());
    wpaycd->QueryResult = 0;
    wpaycd->ShowModal();
    PayResult = wpaycd->QueryResult != 0 ? 1 : 0;
    done(PayResult);
}

void TWPay::closeClicked() {
    PayResult = 0;
    done(0);
}

bool TWPay::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        closeClicked();
        return true;
    }
    return false;
}

void TWPay::FormClose() {
    // Both loaders are emptied on closing; an answer that still gets through is dropped by the
    // isVisible checks.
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
    auto *title = Text(this, "titleLabel", S("微信支付宝收款查单"), QRect(0, 0, 560, 52),
                       QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:22px;font-weight:700;}"));
    title->setAlignment(Qt::AlignCenter);
    statusLabel = Text(this, "statusLabel", kChecking, QRect(30, 70, 500, 48),
                    QStringLiteral("QLabel{color:#d7262b;font-size:28px;font-weight:700;}"));
    statusLabel->setAlignment(Qt::AlignCenter);
    const QString line = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}");
    const char *lines[] = {"支付失败，但可能是顾客正在输入支付密码；", "系统正在等待，请稍等...",
                           "如果长时间显示支付失败，或顾客已确认支付", "失败，请点击“确认支付失败”按钮。"};
    // The lines stand 34 apart from y 132, so the fourth starts at 234 and ends at 266, above the
    // button at 284.
    for (int i = 0; i < 4; ++i)
        Text(this, QStringLiteral("instructionLine%1").arg(1 + i).toLatin1().constData(), S(lines[i]), QRect(60, 132 + i * 34, 460, 32), line);
    failedButton = touch::MakeButton(this, QStringLiteral("failedButton"), S("确认支付失败"), touch::WarnStyle());
    failedButton->setGeometry(160, 284, 240, 68);
    tradeNumber = Text(this, "tradeNumber", QString(), QRect(0, 0, 10, 10), QString());
    tradeNumber->hide();
    kindLabel = Text(this, "kindLabel", QString(), QRect(0, 0, 10, 10), QString());
    kindLabel->hide();
    refusedCount = Text(this, "refusedCount", QStringLiteral("0"), QRect(0, 0, 10, 10), QString());
    refusedCount->hide();
    replyMemo = new QPlainTextEdit(this);
    replyMemo->setObjectName(QStringLiteral("replyMemo"));
    replyMemo->hide();
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(QStringLiteral("pollTimer"));
    // A starting value that FormShow replaces with queryTickMs before the timer runs.
    pollTimer->setInterval(3000);
    queryLoader = new paygw::PageLoader(this);
    queryLoader->onPage = [this](const QString &text, bool ok) { Guard([&] { QueryAnswer(text, ok); }, this); };
    GuardedConnect(pollTimer, &QTimer::timeout, this, [this] { pollTimerFired(); });
    OnClick(failedButton, this, [this] { failedClicked(); });
}

void TWPayCd::CloseSoon() {
    const int showing = m_showing;
    QTimer::singleShot(0, this, [this, showing] {
        if (showing == m_showing && isVisible()) done(0);
    });
}

QString TWPayCd::QueryRequest() const {
    return paygw::QueryUrl(kindLabel->text().trimmed(), Session().PayId, tradeNumber->text().trimmed());
}

// Checks that a query is possible, resets what is known about the payment, then asks at once
// instead of waiting for the first tick. The refusals leave through CloseSoon, as the window
// cannot be closed inside its own show handler.
void TWPayCd::FormShow() {
    ++m_showing;
    if (QWidget *owner = wpay.Existing(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    auto refuse = [this](const QString &text) {
        InfoBox(text, this);
        QueryResult = 0;
        CloseSoon();
    };
    const QString trade = tradeNumber->text().trimmed();
    if (!IsInternetOnline()) {
        Warn(this, kOffline);
        QueryResult = 0;
        CloseSoon();
        return;
    }
    if (Session().PayId.trimmed().isEmpty()) return refuse(kNoMerchant);
    if (trade.isEmpty()) return refuse(S("没有交易单号，无法查询。"));
    if (kindLabel->text().trimmed().isEmpty()) return refuse(S("没有微信支付宝标识，无法查询。"));
    // The till's own numbers are the store id and 17 digits, whatever the
    // length of the store id; other numbers must be 23 digits.
    if (!paygw::IsTillTradeNo(trade, Session().StoreId)) {
        if (trade.size() != 23)
            return refuse(S("微信支付宝支付码是由23位数字组成，现只有") + QString::number(trade.size()) + S("位，无法查询！"));
        // isDigit also accepts digits of other scripts, such as the full-width "１", so the code
        // point limit is needed to keep to 0 to 9.
        for (QChar c : trade)
            if (!c.isDigit() || c.unicode() > 127) return refuse(S("交易单号必须全为纯23位数字，无法查询。"));
    }
    // Until an answer about this trade number says otherwise, the customer may have paid.
    statusLabel->setText(kChecking);
    m_known = Known::Nothing;
    // -1 means not settled yet; Settled replaces it with the milliseconds since m_open was
    // started.
    m_settledAfter = -1;
    m_open.start();
    QueryResult = 0;
    queryLoader->Blank();
    // a query left unanswered is asked again, never waited for longer than this
    queryLoader->SetTimeout(paygw::PaymentWaits().queryAnswerMs);
    pollTimer->setInterval(paygw::PaymentWaits().queryTickMs);
    pollTimer->start();
    m_count = 0;
    refusedCount->setText(QStringLiteral("0"));
    queryLoader->Load(QueryRequest());
    m_fresh = true;
}

// Asks again while the window is open. The waiting text is updated before the pending check, so
// the cashier sees the change even while a request hangs.
void TWPayCd::pollTimerFired() {
    const QString kind = kindLabel->text().trimmed();
    if (kind != paygw::kWeChat && kind != paygw::kAlipay) return;
    if (m_known == Known::Nothing && statusLabel->text() == kChecking &&
        m_open.elapsed() >= paygw::PaymentWaits().uncertainMs)
        statusLabel->setText(kStillUnknown);
    // One request at a time: a tick while an answer is awaited waits.
    if (queryLoader->Pending()) return;
    // Load and Reload take turns. FormShow loads and sets m_fresh, so the first free tick loads
    // again, the second reloads, the third loads, and so on.
    if (m_fresh) {
        m_fresh = false;
        queryLoader->Load(QueryRequest());
    } else {
        queryLoader->Reload();
        m_fresh = true;
    }
}

// Called when an answer brought no knowledge. It must not weaken what an earlier answer
// established, so the line changes only while nothing is known.
void TWPayCd::ShowUncertain() {
    // a payment once answered as not paid stays so; else it may be paid
    if (m_known == Known::NotPaid) return;
    if (m_known == Known::Paying) return;  // the customer's last known step stays on the line
    statusLabel->setText(m_open.elapsed() >= paygw::PaymentWaits().uncertainMs ? kStillUnknown : kChecking);
}

void TWPayCd::Settled() {
    // The first settling counts: if it came after 4000 ms, another one at 9000 ms leaves 4000 in
    // place.
    if (m_settledAfter < 0) m_settledAfter = m_open.elapsed();
}

// True ends the query as paid; false lets the timer ask again. On the way it keeps m_known up to
// date, which decides whether failedClicked must question the cashier first.
bool TWPayCd::ParseQueryReply(const QString &text) {
    const QString trade = tradeNumber->text().trimmed();
    if (text.contains(QStringLiteral("FAILED"))) {
        m_known = Known::NotPaid;
        Settled();
        statusLabel->setText(kNotPaid);
        return false;
    }
    const QString kind = kindLabel->text().trimmed();
    const paygw::Reply r = paygw::ReadReply(text, kind == paygw::kWeChat);
    replyMemo->setPlainText(r.MemoLines().join(QLatin1Char('\n')));
    // a state that is not "paid" tells of this payment only when it names this trade number
    const bool aboutThis = r.outTradeNo.trimmed() == trade;
    if (r.state == QStringLiteral("USERPAYING")) {
        // Can also take back an earlier NotPaid: once the customer is entering the password again,
        // failedClicked asks before declaring a failure. The interval below returns to normal in
        // case a PAYERROR had slowed it.
        if (aboutThis) m_known = Known::Paying;
        statusLabel->setText(S("顾客正在输入支付密码！"));
        pollTimer->setInterval(paygw::PaymentWaits().queryTickMs);
        return false;
    }
    // The queries go on at the slower pace, so a later success is still found. A PAYERROR that
    // names another trade number falls through and counts as uncertain.
    if (r.state == QStringLiteral("PAYERROR") && aboutThis) {
        m_known = Known::NotPaid;
        Settled();
        statusLabel->setText(S("支付失败！用户输了错误的支付密码！"));
        pollTimer->setInterval(paygw::PaymentWaits().slowTickMs);
        return false;
    }
    if (!r.Paid()) {
        if (r.state.isEmpty() || !aboutThis) {
            // an error page or an answer that cannot be read: nothing is known
            ShowUncertain();
            return false;
        }
        // A readable state that is not paid and names this trade number is a real answer, unlike
        // the case above.
        m_known = Known::NotPaid;
        Settled();
        statusLabel->setText(kNotPaid);
        return false;
    }
    // The same acceptance as in the payment window, with amount and purpose still taken from it. A
    // refusal here returns false and leaves m_known as it was, so the polling continues.
    const paygw::AcceptResult a = paygw::AcceptPaid(dm->conn, FactsOf(kind, trade), r);
    if (a.verdict == paygw::Acceptance::EchoDiffers) {
        InfoBox(S("查单时商家交易单号和返回单号对不上！请等待系统再次尝试。"), this);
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
        statusLabel->setText(a.verdict == paygw::Acceptance::AmountDiffers ? S("支付金额不符，未记为成功！")
                                                                        : S("没有支付交易号，未记为成功！"));
        return false;
    }
    if (!a.insertError.isEmpty()) Unrecorded(this, trade);
    Settled();
    return true;
}

// Handles one answer of the poll. The counter takes in lost answers as well as those that did not
// confirm the payment; an empty page is ignored and not counted.
void TWPayCd::QueryAnswer(const QString &text, bool ok) {
    if (!isVisible()) return;
    if (!ok) {
        // lost on the way or not answered in time: asked again at the next tick
        ShowUncertain();
        refusedCount->setText(QString::number(++m_count));
        return;
    }
    if (text.trimmed().isEmpty()) return;
    if (ParseQueryReply(text)) {
        // Set before done, since PayAnswer reads QueryResult as soon as ShowModal returns.
        QueryResult = 1;
        done(1);
        return;
    }
    QueryResult = 0;
    refusedCount->setText(QString::number(++m_count));
}

// Serves both the button and Esc. A failure the gateway has already reported is taken at once;
// otherwise the cashier must confirm it.
void TWPayCd::failedClicked() {
    const QString trade = tradeNumber->text().trimmed();
    if (m_known != Known::NotPaid) {
        // No answer has said this payment failed: the cashier looks at the
        // customer's phone before it is declared failed. The queries go on
        // meanwhile and may settle it.
        const bool notPaid = YesNoBox(kMayBePaid, this);
        // While the question was open, an answer may have confirmed the payment and closed this
        // window. Returning here keeps the QueryResult of 1 that QueryAnswer set.
        if (!isVisible()) return;
        if (!notPaid) return;
    }
    QueryResult = 0;
    try {
        // A success recorded meanwhile means the money was taken.
        if (paygw::SuccessRowExists(dm->conn, trade)) QueryResult = 1;
        else paygw::RecordFailure(dm->conn, FactsOf(kindLabel->text(), trade));
    } catch (const std::exception &e) {
        // A database error is logged and does not keep the window open.
        qWarning("payment %s: failure declaration not recorded: %s", qPrintable(trade), e.what());
    }
    done(QueryResult);
}

bool TWPayCd::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        // Esc takes the same path as the button, so it cannot skip the question about an
        // unconfirmed payment.
        failedClicked();
        return true;
    }
    return false;
}

void TWPayCd::FormClose() {
    // The timer is stopped so that no tick sends a query for a closed window. With the labels
    // emptied, a later showing that was not given its own number and kind is refused in FormShow.
    queryLoader->Blank();
    pollTimer->stop();
    tradeNumber->clear();
    kindLabel->clear();
}

// ---------------------------------------------------------------- the call in

int ShowGatewayPayment(const QString &kind, const QString &amount, const QString &purpose, QString *tradeNo) {
    // The window is reused, so result and labels are set anew before ShowModal; its FormShow
    // already needs titleKind to pick the page. Returns 1 for paid and 0 otherwise.
    TWPay *w = wpay;
    w->PayResult = 0;
    w->purposeLabel->setText(purpose);
    w->titleKind->setText(kind.trimmed());
    w->amountKind->setText(kind.trimmed());
    w->amountYuan->setText(amount.trimmed());
    w->ShowModal();
    // Callers that do not need the trade number may pass null.
    if (tradeNo) *tradeNo = w->TradeNo;
    return w->PayResult;
}
