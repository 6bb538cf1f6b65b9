/*
 * Keeps the stored takeaway customers in table dhxx from one touch window. The constructor makes
 * the widgets, then a list editor over the dataset that Customers() returns, and last the key
 * hooks that call this editor. Grid and fields are bound to that one dataset, so reopening it with
 * another statement, as the search does, changes what both show. A save passes through the
 * editor's callbacks: validate and the unique check look at the input, then beforePost queues the
 * change. OldPhone links the start of an edit to its save, because the phone is the key and may
 * itself be edited.
 */
#include "dining/TakeawayCustomers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszdhyh)

namespace takeawaycustomers {

QString ContainsPattern(const QString &text) {
    QString t = text;
    // The backslash has to be doubled first; done last, it would also double the ones just put
    // before % and _. For example 5%_1 becomes 5\%\_1, and the return line wraps it as %5\%\_1%.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

void OpenList(TADOQuery *ds, const QString &search) {
    const QString text = search.trimmed();
    // An empty search gets a statement without the filter, because LIKE '%%' would leave out rows
    // whose dh is null.
    if (text.isEmpty()) {
        ds->SetSQL(QStringLiteral("select * from dhxx order by dh asc"));
    } else {
        ds->SetSQL(QStringLiteral("select * from dhxx where dh like :dh order by dh asc"));
        // The pattern travels as a parameter, so a quote in the search stays part of the value and
        // only LIKE's own characters need escaping.
        ds->Param(QStringLiteral("dh"), ContainsPattern(text));
    }
    ds->Open();
}

// Selects a constant, as only the presence of a row counts. It runs on the connection passed in,
// so rows written there and not yet committed are found too.
bool PhoneExists(TADOConnection *conn, const QString &phone) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select 1 from dhxx where dh=:dh"));
    q.Param(QStringLiteral("dh"), phone.trimmed());
    q.Open();
    return !q.IsEmpty();
}

namespace {
// Saves and deletes both ask here, so they cannot disagree about which modes queue. Modes such as
// 0 and 2 give false, and the connection is then left untouched.
bool Queues(unsigned syncMode) { return syncMode == 1 || syncMode == 3; }

// Writes one row with the till's name and the current time. Insert reports failure through its
// result; it is turned into an exception here because neither QueueSave nor QueueDelete returns
// anything that could carry it. The phone is trimmed here for QueueDelete, which passes it on as
// it came.
void Queue(TADOConnection *conn, const QString &cz, const QString &phone) {
    if (!dataqueue::Insert(conn, Session().TillName, QStringLiteral("dhxx"), cz, phone.trimmed(), QString(), qclock::Now()))
        throw EDatabaseError(QStringLiteral("DataUpload: dhxx %1 %2").arg(cz, phone));
}
}  // namespace

void QueueSave(TADOConnection *conn, unsigned syncMode, const QString &oldPhone, const QString &phone) {
    if (!Queues(syncMode)) return;
    // Both numbers are trimmed before they are compared, so a difference in outer spaces alone
    // does not count as a new number.
    const QString before = oldPhone.trimmed(), now = phone.trimmed();
    // An empty old phone is the only mark of a new customer. A value left over from an earlier
    // edit would turn an addition into a change and queue a delete for a number that has nothing
    // to do with it.
    if (before.isEmpty()) {
        Queue(conn, QStringLiteral("添加"), now);
        return;
    }
    // Changing 555 to 777 queues 删除 555 and then 修改 777; changing just the address of 555 queues
    // 修改 555 alone.
    if (before != now) Queue(conn, QStringLiteral("删除"), before);
    Queue(conn, QStringLiteral("修改"), now);
}

void QueueDelete(TADOConnection *conn, unsigned syncMode, const QString &phone) {
    if (Queues(syncMode)) Queue(conn, QStringLiteral("删除"), phone);
}

}  // namespace takeawaycustomers

namespace {
// The dataset belongs to the data module, not to the window, so its statement and position outlast
// a close. FormShow reopens it for that reason.
TADOQuery *Customers() { return dmsz->takeawayCustomerList; }

// Captions have the same 44 pixel height as the edits and combos, so one placed at the y of its
// field is centred on it.
QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w = 120) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 44);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    l->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:17px;font-weight:600;padding-right:6px;"));
    return l;
}

