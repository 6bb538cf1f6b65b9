/*
 * Builds the category, statistics-category and cooking-note lists and turns their buttons into
 * cataloguelist calls. A click reads the current row of a query held in dmsz, tests it, asks for
 * the write right if the page itself is about to write, and leaves the transaction to
 * cataloguelist. After a move the list is reopened and the row found again by its new order; after
 * a deletion the query is refreshed. Adding and modifying go to the catalogue dialogs, which are
 * handed no row code.
 */
#include "backoffice/CategoryPages.h"

#include <QSignalBlocker>

#include "access/Authorise.h"
#include "backoffice/BackOfficeShell.h"
#include "catalogue/CategoryDialog.h"
#include "catalogue/NoteDialog.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "ui/DbControls.h"

namespace {
// Decodes the Chinese literals as UTF-8. The object names are plain ASCII and go through
// fromLatin1 or QStringLiteral instead.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The category and note lists name no right of their own: the back-office
// right, or a manager's authorisation, asked where a write runs.
bool MayWriteList() { return AllowedOrAuthorised(kBackOfficeRight); }
}  // namespace

// ---------------------------------------------------------------- categories

CategoryListPage::CategoryListPage(TBackOfficeShell *shell, const QString &title, const QString &video, bool stat)
    : ListPage(shell, title, video), m_stat(stat) {
    // No filter box stands above this grid, so the height kept for one shrinks to 8, the value
    // NotePage also takes when it hides its box.
    m_filterHeight = 8;
    QTableView *g = MakeGrid(stat ? QStringLiteral("statCategoryGrid") : QStringLiteral("orderCategoryGrid"));
    // The column shown is the field NameField returns. The two must agree, or the name the user
    // sees would not be the one that is tested, moved and deleted.
    BindDbGrid(g, DataSet(), {{stat ? QStringLiteral("tjbm") : QStringLiteral("bm"), stat ? S("统计部门") : S("分类")}});
    // A double click takes the same path as the modify button, the reserved-name test included.
    connect(g, &QTableView::doubleClicked, this, [this] { Run([this] { ModifyClick(); }); });
    auto name = [stat](const char *list, const char *statName) { return QString::fromLatin1(stat ? statName : list); };
    AddAction(name("categoryAddButton", "statCategoryAddButton"), S("添加"), [this] { AddClick(); });
    AddAction(name("categoryEditButton", "statCategoryEditButton"), S("修改"), [this] { ModifyClick(); });
    AddAction(name("categoryDeleteButton", "statCategoryDeleteButton"), S("删除"), [this] { DeleteClick(); });
    AddAction(name("categoryMoveUpButton", "statCategoryMoveUpButton"), S("排序上移"), [this] { MoveCategory(QStringLiteral("1")); });
    AddAction(name("categoryMoveDownButton", "statCategoryMoveDownButton"), S("排序下移"), [this] { MoveCategory(QStringLiteral("2")); });
}

TADOQuery *CategoryListPage::DataSet() const { return m_stat ? dmsz->statisticsCategories : dmsz->orderCategories; }
cataloguelist::List CategoryListPage::Kind() const {
    return m_stat ? cataloguelist::List::StatCategories : cataloguelist::List::Categories;
}
static QString NameField(bool stat) { return stat ? QStringLiteral("tjbm") : QStringLiteral("bm"); }

void CategoryListPage::RefreshList() { cataloguelist::OpenCategories(DataSet(), m_stat); }

// Categories are moved by name because their display order is the code itself. If the row with
// code 03 swaps with 02, it comes back as 02, so the old code would select its neighbour.
void CategoryListPage::MoveCategory(const QString &direction) {
    // Tested before MayWriteList, so a direction that does nothing never raises an authorisation
    // request.
    if (direction != QLatin1String("1") && direction != QLatin1String("2")) return;
    const QString name = CurrentText(DataSet(), NameField(m_stat));
    // The code, not the name, tells whether there is a current row.
    if (CurrentText(DataSet(), QStringLiteral("bh")).isEmpty()) return;
    if (!MayWriteList()) return;
    const cataloguelist::MoveResult r =
        cataloguelist::Move(dm->conn, Kind(), name, direction, QString(), Session().SyncMode);
    // A message means there was no neighbour to swap with. Nothing changed, so the list need not
    // be reopened.
    if (!r.message.isEmpty()) {
        Info(r.message);
        return;
    }
    if (!r.moved) return;
    // Reopening comes before selecting, since the new code is found only in freshly read rows.
    RefreshList();
    SelectRow(DataSet(), QStringLiteral("bh"), r.newOrder);
}

