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
#include "ui/TouchBoxes.h"
#include "till/OrderingScreen.h"
#include "till/UpgradeWindow.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"

// One set of calls for the whole program, built on first use and handed out by reference, so
// whoever fills it shares it with the handlers here. They call its functions without testing them,
// so it must be filled before the first tap or key.
QtOrderCalls &OrderCalls() {
    static QtOrderCalls calls;
    return calls;
}

// Shared in the same way, but these hooks may stay empty: the handlers below test a hook before
// calling it, and with an unset one the action simply ends.
LaterWindowHooks &LaterWindows() {
    static LaterWindowHooks hooks;
    return hooks;
}

QString ProductNameByBarcode(const QString &code) {
    openorder::LocalQuery q;
    q.SetSQL(QStringLiteral("select mc from zcp where tm=:tm"));
    q.Param(QStringLiteral("tm"), code);
    q.Open();
    // Empty stands for no match, and codeBoxKeyPress relies on that. A product with an empty mc
    // would look the same as no product.
    return q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("mc")).AsString();
}

void DetachMemberFromOpenOrder(const QString &till, const QString &date) {
    try {
        members::DetachFromOpenOrder(till, date);
    } catch (const std::exception &e) {
        // The error ends here, so cancelMemberClicked goes on to clear the session's card even
        // when the order could not be changed.
        qWarning("member card not detached from the open order (%s); its lines keep the member prices", e.what());
    }
}

namespace {

// Double clicks on a label.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject *parent, std::function<void()> f) : QObject(parent), m_f(std::move(f)) {}

protected:
    // Returning true ends the event here, so the label itself does not see the double click; other
    // events go on to it as usual.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonDblClick) {
            m_f();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_f;
};

// 8 is backspace and 13 is Enter; they must pass for editing and for the Enter branch of
// codeBoxKeyPress. A space or a hyphen, for example, is refused.
bool CodeBoxKey(QChar c) {
    const ushort u = c.unicode();
    return u == 8 || u == 13 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

}  // namespace

void Tqt::ConnectHandlers() {
    auto on = [this](QPushButton *b, std::function<void()> f) { OnClick(b, this, std::move(f)); };
    GuardedConnect(modeSwitchTimer, &QTimer::timeout, this, [this] { RunModeSwitch(this, modeSwitchTimer); });

    touch::AlphanumericInput(codeBox);
    touch::HookEdit(
        codeBox,
        [this](QChar c) {
            // Starts as false, so a handler that does not run to its end lets no character into
            // the box.
            bool pass = false;
            Guard([&] { pass = codeBoxKeyPress(c); }, this);
            return pass;
        },
        [this] { codeBoxEntered(); });
    // textChanged also fires when code clears or sets the box, not just on typing, so
    // codeBox->clear() on a filled box reloads the product page through codeBoxChanged.
    GuardedConnect(codeBox, &QLineEdit::textChanged, this, [this] { codeBoxChanged(); });
    GuardedConnect(CodeBoxTimer, &QTimer::timeout, this, [this] { LoadProductPage(0); });

    for (QPushButton *key : {key1, key2, key3, key4, key5,
                             key6, key7, key8, key9, key0})
        on(key, [this, key] { digitKeyClicked(key); });
    on(backspaceKey, [this] { backspaceClicked(); });
    on(clearKey, [this] { clearCodeClicked(); });

    // Slot 0 of the button arrays is null, so the loops start at 1. Each lambda copies its button
    // pointer or number, since k has moved on by the time of a click.
    for (int k = 1; k <= 10; ++k) on(blb[k], [this, b = blb[k]] { categoryClicked(b); });
    on(previousCategoriesButton, [this] { previousCategoriesClicked(); });
    on(nextCategoriesButton, [this] { nextCategoriesClicked(); });
    on(bgn[13], [this] { previousProductsClicked(); });
    on(bgn[14], [this] { nextProductsClicked(); });
    on(previousLinesButton, [this] { previousLinesClicked(); });
    on(nextLinesButton, [this] { nextLinesClicked(); });

    for (int k = 1; k <= 18; ++k) on(pzcpButton[k], [this, b = pzcpButton[k]] { tileClicked(b); });
    for (int k = 1; k <= 12; ++k) on(tpzcpButton[k], [this, b = tpzcpButton[k]] { tileClicked(b); });

    for (int k = 1; k <= 9; ++k) {
        on(sb[k], [this, k] { lineRowClicked(k); });
        on(deleteLineButton[k], [this, k] { deleteLineClicked(k); });
    }
    for (int k = 1; k <= 12; ++k) on(bgn[k], [this, b = bgn[k]] { commandClicked(b); });
    on(checkoutButton, [this] { commandClicked(checkoutButton); });
    on(functionsButton, [this] { commandClicked(functionsButton); });
    on(memberButton, [this] { memberClicked(); });

    // The filter is a child of the label it watches and is deleted with it. It does not go through
    // GuardedConnect, so its callback is wrapped in Guard by hand.
    clockCaption->installEventFilter(new DoubleClickFilter(clockCaption, [this] { Guard([this] { clockCaptionDoubleClicked(); }, this); }));
    lastBillNumber->installEventFilter(
        new DoubleClickFilter(lastBillNumber, [this] { Guard([this] { lastBillNumberDoubleClicked(); }, this); }));

    on(rechargeButton, [this] { rechargeClicked(); });
    on(cancelMemberButton, [this] { cancelMemberClicked(); });
    GuardedConnect(printReceiptBox, &QCheckBox::clicked, this, [this] { printReceiptClicked(); });
    GuardedConnect(openDrawerBox, &QCheckBox::clicked, this, [this] { openDrawerClicked(); });
    GuardedConnect(lineGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { lineGridCellClicked(i.column()); });
    on(setMealsButton, [this] { setMealsClicked(); });
    on(inputMethodButton, [this] { inputMethodClicked(); });
    on(databaseUpdateButton, [this] { databaseUpdateClicked(); });
    on(supermarketButton, [this] { supermarketClicked(); });
    on(mergeLinesButton, [this] { mergeLinesClicked(); });
    on(messageBoxButton, [this] { messageBoxClicked(); });
}

