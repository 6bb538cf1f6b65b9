/*
 * Edits the zfsm rows in a grid with an entry panel, driven by a shared list editor whose
 * callbacks the constructor fills in. One private data set feeds both the grid and the bound
 * edits: OpenList fills it, the editor works on its pending row, and BitBtn5Click checks that row
 * and hands FinishSave the steps to write it and read the list again. OldCode and OldName carry
 * the row's identity from the start of an edit to the save, where an empty OldName means a new
 * row. Saving and moving both ask mayWrite first, and moving does nothing while a row is being
 * edited.
 */
#include "catalogue/Uszzfsm.h"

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

REGISTER_WINDOW(Tszzfsm)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 680, kPanelH = 196;
// The filter entry that stands for no filter. OpenList compares the combo's text with it, so
// FormShow must add exactly this string.
const QString kAll = QString::fromUtf8("全部");
QString Field(const QString &name) { return Tszzfsm::DataSet()->FieldByName(name).AsString().trimmed(); }
}  // namespace

// The window's own list: its statement and pending row never disturb the
// editors that share the data module's data sets.
namespace {
TADOQuery *g_list = nullptr;
}
TADOQuery *Tszzfsm::DataSet() {
    // Created on the first call and reused afterwards, so dm->conn must exist by then.
    if (!g_list) g_list = new TADOQuery(dm->conn, nullptr, QStringLiteral("szzfsmList"));
    return g_list;
}

Tszzfsm::Tszzfsm() : TCatalogueDialog(nullptr, QStringLiteral("szzfsm"), S("做法说明"), kW, kH, 0) {
    hide();
    RzComboBox1 = catui::Combo(this, QStringLiteral("RzComboBox1"), QRect(16, 72, 200, 44), false);
    RzComboBox1->hide();
    m_frame = oldui::Build(this, kW, kH, 72, kPanelH, true);
    // Must come before RzPanel1, DBGridEh1 and the BitBtn buttons are used below, since the
    // constructor assigns them nowhere else.
    oldui::Adopt(this, m_frame);

    QWidget *p = RzPanel1;
    catui::Caption(p, S("编码："), oldui::CaptionCell(0, 0));
    RzDBEdit1 = catui::Edit(p, QStringLiteral("RzDBEdit1"), oldui::Cell(0, 0));
    RzDBEdit1->setPlaceholderText(S("9000到9999"));
    catui::Caption(p, S("类别："), oldui::CaptionCell(1, 0));
    RzDBComboBox1 = catui::Combo(p, QStringLiteral("RzDBComboBox1"), oldui::Cell(1, 0), false);
    catui::Caption(p, S("做法说明："), oldui::CaptionCell(0, 1));
    RzDBEdit3 = catui::Edit(p, QStringLiteral("RzDBEdit3"), oldui::Cell(0, 1));
    catui::Caption(p, S("加收："), oldui::CaptionCell(1, 1));
    RzDBEdit2 = catui::Edit(p, QStringLiteral("RzDBEdit2"), oldui::Cell(1, 1));

    TADOQuery *ds = DataSet();
    BindDbGrid(DBGridEh1, ds,
               {{QStringLiteral("bh"), S("编码")}, {QStringLiteral("zfbm"), S("类别")}, {QStringLiteral("zfmc"), S("做法说明")},
                {QStringLiteral("js"), S("加收")}, {QStringLiteral("fd"), S("分店")}});
    // Runs after a reload. The four widths cover bh, zfbm, zfmc and js; the fifth column, fd, is
    // left alone.
    connect(ds, &TADOQuery::Reloaded, this, [this] {
        const int widths[] = {90, 140, 260, 100};
        for (int i = 0; i < 4; ++i) DBGridEh1->setColumnWidth(i, widths[i]);
    });
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("bh"));
    BindDbComboBox(RzDBComboBox1, ds, QStringLiteral("zfbm"));
    BindDbEdit(RzDBEdit3, ds, QStringLiteral("zfmc"));
    BindDbEdit(RzDBEdit2, ds, QStringLiteral("js"));

    m_editor = new TRowListEditor(this, ds, QStringLiteral("bh"),
                                  {DBGridEh1, RzPanel1, RzDBEdit1, BitBtn1, BitBtn2, BitBtn3, nullptr, BitBtn6,
                                   {BitBtn7, BitBtn8, BitBtn12, RzComboBox1}});
    // Refills the groups from zfsmbm, so that one added since the last edit is offered. onAppend
    // takes its starting group from this list.
    m_editor->canAdd = [this] {
        RzDBComboBox1->clear();
        RzDBComboBox1->addItems(Groups());
        return true;
    };
    // The cleared OldName is what later tells SaveNote to treat the row as new. Without a group in
    // the combo, zfbm starts empty.
    m_editor->onAppend = [this] {
        OldCode.clear();
        OldName.clear();
        TADOQuery *d = DataSet();
        d->SetFieldValue(QStringLiteral("js"), QStringLiteral("0"));
        d->SetFieldValue(QStringLiteral("fdid"), Session().StoreId);
        d->SetFieldValue(QStringLiteral("fd"), Session().StoreName);
        d->SetFieldValue(QStringLiteral("zfbm"), RzDBComboBox1->count() > 0 ? RzDBComboBox1->itemText(0) : QString());
    };
    // Keeps the values from before the edit for CheckNoteUnique. A group that is no longer in
    // zfsmbm gives findText -1, which leaves the combo without a choice.
    m_editor->canModify = [this] {
        RzDBComboBox1->clear();
        RzDBComboBox1->addItems(Groups());
        RzDBComboBox1->setCurrentIndex(RzDBComboBox1->findText(Field(QStringLiteral("zfbm"))));
        OldCode = Field(QStringLiteral("bh"));
        OldName = Field(QStringLiteral("zfmc"));
        return true;
    };
    m_editor->deleteQuestion = [] { return S("你确定要删除吗？"); };
    // no right of its own: the back-office right, or a manager's authorisation
    m_editor->mayWrite = [] { return AllowedOrAuthorised(kBackOfficeRight); };
    m_editor->onStateChanged = [this](bool editing) {
        oldui::ShowPanel(m_frame, editing);
        if (editing) {  // the surcharge as typed: "2" rather than "2.0000"
            // Text that is empty or not a number is left as it stands.
            bool ok = false;
            const double v = RzDBEdit2->text().toDouble(&ok);
            if (ok) RzDBEdit2->setText(QString::number(v, 'g', 15));
        }
    };

    const auto save = [this] { BitBtn5Click(); };
    oldui::HookEnterSaves(this, RzDBEdit1, save, oldui::CodeKeyPasses, true);
    oldui::HookEnterSaves(this, RzDBEdit3, save, dining::ChineseNameKeyPasses, false);
    oldui::HookEnterSaves(this, RzDBEdit2, save, [this](QChar c) { return oldui::SurchargeKeyPasses(RzDBEdit2, c); }, true);
    OnClick(BitBtn5, this, [this] { BitBtn5Click(); });
    OnClick(BitBtn7, this, [this] { BitBtn7Click(); });
    OnClick(BitBtn8, this, [this] { BitBtn8Click(); });
    OnClick(BitBtn12, this, [this] { BitBtn12Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { close(); });
}