void CategoryListPage::AddClick() {
    // The dialog gets no data set from the page, so the shared query is opened first if it is not
    // yet active.
    if (!DataSet()->Active()) RefreshList();
    ShowCategoryDialog(m_stat ? categorystore::Kind::StatCategory : categorystore::Kind::Category, true, this);
}

// Asks for no right here, unlike a move or a deletion, because the page itself writes nothing.
void CategoryListPage::ModifyClick() {
    const QString code = CurrentText(DataSet(), QStringLiteral("bh"));
    if (code.isEmpty()) {
        Info(S("无内容可修改。"));
        return;
    }
    const QString reserved = cataloguelist::ReservedText(Kind(), CurrentText(DataSet(), NameField(m_stat)), true, Console());
    if (!reserved.isEmpty()) {
        Info(reserved);
        return;
    }
    ShowCategoryDialog(m_stat ? categorystore::Kind::StatCategory : categorystore::Kind::Category, false, this);
}

// The refusals come before the authorisation, so a manager is not called for a deletion that a
// reserved name or a product in use would stop anyway. The tests go by name, the deletion by code.
void CategoryListPage::DeleteClick() {
    TADOQuery *ds = DataSet();
    const QString code = CurrentText(ds, QStringLiteral("bh"));
    const QString name = CurrentText(ds, NameField(m_stat));
    if (code.isEmpty()) {
        Info(S("无内容可删除。"));
        return;
    }
    const QString reserved = cataloguelist::ReservedText(Kind(), name, false, Console());
    if (!reserved.isEmpty()) {
        Info(reserved);
        return;
    }
    const cataloguelist::Product user = cataloguelist::FirstUser(dm->conn, Kind(), name);
    if (!user.bh.isEmpty()) {
        Error(cataloguelist::InUseText(Kind(), Console(), user));
        return;
    }
    if (!MayWriteList()) return;
    // The statistics test comes first, so the console's short question is used for order
    // categories only. Concatenation binds tighter than the conditional operator, which keeps each
    // question whole.
    const QString question = m_stat     ? S("您确定要删除统计分类<") + name + S(">吗？")
                             : Console() ? S("您确定要删除吗？")
                                         : S("您确定要删除分类<") + name + S(">吗？");
    if (!Ask(question)) return;
    // The deletion and its queue row share one transaction, so after a failure the list on screen
    // still holds and is not refreshed. The cause goes to the log, and the user sees only the
    // short text.
    try {
        cataloguelist::DeleteRow(dm->conn, Kind(), code, Session().SyncMode);
    } catch (const std::exception &e) {
        qWarning("category %s not deleted: %s", qPrintable(code), e.what());
        Error(S("删除失败"));
        return;
    }
    ds->Refresh();
}

// ---------------------------------------------------------------- notes

TADOQuery *NotePage::DataSet() { return dmsz->cookingNotes; }

NotePage::NotePage(TBackOfficeShell *shell, const QString &title, const QString &video) : ListPage(shell, title, video) {
    QLabel *caption = bopage::Caption(Body(), S("类别："), 10, 8, 60, 40);
    caption->setObjectName(QStringLiteral("noteKindCaption"));
    noteKindCombo = new QComboBox(Body());
    noteKindCombo->setObjectName(QStringLiteral("noteKindCombo"));
    noteKindCombo->setGeometry(70, 6, 220, 40);
    noteKindCombo->setStyleSheet(bopage::ComboStyle());
    noteKindCombo->addItem(cataloguelist::kAll);
    // Connected after the first entry is added: Qt selects the first item put into an empty box
    // and emits this signal, which would open the list during construction.
    connect(noteKindCombo, &QComboBox::currentIndexChanged, this, [this] { Run([this] { RefreshNoteGrid(); }); });
    // The box is hidden but still exists, because LoadGroups fills it on the console too. Group()
    // ignores its choice there.
    if (Console()) {
        // the console always lists every note
        caption->hide();
        noteKindCombo->hide();
        m_filterHeight = 8;
    }
    noteGrid = MakeGrid(QStringLiteral("noteGrid"));
    BindDbGrid(noteGrid, DataSet(), {{QStringLiteral("zfmc"), S("备注")}, {QStringLiteral("js"), S("加收")}});
    KeepColumnWidths(noteGrid, {320});
    connect(noteGrid, &QTableView::doubleClicked, this, [this] { Run([this] { ModifyClick(); }); });
    AddAction(QStringLiteral("noteAddButton"), S("添加"), [this] { AddClick(); });
    AddAction(QStringLiteral("noteEditButton"), S("修改"), [this] { ModifyClick(); });
    AddAction(QStringLiteral("noteDeleteButton"), S("删除"), [this] { DeleteClick(); });
    AddAction(QStringLiteral("noteMoveUpButton"), S("排序上移"),
              [this] { MoveCookingNote(QStringLiteral("1")); });
    AddAction(QStringLiteral("noteMoveDownButton"), S("排序下移"),
              [this] { MoveCookingNote(QStringLiteral("2")); });
    AddAction(QStringLiteral("noteExportButton"), S("导出数据"), [this] { ExportClick(); });
}

