// The print station list: add, rename, delete and reorder the shop's print
// stations. Every write runs in one transaction with its change-queue rows.
#include "backoffice/PrintStations.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "access/Authorise.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

// ShowPrintStations, at the end of the file, opens this window by its class name written as text,
// so that text has to change together with the class name.
REGISTER_WINDOW(Tszcpw)

namespace stations {
namespace {

const QString kTable = QStringLiteral("cpw");

// Writes the queue row on the caller's connection and so inside the caller's open transaction. A
// failed insert throws, which keeps the caller from reaching its Commit: the data change and its
// queue row are stored together or not at all. In a sync mode that does not queue settings it
// returns without writing.
void Queue(TADOConnection *conn, const Writer &w, const QString &table, const QString &cz, const QString &bh) {
    if (!dataqueue::ModeQueues(w.syncMode, dataqueue::QueueKind::Settings)) return;
    if (!dataqueue::Insert(conn, w.till, table, cz, bh, QString(), qclock::Now()))
        throw EDatabaseError(QStringLiteral("无法写入数据上传队列"));
}

// Pads to two digits: 7 gives "07", 12 gives "12". The SQL here compares and sorts codes as text,
// where an unpadded "10" would come before "2".
QString Code(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// Read from the session at each write, so a changed sync mode or store counts from the next write
// on.
Writer SessionWriter() {
    const TillSession &s = Session();
    return {s.TillName.trimmed(), s.StoreId, s.StoreName, s.SyncMode};
}

// A count yields one row for an empty table too, so the field is read without an IsEmpty check.
int StationCount(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) as n from cpw"));
    q.Open();
    return q.FieldByName(QStringLiteral("n")).AsInteger();
}

// Needs fewer than kMaxStations rows for the result to stay at two digits; addClicked checks that
// beforehand. The renumbering it may do is part of the caller's transaction, so it is only kept
// when the new station is stored as well.
QString NextStationCode(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select max(bh) as bh from cpw"));
    q.Open();
    const QString top = q.FieldByName(QStringLiteral("bh")).AsString().trimmed();
    // max() over an empty table is NULL, which is read here as an empty text.
    if (top.isEmpty()) return Code(1);
    bool number = false;
    const int n = top.toInt(&number);
    // Gaps left by deleted stations are not filled while the top code is below 99: "01" and "05"
    // give "06".
    if (number && n < 99) return Code(n + 1);
    // Renumber in code order; each station's new code is at most its old one,
    // so no two rows ever hold one code.
    conn->Execute(QStringLiteral("update cpw c set bh=lpad(s.n::text,2,'0') from "
                                 "(select bh, row_number() over (order by bh) as n from cpw) s "
                                 "where c.bh=s.bh and c.bh<>lpad(s.n::text,2,'0')"));
    // After the renumbering the codes run from "01" without a gap, so the count plus one is free.
    // Stations "03", "05" and "99" become "01", "02" and "03", and the new one gets "04".
    return Code(StationCount(conn) + 1);
}

// Compares the whole trimmed name and leaves no station out of the search, so a station being
// edited would find itself. saveClicked therefore asks only when the name differs from the old
// one.
bool NameTaken(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select 1 from cpw where cpw=:cpw limit 1"));
    q.Param(QStringLiteral("cpw"), name.trimmed());
    q.Open();
    return !q.IsEmpty();
}

// Products refer to a station by its name, not its code. That is why moving or renumbering
// stations leaves zcp alone, while a rename has to change it and a delete has to look there first.
bool StationInUse(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select 1 from zcp where cpw=:n or cpw2=:n or cpw3=:n or cpw4=:n limit 1"));
    q.Param(QStringLiteral("n"), name.trimmed());
    q.Open();
    return !q.IsEmpty();
}

// Makes up to five attempts, each with a transaction of its own that begins by drawing a code. The
// transaction object belongs to the try block and is already destroyed when the handler runs, so
// the next attempt starts with a new one.
QString AddStation(TADOConnection *conn, const Writer &w, const QString &name) {
    for (int attempt = 1;; ++attempt) {
        try {
            DbTransaction tx(conn);
            const QString code = NextStationCode(conn);
            // The action names the whole table rather than one row, because NextStationCode may
            // just have given other stations new codes.
            Queue(conn, w, kTable, QStringLiteral("全表更新"), code);
            conn->Execute(QStringLiteral("insert into cpw (bh,cpw,fdid,fd) values (:bh,:cpw,:fdid,:fd)"),
                          {{QStringLiteral("bh"), code},
                           {QStringLiteral("cpw"), name.trimmed()},
                           {QStringLiteral("fdid"), w.storeId},
                           {QStringLiteral("fd"), w.storeName}});
            tx.Commit();
            return code;
        } catch (const EDatabaseError &e) {
            // another till drew the same code first: draw again
            const bool raced = e.sqlState == QLatin1String("23505") || e.sqlState == QLatin1String("40001") ||
                               e.sqlState == QLatin1String("40P01");
            // The three states are PostgreSQL's unique violation, serialization failure and
            // deadlock; other errors go straight to the caller. So does a race while the
            // connection is still in a transaction, which then belongs to the caller: PostgreSQL
            // refuses further statements in a failed transaction, so a new attempt inside it could
            // not succeed.
            if (!raced || attempt >= 5 || conn->InTransaction()) throw;
        }
    }
}

void RenameStation(TADOConnection *conn, const Writer &w, const QString &code, const QString &oldName,
                   const QString &name) {
    DbTransaction tx(conn);
    Queue(conn, w, kTable, QStringLiteral("修改"), code);
    conn->Execute(QStringLiteral("update cpw set cpw=:cpw where bh=:bh"),
                  {{QStringLiteral("cpw"), name.trimmed()}, {QStringLiteral("bh"), code}});
    // Without this test an empty old name would match each product slot holding an empty text and
    // fill it with the new station.
    if (!oldName.trimmed().isEmpty()) {
        const QVariantMap p{{QStringLiteral("cpwa"), name.trimmed()}, {QStringLiteral("cpwb"), oldName.trimmed()}};
        // Each slot is decided by itself. With "Grill" renamed to "Kitchen", a product with cpw
        // "Bar" and cpw2 "Grill" keeps "Bar" and gets "Kitchen" in cpw2. The where clause leaves
        // products without the old name unwritten.
        conn->Execute(QStringLiteral("update zcp set cpw=case when cpw=:cpwb then :cpwa else cpw end,"
                                     "cpw2=case when cpw2=:cpwb then :cpwa else cpw2 end,"
                                     "cpw3=case when cpw3=:cpwb then :cpwa else cpw3 end,"
                                     "cpw4=case when cpw4=:cpwb then :cpwa else cpw4 end "
                                     "where cpw=:cpwb or cpw2=:cpwb or cpw3=:cpwb or cpw4=:cpwb"),
                      p);
        // One row without a code stands for the whole product table, however many products were
        // changed, and it is also written when none was.
        Queue(conn, w, QStringLiteral("zcp"), QStringLiteral("全表更新"), QString());
    }
    tx.Commit();
}

// Does not look for products that name the station; the caller asks StationInUse first, as
// deleteClicked does. The codes of the other stations stay as they are, so a gap may remain.
void DeleteStation(TADOConnection *conn, const Writer &w, const QString &code) {
    DbTransaction tx(conn);
    Queue(conn, w, kTable, QStringLiteral("删除"), code);
    conn->Execute(QStringLiteral("delete from cpw where bh=:bh"), {{QStringLiteral("bh"), code}});
    tx.Commit();
}

// The neighbour is the nearest existing code, not the code plus or minus one. With "01", "02" and
// "05", moving "05" up exchanges it with "02", and the gap stays where it was.
QString MoveStation(TADOConnection *conn, const QString &code, bool up) {
    DbTransaction tx(conn);
    TADOQuery q(conn);
    q.SetSQL(up ? QStringLiteral("select max(bh) as bh from cpw where bh<:bh")
                : QStringLiteral("select min(bh) as bh from cpw where bh>:bh"));
    q.Param(QStringLiteral("bh"), code);
    q.Open();
    const QString neighbour = q.FieldByName(QStringLiteral("bh")).AsString().trimmed();
    // Leaves without a Commit, as nothing has been written up to here. min() and max() give NULL
    // when no row lies on that side.
    if (neighbour.isEmpty()) return QString();
    const QString swap = QStringLiteral("update cpw set bh=:bh1 where bh=:bh2");
    // The moved station is parked on "aa" while the neighbour takes its code. If it took the
    // neighbour's code directly, two rows would hold the same code and the next update, which
    // finds its row by code, would hit both. No station may therefore have "aa" as its real code.
    conn->Execute(swap, {{QStringLiteral("bh1"), QStringLiteral("aa")}, {QStringLiteral("bh2"), code}});
    conn->Execute(swap, {{QStringLiteral("bh1"), code}, {QStringLiteral("bh2"), neighbour}});
    conn->Execute(swap, {{QStringLiteral("bh1"), neighbour}, {QStringLiteral("bh2"), QStringLiteral("aa")}});
    tx.Commit();
    return neighbour;
}

}  // namespace stations

// ---------------------------------------------------------------- window

namespace {
const QString kInfo = QStringLiteral("信息");
const QString kError = QStringLiteral("错误");

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const QRect &r, bool primary = false) {
    QPushButton *b = touch::MakeButton(parent, QString::fromLatin1(name), caption,
                                       primary ? touch::PrimaryStyle() : touch::SecondaryStyle());
    b->setGeometry(r);
    return b;
}
}  // namespace