QStringList Tszzfsm::Groups() const {
    // A query of its own on the same connection, so reading the groups does not disturb a pending
    // row in the list.
    TADOQuery q(DataSet()->Connection());
    q.SetSQL(QStringLiteral("select zfbm from zfsmbm order by bh asc"));
    q.Open();
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

void Tszzfsm::FormShow() {
    // The filter is reset before OpenList, which takes its group from this combo.
    RzComboBox1->clear();
    RzComboBox1->addItem(kAll);
    RzComboBox1->addItems(Groups());
    RzComboBox1->setCurrentIndex(0);
    OpenList();
    m_editor->ShowBrowse();
}

void Tszzfsm::FormClose() {
    oldui::CloseList(DataSet());
    TCatalogueDialog::FormClose();
}

// With a group chosen, %1 becomes " and zfbm=:zfbm"; otherwise it becomes nothing and no parameter
// is bound, as the statement then has no place for one. The order by id is the order that the
// moves work on.
void Tszzfsm::OpenList() {
    TADOQuery *ds = DataSet();
    const QString group = RzComboBox1->currentText().trimmed();
    const bool all = group.isEmpty() || group == kAll;
    ds->Close();
    ds->SetSQL(QStringLiteral("select id, bh, zfbm, zfmc, js, fdid, fd from zfsm where zfmc<>''%1 order by id asc")
                   .arg(all ? QString() : QStringLiteral(" and zfbm=:zfbm")));
    if (!all) ds->Param(QStringLiteral("zfbm"), group);
    ds->Open();
}

// The checks run from cheap to costly: the values themselves, then uniqueness in the database,
// then the right to write. A manager is thus not asked to authorise an entry that would be refused
// anyway.
bool Tszzfsm::BitBtn5Click() {
    if (!m_editor->Editing()) return false;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    const QString name = Field(QStringLiteral("zfmc"));
    oldlists::Refusal r = oldlists::CheckNote(code, name, RzDBEdit2->text());
    if (r.Passed()) r = oldlists::CheckNoteUnique(ds->Connection(), code, name, OldCode, OldName);
    if (!r.Passed()) {
        catui::Show(this, r.messages, r.caption);
        if (r.focus == QStringLiteral("name")) RzDBEdit3->setFocus();
        else if (r.focus == QStringLiteral("price")) RzDBEdit2->setFocus();
        else RzDBEdit1->setFocus();
        return false;
    }
    if (!m_editor->mayWrite()) return false;
    return oldui::FinishSave(
        this, ds, m_editor, [&] { oldlists::SaveNote(ds, OldName.isEmpty()); }, [this] { OpenList(); }, code);
}

// An empty code means there is no current row to move. An empty answer from oldlists::Move means
// that the row is already at that end of the list.
void Tszzfsm::Move(bool up) {
    if (m_editor->Editing()) return;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    if (code.isEmpty()) return;
    if (!m_editor->mayWrite()) return;
    const QString neighbour = oldlists::Move(ds->Connection(), oldlists::List::Notes, Field(QStringLiteral("id")), up);
    if (neighbour.isEmpty()) {
        catui::Info(this, up ? S("已经到顶了！") : S("已经到底了！"));
        return;
    }
    // Reading the list again loses the current row, so it is found again by its code and the user
    // can go on moving it.
    OpenList();
    ds->Locate(QStringLiteral("bh"), code);
}

void Tszzfsm::BitBtn7Click() { Move(true); }
void Tszzfsm::BitBtn8Click() { Move(false); }

void Tszzfsm::BitBtn12Click() { ExportGrid(DBGridEh1, Session().StoreName + S("点菜说明表"), this); }
