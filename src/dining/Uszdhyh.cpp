/*
 * Lets staff search, add, change and delete takeaway customers, stored in table dhxx and looked up
 * by the phone column dh. One shared dataset feeds both the grid and the detail fields, and the
 * list editor moves it between browsing and editing, calling back into the lambdas set in the
 * constructor. Typing in the search box reopens that dataset with a filter, unless an edit is
 * open. Saves and deletes also write upload queue rows when the sync mode asks for them. OldPhone
 * carries the number a record had before editing, which decides what kind of queue rows a save
 * produces.
 */
#include "dining/Uszdhyh.h"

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
#include "ui/Ubackground.h"
#include "ui/Uimechoose.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszdhyh)

namespace takeawaycustomers {

// Escapes the typed text so that % and _ stand for themselves, then wraps it in % to match
// anywhere in the column. The backslash must be replaced first, or the backslashes added for the
// other two would be doubled. For example, 5_1 becomes %5\_1%.
QString ContainsPattern(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// Blank or whitespace-only text lists the whole table; other text is bound as a contains pattern.
// Both branches sort by phone, so filtering doesn't change the relative order of the rows.
void OpenList(TADOQuery *ds, const QString &search) {
    const QString text = search.trimmed();
    if (text.isEmpty()) {
        ds->SetSQL(QStringLiteral("select * from dhxx order by dh asc"));
    } else {
        ds->SetSQL(QStringLiteral("select * from dhxx where dh like :dh order by dh asc"));
        ds->Param(QStringLiteral("dh"), ContainsPattern(text));
    }
    ds->Open();
}

// Looks for an exact match on the trimmed number. It runs its own local query, so the shared
// customer dataset isn't reopened while a record is being edited in it.
bool PhoneExists(TADOConnection *conn, const QString &phone) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select 1 from dhxx where dh=:dh"));
    q.Param(QStringLiteral("dh"), phone.trimmed());
    q.Open();
    return !q.IsEmpty();
}

namespace {
// In any mode other than 1 and 3, QueueSave and QueueDelete return without writing anything.
bool Queues(unsigned syncMode) { return syncMode == 1 || syncMode == 3; }

// Turns a failed insert into an exception, so a caller can't carry on as if the change had been
// queued.
void Queue(TADOConnection *conn, const QString &cz, const QString &phone) {
    if (!dataqueue::Insert(conn, Session().TillName, QStringLiteral("dhxx"), cz, phone.trimmed(), QString(), qclock::Now()))
        throw EDatabaseError(QStringLiteral("DataUpload: dhxx %1 %2").arg(cz, phone));
}
}  // namespace

// An empty old phone means a new record and queues one 添加 row. A changed phone queues two rows,
// because the phone identifies the record: editing 5551 to 5552 queues 删除 for 5551 and then 修改 for
// 5552. If the phone stays the same after trimming, there is just the 修改 row.
void QueueSave(TADOConnection *conn, unsigned syncMode, const QString &oldPhone, const QString &phone) {
    if (!Queues(syncMode)) return;
    const QString before = oldPhone.trimmed(), now = phone.trimmed();
    if (before.isEmpty()) {
        Queue(conn, QStringLiteral("添加"), now);
        return;
    }
    if (before != now) Queue(conn, QStringLiteral("删除"), before);
    Queue(conn, QStringLiteral("修改"), now);
}

void QueueDelete(TADOConnection *conn, unsigned syncMode, const QString &phone) {
    if (Queues(syncMode)) Queue(conn, QStringLiteral("删除"), phone);
}

}  // namespace takeawaycustomers

namespace {
// The dataset is held by the data module, not by this window, so its state outlasts a single
// showing of the form.
TADOQuery *Customers() { return dmsz->takeawayCustomerList; }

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
    e->setMaxLength(maxLength);
    e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:19px;}"));
    return e;
}

