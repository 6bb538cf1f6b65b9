/*
 * Lists the cooking notes in a grid and edits one row at a time in a panel below the same window's
 * frame. The constructor builds the frame, the panel, the bindings and a TRowListEditor, whose
 * callbacks prepare a row for adding or modifying. FormShow fills the group filter, opens the list
 * and goes to browsing. okClicked runs the checks of oldlists on the pending row, asks for the
 * right to write and then saves and reloads. Moves swap display orders in the database and reload
 * as well. All of this works on one data set, returned by DataSet().
 */
#include "catalogue/NoteListEditor.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Authorise.h"
#include "catalogue/OldListStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/GridExport.h"
#include "ui/ListEditor.h"
#include "ui/WindowRegistry.h"

// Makes the window known to the registry by its class name.
REGISTER_WINDOW(Tszzfsm)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 680, kPanelH = 196;
const QString kAll = QString::fromUtf8("全部");
// Reads from the list's current row, which during editing is the pending one; the trimmed text is
// what the checks and lookups compare.
QString Field(const QString &name) { return Tszzfsm::DataSet()->FieldByName(name).AsString().trimmed(); }
}  // namespace

// The window's own list: its statement and pending row never disturb the
// editors that share the data module's data sets.
namespace {
TADOQuery *g_list = nullptr;
}
// Created on the first call and kept from then on, so dm and its connection must exist before the
// window is constructed.
TADOQuery *Tszzfsm::DataSet() {
    if (!g_list) g_list = new TADOQuery(dm->conn, nullptr, QStringLiteral("szzfsmList"));
    return g_list;
}

// The order matters: Adopt hands over the frame's controls, buildPanel puts its boxes on
// editPanel, bindList ties those boxes to the data set, and buildEditor and connectControls take
// the finished controls.
Tszzfsm::Tszzfsm() : TCatalogueDialog(nullptr, QStringLiteral("szzfsm"), S("做法说明"), kW, kH, 0) {
    hide();
    groupFilter = catui::Combo(this, QStringLiteral("groupFilter"), QRect(16, 72, 200, 44), false);
    groupFilter->hide();
    m_frame = oldui::Build(this, kW, kH, 72, kPanelH, true);
    oldui::Adopt(this, m_frame);
    buildPanel();
    bindList();
    buildEditor();
    connectControls();
}

// The edit panel: code, group, note and surcharge.
void Tszzfsm::buildPanel() {
    QWidget *p = editPanel;
    catui::Caption(p, S("编码："), oldui::CaptionCell(0, 0));
    codeEdit = catui::Edit(p, QStringLiteral("codeEdit"), oldui::Cell(0, 0));
    codeEdit->setPlaceholderText(S("9000到9999"));
    catui::Caption(p, S("类别："), oldui::CaptionCell(1, 0));
    groupCombo = catui::Combo(p, QStringLiteral("groupCombo"), oldui::Cell(1, 0), false);
    catui::Caption(p, S("做法说明："), oldui::CaptionCell(0, 1));
    noteEdit = catui::Edit(p, QStringLiteral("noteEdit"), oldui::Cell(0, 1));
    catui::Caption(p, S("加收："), oldui::CaptionCell(1, 1));
    surchargeEdit = catui::Edit(p, QStringLiteral("surchargeEdit"), oldui::Cell(1, 1));
}