// The controls must all exist before connectControls and SetEditing use them. Stations is still
// closed at this point, so the closing SetEditing(false) shows an empty name; FormShow opens the
// list.
Tszcpw::Tszcpw(QWidget *parent) : TForm(parent) {
    setObjectName(QStringLiteral("szcpw"));
    setWindowTitle(QStringLiteral("设置出品位"));
    closeOnEsc = false;  // Esc cancels a pending edit first (FormKeyDown)
    SetDesignSize(520, 470);
    QWidget *s = DesignSurface();
    s->setStyleSheet(QStringLiteral("background:%1;").arg(QString::fromLatin1(touch::kPage)));
    buildTitleBar(s);
    buildStationGrid(s);
    buildListButtons(s);
    buildStationEdit(s);
    connectControls();
    SetEditing(false);
}

void Tszcpw::buildTitleBar(QWidget *s) {
    titleLabel = new QLabel(QStringLiteral("打印位设置"), s);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(0, 0, 520, 48);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:20px;font-weight:bold;")
                                .arg(QString::fromLatin1(touch::kBlue)));
    // of the touch size, over the title bar's right end
    closeButton = Button(s, "closeButton", QStringLiteral("✕"), QRect(520 - 56, 0, 56, touch::kTargetSize + 3));
    closeButton->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;font-size:24px;border:none;}"
                                              "QPushButton:pressed{color:" TOUCH_CLOSE_PRESSED ";}"));
}