// The box is editable, so the items are suggestions and staff can type another value.
QComboBox *Combo(QWidget *parent, const char *name, int x, int y, int w, const QStringList &items) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, 44);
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

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 1000, 56);
    RzPanel1->setAttribute(Qt::WA_StyledBackground);
    RzPanel1->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    RzLabel1 = new QLabel(QStringLiteral("管理电话外卖顾客"), RzPanel1);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(18, 0, 600, 56);
    RzLabel1->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
    Image2 = touch::MakeButton(RzPanel1, QStringLiteral("Image2"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"));
    Image2->setGeometry(940, 4, 52, 48);
    OnClick(Image2, this, [this] { Image2Click(); });

    Caption(this, QStringLiteral("输入电话号码模糊查找："), 12, 66, 230);
    RzEdit1 = Edit(this, "RzEdit1", 246, 66, 300, 20);
    touch::AlphanumericInput(RzEdit1);
    // PhoneKey accepts Enter because the detail fields share it, so the search box has to exclude
    // that key itself.
    touch::HookEdit(RzEdit1, [](QChar c) { return PhoneKey(c) && c != QLatin1Char('\r'); }, nullptr);
    // textChanged also fires when code changes the text, which is why FormShow sets m_loading
    // around its clear.
    GuardedConnect(RzEdit1, &QLineEdit::textChanged, this, [this] { RzEdit1Change(); });

    DBGridEh2 = new QTableView(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setGeometry(12, 120, 976, 282);
    DBGridEh2->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:15px;gridline-color:" TOUCH_GRID_LINE ";"
                                            "selection-background-color:" TOUCH_SELECTION ";selection-color:" TOUCH_TEXT ";}"
                                            "QTableView:disabled{background:#f3f5f8;}"
                                            "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:15px;font-weight:600;border:none;"
                                            "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:4px;}"));
    DBGridEh2->verticalHeader()->hide();
    DBGridEh2->horizontalHeader()->setStretchLastSection(true);
    BindDbGrid(DBGridEh2, Customers(),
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
    // Sets the column widths again after each reload of the dataset. The widths follow the column
    // order given to BindDbGrid above, so adding or moving a column means changing this array and
    // the loop limit of 10 as well.
    connect(Customers(), &TADOQuery::Reloaded, this, [this] {
        static const int widths[] = {120, 80, 56, 230, 150, 60, 80, 100, 60, 160};
        for (int c = 0; c < 10; ++c) DBGridEh2->setColumnWidth(c, widths[c]);
    });

    GroupBox1 = new QGroupBox(QStringLiteral("修改资料"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 410, 700, 258);
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox{font-size:16px;font-weight:600;color:" TOUCH_TEXT ";border:1px solid " TOUCH_BORDER ";"
                                            "border-radius:6px;margin-top:12px;background:#f8fafc;}"
                                            "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 4px;}"
                                            "QLabel:disabled{color:#9aa3af;}"));
    Caption(GroupBox1, QStringLiteral("电话："), 0, 26, 90);
    RzDBEdit1 = Edit(GroupBox1, "RzDBEdit1", 90, 26, 220, 20);
    Caption(GroupBox1, QStringLiteral("顾客："), 320, 26, 70);
    RzDBEdit2 = Edit(GroupBox1, "RzDBEdit2", 390, 26, 160, 10);
    RzDBComboBox1 = Combo(GroupBox1, "RzDBComboBox1", 558, 26, 130,
                          {QStringLiteral("先生"), QStringLiteral("小姐"), QStringLiteral("女士"), QStringLiteral("公公"),
                           QStringLiteral("婆婆"), QStringLiteral("小朋友")});
    Caption(GroupBox1, QStringLiteral("地址："), 0, 78, 90);
    RzDBEdit4 = Edit(GroupBox1, "RzDBEdit4", 90, 78, 598, 100);
    Caption(GroupBox1, QStringLiteral("顾客常用要求："), 0, 130, 150);
    RzDBEdit6 = Edit(GroupBox1, "RzDBEdit6", 150, 130, 400, 100);
    RzDBComboBox2 = Combo(GroupBox1, "RzDBComboBox2", 558, 130, 130, {QStringLiteral("国语"), QStringLiteral("地方语")});
    Caption(GroupBox1, QStringLiteral("挂靠会员卡："), 0, 182, 150);
    RzDBEdit7 = Edit(GroupBox1, "RzDBEdit7", 150, 182, 260, 20);
    DBCheckBox1 = new QCheckBox(QStringLiteral("黑名单"), GroupBox1);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setGeometry(440, 182, 140, 44);
    DBCheckBox1->setStyleSheet(QStringLiteral("QCheckBox{font-size:19px;color:#b91c1c;font-weight:600;}"
                                              "QCheckBox::indicator{width:24px;height:24px;}"));

    // The detail fields bind to the same dataset as the grid, so the form keeps no separate copy
    // of the record.
    TADOQuery *ds = Customers();
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("dh"));
    BindDbEdit(RzDBEdit2, ds, QStringLiteral("xm"));
    BindDbComboBox(RzDBComboBox1, ds, QStringLiteral("cw"));
    BindDbEdit(RzDBEdit4, ds, QStringLiteral("dz"));
    BindDbEdit(RzDBEdit6, ds, QStringLiteral("bz"));
    BindDbComboBox(RzDBComboBox2, ds, QStringLiteral("yz"));
    BindDbEdit(RzDBEdit7, ds, QStringLiteral("hyk"));
    BindDbCheckBox(DBCheckBox1, ds, QStringLiteral("backlist"), 1, 0);

    auto button = [this](const char *name, const QString &caption, int x, int y, bool primary) {
        QPushButton *b = touch::MakeButton(this, QLatin1String(name), caption, primary ? touch::PrimaryStyle() : touch::SecondaryStyle());
        b->setGeometry(x, y, 130, 56);
        return b;
    };
    FlatButton3 = button("FlatButton3", QStringLiteral("添加"), 724, 420, true);
    FlatButton4 = button("FlatButton4", QStringLiteral("修改"), 858, 420, true);
    FlatButton5 = button("FlatButton5", QStringLiteral("删除"), 724, 484, true);
    FlatButton1 = button("FlatButton1", QStringLiteral("保存"), 724, 580, true);
    FlatButton2 = button("FlatButton2", QStringLiteral("取消"), 858, 580, false);

    // The controls are passed by position: grid, detail group, key field, then the add, modify,
    // delete, save and cancel buttons, with the search box in the trailing list. Swapping two
    // buttons here would still compile.
    m_editor = new TTableListEditor(this, ds, QStringLiteral("dh"), QString(),
                                    {DBGridEh2, GroupBox1, RzDBEdit1, FlatButton3, FlatButton4, FlatButton5, FlatButton1,
                                     FlatButton2, {RzEdit1}});
    // The beforePost and beforeDelete callbacks below write queue rows on the dataset's own
    // connection, so they belong to the same unit of work as the record change.
    m_editor->writeInTransaction = true;
    // Fills in the defaults of a new record. Clearing OldPhone matters most: a number left from an
    // earlier edit would make QueueSave treat the new customer as a renamed one.
    m_editor->onAppend = [this] {
        TADOQuery *d = Customers();
        OldPhone.clear();
        d->FieldByName(QStringLiteral("cw")).SetAsString(QStringLiteral("先生"));
        d->FieldByName(QStringLiteral("yz")).SetAsString(QStringLiteral("国语"));
        d->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        d->FieldByName(QStringLiteral("pcname")).SetAsString(Session().TillName);
        d->FieldByName(QStringLiteral("xz")).SetAsString(QStringLiteral("手工录入"));
        d->FieldByName(QStringLiteral("backlist")).SetAsInteger(0);
        // The clock is read once, so rqs and jrsj can't fall on different days around midnight.
        const QDateTime now = qclock::Now();
        d->FieldByName(QStringLiteral("rqs")).SetAsString(now.toString(QStringLiteral("yyyyMMdd")));
        // Rebuilds the time from hour, minute and second to drop the milliseconds: 14:05:09.730 is
        // stored as 14:05:09.
        d->FieldByName(QStringLiteral("jrsj")).SetValue(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    };
    // Acts only on entering an edit. For an existing record it keeps the stored phone before the
    // user can alter it, since QueueSave later compares the two. Focus goes to the phone for a new
    // record and to the name for an existing one.
    m_editor->onStateChanged = [this](bool editing) {
        if (!editing) return;
        if (m_editor->Adding()) {
            RzDBEdit1->setFocus();
        } else {
            OldPhone = m_editor->OldKey();
            RzDBEdit2->setFocus();
        }
    };
    m_editor->deleteQuestion = [this] {
        return QStringLiteral("您确定要删除电话号码为 ") + m_editor->Text(QStringLiteral("dh")) + QStringLiteral(" 的顾客资料吗？");
    };
    // The queue row is written before the delete, while the phone can still be read from the
    // current record.
    m_editor->beforeDelete = [this] {
        takeawaycustomers::QueueDelete(Customers()->Connection(), Session().SyncMode, m_editor->Text(QStringLiteral("dh")));
    };
    // Phone and address are required, and spaces alone count as empty. The first failure shows its
    // message, puts the focus on that field and returns false, so one problem is reported at a
    // time.
    m_editor->validate = [this] {
        const QString info = QStringLiteral("信息");
        if (RzDBEdit1->text().trimmed().isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写顾客联系电话。"), info, MB_OK | MB_ICONINFORMATION);
            RzDBEdit1->setFocus();
            return false;
        }
        if (RzDBEdit4->text().trimmed().isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写外卖送餐地址。"), info, MB_OK | MB_ICONINFORMATION);
            RzDBEdit4->setFocus();
            return false;
        }
        return true;
    };
    m_editor->AddUniqueCheck(QStringLiteral("dh"),
                             [](const QString &phone) { return takeawaycustomers::PhoneExists(Customers()->Connection(), phone); },
                             QStringLiteral("此电话号码已经存在"));
    // OldPhone is empty after an append and holds the stored number after a modify, which is how
    // QueueSave tells the two cases apart.
    m_editor->beforePost = [this] {
        takeawaycustomers::QueueSave(Customers()->Connection(), Session().SyncMode, OldPhone, m_editor->Text(QStringLiteral("dh")));
    };

    // keys: Enter saves, except in the name field where it abandons the edit
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        // The filter is captured by value because the returned handler is kept by the edit and
        // runs long after this constructor has finished. Enter is used up here and never reaches
        // the filter.
        return [this, passes](QChar c) {
            if (c == QLatin1Char('\r')) { Guard([this] { m_editor->Save(); }, this); return false; }
            return passes(c);
        };
    };
    // Passed to the name, address and remark fields, which take Chinese text. The phone and card
    // fields are set to alphanumeric input and get no such hook.
    auto chinese = [] { CheckImeChoice(); };
    touch::AlphanumericInput(RzDBEdit1);
    touch::AlphanumericInput(RzDBEdit7);
    touch::HookEdit(RzDBEdit1, saveOnEnter(&Tszdhyh::PhoneKey), nullptr);
    touch::HookEdit(RzDBEdit7, saveOnEnter(&Tszdhyh::CardKey), nullptr);
    touch::HookEdit(RzDBEdit4, saveOnEnter([](QChar) { return true; }), chinese);
    touch::HookEdit(RzDBEdit6, saveOnEnter([](QChar) { return true; }), chinese);
    // Enter is handled before NameKey is asked, so the '\r' that NameKey accepts has no effect in
    // this field.
    touch::HookEdit(RzDBEdit2, [this](QChar c) {
        if (c == QLatin1Char('\r')) { Guard([this] { m_editor->Cancel(); }, this); return false; }
        return NameKey(c);
    }, chinese);
}