// The grid's columns and the panel's fields on the list's rows.
void Tszzfsm::bindList() {
    TADOQuery *ds = DataSet();
    BindDbGrid(listGrid, ds,
               {{QStringLiteral("bh"), S("编码")}, {QStringLiteral("zfbm"), S("类别")}, {QStringLiteral("zfmc"), S("做法说明")},
                {QStringLiteral("js"), S("加收")}, {QStringLiteral("fd"), S("分店")}});
    // Widths are set again after each reload. The loop covers the first four columns; fd, the
    // fifth, has no entry in the array, so a new column in front of it needs the array and the
    // bound changed together.
    connect(ds, &TADOQuery::Reloaded, this, [this] {
        const int widths[] = {90, 140, 260, 100};
        for (int i = 0; i < 4; ++i) listGrid->setColumnWidth(i, widths[i]);
    });
    BindDbEdit(codeEdit, ds, QStringLiteral("bh"));
    BindDbComboBox(groupCombo, ds, QStringLiteral("zfbm"));
    BindDbEdit(noteEdit, ds, QStringLiteral("zfmc"));
    BindDbEdit(surchargeEdit, ds, QStringLiteral("js"));
}

// The list editor and what it does on adding and modifying.
void Tszzfsm::buildEditor() {
    // okButton is not handed over: connectControls ties it to okClicked, so that the checks run
    // before the row is written.
    m_editor = new TRowListEditor(this, DataSet(), QStringLiteral("bh"),
                                  {listGrid, editPanel, codeEdit, addButton, modifyButton, deleteButton, nullptr, cancelButton,
                                   {moveUpButton, moveDownButton, exportButton, groupFilter}});
    // The group list must be filled before onAppend, which takes its first entry as the new row's
    // group.
    m_editor->canAdd = [this] {
        groupCombo->clear();
        groupCombo->addItems(Groups());
        return true;
    };
    // An empty OldName is also the sign by which okClicked saves the row as a new note with an
    // order of its own.
    m_editor->onAppend = [this] {
        OldCode.clear();
        OldName.clear();
        TADOQuery *d = DataSet();
        d->SetFieldValue(QStringLiteral("js"), QStringLiteral("0"));
        d->SetFieldValue(QStringLiteral("fdid"), Session().StoreId);
        d->SetFieldValue(QStringLiteral("fd"), Session().StoreName);
        d->SetFieldValue(QStringLiteral("zfbm"), groupCombo->count() > 0 ? groupCombo->itemText(0) : QString());
    };
    // Refilling the list loses the selection, so the row's group is chosen again; a group no
    // longer in the list gives index -1, no selection. The old code and name are kept here, before
    // any typing, for the uniqueness checks.
    m_editor->canModify = [this] {
        groupCombo->clear();
        groupCombo->addItems(Groups());
        groupCombo->setCurrentIndex(groupCombo->findText(Field(QStringLiteral("zfbm"))));
        OldCode = Field(QStringLiteral("bh"));
        OldName = Field(QStringLiteral("zfmc"));
        return true;
    };
    m_editor->deleteQuestion = [] { return S("你确定要删除吗？"); };
    // no right of its own: the back-office right, or a manager's authorisation
    m_editor->mayWrite = [] { return AllowedOrAuthorised(kBackOfficeRight); };
    // Runs on both changes of state, but the surcharge is rewritten just on entering the edit;
    // text that is no number stays.
    m_editor->onStateChanged = [this](bool editing) {
        oldui::ShowPanel(m_frame, editing);
        if (editing) {  // the surcharge as typed: "2" rather than "2.0000"
            bool ok = false;
            const double v = surchargeEdit->text().toDouble(&ok);
            if (ok) surchargeEdit->setText(QString::number(v, 'g', 15));
        }
    };
}

