// Dining tables and zones editors.
#include "backoffice/TablesAndZones.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Authorise.h"
#include "backoffice/AdminStores.h"
#include "backoffice/BackOfficePages.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

// Two list dialogs keep the dining room: one edits the zones in thqu, the other the tables in th,
// where a table holds its zone by name. Each dialog builds its controls, hands them to a
// TTableListEditor and hangs its own rules on that editor as callbacks. FormShow runs the list
// query and puts the editor in its browse state. Renaming a zone carries the new name into th, and
// a zone that a table still names cannot be deleted. Deleting or renaming a table first looks for
// an open bill. Both dialogs work on datasets held by dmsz.
REGISTER_WINDOW(Tszthqu)
REGISTER_WINDOW(Tszth)

namespace {
// Turns a UTF-8 literal into a QString, so the button lambdas can take captions as plain char
// pointers: the six bytes of "添加" become two characters.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The tables and zones name no right of their own: the back-office right,
// or a manager's authorisation.
bool MayWriteDiningRoom() { return AllowedOrAuthorised(kBackOfficeRight); }
// dmsz is dereferenced without a test, and both constructors already call these helpers, so dmsz
// must be set before either dialog is created.
TADOQuery *Tables() { return dmsz->diningTables; }
TADOQuery *Zones() { return dmsz->tableZones; }
const QString kInfo = QStringLiteral("信息");
const QString kError = QStringLiteral("错误");
}  // namespace

// ---------------------------------------------------------------- zones

