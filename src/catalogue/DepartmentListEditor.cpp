/*
 * Edits the categories in bm through one query object that the grid, the two edit boxes and the
 * row editor share. Showing the window opens the list and then puts the editor into browse state.
 * Starting an edit records the row's former code and name in OldCode and OldName; okClicked
 * compares the pending row with them, runs the checks and hands the save and the reload to
 * FinishSave. Moving a row bypasses the pending row: it changes the database directly and reloads
 * the list.
 */
#include "catalogue/DepartmentListEditor.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Authorise.h"
#include "catalogue/OldListStore.h"
#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszcpbm)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 760, kH = 640, kPanelH = 140;
const QString kAll = QString::fromUtf8("全部");
// Reads the query's current row, trimmed. During an edit okClicked gets the entered values through
// here and not from the boxes, which are bound to the same columns.
QString Field(const QString &name) { return Tszcpbm::DataSet()->FieldByName(name).AsString().trimmed(); }
}  // namespace

// The window's own list: its statement and pending row never disturb the
// editors that share the data module's data sets.
namespace {
TADOQuery *g_list = nullptr;
}
TADOQuery *Tszcpbm::DataSet() {
    // Created on the first call, so dm->conn must exist by then. The bindings made in the
    // constructor rely on later calls returning the same object.
    if (!g_list) g_list = new TADOQuery(dm->conn, nullptr, QStringLiteral("szcpbmList"));
    return g_list;
}