// The groups are loaded first because the list is filtered by the box's current entry. Each
// showing therefore starts at entry 0 with every note.
void NotePage::ShellShown() {
    LoadGroups();
    RefreshNoteGrid();
}

void NotePage::LoadGroups() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zfbm from zfsmbm order by bh asc"));
    q.Open();
    // Clearing, filling and choosing an entry would each emit the change signal and reopen the
    // list. It stays blocked until this method returns, so the caller has to refresh the grid
    // itself.
    const QSignalBlocker block(noteKindCombo);
    noteKindCombo->clear();
    noteKindCombo->addItem(cataloguelist::kAll);
    // Trimmed because the entry's text is later passed on as the filter of the list and of the
    // moves.
    for (q.First(); !q.Eof(); q.Next()) noteKindCombo->addItem(q["zfbm"].AsString().trimmed());
    noteKindCombo->setCurrentIndex(0);
}

QString NotePage::Group() const { return Console() ? cataloguelist::kAll : noteKindCombo->currentText(); }

void NotePage::RefreshNoteGrid() { cataloguelist::OpenNotes(DataSet(), Group()); }

void NotePage::MoveCookingNote(const QString &direction) {
    if (direction != QLatin1String("1") && direction != QLatin1String("2")) return;
    const QString code = CurrentText(DataSet(), QStringLiteral("bh"));
    if (code.isEmpty()) return;
    if (!MayWriteList()) return;
    // The move gets the same group as the list, so the note swaps with the neighbour the user sees
    // and not with a hidden note of another group.
    const cataloguelist::MoveResult r =
        cataloguelist::Move(dm->conn, cataloguelist::List::Notes, code, direction, Group(), Session().SyncMode);
    if (!r.message.isEmpty()) {
        Info(r.message);
        return;
    }
    if (!r.moved) return;
    RefreshNoteGrid();
    // For notes the display order stands in id, apart from the code bh that names the row to move.
    // The moved note is therefore looked up by id, where the category page uses bh.
    SelectRow(DataSet(), QStringLiteral("id"), r.newOrder);
}

void NotePage::AddClick() {
    if (!DataSet()->Active()) RefreshNoteGrid();
    ShowNoteDialog(true, this);
}

void NotePage::ModifyClick() {
    if (CurrentText(DataSet(), QStringLiteral("bh")).isEmpty()) {
        Info(S("无内容可修改。"));
        return;
    }
    ShowNoteDialog(false, this);
}

// Notes have no reserved-name or in-use test, so the right is asked as soon as a row is known to
// be current. As with categories, a failed deletion leaves the list unrefreshed.
void NotePage::DeleteClick() {
    TADOQuery *ds = DataSet();
    const QString code = CurrentText(ds, QStringLiteral("bh"));
    const QString name = CurrentText(ds, QStringLiteral("zfmc"));
    if (code.isEmpty()) {
        Info(S("无内容可删除。"));
        return;
    }
    if (!MayWriteList()) return;
    if (!Ask(Console() ? S("你确定要删除吗？") : S("你确定要删除做法备注<") + name + S(">吗？"))) return;
    try {
        cataloguelist::DeleteRow(dm->conn, cataloguelist::List::Notes, code, Session().SyncMode);
    } catch (const std::exception &e) {
        qWarning("note %s not deleted: %s", qPrintable(code), e.what());
        Error(S("删除失败"));
        return;
    }
    ds->Refresh();
}

void NotePage::ExportClick() { Shell()->ExportGrid(noteGrid, S("做法备注")); }