Tszthqu::Tszthqu() : TMemberDialog(QStringLiteral("szthqu"), S("设置分区"), 760, 560) {
    titleBar = dining::TitleBar(this, 760, S("台号分区设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    // The order matters: buildEditor hands over the control pointers that buildList and
    // buildButtons set, and buildEditorChecks works through m_editor, which is null until
    // buildEditor has run.
    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Tszthqu::buildList() {
    TADOQuery *ds = Zones();
    zoneGrid = memberui::Grid(this, QStringLiteral("zoneGrid"), QRect(16, 68, 330, 476));
    BindDbGrid(zoneGrid, ds, {{QStringLiteral("qu"), S("分区")}});
    zoneGroup = memberui::Group(this, QStringLiteral("zoneGroup"), S("修改资料"), QRect(362, 68, 382, 120));
    memberui::Caption(zoneGroup, S("分区："), QRect(6, 46, 90, 52));
    zoneEdit = memberui::Edit(zoneGroup, QStringLiteral("zoneEdit"), QRect(96, 46, 270, 52), 10);
    memberui::LimitGbk(zoneEdit, 10);
    BindDbEdit(zoneEdit, ds, QStringLiteral("qu"));
}

void Tszthqu::buildButtons() {
    // The buttons stand in two columns: the left one ends at 362 + 184 = 546, the right one runs
    // from 560 to 744, level with the right edge of the group above (362 + 382).
    auto action = [this](const char *name, const char *caption, int x, int y, bool primary) {
        return memberui::Action(this, QLatin1String(name), S(caption), QRect(x, y, 184, 62), primary);
    };
    addButton = action("addButton", "添加", 362, 206, true);
    editButton = action("editButton", "修改", 560, 206, true);
    deleteButton = action("deleteButton", "删除", 362, 280, true);
    moveUpButton = action("moveUpButton", "排序上移", 362, 370, false);
    moveDownButton = action("moveDownButton", "排序下移", 560, 370, false);
    saveButton = action("saveButton", "保存", 362, 482, true);
    cancelButton = action("cancelButton", "取消", 560, 482, false);
    // Moving a zone is this class's own work, so these two buttons are connected here; the other
    // five are just handed to the editor in buildEditor.
    connect(moveUpButton, &QPushButton::clicked, this, [this] { Guard([this] { MoveZone(true); }, this); });
    connect(moveDownButton, &QPushButton::clicked, this, [this] { Guard([this] { MoveZone(false); }, this); });
}

void Tszthqu::buildEditor() {
    TADOQuery *ds = Zones();
    // id is passed as the key field and qu as the name field. The callbacks read OldKey() and
    // OldName() for the row as it was before the edit, and take an empty OldKey() to mean a new
    // row.
    m_editor = new TTableListEditor(this, ds, QStringLiteral("id"), QStringLiteral("qu"),
                                    {zoneGrid, zoneGroup, zoneEdit, addButton, editButton, deleteButton, saveButton,
                                     cancelButton, {moveUpButton, moveDownButton}});
    m_editor->writeInTransaction = true;
    m_editor->mayWrite = MayWriteDiningRoom;
    // Counts the rows stored in thqu: with kMaxZones - 1 of them one more is let in, with
    // kMaxZones the user is told and the add is refused.
    m_editor->canAdd = [this] {
        if (adminstore::RowCount(Zones()->Connection(), QStringLiteral("thqu")) < diningtables::kMaxZones) return true;
        MessageBox(this, S("最多只能输入99个分区，超过数量无法输入。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    };
    // A new row gets its store here but no id yet. beforePost draws the id at save time, so an add
    // that is cancelled uses up no code.
    m_editor->onAppend = [] { Zones()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId); };
    m_editor->canDelete = [this] {
        // th holds the zone's name, not its id, so the search goes by qu. Without this test a
        // delete would leave tables naming a zone that is gone from thqu.
        if (!adminstore::Exists(Zones()->Connection(), QStringLiteral("th"), QStringLiteral("qu"), m_editor->Text(QStringLiteral("qu"))))
            return true;
        MessageBox(this, S("有此分区的台号存在，现在不能删除，请先把所有含有该分区的台号修改或删除。"), kError, MB_OK | MB_ICONWARNING);
        return false;
    };
    m_editor->deleteQuestion = [this] { return S("您确定要删除分区 ") + m_editor->Text(QStringLiteral("qu")) + S(" 吗？"); };
    // The queue row names the zone by id, which has to be read while the row is still there.
    // Nothing is queued when Queues() says no for the current sync mode.
    m_editor->beforeDelete = [this] {
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(Zones()->Connection(), QStringLiteral("thqu"), S("删除"), m_editor->Text(QStringLiteral("id")));
    };
}

void Tszthqu::buildEditorChecks() {
    // Spaces alone count as empty: a name of two blanks trims to nothing and is refused.
    m_editor->validate = [this] {
        if (!zoneEdit->text().trimmed().isEmpty()) return true;
        MessageBox(this, S("必须填写分区。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    };
    // Names must be unique because th, Locate and MoveZone all find a zone by name; two zones with
    // one name could not be told apart.
    m_editor->AddUniqueCheck(QStringLiteral("qu"),
                             [](const QString &v) { return adminstore::Exists(Zones()->Connection(), QStringLiteral("thqu"), QStringLiteral("qu"), v); },
                             S("此分区已经存在"));
    // the zone, its tables' new zone name and the queue rows in one transaction
    m_editor->beforePost = [this] {
        TADOConnection *conn = Zones()->Connection();
        const bool adding = m_editor->OldKey().isEmpty();
        QString id = m_editor->Text(QStringLiteral("id"));
        // A new zone needs its id before the queue row below is written, since that row refers to
        // it. An edited zone keeps the id it has.
        if (adding) {
            id = adminstore::NextOrderCode(conn, QStringLiteral("thqu"), QStringLiteral("qu"), Session().SyncMode);
            Zones()->FieldByName(QStringLiteral("id")).SetAsString(id);
        }
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(conn, QStringLiteral("thqu"), adding ? S("添加") : S("修改"), id);
        // When zone A is renamed to B, the tables holding A must follow, or they would name a zone
        // that no longer exists. A new zone has no old name to replace.
        if (!adding)
            diningtables::RenameZoneInTables(conn, Session().SyncMode, m_editor->OldName(), m_editor->Text(QStringLiteral("qu")));
    };
    m_editor->afterPost = [this] {
        // Read before OpenList closes the dataset and the current row is lost; Locate then brings
        // the cursor back to the saved zone.
        const QString name = m_editor->Text(QStringLiteral("qu"));
        OpenList();
        Zones()->Locate(QStringLiteral("qu"), name);
    };
    memberui::HookNameEdit(zoneEdit, this, m_editor);
}

// Closes the dataset first so that Open runs the query afresh. Sorting by id gives the order set
// with the move buttons. The cursor's place is lost, so callers that need it follow with Locate.
void Tszthqu::OpenList() {
    TADOQuery *ds = Zones();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from thqu order by id asc"));
    ds->Open();
}

void Tszthqu::FormShow() {
    OpenList();
    m_editor->ShowBrowse();
}

// Moves the selected zone by having its order code in thqu changed, then reads the list again.
// Ignored while a row is being edited, because OpenList would close the dataset under the unsaved
// values, and when no zone is selected.
void Tszthqu::MoveZone(bool up) {
    if (m_editor->Editing()) return;
    const QString name = m_editor->Text(QStringLiteral("qu"));
    if (name.isEmpty()) return;
    // Asked last, as it can call for a manager's authorisation, which would be pointless when
    // there is nothing to move.
    if (!MayWriteDiningRoom()) return;
    const QString now =
        adminstore::MoveOrderCode(Zones()->Connection(), QStringLiteral("thqu"), QStringLiteral("qu"), name, up, Session().SyncMode);
    // An empty result means the zone did not move because it already stands at that end of the
    // list.
    if (now.isEmpty()) {
        MessageBox(this, up ? S("已经到顶了！") : S("已经到底了！"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The move changes the id, so the zone is found again by its name.
    OpenList();
    Zones()->Locate(QStringLiteral("qu"), name);
}

// ---------------------------------------------------------------- tables

Tszth::Tszth() : TMemberDialog(QStringLiteral("szth"), S("设置台号"), 790, 512) {
    // sized for the back office's panel it is docked into
    titleBar = dining::TitleBar(this, 790, S("中餐台号设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    // Same build order as in the zones dialog, for the same reason: the editor needs the controls,
    // and the checks need the editor.
    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Tszth::buildList() {
    TADOQuery *ds = Tables();
    tableGrid = memberui::Grid(this, QStringLiteral("tableGrid"), QRect(16, 68, 380, 436));
    BindDbGrid(tableGrid, ds, {{QStringLiteral("bh"), S("编号")}, {QStringLiteral("th"), S("台号")}, {QStringLiteral("qu"), S("区号")}});
    // The first two columns take 90 + 180 = 270 of the grid's 380, which leaves about 110 for the
    // zone.
    tableGrid->setColumnWidth(0, 90);
    tableGrid->setColumnWidth(1, 180);
    tableGroup = memberui::Group(this, QStringLiteral("tableGroup"), S("修改资料"), QRect(410, 68, 370, 180));
    memberui::Caption(tableGroup, S("台号："), QRect(6, 40, 90, 52));
    tableEdit = memberui::Edit(tableGroup, QStringLiteral("tableEdit"), QRect(96, 40, 260, 52), 20);
    memberui::LimitGbk(tableEdit, 20);
    memberui::Caption(tableGroup, S("分区："), QRect(6, 106, 90, 52));
    // Fourteen starting entries, A to N; FormShow replaces them through LoadZones with the names
    // in thqu.
    QStringList letters;
    for (char c = 'A'; c <= 'N'; ++c) letters << QString(QLatin1Char(c));
    zoneCombo = memberui::Combo(tableGroup, QStringLiteral("zoneCombo"), QRect(96, 106, 160, 52), letters, false);
    BindDbEdit(tableEdit, ds, QStringLiteral("th"));
    BindDbComboBox(zoneCombo, ds, QStringLiteral("qu"));
    zonesButton = memberui::Action(this, QStringLiteral("zonesButton"), S("分区设置"), QRect(676, 174, 100, 52), false);
    zonesButton->setToolTip(S("添加商品分类"));
    connect(zonesButton, &QPushButton::clicked, this, [this] { Guard([this] { zonesClicked(); }, this); });
}

void Tszth::buildButtons() {
    auto action = [this](const char *name, const char *caption, int x, int y, bool primary) {
        return memberui::Action(this, QLatin1String(name), S(caption), QRect(x, y, 180, 62), primary);
    };
    addButton = action("addButton", "添加", 410, 266, true);
    editButton = action("editButton", "修改", 596, 266, true);
    deleteButton = action("deleteButton", "删除", 410, 340, true);
    saveButton = action("saveButton", "保存", 410, 414, true);
    cancelButton = action("cancelButton", "取消", 596, 414, false);
}

void Tszth::buildEditor() {
    TADOQuery *ds = Tables();
    // bh is the key and th the name. Bills are looked up by the name, queue rows are written with
    // bh. The last list is empty because tables have no move buttons.
    m_editor = new TTableListEditor(this, ds, QStringLiteral("bh"), QStringLiteral("th"),
                                    {tableGrid, tableGroup, tableEdit, addButton, editButton, deleteButton, saveButton,
                                     cancelButton, {}});
    m_editor->writeInTransaction = true;
    m_editor->mayWrite = MayWriteDiningRoom;
    // A new table starts in the first zone of the combo, or with a blank zone when the combo is
    // empty, and its state starts as 空闲 (free). bh is left for beforePost to draw.
    m_editor->onAppend = [this] {
        TADOQuery *d = Tables();
        d->FieldByName(QStringLiteral("qu")).SetAsString(zoneCombo->count() ? zoneCombo->itemText(0) : QString());
        d->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        d->FieldByName(QStringLiteral("rs")).SetValue(0);
        d->FieldByName(QStringLiteral("zt")).SetAsString(S("空闲"));
    };
    // Returns true, after telling the user, when the table has an open bill. canDelete keeps its
    // own copy of this lambda, since the local one is gone by the time the callback runs.
    auto openBill = [this](const char *message) {
        if (!diningtables::HasOpenBill(Tables()->Connection(), m_editor->Text(QStringLiteral("th")))) return false;
        MessageBox(this, S(message), kInfo, MB_OK | MB_ICONINFORMATION);
        return true;
    };
    m_editor->canDelete = [openBill] { return !openBill("该台号还有未结账的账单，不能删除。"); };
    m_editor->deleteQuestion = [this] { return S("您确定要删除台号 ") + m_editor->Text(QStringLiteral("th")) + S(" 吗？"); };
    m_editor->beforeDelete = [this] {
        // The throw stands ahead of Queue, so a delete that is stopped here writes no queue row.
        TADOConnection *conn = Tables()->Connection();
        // a bill may have opened since the question
        if (diningtables::HasOpenBill(conn, m_editor->Text(QStringLiteral("th"))))
            throw EDatabaseError(QStringLiteral("table has an open bill"));
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(conn, QStringLiteral("th"), S("删除"), m_editor->Text(QStringLiteral("bh")));
    };
}

void Tszth::buildEditorChecks() {
    m_editor->validate = [this] {
        // The limit holds for new tables only: with 998 stored one more passes, with 999 it is
        // refused, while an existing table can still be edited.
        if (m_editor->OldKey().isEmpty() && adminstore::RowCount(Tables()->Connection(), QStringLiteral("th")) >= 999) {
            MessageBox(this, S("必须填写3位数字编号。"), kInfo, MB_OK | MB_ICONINFORMATION);
            return false;
        }
        if (tableEdit->text().trimmed().isEmpty()) {
            MessageBox(this, S("必须填写台号。"), kInfo, MB_OK | MB_ICONINFORMATION);
            return false;
        }
        // The combo can be without a choice, because LoadZones leaves it unselected when the
        // former zone is gone.
        if (zoneCombo->currentText().trimmed().isEmpty()) {
            MessageBox(this, S("必须选择分区。"), kInfo, MB_OK | MB_ICONINFORMATION);
            zoneCombo->setFocus();
            return false;
        }
        // Open bills are looked up by the old name, so a rename has to wait until they are
        // settled. With the name unchanged the test is skipped, and a table with an open bill can
        // still be given another zone.
        const QString old = m_editor->OldName();
        if (!old.isEmpty() && old != tableEdit->text().trimmed() && diningtables::HasOpenBill(Tables()->Connection(), old)) {
            MessageBox(this, S("该台号还有未结账的账单，不能修改台号。"), kInfo, MB_OK | MB_ICONINFORMATION);
            return false;
        }
        return true;
    };
    m_editor->AddUniqueCheck(QStringLiteral("th"),
                             [](const QString &v) { return adminstore::Exists(Tables()->Connection(), QStringLiteral("th"), QStringLiteral("th"), v); },
                             S("此台号已经存在"));
    m_editor->beforePost = [this] {
        TADOConnection *conn = Tables()->Connection();
        const bool adding = m_editor->OldKey().isEmpty();
        QString bh = m_editor->Text(QStringLiteral("bh"));
        // An empty code ends the save with an exception before bh is set or a queue row written.
        // The count in validate came earlier, and the table may have changed since.
        if (adding) {
            bh = diningtables::NextTableCode(conn);
            if (bh.isEmpty()) throw EDatabaseError(S("必须填写3位数字编号。"));
            Tables()->FieldByName(QStringLiteral("bh")).SetAsString(bh);
        }
        if (adminstore::Queues(Session().SyncMode)) adminstore::Queue(conn, QStringLiteral("th"), adding ? S("添加") : S("修改"), bh);
    };
    m_editor->afterPost = [this] {
        // bh stays the same when a table is renamed, so it finds the row again. It has to be read
        // before OpenList closes the dataset.
        const QString bh = m_editor->Text(QStringLiteral("bh"));
        OpenList();
        Tables()->Locate(QStringLiteral("bh"), bh);
    };
    memberui::HookNameEdit(tableEdit, this, m_editor);
}

// Runs the query again from the start; the cursor's place is not kept, so afterPost follows with
// Locate.
void Tszth::OpenList() {
    TADOQuery *ds = Tables();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from th order by bh asc"));
    ds->Open();
}

// Uses a query of its own, so the zones editor's dataset and its current row are left alone.
void Tszth::LoadZones() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select qu from thqu order by id asc"));
    q.Open();
    QStringList zones;
    for (int r = 0; r < q.RecordCount(); ++r) zones << q.Value(r, 0).toString().trimmed();
    const QString current = zoneCombo->currentText();
    // Signals are held back while the combo is emptied and refilled, so its listeners do not take
    // the passing empty state for a choice by the user.
    zoneCombo->blockSignals(true);
    zoneCombo->clear();
    zoneCombo->addItems(zones);
    // With zones A, B, C and B chosen before, findText gives 1 and B stays chosen. If B is gone it
    // gives -1 and the combo is left unselected.
    zoneCombo->setCurrentIndex(zoneCombo->findText(current));
    zoneCombo->blockSignals(false);
}

// The combo is filled before the list opens, so the zone names are already there when the first
// row is current.
void Tszth::FormShow() {
    LoadZones();
    OpenList();
    m_editor->ShowBrowse();
}

void Tszth::zonesClicked() {
    bopage::OpenDialog(QStringLiteral("Tszthqu"), false);
    // Zones may have been added, renamed, deleted or moved in that dialog, so the combo is read
    // again.
    LoadZones();
    // the row being edited keeps its zone when the zone still exists
    if (m_editor->Editing()) {
        // Takes the zone from the row's own field. If that name is gone the index is -1, and
        // validate refuses the save until a zone is chosen.
        const QString zone = Tables()->FieldByName(QStringLiteral("qu")).AsString().trimmed();
        zoneCombo->setCurrentIndex(zoneCombo->findText(zone));
    }
}