// ---------------------------------------------------------------- code box

void Tqt::codeBoxEntered() { touch::AlphanumericInput(codeBox); }

bool Tqt::codeBoxKeyPress(QChar key) {
    if (!CodeBoxKey(key)) return false;
    // Enter alone starts the search, and every path below returns false, so the Enter itself does
    // not go on to the box. An empty box means checkout, a known barcode adds its product, and
    // anything else goes to the finder.
    if (key.unicode() != 13) return true;
    const QString code = codeBox->text().trimmed();
    if (code.isEmpty()) {
        OrderCalls().execOrderFunction(QStringLiteral("结账"));
        return false;
    }
    const QString name = ProductNameByBarcode(code);
    if (!name.isEmpty()) {
        CodeBoxTimer->stop();  // the digits of the code need no page of their own
        OrderCalls().addCpItem(name);
        codeBox->clear();
        codeBox->setFocus();
        return false;
    }
    // No product has this barcode: the product finder searches for it.
    if (!LaterWindows().findProduct) return false;
    const QString picked = LaterWindows().findProduct(codeBox->text());
    if (picked.isEmpty()) {
        // closed without a choice: the code searched for leaves the box
        codeBox->clear();
        codeBox->setFocus();
        return false;
    }
    codeBox->setText(picked);
    codeBox->setFocus();
    codeBox->end(false);
    // The choice comes back through this same function as an Enter, so it is looked up by barcode
    // like a typed code. The Enter that opened the finder still ends with false.
    touch::InjectKey(codeBox, QLatin1Char('\r'));
    return false;
}

// Digits typed one after another reload the page once the typing pauses; an
// emptied box, or one the keypad search refuses, shows at once.
void Tqt::codeBoxChanged() {
    Session().ProductPageMode = QStringLiteral("九宫格");
    const QString text = codeBox->text().trimmed();
    if (!text.isEmpty() && IsAllDigits(text)) {
        // Starting a running QTimer restarts its interval, so each further digit puts off the
        // reload. Typing 6, 9, 0 quickly gives one page load after the 0, not three.
        CodeBoxTimer->start();
        return;
    }
    CodeBoxTimer->stop();
    LoadProductPage(0);
}

// ---------------------------------------------------------------- keypad

void Tqt::digitKeyClicked(QPushButton *key) {
    const QString digit = HintOf(key);
    // BuildKeypadPanel gives each digit key its digit as the hint. A key without a hint of exactly
    // one character types nothing.
    if (digit.size() == 1) touch::InjectKey(codeBox, digit.at(0));
    Session().ProductPageMode = QStringLiteral("九宫格");
}

void Tqt::backspaceClicked() {
    touch::Backspace(codeBox);
    Session().ProductPageMode = QStringLiteral("九宫格");
}

void Tqt::clearCodeClicked() {
    codeBox->clear();
    // Set after the clear, because emptying a filled box runs codeBoxChanged, which sets 九宫格 and
    // would overwrite an earlier assignment.
    Session().ProductPageMode = QStringLiteral("按部门");
}

// ---------------------------------------------------------------- pages

void Tqt::categoryClicked(QPushButton *button) {
    if (button->text().isEmpty()) return;
    lbm->setText(button->text());
    Session().ProductPageMode = QStringLiteral("按部门");
    LoadProductPage(0);
}

// The argument is a page mode: 1 goes back and 2 forward. Choosing a category or changing the code
// loads products with 0, and the row handlers reload the order lines with 3.
void Tqt::previousCategoriesClicked() { LoadCategoryButtons(1); }
void Tqt::nextCategoriesClicked() { LoadCategoryButtons(2); }
void Tqt::previousProductsClicked() { LoadProductPage(1); }
void Tqt::nextProductsClicked() { LoadProductPage(2); }
void Tqt::previousLinesClicked() { LoadOrderLinesPage(1); }
void Tqt::nextLinesClicked() { LoadOrderLinesPage(2); }

