// The handlers of the ordering screen: the code box, the keypad, the page
// arrows, the tiles, the order rows, the function buttons and the controls
// of the hidden state panel. The screen holds no order logic of its own:
// products go through AddCpItem, every other order operation through
// ExecOrderFunction with the caption of the command.
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/ModeScreens.h"
#include "till/ModeSwitch.h"
#include "till/LaterWindows.h"
#include "till/QtCommands.h"
#include "ui/GuardedConnect.h"
#include "ui/IMCode.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "till/Uqt.h"
#include "till/Uuddata.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"

// The set lives in a function-local static, so it is built on the first call and every caller gets
// the same object by reference. The handlers below call addCpItem and execOrderFunction without
// testing them, so both must be filled in before the first tap or key.
QtOrderCalls &OrderCalls() {
    static QtOrderCalls calls;
    return calls;
}

// Shared in the same way as OrderCalls(), but the handlers test a hook here before calling it. A
// window whose hook is not set simply does not open.
LaterWindowHooks &LaterWindows() {
    static LaterWindowHooks hooks;
    return hooks;
}

// The code is bound as a parameter and must match tm exactly. An empty result means no such
// product, or a product without a name; RzEdit1KeyPress treats both alike and turns to the product
// finder.
QString ProductNameByBarcode(const QString &code) {
    openorder::LocalQuery q;
    q.SetSQL(QStringLiteral("select mc from zcp where tm=:tm"));
    q.Param(QStringLiteral("tm"), code);
    q.Open();
    return q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("mc")).AsString();
}

// A failure ends here as a warning and is not passed on, so FlatSpeedButton5Click goes on to clear
// the card from the session and the screen even when the order could not be changed.
void DetachMemberFromOpenOrder(const QString &till, const QString &date) {
    try {
        members::DetachFromOpenOrder(till, date);
    } catch (const std::exception &e) {
        qWarning("member card not detached from the open order (%s); its lines keep the member prices", e.what());
    }
}