// The print stations, in their order.
void Tszcpw::buildStationGrid(QWidget *s) {
    // Only creates the query; Reload opens it. It is read-only because the writes go through the
    // functions in namespace stations, which pair the data with queue rows.
    Stations = new TADOQuery(dm->conn, this, QStringLiteral("Stations"));
    Stations->SetSQL(QStringLiteral("select * from cpw order by bh asc"));
    Stations->ReadOnly = true;
    stationGrid = new QTableView(s);
    stationGrid->setObjectName(QStringLiteral("stationGrid"));
    stationGrid->setGeometry(16, 62, 300, 300);
    BindDbGrid(stationGrid, Stations, {{QStringLiteral("cpw"), QStringLiteral("打印位")}});
    stationGrid->horizontalHeader()->setStretchLastSection(true);
    stationGrid->verticalHeader()->setVisible(false);
    stationGrid->verticalHeader()->setDefaultSectionSize(34);
    stationGrid->setStyleSheet(QStringLiteral("QTableView{background:white;font-size:16px;selection-background-color:%1;}"
                                          "QHeaderView::section{font-size:15px;padding:4px;}")
                               .arg(QString::fromLatin1(touch::kBlue)));
}

// "添加", "修改", "删除", "排序上移", "排序下移" beside the list.
void Tszcpw::buildListButtons(QWidget *s) {
    // The column ends at 332 + 172 = 504, which leaves the same margin of 16 in the 520 wide
    // window as the grid has on the left.
    const int bx = 332, bw = 172, bh = 44;
    addButton = Button(s, "addButton", QStringLiteral("添加"), QRect(bx, 62, bw, bh), true);
    editButton = Button(s, "editButton", QStringLiteral("修改"), QRect(bx, 114, bw, bh));
    deleteButton = Button(s, "deleteButton", QStringLiteral("删除"), QRect(bx, 166, bw, bh));
    moveUpButton = Button(s, "moveUpButton", QStringLiteral("排序上移"), QRect(bx, 266, bw, bh));
    moveDownButton = Button(s, "moveDownButton", QStringLiteral("排序下移"), QRect(bx, 318, bw, bh));
}