// ---------------------------------------------------------------- tiles and rows

void Tqt::tileClicked(QPushButton *area) {
    auto *name = Control<QLabel>(HintOf(area));
    // The tile's hint names the label that shows the product, and the text of that label is what
    // gets ordered. The label must therefore carry the plain product name; a shortened or
    // decorated one would be passed on as it stands.
    if (name) OrderCalls().addCpItem(name->text());
}

bool Tqt::LocateLine(int row) {
    TADODataSet *ds = dm->orderLines;
    const QString sx = ssx[row]->text();
    if (!ds->Active() || sx.isEmpty()) return false;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        if (ds->Value(r, QStringLiteral("sx")).toString() == sx) {
            // Record numbers count from 1 while r counts from 0, so a line found at r = 2 becomes
            // record 3. When nothing matches, SetRecNo is not called.
            ds->SetRecNo(r + 1);
            return true;
        }
    }
    return false;
}

void Tqt::lineRowClicked(int row) {
    LocateLine(row);
    LoadOrderLinesPage(3);
}

void Tqt::deleteLineClicked(int row) {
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
    // The command is given no row number, so the data set must already stand on the tapped line
    // when it runs.
    OrderCalls().execOrderFunction(QStringLiteral("删除"));
    LoadOrderLinesPage(3);
}

// ---------------------------------------------------------------- buttons

void Tqt::commandClicked(QPushButton *button) {
    // The caption is the command, so changing a button's text changes what it does. A button
    // without text does nothing.
    if (!button->text().isEmpty()) OrderCalls().execOrderFunction(button->text());
}

void Tqt::memberClicked() {
    if (!Session().MemberCardNo.isEmpty()) {
        const QString caption =
            QStringLiteral("查看会员 ") + memberName->text() + memberAddress->text() + QStringLiteral(" 的会员卡信息");
        if (LaterWindows().showMemberActions) LaterWindows().showMemberActions(caption);
        return;
    }
    OrderCalls().execOrderFunction(memberButton->text());
}

void Tqt::clockCaptionDoubleClicked() { close(); }

void Tqt::lastBillNumberDoubleClicked() {
    if (LaterWindows().showAbout) LaterWindows().showAbout();
}

// ---------------------------------------------------------------- hidden state panel

void Tqt::rechargeClicked() {
    if (MemberWindows().showRecharge) MemberWindows().showRecharge(Session().MemberCardNo);
}

void Tqt::cancelMemberClicked() {
    // Detaching comes first and gets the till and the business date, not the card number. The
    // command 取消会员 runs last, when the session no longer holds a card. In 超市模式 the member labels
    // and panel are left as they are.
    DetachMemberFromOpenOrder(Session().TillName, Session().BusinessDate.trimmed());
    Session().MemberCardNo.clear();
    if (Session().ShopMode != QStringLiteral("超市模式")) {
        for (QLabel *l : {memberCard, memberSummary, memberName, memberAddress}) l->clear();
        memberPanel->hide();
    }
    OrderCalls().execOrderFunction(QStringLiteral("取消会员"));
}

void Tqt::printReceiptClicked() {
    // The setting is the opposite of the tick: a ticked box writes false to dyxp.
    // openDrawerClicked does the same with dkqx.
    TIniFile(sys::ProgramFile(QStringLiteral("set.ini")))
        .WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), !printReceiptBox->isChecked());
}

void Tqt::openDrawerClicked() {
    TIniFile(sys::ProgramFile(QStringLiteral("set.ini")))
        .WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), !openDrawerBox->isChecked());
}

void Tqt::lineGridCellClicked(int column) {
    // Indexed by grid column: a click in column 2 runs 数量. Column 4 has no command and is null,
    // and the test below also turns away columns outside 0 to 5, so the bounds must change
    // together with the list.
    static const char *const commands[] = {"修改规格", "修改单价", "数量", "折扣", nullptr, "做法"};
    if (column < 0 || column > 5 || !commands[column]) return;
    OrderCalls().execOrderFunction(QString::fromUtf8(commands[column]));
}

void Tqt::setMealsClicked() {
    // Emptied before the calculation, so the second message cannot show text left from an earlier
    // one.
    Session().ComboMatchText.clear();
    const double saving = CalcComboSetDiscount();
    ShowInfo(QStringLiteral("优惠减收：") + FloatToStr(saving));
    ShowInfo(Session().ComboMatchText);
}

void Tqt::inputMethodClicked() {
    if (LaterWindows().chooseInputMethod) LaterWindows().chooseInputMethod();
}

void Tqt::databaseUpdateClicked() {
    uddata.get();
    uddata->show();
}

void Tqt::supermarketClicked() {
    if (ShopModeScreens().runSupermarket) ShopModeScreens().runSupermarket();
}

void Tqt::mergeLinesClicked() { MergeSameCpLines(); }

void Tqt::messageBoxClicked() {
    AskMsgBox(QStringLiteral("信息内容"), QString(), QStringLiteral("好的"), QStringLiteral("放弃"), 0);
}
