/*
 * Takes back portions of one line of a held table bill and prints the papers for it.
 * ShowReturnDialog puts the line number into LineSx and opens the window, where FormShow reads
 * that line and offers 1 up to its portion count. A reason is typed or taken from a button, and
 * FlatButton8Click sends everything to ReturnDishes in one request. Printing follows only after
 * that call succeeds, because both papers need the cs value it gives back. The bill number, table
 * and receipt printer come from the till session.
 */
#include "dining/Uzctc.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "order/OpenOrder.h"
#include "platform/ado/Ado.h"
#include "printing/Uprn.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/Ubackground.h"
#include "ui/Uimechoose.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzctc)

namespace {
// Handed to both print calls, so the slip and the receipt name the same kind of return.
const QString kBeforeCheckout = QStringLiteral("结账前退单");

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
    Image2 = dining::TitleBar(this, 560, QStringLiteral("中餐退菜"), QStringLiteral("Image2"));
    OnClick(Image2, this, [this] { close(); });
    RzLabel1 = dining::NameLabel(this, QStringLiteral("RzLabel1"), QRect(20, 66, 520, 44));
    RzLabel2 = dining::Label(this, QStringLiteral("RzLabel2"), QString(), QRect(40, 124, 480, 52),
                             QStringLiteral("font-size:22px;color:" TOUCH_TEXT ";"));
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setEditable(false);
    // Only the top and height last from here; PlacePortionList sets the left edge and width on
    // each show.
    RzComboBox1->setGeometry(62, 128, 78, 44);
    RzComboBox1->setStyleSheet(QStringLiteral("QComboBox{font-size:22px;font-weight:700;color:#d62828;background:" TOUCH_WHITE ";"
                                              "border:1px solid " TOUCH_PRIMARY ";border-radius:4px;padding-left:4px;}"
                                              "QComboBox QAbstractItemView{font-size:22px;}"));

    dining::Label(this, QStringLiteral("RzLabel3"), QStringLiteral("退菜原因："), QRect(40, 192, 120, 44),
                  QStringLiteral("font-size:18px;color:" TOUCH_TEXT ";"));
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(150, 192, 300, 44);
    RzEdit1->setMaxLength(30);
    RzEdit1->setStyleSheet(touch::EditStyle());
    // Entering the reason makes sure a Chinese input method is chosen.
    touch::HookEdit(
        RzEdit1,
        [this](QChar k) {
            // Starts false, so a key passes only when RzEdit1KeyPress has run to its end and
            // accepted it.
            bool keep = false;
            Guard([&] { keep = RzEdit1KeyPress(k); }, this);
            return keep;
        },
        [this] { Guard([] { CheckImeChoice(); }, this); });
    FlatButton6 = touch::MakeButton(this, QStringLiteral("FlatButton6"), QStringLiteral("清除"), touch::WarnStyle());
    FlatButton6->setGeometry(458, 192, 72, 44);
    OnClick(FlatButton6, this, [this] { FlatButton6Click(); });

    // Each entry pairs a member with its object name and caption, and the loop lays them out three
    // to a row. The fifth has i = 4, so column 1 and row 1, at x = 200 and y = 310.
    const struct {
        QPushButton **target;
        const char *name, *caption;
    } reasons[] = {{&FlatButton4, "FlatButton4", "下错单"},
                   {&FlatButton1, "FlatButton1", "上菜慢"},
                   {&FlatButton2, "FlatButton2", "菜品沽清"},
                   {&FlatButton3, "FlatButton3", "菜品有问题"},
                   {&FlatButton5, "FlatButton5", "客人要求退"}};
    int i = 0;
    for (const auto &r : reasons) {
        QPushButton *b = touch::MakeButton(this, QString::fromLatin1(r.name), QString::fromUtf8(r.caption), ReasonStyle());
        b->setGeometry(30 + (i % 3) * 170, 252 + (i / 3) * 58, 160, 50);
        OnClick(b, this, [this, b] { FlatButton4Click(b); });
        *r.target = b;
        ++i;
    }

    FlatButton8 = touch::MakeButton(this, QStringLiteral("FlatButton8"), QStringLiteral("退菜"),
                                    QStringLiteral("QPushButton{background:#e04f3a;color:" TOUCH_WHITE ";border:none;border-radius:4px;"
                                                   "font-size:24px;font-weight:700;}QPushButton:disabled{background:#e8b1a8;}"));
    FlatButton8->setGeometry(30, 384, 500, 66);
    OnClick(FlatButton8, this, [this] { FlatButton8Click(); });
}

