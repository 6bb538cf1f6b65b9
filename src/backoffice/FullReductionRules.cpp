// Full-reduction tier editor and the single tier setting window.
#include "backoffice/FullReductionRules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Rights.h"
#include "backoffice/MemberAdminStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

// Two windows that edit the full-reduction tiers of table yxsz: Tszmj lists the tiers and adds,
// changes, deletes or switches them, while Tyxsz edits only the tier with id 01. Both bind their
// controls to one shared query, so each FormShow closes it, sets its own SQL and opens it again
// before anything is shown. Tszmj leaves the browse and edit states to a TRowListEditor and hangs
// its checks, id drawing and sync queue rows on that editor's callbacks. Tyxsz drives the query
// itself: FormShow puts it into edit or insert state, saveClicked posts it, and FormClose cancels
// what was not saved.
REGISTER_WINDOW(Tszmj)
REGISTER_WINDOW(Tyxsz)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The window constructors bind controls to this query, so dmsz has to exist before either window
// is built.
TADOQuery *Tiers() { return dmsz->fullReductionTiers; }
void Info(QWidget *w, const QString &t) { MessageBox(w, t, S("信息"), MB_OK | MB_ICONINFORMATION); }
// Every write of the tiers takes the full-reduction settings right.
bool MayWriteTiers() { return CheckUserRight(Session().UserNo, S("满减优惠设置")); }

QCheckBox *Check(QWidget *parent, const QString &name, const QString &text, const QRect &r) {
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setStyleSheet(QStringLiteral("QCheckBox{font-size:20px;color:#1f2937;font-weight:600;}"
                                    "QCheckBox::indicator{width:26px;height:26px;}"));
    return c;
}

// Amount boxes: the amount key rule, Enter saves.
void HookAmount(QWidget *owner, QLineEdit *e, const std::function<void()> &save) {
    // The key filter returns false for Enter, so the key starts the save and is not typed into the
    // box. Other keys are left to AmountKeyPasses. The save callback is captured by value because
    // the filter outlives this call.
    touch::HookEdit(
        e,
        [owner, e, save](QChar c) {
            if (c == QLatin1Char('\r')) {
                Guard(save, owner);
                return false;
            }
            return touch::AmountKeyPasses(e, c);
        },
        [e] { touch::DigitInput(e); });
    touch::DigitInput(e);
}
constexpr int kW = 820, kH = 640;
}  // namespace

// ---------------------------------------------------------------- Tszmj