// The station being added or changed, with "保存" and "取消".
void Tszcpw::buildStationEdit(QWidget *s) {
    stationGroup = new QWidget(s);
    stationGroup->setObjectName(QStringLiteral("stationGroup"));
    stationGroup->setGeometry(16, 376, 488, 80);
    stationGroup->setStyleSheet(QStringLiteral("#stationGroup{background:white;border:1px solid #c8d3e0;border-radius:6px;}"));
    stationCaption = new QLabel(QStringLiteral("打印位："), stationGroup);
    stationCaption->setObjectName(QStringLiteral("stationCaption"));
    stationCaption->setGeometry(10, 18, 80, 44);
    stationCaption->setStyleSheet(QStringLiteral("font-size:16px;background:transparent;"));
    stationEdit = new QLineEdit(stationGroup);
    stationEdit->setObjectName(QStringLiteral("stationEdit"));
    stationEdit->setGeometry(88, 18, 190, 44);
    stationEdit->setStyleSheet(touch::EditStyle());
    // QLineEdit applies this limit to typed and pasted text and to setText alike.
    stationEdit->setMaxLength(10);
    saveButton = Button(stationGroup, "saveButton", QStringLiteral("保存"), QRect(290, 18, 90, 44), true);
    cancelButton = Button(stationGroup, "cancelButton", QStringLiteral("取消"), QRect(388, 18, 90, 44));
}

void Tszcpw::connectControls() {
    // The handler pointer is captured by value, since the parameters of this lambda are gone when
    // a click comes. Handlers such as moveUpClicked do not catch database errors themselves but
    // let them out to Guard.
    const auto on = [this](QPushButton *b, void (Tszcpw::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Guard([&] { (this->*handler)(); }, this); });
    };
    on(addButton, &Tszcpw::addClicked);
    on(editButton, &Tszcpw::editClicked);
    on(deleteButton, &Tszcpw::deleteClicked);
    on(saveButton, &Tszcpw::saveClicked);
    on(cancelButton, &Tszcpw::cancelClicked);
    on(moveUpButton, &Tszcpw::moveUpClicked);
    on(moveDownButton, &Tszcpw::moveDownClicked);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(stationGrid, &QTableView::doubleClicked, this, [this] { Guard([this] { editClicked(); }, this); });
    touch::HookEdit(stationEdit, [this](QChar c) { return stationKeyPress(c); },
                    [] {
                        CheckImeChoice();
                        sys::ActivateInputMethod(Session().ImeName);
                    });
}