// Rebuilds everything from the open line at each show. With fs = 3 the list holds 1, 2 and 3 and
// starts on 3, the whole line. If the line is not found, the name is blank, the count is 0 and the
// list stays empty.
void Tzctc::FormShow() {
    openorder::LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("mc,fs"), LineSx);
    const int fs = q.IsEmpty() ? 0 : q["fs"].AsInteger();
    RzLabel1->setText(q.IsEmpty() ? QString() : q["mc"].AsString().trimmed());
    RzLabel2->setText(QStringLiteral("退            份，共") + QString::number(fs) + QStringLiteral("份"));
    PlacePortionList();
    RzComboBox1->clear();
    for (int n = 1; n <= fs; ++n) RzComboBox1->addItem(QString::number(n));
    RzComboBox1->setCurrentIndex(RzComboBox1->count() - 1);
    FlatButton8->setEnabled(true);
    RzEdit1->clear();
    RzEdit1->setFocus();
}

// The portion list fills the gap between "退" and "份" of the count line, so
// the line reads "退 [n] 份，共m份" whatever the font.
void Tzctc::PlacePortionList() {
    // Applies the style sheet's 22px font first; otherwise the widths below could be measured in
    // another font.
    RzLabel2->ensurePolished();
    const QFontMetrics fm(RzLabel2->font());
    const int left = RzLabel2->x() + RzLabel2->contentsRect().left() + RzLabel2->margin() + fm.horizontalAdvance(QStringLiteral("退"));
    // These spaces must match the run of spaces FormShow writes after "退". A gap of 84 pixels
    // gives a list 78 wide, 3 clear on each side; it is never narrower than 40.
    const int gap = fm.horizontalAdvance(QStringLiteral("            "));
    RzComboBox1->setGeometry(left + 3, RzComboBox1->y(), qMax(gap - 6, 40), RzComboBox1->height());
}

// Serves all five reason buttons: the caption replaces whatever was typed.
void Tzctc::FlatButton4Click(QPushButton *reason) { RzEdit1->setText(reason->text()); }

void Tzctc::FlatButton6Click() {
    RzEdit1->clear();
    RzEdit1->setFocus();
}

// Enter runs the return and is not typed. Backspace passes, and so does any character from 0x80 up
// except spaces such as the full-width one. Below that only letters and digits pass, so ASCII
// spaces and punctuation are dropped.
bool Tzctc::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton8Click();
        return false;
    }
    if (key == QLatin1Char('\b')) return true;
    if (key.unicode() >= 0x80) return !key.isSpace();  // Chinese text
    return key.isLetterOrNumber();
}

void Tzctc::FlatButton8Click() {
    const TillSession &s = Session();
    const QString dh2 = s.CurrentTableBillNo.trimmed();
    if (LineSx.trimmed().isEmpty() || dh2.isEmpty()) {
        dining::Info(QStringLiteral("变量错误，请重新操作。"));
        close();
        return;
    }
    // Keeps a second tap from starting another return while this one is written and printed.
    FlatButton8->setEnabled(false);
    tables::ReturnRequest req;
    req.sx = LineSx;
    // An empty list has an empty text, which toInt turns into 0.
    req.count = RzComboBox1->currentText().toInt();
    req.reason = RzEdit1->text();
    req.dh2 = dh2;
    req.table = s.CurrentTable;
    const tables::ReturnResult r = tables::ReturnDishes(req);
    if (!r.ok) {
        dining::Info(tables::ReturnErrorText(r.error));
        return;
    }
    // Comes before the printing, so the figures on screen do not wait for the printers.
    dining::RefreshLineFigures();
    // The return stands whatever the printers do; a failure is only reported.
    printing::PrintStatus st = Printer()->PrintReturnSlip(dh2, kBeforeCheckout, r.cs);
    // The receipt is tried even when the slip failed; Merge joins both outcomes into one status
    // for the message.
    st.Merge(Printer()->PrintReturnReceipt(dh2, kBeforeCheckout, r.cs, s.ReceiptPrinter));
    if (!st) dining::Info(QStringLiteral("退菜单没有打印出来：") + st.error.trimmed() + QStringLiteral("\r\n退菜已经完成。"));
    FlatButton8->setEnabled(true);
    ShowMsgBox(QStringLiteral("退菜操作成功！\r\n请把打印出来的退菜单签名后交财务核对。"), QStringLiteral("退菜"), QStringLiteral("好的"), 0);
    close();
}

// LineSx must be set before ShowModal, because FormShow loads the line from it.
void ShowReturnDialog(const QString &sx) {
    background->show();
    zctc->LineSx = sx.trimmed();
    zctc->ShowModal();
}