bool Tszdhyh::Editing() const { return m_editor->Editing(); }

// Besides digits, the separators / ( ) - are allowed. Backspace has to be listed too, because the
// filter sees it as a character and would otherwise refuse it.
bool Tszdhyh::PhoneKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('/') || key == QLatin1Char('(') ||
           key == QLatin1Char(')') || key == QLatin1Char('-') || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

bool Tszdhyh::CardKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

// Code units from 0x80 up pass, so 王 (0x738B) is accepted. Below that, just ASCII letters, digits,
// backspace and Enter pass; a space (0x20) or a full stop is refused.
bool Tszdhyh::NameKey(QChar key) {
    const ushort u = key.unicode();
    if (u >= 0x80) return true;  // a double-byte character
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '\b' || u == '\r';
}

// m_loading keeps the clear from opening the list through RzEdit1Change. The explicit OpenList is
// needed in any case, because clearing a box that is already empty emits no signal.
void Tszdhyh::FormShow() {
    m_loading = true;
    RzEdit1->clear();
    m_loading = false;
    takeawaycustomers::OpenList(Customers(), QString());
    m_editor->ShowBrowse();
    OldPhone.clear();
    RzEdit1->setFocus();
}

// An unfinished edit is cancelled because the dataset outlives the window and would otherwise stay
// in edit state. The backdrop is closed only if it exists.
void Tszdhyh::FormClose() {
    if (m_editor->Editing()) m_editor->Cancel();
    if (background2.Existing()) background2->close();
}

// Reopening the query during an edit would replace the rows under the record being changed, so
// search text is ignored until the edit ends.
void Tszdhyh::RzEdit1Change() {
    if (m_loading || m_editor->Editing()) return;
    takeawaycustomers::OpenList(Customers(), RzEdit1->text());
}

void Tszdhyh::Image2Click() { close(); }