// The list is loaded first because SetEditing(false) copies the current station's name into the
// edit.
void Tszcpw::FormShow() {
    Reload(QString());
    SetEditing(false);
}

// An unfinished edit is dropped without a question. Existing() is asked first, so the layer is
// closed only if there is one.
void Tszcpw::FormClose() {
    if (m_editing) cancelClicked();
    if (background2.Existing()) background2->close();
}

// Esc closes the window even during an edit; FormClose then cancels that edit. Returning true
// marks the key as handled.
bool Tszcpw::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// A code puts the cursor back on that station, for instance after a save or move. With an empty
// code the position is left as Open gives it.
void Tszcpw::Reload(const QString &code) {
    Stations->Open();
    if (!code.isEmpty()) Stations->Locate(QStringLiteral("bh"), code);
}

// Either the list with its buttons or the edit group is enabled, never both. With the list locked,
// the current row cannot change under OldCode and OldName during an edit.
void Tszcpw::SetEditing(bool on) {
    m_editing = on;
    for (QWidget *w : {static_cast<QWidget *>(stationGrid), static_cast<QWidget *>(addButton), static_cast<QWidget *>(editButton),
                       static_cast<QWidget *>(deleteButton), static_cast<QWidget *>(moveUpButton), static_cast<QWidget *>(moveDownButton)})
        w->setEnabled(!on);
    stationGroup->setEnabled(on);
    stationEdit->setEnabled(on);
    saveButton->setEnabled(on);
    cancelButton->setEnabled(on);
    // Leaving the edit shows the current station's name again. On entering, the caller sets the
    // text: addClicked clears it, editClicked puts in the old name.
    if (!on) stationEdit->setText(CurrentName());
}

// An empty result means there is no current row, either because the query is closed or because the
// list is empty; the click handlers test for that.
QString Tszcpw::CurrentCode() const {
    return Stations->Active() && !Stations->IsEmpty() ? Stations->FieldByName(QStringLiteral("bh")).AsString().trimmed() : QString();
}

QString Tszcpw::CurrentName() const {
    return Stations->Active() && !Stations->IsEmpty() ? Stations->FieldByName(QStringLiteral("cpw")).AsString().trimmed() : QString();
}

// The print stations name no right of their own: the back-office right, or a
// manager's authorisation, asked where a write runs.
static bool MayWriteStations() { return AllowedOrAuthorised(kBackOfficeRight); }