QLineEdit *Edit(QWidget *parent, const char *name, int x, int y, int w, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 44);
    // The limit counts UTF-16 units, so a common Chinese character uses up one, just as a digit
    // does.
    e->setMaxLength(maxLength);
    e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:19px;}"));
    return e;
}

QComboBox *Combo(QWidget *parent, const char *name, int x, int y, int w, const QStringList &items) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, 44);
    // The items are suggestions only: being editable, the box also takes and shows a text that is
    // not in its list.
    c->setEditable(true);
    c->addItems(items);
    c->setStyleSheet(QStringLiteral("QComboBox{font-size:19px;background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";border-radius:4px;padding-left:8px;}"
                                    "QComboBox:disabled{background:#f3f5f8;color:" TOUCH_TEXT_SOFT ";}"));
    return c;
}
}  // namespace

Tszdhyh::Tszdhyh() : TForm(nullptr, QStringLiteral("szdhyh")) {
    setWindowTitle(QStringLiteral("外卖顾客管理"));
    setWindowFlag(Qt::FramelessWindowHint);
    closeOnEsc = true;
    SetDesignSize(1000, 680);
    setStyleSheet(QStringLiteral("Tszdhyh{background:%1;border:2px solid %2;}").arg(QLatin1String(touch::kPage), QLatin1String(touch::kBlue)));

    buildTitleBar();
    buildSearch();
    buildCustomerGrid();
    buildEditBox();
    buildButtons();
    // Hands over pointers to the grid, box, edits and buttons made above. Those members have no
    // initial value in the class, so calling this earlier would pass on undefined pointers.
    // hookKeys comes after it because its handlers use m_editor.
    buildEditor();
    hookKeys();
}