namespace {

// Double clicks on a label.
class DoubleClickFilter : public QObject {
public:
    // The parent owns the filter, so it lives as long as the label it is installed on.
    DoubleClickFilter(QObject *parent, std::function<void()> f) : QObject(parent), m_f(std::move(f)) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        // Returning true keeps the double click from the label itself; other events pass through
        // untouched.
        if (e->type() == QEvent::MouseButtonDblClick) {
            m_f();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_f;
};

// Lets through backspace (8), Enter (13), and the ASCII digits and letters. Spaces, punctuation
// and full-width digits are refused.
bool CodeBoxKey(QChar c) {
    const ushort u = c.unicode();
    return u == 8 || u == 13 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

}  // namespace

// Needs the controls to exist already, as it dereferences several of them. It is meant for one run
// per window: a second would put another double-click filter on each of the two labels.
void Tqt::ConnectHandlers() {
    auto on = [this](QPushButton *b, std::function<void()> f) { OnClick(b, this, std::move(f)); };
    GuardedConnect(Timer2, &QTimer::timeout, this, [this] { RunModeSwitch(this, Timer2); });

    touch::AlphanumericInput(RzEdit1);
    // The hook must answer whether the key may enter the box, but Guard returns no such answer, so
    // it travels through pass. It starts as false: a key is dropped unless RzEdit1KeyPress accepts
    // it.
    touch::HookEdit(
        RzEdit1,
        [this](QChar c) {
            bool pass = false;
            Guard([&] { pass = RzEdit1KeyPress(c); }, this);
            return pass;
        },
        [this] { RzEdit1Enter(); });
    GuardedConnect(RzEdit1, &QLineEdit::textChanged, this, [this] { RzEdit1Change(); });
    GuardedConnect(CodeBoxTimer, &QTimer::timeout, this, [this] { LoadProductPage(0); });

    for (QPushButton *key : {RzShapeButton8, RzShapeButton9, RzShapeButton10, RzShapeButton11, RzShapeButton12,
                             RzShapeButton44, RzShapeButton45, RzShapeButton46, RzShapeButton47, RzShapeButton73})
        on(key, [this, key] { RzShapeButton8Click(key); });
    on(RzShapeButton72, [this] { RzShapeButton72Click(); });
    on(RzShapeButton74, [this] { RzShapeButton74Click(); });

    // The button pointer is copied into the lambda, so the handler does not depend on the loop
    // variable. The control arrays are used from index 1 here, as in the loops below.
    for (int k = 1; k <= 10; ++k) on(blb[k], [this, b = blb[k]] { blb1Click(b); });
    on(RzShapeButton13, [this] { RzShapeButton13Click(); });
    on(RzShapeButton14, [this] { RzShapeButton14Click(); });
    on(bgn[13], [this] { bgn13Click(); });
    on(bgn[14], [this] { bgn14Click(); });
    on(RzButton14, [this] { RzButton14Click(); });
    on(RzButton15, [this] { RzButton15Click(); });

    for (int k = 1; k <= 18; ++k) on(pzcpButton[k], [this, b = pzcpButton[k]] { RzShapeButton26Click(b); });
    for (int k = 1; k <= 12; ++k) on(tpzcpButton[k], [this, b = tpzcpButton[k]] { RzShapeButton26Click(b); });

    for (int k = 1; k <= 9; ++k) {
        on(sb[k], [this, k] { sbClick(k); });
        on(FlatButton[k], [this, k] { FlatButtonClick(k); });
    }
    for (int k = 1; k <= 12; ++k) on(bgn[k], [this, b = bgn[k]] { bgn1Click(b); });
    on(RzButton3, [this] { bgn1Click(RzButton3); });
    on(RzButton4, [this] { bgn1Click(RzButton4); });
    on(RzButton5, [this] { RzButton5Click(); });

    // An event filter is called straight from Qt's event delivery and not through GuardedConnect,
    // so the handler is wrapped in Guard by hand.
    RzLabel3->installEventFilter(new DoubleClickFilter(RzLabel3, [this] { Guard([this] { RzLabel3DblClick(); }, this); }));
    RzLabel20->installEventFilter(
        new DoubleClickFilter(RzLabel20, [this] { Guard([this] { RzLabel20DblClick(); }, this); }));

    on(FlatSpeedButton4, [this] { FlatSpeedButton4Click(); });
    on(FlatSpeedButton5, [this] { FlatSpeedButton5Click(); });
    // The clicked signal comes from the user's tap and not from setChecked, so setting the box
    // from code does not write set.ini.
    GuardedConnect(RzCheckBox1, &QCheckBox::clicked, this, [this] { RzCheckBox1Click(); });
    GuardedConnect(RzCheckBox2, &QCheckBox::clicked, this, [this] { RzCheckBox2Click(); });
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGridEh1CellClick(i.column()); });
    on(BitBtn1, [this] { BitBtn1Click(); });
    on(Button1, [this] { Button1Click(); });
    on(Button2, [this] { Button2Click(); });
    on(Button4, [this] { Button4Click(); });
    on(Button5, [this] { Button5Click(); });
    on(Button9, [this] { Button9Click(); });
}

// ---------------------------------------------------------------- code box

void Tqt::RzEdit1Enter() { touch::AlphanumericInput(RzEdit1); }

// True lets the key into the box, false swallows it. Enter is always swallowed and acts on the
// trimmed text: an empty box runs 结账, a known barcode adds its product, anything else goes to the
// finder.
bool Tqt::RzEdit1KeyPress(QChar key) {
    if (!CodeBoxKey(key)) return false;
    if (key.unicode() != 13) return true;
    const QString code = RzEdit1->text().trimmed();
    if (code.isEmpty()) {
        OrderCalls().execOrderFunction(QStringLiteral("结账"));
        return false;
    }
    const QString name = ProductNameByBarcode(code);
    if (!name.isEmpty()) {
        CodeBoxTimer->stop();  // the digits of the code need no page of their own
        OrderCalls().addCpItem(name);
        // Clearing the filled box fires textChanged, so RzEdit1Change runs and loads the page for
        // the empty box at once.
        RzEdit1->clear();
        RzEdit1->setFocus();
        return false;
    }
    // No product has this barcode: the product finder searches for it.
    if (!LaterWindows().findProduct) return false;
    const QString picked = LaterWindows().findProduct(RzEdit1->text());
    if (picked.isEmpty()) return false;
    RzEdit1->setText(picked);
    RzEdit1->setFocus();
    RzEdit1->end(false);
    // Enter is sent after the picked text so that it takes the same path as a typed code, with the
    // barcode looked up again, instead of being added here directly.
    touch::InjectKey(RzEdit1, QLatin1Char('\r'));
    return false;
}