void Tszcpw::addClicked() {
    if (stations::StationCount(dm->conn) >= stations::kMaxStations) {
        ::MessageBox(this, QStringLiteral("最多只能输入99个打印位，超过数量无法输入。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The empty OldCode is what makes saveClicked add a station instead of renaming one.
    OldCode.clear();
    OldName.clear();
    // Has to come before setFocus, since a disabled edit cannot take the focus.
    SetEditing(true);
    stationEdit->clear();
    stationEdit->setFocus();
}

void Tszcpw::editClicked() {
    if (m_editing) return;
    if (CurrentCode().isEmpty()) {
        ::MessageBox(this, QStringLiteral("无内容可修改。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    OldCode = CurrentCode();
    OldName = CurrentName();
    SetEditing(true);
    stationEdit->setText(OldName);
    stationEdit->setFocus();
}

void Tszcpw::deleteClicked() {
    const QString code = CurrentCode(), name = CurrentName();
    if (code.isEmpty()) {
        ::MessageBox(this, QStringLiteral("无内容可删除。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Asked before the right, so that nobody is called to authorise a deletion that cannot take
    // place.
    if (stations::StationInUse(dm->conn, name)) {
        ::MessageBox(this, QStringLiteral("有此打印位的商品存在，现在不能删除，请先把所有含有该打印位的商品修改或删除。"), kError,
                          MB_OK | MB_ICONERROR);
        return;
    }
    if (!MayWriteStations()) return;
    if (::MessageBox(this, QStringLiteral("您确定要删除打印位 ") + name + QStringLiteral(" 吗？"), QStringLiteral("敬告"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    try {
        stations::DeleteStation(dm->conn, stations::SessionWriter(), code);
    } catch (const EDatabaseError &) {
        ::MessageBox(this, QStringLiteral("删除失败"), kError, MB_OK | MB_ICONERROR);
    }
    // Runs after a failure as well, so the list shows what is really stored.
    Reload(QString());
    SetEditing(false);
}

// Reached from the save button and from Enter in the edit. Each early return leaves the editing
// state and the typed text in place, so the user can correct the name or try again.
void Tszcpw::saveClicked() {
    if (!m_editing) return;
    const QString name = stationEdit->text().trimmed();
    if (name.isEmpty()) {
        ::MessageBox(this, QStringLiteral("必须填写打印位。"), kInfo, MB_OK | MB_ICONINFORMATION);
        stationEdit->setFocus();
        return;
    }
    // An unchanged name is let through, as the search would find the station itself. For a new
    // station OldName is empty, so its name is always checked.
    if (name != OldName && stations::NameTaken(dm->conn, name)) {
        ::MessageBox(this, QStringLiteral("此打印位已经存在"), kError, MB_OK | MB_ICONERROR);
        stationEdit->setFocus();
        return;
    }
    if (!MayWriteStations()) return;
    QString code = OldCode;
    try {
        if (OldCode.isEmpty()) code = stations::AddStation(dm->conn, stations::SessionWriter(), name);
        else stations::RenameStation(dm->conn, stations::SessionWriter(), OldCode, OldName, name);
    } catch (const EDatabaseError &) {
        ::MessageBox(this, QStringLiteral("发生错误，请重新退出操作。"), kError, MB_OK | MB_ICONERROR);
        return;
    }
    const bool renamed = !OldName.isEmpty();
    // The cursor goes to the saved station before SetEditing copies the current name into the
    // edit. For a new station the code is the one AddStation returned.
    Reload(code);
    SetEditing(false);
    if (renamed)
        ::MessageBox(this, QStringLiteral("重要提示！如果修改了打印位名称，必须同时修改后台打印设置，否则有可能导致后台不打印！"), kInfo,
                          MB_OK | MB_ICONINFORMATION);
}

void Tszcpw::cancelClicked() {
    SetEditing(false);
    OldCode.clear();
    OldName.clear();
}

void Tszcpw::moveUpClicked() { MoveStation(QStringLiteral("1")); }
void Tszcpw::moveDownClicked() { MoveStation(QStringLiteral("2")); }

// Any direction other than "1" counts as down. The right is asked before it is known whether there
// is a neighbour to exchange with.
void Tszcpw::MoveStation(const QString &direction) {
    const QString code = CurrentCode();
    if (code.isEmpty()) return;
    if (!MayWriteStations()) return;
    const bool up = direction == QStringLiteral("1");
    const QString neighbour = stations::MoveStation(dm->conn, code, up);
    if (neighbour.isEmpty()) {
        ::MessageBox(this, up ? QStringLiteral("已经到顶了！") : QStringLiteral("已经到底了！"), kInfo,
                          MB_OK | MB_ICONINFORMATION);
        return;
    }
    // the moved station now carries the neighbour's code
    Reload(neighbour);
    SetEditing(false);
}

// Returns whether the edit may take the character. Enter saves and is then swallowed.
bool Tszcpw::stationKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        Guard([this] { saveClicked(); }, this);
        return false;
    }
    if (key == QLatin1Char('\b')) return true;
    // Lets in ASCII letters and digits and everything from code 161 up, which includes Chinese
    // characters. "A" (65) passes, while a space (32) and "-" (45) are refused.
    const ushort u = key.unicode();
    return u >= 161 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

void ShowPrintStations() { ShowOverLayer(QStringLiteral("Tszcpw"), 2); }
