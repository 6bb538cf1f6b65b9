/*
 * Takes back portions of one line of a table bill before checkout and prints the papers for it.
 * ShowReturnDialog stores the line key in LineSx and opens the modal window; FormShow then reads
 * that line's name and portion count and fills the choices from them. The reason can be typed or
 * taken from a preset button, and both end up in reasonEdit. returnClicked hands everything to
 * tables::ReturnDishes, and only a successful return goes on to refresh the figures, print the
 * kitchen slip and print the receipt. LineSx and the session's table bill number must both be set
 * before the return can run.
 */
#include "dining/DishReturnDialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "order/OpenOrder.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzctc)

namespace {
// The stage text given to both the kitchen slip and the receipt, so the two papers of one return
// agree.
const QString kBeforeCheckout = QStringLiteral("结账前退单");

// Print calls in this dialog go through here, so prn.get() has run before the pointer is used.
Tprn *Printer() {
    prn.get();
    return prn;
}

QString ReasonStyle() {
    return QStringLiteral("QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:1px solid #9fb3cc;border-radius:4px;"
                          "font-size:18px;}QPushButton:pressed{background:" TOUCH_SELECTION ";}");
}
}  // namespace

Tzctc::Tzctc() : TDiningDialog(nullptr, QStringLiteral("zctc"), QStringLiteral("中餐退菜"), 560, 470) {
    closeButton = dining::TitleBar(this, 560, QStringLiteral("中餐退菜"), QStringLiteral("closeButton"));
    OnClick(closeButton, this, [this] { close(); });
    productName = dining::NameLabel(this, QStringLiteral("productName"), QRect(20, 66, 520, 44));
    portionsLine = dining::Label(this, QStringLiteral("portionsLine"), QString(), QRect(40, 124, 480, 52),
                             QStringLiteral("font-size:22px;color:" TOUCH_TEXT ";"));
    portionsChoice = new QComboBox(this);
    portionsChoice->setObjectName(QStringLiteral("portionsChoice"));
    portionsChoice->setEditable(false);
    portionsChoice->setGeometry(62, 128, 78, 44);
    portionsChoice->setStyleSheet(QStringLiteral("QComboBox{font-size:22px;font-weight:700;color:#d62828;background:" TOUCH_WHITE ";"
                                              "border:1px solid " TOUCH_PRIMARY ";border-radius:4px;padding-left:4px;}"
                                              "QComboBox QAbstractItemView{font-size:22px;}"));

    dining::Label(this, QStringLiteral("reasonCaption"), QStringLiteral("退菜原因："), QRect(40, 192, 120, 44),
                  QStringLiteral("font-size:18px;color:" TOUCH_TEXT ";"));
    reasonEdit = new QLineEdit(this);
    reasonEdit->setObjectName(QStringLiteral("reasonEdit"));
    reasonEdit->setGeometry(150, 192, 300, 44);
    // Preset reasons fall under this limit as well, because QLineEdit also cuts text set by
    // setText.
    reasonEdit->setMaxLength(30);
    reasonEdit->setStyleSheet(touch::EditStyle());
    // Entering the reason makes sure a Chinese input method is chosen.
    touch::HookEdit(
        reasonEdit,
        [this](QChar k) {
            // Starts as false, so a key is refused unless reasonKeyPress ran and accepted it.
            bool keep = false;
            Guard([&] { keep = reasonKeyPress(k); }, this);
            return keep;
        },
        [this] { Guard([] { CheckImeChoice(); }, this); });
    clearReasonButton = touch::MakeButton(this, QStringLiteral("clearReasonButton"), QStringLiteral("清除"), touch::WarnStyle());
    clearReasonButton->setGeometry(458, 192, 72, 44);
    OnClick(clearReasonButton, this, [this] { clearReasonClicked(); });

    // Each row holds the address of a member pointer, which lets the loop both create the button
    // and store it in its member.
    const struct {
        QPushButton **target;
        const char *name, *caption;
    } reasons[] = {{&wrongOrderButton, "wrongOrderButton", "下错单"},
                   {&slowServiceButton, "slowServiceButton", "上菜慢"},
                   {&soldOutButton, "soldOutButton", "菜品沽清"},
                   {&dishFaultButton, "dishFaultButton", "菜品有问题"},
                   {&guestRequestButton, "guestRequestButton", "客人要求退"}};
    int i = 0;
    for (const auto &r : reasons) {
        QPushButton *b = touch::MakeButton(this, QString::fromLatin1(r.name), QString::fromUtf8(r.caption), ReasonStyle());
        // Three buttons to a row: the fifth has i = 4, so it stands at column 1, row 1, which is x
        // = 30 + 170 = 200 and y = 252 + 58 = 310.
        b->setGeometry(30 + (i % 3) * 170, 252 + (i / 3) * 58, 160, 50);
        OnClick(b, this, [this, b] { reasonClicked(b); });
        *r.target = b;
        ++i;
    }

    returnButton = touch::MakeButton(this, QStringLiteral("returnButton"), QStringLiteral("退菜"),
                                    QStringLiteral("QPushButton{background:#e04f3a;color:" TOUCH_WHITE ";border:none;border-radius:4px;"
                                                   "font-size:24px;font-weight:700;}QPushButton:disabled{background:#e8b1a8;}"));
    returnButton->setGeometry(30, 384, 500, 66);
    OnClick(returnButton, this, [this] { returnClicked(); });
}