// The title bar with its close glyph.
void Tszdhyh::buildTitleBar() {
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 1000, 56);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    title = new QLabel(QStringLiteral("管理电话外卖顾客"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(18, 0, 600, 56);
    title->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
    closeButton = touch::MakeButton(titleBar, QStringLiteral("closeButton"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"));
    closeButton->setGeometry(940, 3, 52, 50);  // of the touch size
    OnClick(closeButton, this, [this] { closeClicked(); });
}

// The search by any part of the number.
void Tszdhyh::buildSearch() {
    Caption(this, QStringLiteral("输入电话号码模糊查找："), 12, 66, 230);
    searchEdit = Edit(this, "searchEdit", 246, 66, 300, 20);
    touch::DigitInput(searchEdit);
    // PhoneKey accepts Enter for the sake of the phone field. The search runs on each change of
    // the text and has nothing to confirm, so Enter is taken out again here.
    touch::HookEdit(searchEdit, [](QChar c) { return PhoneKey(c) && c != QLatin1Char('\r'); }, nullptr);
    GuardedConnect(searchEdit, &QLineEdit::textChanged, this, [this] { searchChanged(); });
}

// The list of customers.
void Tszdhyh::buildCustomerGrid() {
    customerGrid = new QTableView(this);
    customerGrid->setObjectName(QStringLiteral("customerGrid"));
    customerGrid->setGeometry(12, 120, 976, 282);
    customerGrid->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:15px;gridline-color:" TOUCH_GRID_LINE ";"
                                            "selection-background-color:" TOUCH_SELECTION ";selection-color:" TOUCH_TEXT ";}"
                                            "QTableView:disabled{background:#f3f5f8;}"
                                            "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:15px;font-weight:600;border:none;"
                                            "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:4px;}"));
    customerGrid->verticalHeader()->hide();
    customerGrid->horizontalHeader()->setStretchLastSection(true);
    BindDbGrid(customerGrid, Customers(),
               {{QStringLiteral("dh"), QStringLiteral("电话")},
                {QStringLiteral("xm"), QStringLiteral("顾客")},
                {QStringLiteral("cw"), QStringLiteral("称谓")},
                {QStringLiteral("dz"), QStringLiteral("地址")},
                {QStringLiteral("bz"), QStringLiteral("顾客常用要求备注")},
                {QStringLiteral("yz"), QStringLiteral("语种")},
                {QStringLiteral("xz"), QStringLiteral("性质")},
                {QStringLiteral("hyk"), QStringLiteral("挂靠会员卡")},
                {QStringLiteral("backlist"), QStringLiteral("黑名单")},
                {QStringLiteral("jrsj"), QStringLiteral("加入日期")}});
    // Widths are set again at each reload and pair by position with the ten columns bound above:
    // 230, the fourth, belongs to dz. A column added, removed or moved needs the same change here
    // and in the loop's bound.
    connect(Customers(), &TADOQuery::Reloaded, this, [this] {
        static const int widths[] = {120, 80, 56, 230, 150, 60, 80, 100, 60, 160};
        for (int c = 0; c < 10; ++c) customerGrid->setColumnWidth(c, widths[c]);
    });
}

// The fields of the customer, bound to the list.
void Tszdhyh::buildEditBox() {
    // The captions and fields below are children of this box, so disabling the box greys them all
    // at once; the style has its own colour for disabled labels.
    editBox = new QGroupBox(QStringLiteral("修改资料"), this);
    editBox->setObjectName(QStringLiteral("editBox"));
    editBox->setGeometry(12, 410, 700, 258);
    editBox->setStyleSheet(QStringLiteral("QGroupBox{font-size:16px;font-weight:600;color:" TOUCH_TEXT ";border:1px solid " TOUCH_BORDER ";"
                                            "border-radius:6px;margin-top:12px;background:#f8fafc;}"
                                            "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 4px;}"
                                            "QLabel:disabled{color:#9aa3af;}"));
    Caption(editBox, QStringLiteral("电话："), 0, 26, 90);
    phoneEdit = Edit(editBox, "phoneEdit", 90, 26, 220, 20);
    Caption(editBox, QStringLiteral("顾客："), 320, 26, 70);
    nameEdit = Edit(editBox, "nameEdit", 390, 26, 160, 10);
    formOfAddressChoice = Combo(editBox, "formOfAddressChoice", 558, 26, 130,
                          {QStringLiteral("先生"), QStringLiteral("小姐"), QStringLiteral("女士"), QStringLiteral("公公"),
                           QStringLiteral("婆婆"), QStringLiteral("小朋友")});
    Caption(editBox, QStringLiteral("地址："), 0, 78, 90);
    addressEdit = Edit(editBox, "addressEdit", 90, 78, 598, 100);
    Caption(editBox, QStringLiteral("顾客常用要求："), 0, 130, 150);
    noteEdit = Edit(editBox, "noteEdit", 150, 130, 400, 100);
    languageChoice = Combo(editBox, "languageChoice", 558, 130, 130, {QStringLiteral("国语"), QStringLiteral("地方语")});
    Caption(editBox, QStringLiteral("挂靠会员卡："), 0, 182, 150);
    cardEdit = Edit(editBox, "cardEdit", 150, 182, 260, 20);
    blacklistCheck = new QCheckBox(QStringLiteral("黑名单"), editBox);
    blacklistCheck->setObjectName(QStringLiteral("blacklistCheck"));
    blacklistCheck->setGeometry(440, 182, 140, 44);
    blacklistCheck->setStyleSheet(QStringLiteral("QCheckBox{font-size:19px;color:#b91c1c;font-weight:600;}"
                                              "QCheckBox::indicator{width:24px;height:24px;}"));

    TADOQuery *ds = Customers();
    BindDbEdit(phoneEdit, ds, QStringLiteral("dh"));
    BindDbEdit(nameEdit, ds, QStringLiteral("xm"));
    BindDbComboBox(formOfAddressChoice, ds, QStringLiteral("cw"));
    BindDbEdit(addressEdit, ds, QStringLiteral("dz"));
    BindDbEdit(noteEdit, ds, QStringLiteral("bz"));
    BindDbComboBox(languageChoice, ds, QStringLiteral("yz"));
    BindDbEdit(cardEdit, ds, QStringLiteral("hyk"));
    BindDbCheckBox(blacklistCheck, ds, QStringLiteral("backlist"), 1, 0);
}

// The buttons of the list editor.
void Tszdhyh::buildButtons() {
    // The buttons are children of the window and not of editBox, so they do not go grey together
    // with the fields.
    auto button = [this](const char *name, const QString &caption, int x, int y, bool primary) {
        QPushButton *b = touch::MakeButton(this, QLatin1String(name), caption, primary ? touch::PrimaryStyle() : touch::SecondaryStyle());
        b->setGeometry(x, y, 130, 56);
        return b;
    };
    addButton = button("addButton", QStringLiteral("添加"), 724, 420, true);
    editButton = button("editButton", QStringLiteral("修改"), 858, 420, true);
    deleteButton = button("deleteButton", QStringLiteral("删除"), 724, 484, true);
    saveButton = button("saveButton", QStringLiteral("保存"), 724, 580, true);
    cancelButton = button("cancelButton", QStringLiteral("取消"), 858, 580, false);
}

// The list editor: new rows, checks and the queue rows of each change.
void Tszdhyh::buildEditor() {
    // Widgets are matched by position, so their order must be kept. The five buttons get no click
    // handler in this window; they are left to the editor.
    m_editor = new TTableListEditor(this, Customers(), QStringLiteral("dh"), QString(),
                                    {customerGrid, editBox, phoneEdit, addButton, editButton, deleteButton, saveButton,
                                     cancelButton, {searchEdit}});
    // Without a shared transaction, a queue row written before a post that then fails could stay
    // behind and announce a change that never took place.
    m_editor->writeInTransaction = true;
    // Fills a new row before the user types. The fields fdid, pcname, xz, rqs and jrsj have no
    // control in the edit box, so a customer added here gets them from this callback alone.
    m_editor->onAppend = [this] {
        TADOQuery *d = Customers();
        // Tells QueueSave that the coming save is an addition.
        OldPhone.clear();
        d->FieldByName(QStringLiteral("cw")).SetAsString(QStringLiteral("先生"));
        d->FieldByName(QStringLiteral("yz")).SetAsString(QStringLiteral("国语"));
        d->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        d->FieldByName(QStringLiteral("pcname")).SetAsString(Session().TillName);
        d->FieldByName(QStringLiteral("xz")).SetAsString(QStringLiteral("手工录入"));
        d->FieldByName(QStringLiteral("backlist")).SetAsInteger(0);
        // Read once, so that rqs and jrsj cannot fall on different days when a row is added at
        // midnight.
        const QDateTime now = qclock::Now();
        d->FieldByName(QStringLiteral("rqs")).SetAsString(now.toString(QStringLiteral("yyyyMMdd")));
        // Rebuilding the time from hour, minute and second drops the milliseconds: 18:05:09.730
        // becomes 18:05:09.
        d->FieldByName(QStringLiteral("jrsj")).SetValue(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    };
    // The end of an edit needs no work, since OldPhone is set afresh whenever the next one begins:
    // cleared by onAppend, or taken from the row here.
    m_editor->onStateChanged = [this](bool editing) {
        if (!editing) return;
        if (m_editor->Adding()) {
            phoneEdit->setFocus();
        } else {
            // Kept now because phoneEdit is bound to the same field and may hold another number by
            // the time of the save.
            OldPhone = m_editor->OldKey();
            nameEdit->setFocus();
        }
    };
    m_editor->deleteQuestion = [this] {
        return QStringLiteral("您确定要删除电话号码为 ") + m_editor->Text(QStringLiteral("dh")) + QStringLiteral(" 的顾客资料吗？");
    };
    // Has to run while the row still exists, since the phone for the queue is read from it.
    m_editor->beforeDelete = [this] {
        takeawaycustomers::QueueDelete(Customers()->Connection(), Session().SyncMode, m_editor->Text(QStringLiteral("dh")));
    };
    // Stops at the first missing value, shows one message and puts the focus on the field to fill.
    // The texts are trimmed, so a field of spaces counts as empty.
    m_editor->validate = [this] {
        const QString info = QStringLiteral("信息");
        if (phoneEdit->text().trimmed().isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写顾客联系电话。"), info, MB_OK | MB_ICONINFORMATION);
            phoneEdit->setFocus();
            return false;
        }
        if (addressEdit->text().trimmed().isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写外卖送餐地址。"), info, MB_OK | MB_ICONINFORMATION);
            addressEdit->setFocus();
            return false;
        }
        return true;
    };
    // PhoneExists searches the whole table, the row being edited included, so its answer means a
    // duplicate only for a number that is new or has been changed.
    m_editor->AddUniqueCheck(QStringLiteral("dh"),
                             [](const QString &phone) { return takeawaycustomers::PhoneExists(Customers()->Connection(), phone); },
                             QStringLiteral("此电话号码已经存在"));
    // Here dh already reads as the number about to be stored while OldPhone has the earlier one,
    // which is the pair QueueSave compares.
    m_editor->beforePost = [this] {
        takeawaycustomers::QueueSave(Customers()->Connection(), Session().SyncMode, OldPhone, m_editor->Text(QStringLiteral("dh")));
    };
}

// Keys: Enter saves, except in the name field where it abandons the edit.
void Tszdhyh::hookKeys() {
    // Wraps a key filter: Enter saves and is swallowed, any other key is judged by passes. The
    // filter is captured by value because the returned handler outlives this call.
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        return [this, passes](QChar c) {
            if (c == QLatin1Char('\r')) { Guard([this] { m_editor->Save(); }, this); return false; }
            return passes(c);
        };
    };
    auto chinese = [] { CheckImeChoice(); };
    touch::DigitInput(phoneEdit);
    touch::DigitInput(cardEdit);
    touch::HookEdit(phoneEdit, saveOnEnter(&Tszdhyh::PhoneKey), nullptr);
    touch::HookEdit(cardEdit, saveOnEnter(&Tszdhyh::CardKey), nullptr);
    touch::HookEdit(addressEdit, saveOnEnter([](QChar) { return true; }), chinese);
    touch::HookEdit(noteEdit, saveOnEnter([](QChar) { return true; }), chinese);
    // Does not use saveOnEnter, since Enter has another meaning in this field; the remaining keys
    // go to NameKey.
    touch::HookEdit(nameEdit, [this](QChar c) {
        if (c == QLatin1Char('\r')) { Guard([this] { m_editor->Cancel(); }, this); return false; }
        return NameKey(c);
    }, chinese);
}

bool Tszdhyh::Editing() const { return m_editor->Editing(); }

// Backspace and Enter must be listed along with the printable characters, because the filter is
// asked about them as well. A space or a plus sign is refused.
bool Tszdhyh::PhoneKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('/') || key == QLatin1Char('(') ||
           key == QLatin1Char(')') || key == QLatin1Char('-') || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

// Narrower than PhoneKey: digits only, without the separators / ( ) and -.
bool Tszdhyh::CardKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

// Everything from 0x80 up passes unexamined, which lets Chinese through. Below that only letters,
// digits, backspace and Enter pass, so a space or a hyphen is refused.
bool Tszdhyh::NameKey(QChar key) {
    const ushort u = key.unicode();
    if (u >= 0x80) return true;  // a double-byte character
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '\b' || u == '\r';
}

void Tszdhyh::FormShow() {
    // Clearing a search left from last time emits textChanged; the flag makes searchChanged ignore
    // it, so the list is opened once, below, and not twice.
    m_loading = true;
    searchEdit->clear();
    m_loading = false;
    takeawaycustomers::OpenList(Customers(), QString());
    m_editor->ShowBrowse();
    OldPhone.clear();
    searchEdit->setFocus();
}

void Tszdhyh::FormClose() {
    // An unfinished edit is dropped, not saved. The dataset outlives the window, so the edit must
    // not be left open in it.
    if (m_editor->Editing()) m_editor->Cancel();
    if (background2.Existing()) background2->close();
}

void Tszdhyh::searchChanged() {
    // Reopening the dataset during an edit would take away the row being edited, so a change of
    // the search is ignored until the edit has ended.
    if (m_loading || m_editor->Editing()) return;
    takeawaycustomers::OpenList(Customers(), searchEdit->text());
}

void Tszdhyh::closeClicked() { close(); }