void Tszzfsm::connectControls() {
    // Enter in any of the three boxes takes the same path as the OK button, checks included.
    const auto save = [this] { okClicked(); };
    oldui::HookEnterSaves(this, codeEdit, save, oldui::CodeKeyPasses, true);
    oldui::HookEnterSaves(this, noteEdit, save, dining::ChineseNameKeyPasses, false);
    oldui::HookEnterSaves(this, surchargeEdit, save, [this](QChar c) { return oldui::SurchargeKeyPasses(surchargeEdit, c); }, true);
    OnClick(okButton, this, [this] { okClicked(); });
    OnClick(moveUpButton, this, [this] { moveUpClicked(); });
    OnClick(moveDownButton, this, [this] { moveDownClicked(); });
    OnClick(exportButton, this, [this] { exportClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

// Read from the database on each call, so that groups changed elsewhere show up at the next add,
// modify or opening of the window.
QStringList Tszzfsm::Groups() const {
    TADOQuery q(DataSet()->Connection());
    q.SetSQL(QStringLiteral("select zfbm from zfsmbm order by bh asc"));
    q.Open();
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

// The filter is filled and set first because OpenList reads its current text.
void Tszzfsm::FormShow() {
    groupFilter->clear();
    groupFilter->addItem(kAll);
    groupFilter->addItems(Groups());
    groupFilter->setCurrentIndex(0);
    OpenList();
    m_editor->ShowBrowse();
}

void Tszzfsm::FormClose() {
    oldui::CloseList(DataSet());
    TCatalogueDialog::FormClose();
}

void Tszzfsm::OpenList() {
    TADOQuery *ds = DataSet();
    const QString group = groupFilter->currentText().trimmed();
    const bool all = group.isEmpty() || group == kAll;
    ds->Close();
    // Ordered by id, the column that a move swaps, so the grid shows the new order after a reload.
    // The group itself goes in as a parameter; just the condition's text is put into the
    // statement.
    ds->SetSQL(QStringLiteral("select id, bh, zfbm, zfmc, js, fdid, fd from zfsm where zfmc<>''%1 order by id asc")
                   .arg(all ? QString() : QStringLiteral(" and zfbm=:zfbm")));
    if (!all) ds->Param(QStringLiteral("zfbm"), group);
    ds->Open();
}

// Code and name are checked as the pending row holds them, the surcharge as it stands in the box.
// The checks that need no database come first, and the uniqueness lookups run only when those
// pass.
bool Tszzfsm::okClicked() {
    if (!m_editor->Editing()) return false;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    const QString name = Field(QStringLiteral("zfmc"));
    oldlists::Refusal r = oldlists::CheckNote(code, name, surchargeEdit->text());
    if (r.Passed()) r = oldlists::CheckNoteUnique(ds->Connection(), code, name, OldCode, OldName);
    if (!r.Passed()) {
        catui::Show(this, r.messages, r.caption);
        // A focus other than "name" or "price" falls to the code box.
        if (r.focus == QStringLiteral("name")) noteEdit->setFocus();
        else if (r.focus == QStringLiteral("price")) surchargeEdit->setFocus();
        else codeEdit->setFocus();
        return false;
    }
    // Asked after the checks, so that nobody is called to authorise a row that would be refused
    // anyway.
    if (!m_editor->mayWrite()) return false;
    return oldui::FinishSave(
        this, ds, m_editor, [&] { oldlists::SaveNote(ds, OldName.isEmpty()); }, [this] { OpenList(); }, code);
}

// Refused while a row is being edited, because the reload closes the data set under the pending
// row.
void Tszzfsm::Move(bool up) {
    if (m_editor->Editing()) return;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    if (code.isEmpty()) return;
    if (!m_editor->mayWrite()) return;
    // The row is moved by its id but found again by its code: the swap changes id and leaves bh
    // alone. A note 9012 with order 0007 that moves up past 0006 then holds 0006 and is still
    // 9012.
    const QString neighbour = oldlists::Move(ds->Connection(), oldlists::List::Notes, Field(QStringLiteral("id")), up);
    if (neighbour.isEmpty()) {
        catui::Info(this, up ? S("已经到顶了！") : S("已经到底了！"));
        return;
    }
    OpenList();
    ds->Locate(QStringLiteral("bh"), code);
}

void Tszzfsm::moveUpClicked() { Move(true); }
void Tszzfsm::moveDownClicked() { Move(false); }

void Tszzfsm::exportClicked() { ExportGrid(listGrid, Session().StoreName + S("点菜说明表"), this); }