// Reloads everything from the line at each showing, because the same window object serves one
// return after another and would otherwise keep the last dish and reason.
void Tzctc::FormShow() {
    openorder::LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("mc,fs"), LineSx);
    // A line that is not found counts as zero portions, which leaves the name blank and the choice
    // list empty.
    const int fs = q.IsEmpty() ? 0 : q["fs"].AsInteger();
    productName->setText(q.IsEmpty() ? QString() : q["mc"].AsString().trimmed());
    portionsLine->setText(QStringLiteral("退            份，共") + QString::number(fs) + QStringLiteral("份"));
    PlacePortionList();
    portionsChoice->clear();
    for (int n = 1; n <= fs; ++n) portionsChoice->addItem(QString::number(n));
    // Preselects the whole line: with fs = 3 the list is 1, 2, 3 and index 2 picks "3". With no
    // entries the index becomes -1, meaning nothing is chosen.
    portionsChoice->setCurrentIndex(portionsChoice->count() - 1);
    returnButton->setEnabled(true);
    reasonEdit->clear();
    reasonEdit->setFocus();
}

// The portion list fills the gap between "退" and "份" of the count line, so
// the line reads "退 [n] 份，共m份" whatever the font.
void Tzctc::PlacePortionList() {
    // The font comes from a style sheet, which Qt applies when the widget is polished. Without
    // this call the metrics below could be taken from the default font and the list would miss the
    // gap.
    portionsLine->ensurePolished();
    const QFontMetrics fm(portionsLine->font());
    const int left = portionsLine->x() + portionsLine->contentsRect().left() + portionsLine->margin() + fm.horizontalAdvance(QStringLiteral("退"));
    const int gap = fm.horizontalAdvance(QStringLiteral("            "));
    // Leaves 3 pixels free on each side of the gap but never goes below 40 wide: a gap of 72 gives
    // a width of 66, a gap of 40 gives 40 instead of 34.
    portionsChoice->setGeometry(left + 3, portionsChoice->y(), qMax(gap - 6, 40), portionsChoice->height());
}

// The caption itself is the reason, and it replaces whatever was typed before.
void Tzctc::reasonClicked(QPushButton *reason) { reasonEdit->setText(reason->text()); }

void Tzctc::clearReasonClicked() {
    reasonEdit->clear();
    reasonEdit->setFocus();
}

// Decides whether a typed character enters the reason. Enter starts the return and is itself
// swallowed; backspace passes. Below 0x80 only letters and digits get in, so ASCII spaces and
// punctuation are refused.
bool Tzctc::reasonKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        returnClicked();
        return false;
    }
    if (key == QLatin1Char('\b')) return true;
    // The space test still matters here: the full-width space U+3000 lies above 0x80 and is
    // refused.
    if (key.unicode() >= 0x80) return !key.isSpace();  // Chinese text
    return key.isLetterOrNumber();
}

// Books the return first and prints afterwards, so paper is only produced for a return that
// stands.
void Tzctc::returnClicked() {
    const TillSession &s = Session();
    const QString dh2 = s.CurrentTableBillNo.trimmed();
    if (LineSx.trimmed().isEmpty() || dh2.isEmpty()) {
        dining::Info(QStringLiteral("变量错误，请重新操作。"));
        close();
        return;
    }
    // Keeps a second press of the button from booking another return while this one is stored and
    // printed.
    returnButton->setEnabled(false);
    tables::ReturnRequest req;
    req.sx = LineSx;
    // An empty choice converts to 0, so ReturnDishes can receive a count of zero.
    req.count = portionsChoice->currentText().toInt();
    req.reason = reasonEdit->text();
    req.dh2 = dh2;
    req.table = s.CurrentTable;
    const tables::ReturnResult r = tables::ReturnDishes(req);
    if (!r.ok) {
        dining::Info(tables::ReturnErrorText(r.error));
        return;
    }
    dining::RefreshLineFigures();
    // The return stands whatever the printers do; a failure is only reported.
    // A slip that did not reach its kitchen printer is offered again at once,
    // marked as a reprint: the kitchen must not cook a returned dish.
    QStringList failed;
    printing::PrintStatus slip = Printer()->PrintReturnSlip(dh2, kBeforeCheckout, r.cs, &failed);
    while (!slip && !failed.isEmpty() &&
           AskMsgBox(QStringLiteral("退菜单没有打印出来：") + slip.error.trimmed() +
                         QStringLiteral("\r\n退菜已经完成。请检查厨房打印机后重打，或通知厨房。"),
                     QStringLiteral("退菜单没有打印"), QStringLiteral("重打"), QStringLiteral("关闭"), 0)) {
        // The failures of this round go into a separate list because `failed` is read as input by
        // the same call. If two entries failed before and one fails again, the next round is given
        // just that one. The loop ends on success, on an empty list or when the cashier declines.
        QStringList again;
        slip = Printer()->PrintReturnSlip(dh2, kBeforeCheckout, r.cs, &again, failed);
        failed = again;
    }
    // Printed whether or not the kitchen slip came out, on the till's own receipt printer.
    const printing::PrintStatus receipt = Printer()->PrintReturnReceipt(dh2, kBeforeCheckout, r.cs, s.ReceiptPrinter);
    if (!receipt)
        dining::Info(QStringLiteral("退菜单没有打印出来：") + receipt.error.trimmed() + QStringLiteral("\r\n退菜已经完成。"));
    returnButton->setEnabled(true);
    ShowMsgBox(QStringLiteral("退菜操作成功！\r\n请把打印出来的退菜单签名后交财务核对。"), QStringLiteral("退菜"), QStringLiteral("好的"), 0);
    close();
}

// LineSx has to be set before ShowModal, since FormShow looks the line up by it.
void ShowReturnDialog(const QString &sx) {
    background->show();
    zctc->LineSx = sx.trimmed();
    zctc->ShowModal();
}