// Digits typed one after another reload the page once the typing pauses; an
// emptied box, or one the keypad search refuses, shows at once.
void Tqt::RzEdit1Change() {
    Session().ProductPageMode = QStringLiteral("九宫格");
    const QString text = RzEdit1->text().trimmed();
    if (!text.isEmpty() && IsAllDigits(text)) {
        // Starting a running QTimer restarts its interval, so each further digit puts the load
        // off. Typing 6, 9, 0 without a pause loads one page, not three.
        CodeBoxTimer->start();
        return;
    }
    CodeBoxTimer->stop();
    LoadProductPage(0);
}

// ---------------------------------------------------------------- keypad

void Tqt::RzShapeButton8Click(QPushButton *key) {
    const QString digit = HintOf(key);
    // The digit comes from the button's hint, not its caption. The size test keeps at(0) in range
    // and ignores a hint that is not exactly one character.
    if (digit.size() == 1) touch::InjectKey(RzEdit1, digit.at(0));
    Session().ProductPageMode = QStringLiteral("九宫格");
}

void Tqt::RzShapeButton72Click() {
    touch::Backspace(RzEdit1);
    Session().ProductPageMode = QStringLiteral("九宫格");
}

void Tqt::RzShapeButton74Click() {
    RzEdit1->clear();
    // Must follow clear(): emptying a filled box runs RzEdit1Change, which sets 九宫格 and would
    // overwrite a mode set earlier.
    Session().ProductPageMode = QStringLiteral("按部门");
}

// ---------------------------------------------------------------- pages

void Tqt::blb1Click(QPushButton *button) {
    // A category button without a caption is an empty slot. For the others, the caption and the
    // mode are set before the page is loaded.
    if (button->text().isEmpty()) return;
    lbm->setText(button->text());
    Session().ProductPageMode = QStringLiteral("按部门");
    LoadProductPage(0);
}

void Tqt::RzShapeButton13Click() { LoadCategoryButtons(1); }
void Tqt::RzShapeButton14Click() { LoadCategoryButtons(2); }
void Tqt::bgn13Click() { LoadProductPage(1); }
void Tqt::bgn14Click() { LoadProductPage(2); }
void Tqt::RzButton14Click() { LoadOrderLinesPage(1); }
void Tqt::RzButton15Click() { LoadOrderLinesPage(2); }

// ---------------------------------------------------------------- tiles and rows

void Tqt::RzShapeButton26Click(QPushButton *area) {
    // The button holds no product itself: its hint names the label that does, and the label's text
    // is read at the tap. A new page therefore needs no new connections. A hint that names no
    // label does nothing.
    auto *name = Control<QLabel>(HintOf(area));
    if (name) OrderCalls().addCpItem(name->text());
}

// Makes the record shown in a screen row the current one, by comparing the row's sx text with each
// record. On false the current record stays where it was, so callers must not act on it as if it
// were the tapped line.
bool Tqt::LocateLine(int row) {
    TADODataSet *ds = dm->orderLines;
    const QString sx = ssx[row]->text();
    if (!ds->Active() || sx.isEmpty()) return false;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        if (ds->Value(r, QStringLiteral("sx")).toString() == sx) {
            // RecNo counts from 1 and the loop from 0: a match at r = 2 sets record 3.
            ds->SetRecNo(r + 1);
            return true;
        }
    }
    return false;
}

void Tqt::sbClick(int row) {
    // The result is not needed, since the redraw is right whether or not the line was found.
    LocateLine(row);
    LoadOrderLinesPage(3);
}