Tszcpbm::Tszcpbm() : TCatalogueDialog(nullptr, QStringLiteral("szcpbm"), S("出品部门"), kW, kH, 0) {
    hide();
    // Build and Adopt come first: editPanel, listGrid and the buttons used below are not assigned
    // anywhere else in this constructor.
    m_frame = oldui::Build(this, kW, kH, 72, kPanelH, false);
    oldui::Adopt(this, m_frame);

    catui::Caption(editPanel, S("编号："), oldui::CaptionCell(0, 0));
    codeEdit = catui::Edit(editPanel, QStringLiteral("codeEdit"), oldui::Cell(0, 0));
    codeEdit->setPlaceholderText(S("01到99"));
    catui::Caption(editPanel, S("出品部门："), oldui::CaptionCell(1, 0));
    nameEdit = catui::Edit(editPanel, QStringLiteral("nameEdit"), oldui::Cell(1, 0));

    TADOQuery *ds = DataSet();
    BindDbGrid(listGrid, ds, {{QStringLiteral("bh"), S("编号")}, {QStringLiteral("bm"), S("出品部门")}});
    // Set again after each reload, so that reopening the list doesn't lose the width.
    connect(ds, &TADOQuery::Reloaded, this, [this] { listGrid->setColumnWidth(0, 120); });
    BindDbEdit(codeEdit, ds, QStringLiteral("bh"));
    BindDbEdit(nameEdit, ds, QStringLiteral("bm"));

    m_editor = new TRowListEditor(this, ds, QStringLiteral("bh"),
                                  {listGrid, editPanel, codeEdit, addButton, modifyButton, deleteButton, nullptr, cancelButton, {moveUpButton, moveDownButton}});
    // Empty old values mark the row as new, for the unchanged test in okClicked as well as for
    // SaveCategory.
    m_editor->onAppend = [this] {
        OldCode.clear();
        OldName.clear();
    };
    m_editor->canModify = [this] {
        if (Field(QStringLiteral("bm")) == kAll) {
            catui::Info(this, S("名称为 全部 的是保留项，不能修改。"));
            return false;
        }
        // Must be taken before the user types, because the pending row then holds the new values.
        OldCode = Field(QStringLiteral("bh"));
        OldName = Field(QStringLiteral("bm"));
        return true;
    };
    m_editor->canDelete = [this] {
        const QString name = Field(QStringLiteral("bm"));
        if (name == kAll) {
            catui::Info(this, S("名称为 全部 的是保留项，不能删除。"));
            return false;
        }
        // An empty message means the category may go; otherwise the text is the reason to show.
        const QString inUse = oldlists::CategoryInUseMessage(DataSet()->Connection(), name);
        if (!inUse.isEmpty()) {
            catui::Error(this, inUse);
            return false;
        }
        return true;
    };
    m_editor->deleteQuestion = [] { return S("妳確定要刪除嗎？"); };
    // no right of its own: the back-office right, or a manager's authorisation
    m_editor->mayWrite = [] { return AllowedOrAuthorised(kBackOfficeRight); };
    m_editor->onStateChanged = [this](bool editing) { oldui::ShowPanel(m_frame, editing); };

    const auto save = [this] { okClicked(); };
    oldui::HookEnterSaves(this, codeEdit, save, oldui::CodeKeyPasses, true);
    oldui::HookEnterSaves(this, nameEdit, save, {}, false);
    OnClick(okButton, this, [this] { okClicked(); });
    OnClick(moveUpButton, this, [this] { moveUpClicked(); });
    OnClick(moveDownButton, this, [this] { moveDownClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

void Tszcpbm::FormShow() {
    OpenList();
    m_editor->ShowBrowse();
}

void Tszcpbm::FormClose() {
    oldui::CloseList(DataSet());
    TCatalogueDialog::FormClose();
}

void Tszcpbm::OpenList() {
    TADOQuery *ds = DataSet();
    ds->Close();
    // Rows with a null bm fail this comparison too and stay out. It compares the stored name
    // untrimmed, so a padded 全部 could still be listed; the guards in canModify and canDelete
    // compare the trimmed name and stop it there.
    ds->SetSQL(QStringLiteral("select bh, bm from bm where bm<>:all order by bh asc"));
    ds->Param(QStringLiteral("all"), kAll);
    ds->Open();
}

// The checks run from cheap to costly: form first, uniqueness in the database next, the right to
// write last. A manager is thus not asked to authorise input that would be refused or that changes
// nothing.
bool Tszcpbm::okClicked() {
    if (!m_editor->Editing()) return false;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    const QString name = Field(QStringLiteral("bm"));
    oldlists::Refusal r = oldlists::CheckCategory(code, name);
    if (r.Passed()) r = oldlists::CheckCategoryUnique(ds->Connection(), code, name, OldCode, OldName);
    if (!r.Passed()) {
        catui::Show(this, r.messages, r.caption);
        (r.focus == QStringLiteral("name") ? nameEdit : codeEdit)->setFocus();
        return false;
    }
    // OldName is empty when adding, so a new row can't count as unchanged. The edit is closed, yet
    // the result is false because nothing was written.
    if (!OldName.isEmpty() && code == OldCode && name == OldName) {  // nothing changed
        m_editor->Cancel();
        return false;
    }
    if (!m_editor->mayWrite()) return false;
    return oldui::FinishSave(
        this, ds, m_editor, [&] { oldlists::SaveCategory(ds, OldName); }, [this] { OpenList(); }, code);
}

void Tszcpbm::Move(bool up) {
    if (m_editor->Editing()) return;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    if (code.isEmpty()) return;
    if (!m_editor->mayWrite()) return;
    // Returns the code of the row it changed places with, or empty at the end of the list. Moving
    // 03 up past 02 returns 02, and after the reload the moved row is found under 02.
    const QString neighbour = oldlists::Move(ds->Connection(), oldlists::List::Categories, code, up);
    if (neighbour.isEmpty()) {
        catui::Info(this, up ? S("已经到顶了！") : S("已经到底了！"));
        return;
    }
    OpenList();
    ds->Locate(QStringLiteral("bh"), neighbour);  // the moved row holds the neighbour's code now
}

void Tszcpbm::moveUpClicked() { Move(true); }
void Tszcpbm::moveDownClicked() { Move(false); }