Tszmj::Tszmj() : TMemberDialog(QStringLiteral("szmj"), S("满减优惠设置"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("满减优惠规则设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });

    // The order matters: buildEditor hands the editor the widgets that buildList and buildButtons
    // create, and buildEditorChecks sets callbacks on the m_editor made by buildEditor.
    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Tszmj::buildList() {
    tierGrid = memberui::Grid(this, QStringLiteral("tierGrid"), QRect(16, 68, 788, 260));
    // The order of this list gives the column numbers used elsewhere: 1 is mj, the column
    // tierGridCellClicked reacts to, and 4 is fdid, hidden below. Moving an entry means changing
    // those numbers too.
    BindDbGrid(tierGrid, Tiers(),
               {{QStringLiteral("id"), S("ID")}, {QStringLiteral("mj"), S("是否执行")},
                {QStringLiteral("mje"), S("账单满金额")}, {QStringLiteral("mjje"), S("优惠减金额")},
                {QStringLiteral("fdid"), S("分店ID")}});
    // Widths and the hidden store column are set on every Reloaded signal rather than once here,
    // so they are applied again after the query has been reopened.
    connect(Tiers(), &TADOQuery::Reloaded, this, [this] {
        tierGrid->setColumnWidth(0, 90);
        tierGrid->setColumnWidth(1, 130);
        tierGrid->setColumnWidth(2, 260);
        tierGrid->setColumnHidden(4, true);
    });
    tierNote = dining::Label(this, QStringLiteral("tierNote"),
                             S("如果多个满减优惠同时有效，系统自动选择最大能满足的满减优惠的条件自动执行。"),
                             QRect(16, 334, 788, 30), QStringLiteral("QLabel{color:#c81e1e;font-size:16px;}"));

    tierGroup = memberui::Group(this, QStringLiteral("tierGroup"), S("满减优惠"), QRect(16, 372, 520, 252));
    memberui::Caption(tierGroup, S("账单逢满："), QRect(10, 44, 140, 52));
    thresholdEdit = memberui::Edit(tierGroup, QStringLiteral("thresholdEdit"), QRect(150, 44, 220, 52), 12);
    memberui::Unit(tierGroup, S("元"), QRect(378, 44, 40, 52));
    memberui::Caption(tierGroup, S("优惠减收："), QRect(10, 112, 140, 52));
    reductionEdit = memberui::Edit(tierGroup, QStringLiteral("reductionEdit"), QRect(150, 112, 220, 52), 12);
    memberui::Unit(tierGroup, S("元"), QRect(378, 112, 40, 52));
    activeCheck = Check(tierGroup, QStringLiteral("activeCheck"), S("执行满减优惠"), QRect(150, 180, 260, 48));
    // Hidden, but bound to the id field in buildEditor. beforeDelete reads the id of the current
    // tier from it.
    idEdit = new QLineEdit(tierGroup);
    idEdit->setObjectName(QStringLiteral("idEdit"));
    idEdit->hide();
    storeIdEdit = new QLineEdit(tierGroup);
    storeIdEdit->setObjectName(QStringLiteral("storeIdEdit"));
    storeIdEdit->hide();
}

void Tszmj::buildButtons() {
    addButton = memberui::Action(this, QStringLiteral("addButton"), S("添加"), QRect(556, 384, 118, 60), true);
    editButton = memberui::Action(this, QStringLiteral("editButton"), S("修改"), QRect(686, 384, 118, 60), true);
    deleteButton = memberui::Action(this, QStringLiteral("deleteButton"), S("删除"), QRect(556, 456, 118, 60), true);
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存"), QRect(556, 562, 118, 60), true);
    cancelButton = memberui::Action(this, QStringLiteral("cancelButton"), S("取消"), QRect(686, 562, 118, 60), false);
}

void Tszmj::buildEditor() {
    TADOQuery *ds = Tiers();
    BindDbEdit(idEdit, ds, QStringLiteral("id"));
    BindDbEdit(thresholdEdit, ds, QStringLiteral("mje"));
    BindDbEdit(reductionEdit, ds, QStringLiteral("mjje"));
    BindDbEdit(storeIdEdit, ds, QStringLiteral("fdid"));
    // A ticked box stands for mj 1 and an unticked one for 0, the same values onAppend and the 01
    // window write directly.
    BindDbCheckBox(activeCheck, ds, QStringLiteral("mj"), 1, 0);

    m_editor = new TRowListEditor(this, ds, QStringLiteral("id"),
                                  {tierGrid, tierGroup, thresholdEdit, addButton, editButton, deleteButton, saveButton,
                                   cancelButton, {}});
    // Saving a tier can draw an id, add a queue row and post the record. Inside one transaction
    // these stand or fall together.
    m_editor->writeInTransaction = true;
    m_editor->mayWrite = MayWriteTiers;
    // The count is asked through the connection, not taken from the rows loaded in the grid.
    // Returning false stops the add after the message.
    m_editor->canAdd = [this] {
        if (memberadmin::TierCount(Tiers()->Connection()) < memberadmin::kMaxTiers) return true;
        Info(this, S("最多只能输入99个满减设置，超过数量无法输入。"));
        return false;
    };
    // A new tier starts with this till's store and switched on. Its id stays empty here and is
    // only drawn in beforePost, so a cancelled add uses none.
    m_editor->onAppend = [] {
        Tiers()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Tiers()->FieldByName(QStringLiteral("mj")).SetAsInteger(1);
    };
    // Remembers the threshold the tier had when editing began, or an empty text for a new one.
    // validate and beforePost both depend on it, so it must be taken before the user types.
    m_editor->onStateChanged = [this](bool editing) {
        if (editing) m_editingMje = m_editor->Adding() ? QString() : thresholdEdit->text().trimmed();
    };
    m_editor->deleteQuestion = [] { return S("您确定要删除该满减优惠设置吗？"); };
    // The id is queued before the delete, while idEdit still shows the tier that is about to go.
    m_editor->beforeDelete = [this] {
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(Tiers()->Connection(), QStringLiteral("yxsz"), QStringLiteral("删除"), idEdit->text().trimmed());
    };
}

void Tszmj::buildEditorChecks() {
    m_editor->validate = [this] {
        if (thresholdEdit->text().trimmed().isEmpty()) {
            Info(this, S("必须填写账单逢满金额。"));
            thresholdEdit->setFocus();
            return false;
        }
        if (reductionEdit->text().trimmed().isEmpty()) {
            Info(this, S("必须填写优惠减收金额。"));
            reductionEdit->setFocus();
            return false;
        }
        const QString mje = thresholdEdit->text().trimmed();
        // An unchanged threshold skips the lookup, otherwise a tier would be refused as a
        // duplicate of itself. Editing the tier of 100 and changing only its reduction compares
        // "100" with "100" and passes; changing it to 200 looks for another tier of 200. For a new
        // tier EditingMje is empty, so the lookup always runs.
        if (mje != EditingMje() && memberadmin::TierExists(Tiers()->Connection(), mje)) {
            MessageBox(this, memberadmin::TierDuplicateText(mje), S("错误"), MB_OK | MB_ICONWARNING);
            thresholdEdit->setFocus();
            return false;
        }
        return true;
    };
    m_editor->beforePost = [this] {
        TADOConnection *conn = Tiers()->Connection();
        // The old key is empty only for a new tier, which then draws its id. This comes before the
        // queue row because that row carries the id.
        QString id = EditingId();
        if (id.isEmpty()) {
            id = memberadmin::DrawTierId(conn);  // under the lock, in the save's transaction
            Tiers()->FieldByName(QStringLiteral("id")).SetAsString(id);
        }
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(conn, QStringLiteral("yxsz"), EditingMje().isEmpty() ? QStringLiteral("添加") : QStringLiteral("修改"), id);
    };
    m_editor->afterPost = [] {
        // a drawn id may have renumbered the others
        const QString id = Tiers()->FieldByName(QStringLiteral("id")).AsString().trimmed();
        // Reopening loses the current row, so the id is read beforehand and Locate returns to the
        // saved tier.
        Tiers()->Open();
        Tiers()->Locate(QStringLiteral("id"), id);
    };

    HookAmount(this, thresholdEdit, [this] { saveClicked(); });
    HookAmount(this, reductionEdit, [this] { saveClicked(); });
    connect(tierGrid, &QTableView::clicked, this,
            [this](const QModelIndex &i) { Guard([&] { tierGridCellClicked(i.row(), i.column()); }, this); });
}

QString Tszmj::EditingId() const { return m_editor->OldKey(); }
QString Tszmj::EditingMje() const { return m_editingMje; }

void Tszmj::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    TADOQuery *ds = Tiers();
    ds->Close();
    // Set on each show because the 01 window leaves its own single-tier SQL in the shared query.
    ds->SetSQL(QStringLiteral("select * from yxsz order by id asc"));
    ds->Open();
    m_editor->ShowBrowse();
}

void Tszmj::saveClicked() { m_editor->Save(); }

void Tszmj::tierGridCellClicked(int row, int column) {
    // Only a click in the mj column switches a tier, and not during an edit, where the reload
    // below would get in the way of the unsaved row.
    if (column != 1 || m_editor->Editing()) return;
    TADOQuery *ds = Tiers();
    if (row < 0 || row >= ds->RecordCount()) return;
    // Taken from the clicked row, not from the query's current record.
    const QString id = ds->Value(row, QStringLiteral("id")).toString().trimmed();
    if (id.isEmpty()) return;
    if (!MayWriteTiers()) return;
    memberadmin::SwitchTier(ds->Connection(), id);
    tierGrid->setEnabled(false);
    // SwitchTier works through the connection and not through this query, so the rows have to be
    // read again to show the new state. The grid is disabled meanwhile.
    ds->Refresh();
    tierGrid->setEnabled(true);
}

// ---------------------------------------------------------------- Tyxsz

Tyxsz::Tyxsz() : TMemberDialog(QStringLiteral("yxsz"), S("营销设置"), 640, 330) {
    titleBar = dining::TitleBar(this, 640, S("营销设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    activeCheck = Check(this, QStringLiteral("activeCheck"), S("执行满减优惠"), QRect(40, 76, 300, 48));
    memberui::Caption(this, S("账单金额满"), QRect(16, 140, 140, 56));
    thresholdEdit = memberui::Edit(this, QStringLiteral("thresholdEdit"), QRect(156, 140, 170, 56), 12);
    memberui::Caption(this, S("减"), QRect(330, 140, 44, 56));
    reductionEdit = memberui::Edit(this, QStringLiteral("reductionEdit"), QRect(374, 140, 170, 56), 12);
    memberui::Unit(this, S("元"), QRect(552, 140, 40, 56));
    storeIdEdit = new QLineEdit(this);
    storeIdEdit->setObjectName(QStringLiteral("storeIdEdit"));
    storeIdEdit->hide();
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存营销方案"), QRect(156, 236, 220, 64), true);
    cancelButton = memberui::Action(this, QStringLiteral("cancelButton"), S("取消"), QRect(390, 236, 154, 64), false);

    TADOQuery *ds = Tiers();
    BindDbCheckBox(activeCheck, ds, QStringLiteral("mj"), 1, 0);
    BindDbEdit(thresholdEdit, ds, QStringLiteral("mje"));
    BindDbEdit(reductionEdit, ds, QStringLiteral("mjje"));
    BindDbEdit(storeIdEdit, ds, QStringLiteral("fdid"));
    for (QLineEdit *e : {thresholdEdit, reductionEdit, storeIdEdit}) HookAmount(this, e, [this] { saveClicked(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { Guard([&] { saveClicked(); }, this); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
}

void Tyxsz::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    TADOQuery *ds = Tiers();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from yxsz where id='01'"));
    ds->Open();
    // Returning here leaves the query outside edit and insert state, which saveClicked tests, so a
    // later save is refused with the same message.
    if (!ds->CanModify()) {
        Info(this, S("当前数据库不能被修改。"));
        return;
    }
    if (ds->IsEmpty()) {
        // the tier was deleted in the tiers editor: this window makes it again
        ds->Append();
        ds->FieldByName(QStringLiteral("id")).SetAsString(QStringLiteral("01"));
        // Unlike a tier added in the list window, the recreated one starts switched off, so it can
        // be saved before any amounts are filled in.
        ds->FieldByName(QStringLiteral("mj")).SetAsInteger(0);
    } else {
        ds->Edit();
    }
    // Needs the edit or insert state entered above. It puts this till's store on the tier at each
    // opening, but nothing is stored until saveClicked posts.
    ds->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
}

void Tyxsz::saveClicked() {
    TADOQuery *ds = Tiers();
    if (ds->State() != dsInsert && ds->State() != dsEdit) {
        Info(this, S("当前数据库不能被修改。"));
        return;
    }
    if (!MayWriteTiers()) return;
    // The amounts are required only for a tier that is switched on; an unticked one may be saved
    // with both boxes empty.
    if (activeCheck->isChecked()) {
        if (thresholdEdit->text().trimmed().isEmpty()) {
            Info(this, S("必须填写账单满多少钱才能减。"));
            thresholdEdit->setFocus();
            return;
        }
        if (reductionEdit->text().trimmed().isEmpty()) {
            Info(this, S("必须填写账单满减条件符合后优惠减少多少钱。"));
            reductionEdit->setFocus();
            return;
        }
    }
    {
        // The queue row and the post share one transaction, and Commit is reached only when both
        // went through. The braces end tx before the success message appears.
        DbTransaction tx(ds->Connection());
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(ds->Connection(), QStringLiteral("yxsz"), QStringLiteral("全表更新"), QString());
        ds->Post();
        tx.Commit();
    }
    Info(this, S("设置成功！"));
    // Post ends the edit state, so it is entered again to let the window stay open for another
    // save.
    if (ds->CanModify()) ds->Edit();
    else Info(this, S("当前数据库不能被修改。"));
}

void Tyxsz::FormClose() {
    TADOQuery *ds = Tiers();
    // Drops whatever was typed since the last save, including an appended 01 tier that was never
    // posted. It comes before Close so that no pending row is left in the query both windows
    // share.
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
    ds->Close();
    TMemberDialog::FormClose();
}