void Tqt::FlatButtonClick(int row) {
    // The row's line may be missing from a data set read before the last
    // change: read it again. A line that is gone is not replaced by the
    // current one, which the cashier did not tap.
    if (!LocateLine(row)) {
        TADODataSet *ds = dm->orderLines;
        if (ds->Active()) ds->Refresh();
        if (!LocateLine(row)) {
            LoadOrderLinesPage(3);
            return;
        }
    }
    // The command receives no row, only its caption, so the line must have been made current by
    // LocateLine first.
    OrderCalls().execOrderFunction(QStringLiteral("删除"));
    LoadOrderLinesPage(3);
}

// ---------------------------------------------------------------- buttons

void Tqt::bgn1Click(QPushButton *button) {
    // The caption is the command, so changing a button's text changes what it runs. A blank button
    // does nothing.
    if (!button->text().isEmpty()) OrderCalls().execOrderFunction(button->text());
}

// With a member on the order the button opens the member actions, and it does not fall back to the
// caption's command even if that hook is unset. Without a member it runs its caption like the
// other function buttons.
void Tqt::RzButton5Click() {
    if (!Session().MemberCardNo.isEmpty()) {
        const QString caption =
            QStringLiteral("查看会员 ") + RzLabel26->text() + RzLabel27->text() + QStringLiteral(" 的会员卡信息");
        if (LaterWindows().showMemberActions) LaterWindows().showMemberActions(caption);
        return;
    }
    OrderCalls().execOrderFunction(RzButton5->text());
}

void Tqt::RzLabel3DblClick() { close(); }

void Tqt::RzLabel20DblClick() {
    if (LaterWindows().showAbout) LaterWindows().showAbout();
}

// ---------------------------------------------------------------- hidden state panel

void Tqt::FlatSpeedButton4Click() {
    if (MemberWindows().showRecharge) MemberWindows().showRecharge(Session().MemberCardNo);
}

void Tqt::FlatSpeedButton5Click() {
    DetachMemberFromOpenOrder(Session().TillName, Session().BusinessDate.trimmed());
    // From here on RzButton5Click takes its branch for no member.
    Session().MemberCardNo.clear();
    if (Session().ShopMode != QStringLiteral("超市模式")) {
        for (QLabel *l : {RzLabel46, RzLabel47, RzLabel26, RzLabel27}) l->clear();
        RzPanel13->hide();
    }
    OrderCalls().execOrderFunction(QStringLiteral("取消会员"));
}

void Tqt::RzCheckBox1Click() {
    // The value is stored inverted: a ticked box writes false to dyxp, an unticked one true.
    // RzCheckBox2Click does the same with dkqx.
    TIniFile(sys::ProgramFile(QStringLiteral("set.ini")))
        .WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), !RzCheckBox1->isChecked());
}

void Tqt::RzCheckBox2Click() {
    TIniFile(sys::ProgramFile(QStringLiteral("set.ini")))
        .WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), !RzCheckBox2->isChecked());
}

void Tqt::DBGridEh1CellClick(int column) {
    // Indexed by grid column; nullptr marks a column without a command. A tap in column 2 runs 数量,
    // one in column 5 runs 做法, and one in column 4 nothing. The range is tested before the table
    // is read.
    static const char *const commands[] = {"修改规格", "修改单价", "数量", "折扣", nullptr, "做法"};
    if (column < 0 || column > 5 || !commands[column]) return;
    OrderCalls().execOrderFunction(QString::fromUtf8(commands[column]));
}

void Tqt::BitBtn1Click() {
    // Emptied before the calculation so that text from an earlier run cannot appear in the second
    // box.
    Session().ComboMatchText.clear();
    const double saving = CalcComboSetDiscount();
    ShowInfo(QStringLiteral("优惠减收：") + FloatToStr(saving));
    ShowInfo(Session().ComboMatchText);
}

void Tqt::Button1Click() {
    if (LaterWindows().chooseInputMethod) LaterWindows().chooseInputMethod();
}

void Tqt::Button2Click() {
    uddata.get();
    uddata->show();
}

void Tqt::Button4Click() {
    if (ShopModeScreens().runSupermarket) ShopModeScreens().runSupermarket();
}

void Tqt::Button5Click() { MergeSameCpLines(); }

void Tqt::Button9Click() {
    // The answer is not used, so either button just closes the box.
    AskMsgBox(QStringLiteral("信息内容"), QString(), QStringLiteral("好的"), QStringLiteral("放弃"), 0);
}
