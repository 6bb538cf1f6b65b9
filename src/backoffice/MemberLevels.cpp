// Member level editor.
#include "backoffice/MemberLevels.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Rights.h"
#include "backoffice/MemberAdminStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "sync/StoreRows.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszhykdj)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The one dataset behind the whole window: the grid, the bound edits and the row editor share its
// current row.
TADOQuery *Levels() { return dmsz->cardLevels; }
constexpr int kW = 750, kH = 500;
}  // namespace

// The order of the build steps matters: buildEditor hands the controls made by buildList and
// buildButtons to the row editor by pointer, and buildEditorChecks sets members of the m_editor
// that buildEditor creates.
Tszhykdj::Tszhykdj() : TMemberDialog(QStringLiteral("szhykdj"), S("设置会员卡等级"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("会员卡等级设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });

    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Tszhykdj::buildList() {
    levelGrid = memberui::Grid(this, QStringLiteral("levelGrid"), QRect(16, 64, 718, 184));
    BindDbGrid(levelGrid, Levels(), {{QStringLiteral("hykdj"), S("会员卡类型")}, {QStringLiteral("zk"), S("折扣额")}});
    levelGrid->setColumnWidth(0, 360);

    levelGroup = memberui::Group(this, QStringLiteral("levelGroup"), S("修改资料"), QRect(16, 260, 470, 226));
    memberui::Caption(levelGroup, S("会员卡类型："), QRect(10, 44, 140, 52));
    levelNameEdit = memberui::Edit(levelGroup, QStringLiteral("levelNameEdit"), QRect(150, 44, 290, 52), 20);
    memberui::Caption(levelGroup, S("折扣率："), QRect(10, 120, 140, 52));
    discountEdit = memberui::Edit(levelGroup, QStringLiteral("discountEdit"), QRect(150, 120, 160, 52), 6);
    memberui::Unit(levelGroup, S("折"), QRect(318, 120, 40, 52));
    memberui::Unit(levelGroup, S("（8折即打八折，10折为不打折）"), QRect(20, 180, 440, 36))
        ->setStyleSheet(QStringLiteral("QLabel{color:#6b7280;font-size:15px;}"));
    // Hidden but bound like the visible edits; they carry the row's fdid and ppid, which onAppend
    // fills for a new level.
    idEdit = new QLineEdit(levelGroup);
    idEdit->setObjectName(QStringLiteral("idEdit"));
    idEdit->hide();
    storeIdEdit = new QLineEdit(levelGroup);
    storeIdEdit->setObjectName(QStringLiteral("storeIdEdit"));
    storeIdEdit->hide();
    memberui::LimitGbk(levelNameEdit, 20);
}

void Tszhykdj::buildButtons() {
    addButton = memberui::Action(this, QStringLiteral("addButton"), S("添加"), QRect(500, 270, 114, 60), true);
    editButton = memberui::Action(this, QStringLiteral("editButton"), S("修改"), QRect(620, 270, 114, 60), true);
    deleteButton = memberui::Action(this, QStringLiteral("deleteButton"), S("删除"), QRect(500, 340, 114, 60), true);
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存"), QRect(500, 426, 114, 60), true);
    cancelButton = memberui::Action(this, QStringLiteral("cancelButton"), S("取消"), QRect(620, 426, 114, 60), false);
}

void Tszhykdj::buildEditor() {
    TADOQuery *ds = Levels();
    BindDbEdit(levelNameEdit, ds, QStringLiteral("hykdj"));
    BindDbEdit(discountEdit, ds, QStringLiteral("zk"));
    BindDbEdit(idEdit, ds, QStringLiteral("fdid"));
    BindDbEdit(storeIdEdit, ds, QStringLiteral("ppid"));

    m_editor = new TRowListEditor(this, ds, QStringLiteral("hykdj"),
                                  {levelGrid, levelGroup, levelNameEdit, addButton, editButton, deleteButton, saveButton,
                                   cancelButton, {}});
    m_editor->postFailedMessage = S("发生错误，请重新退出操作。");
    // A new level gets the store and the brand of the session. The brand is what brings it back
    // into the list later, because FormShow selects by ppid. The emptied OldLevelName tells
    // beforePost that there is no former name.
    m_editor->onAppend = [this] {
        OldLevelName.clear();
        Levels()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Levels()->FieldByName(QStringLiteral("ppid")).SetAsString(Session().BrandId);
    };
    // An added row is skipped here, so the empty OldLevelName set by onAppend stands until the
    // save.
    m_editor->onStateChanged = [this](bool editing) {
        if (editing && !m_editor->Adding()) OldLevelName = m_editor->OldKey();
    };
    // Cards hold their level by name, so a level that cards still use has to stay until those
    // cards are changed or deleted.
    m_editor->canDelete = [this] {
        if (!memberadmin::LevelInUse(m_editor->Text(QStringLiteral("hykdj")))) return true;
        MessageBox(this, S("有此会员卡等级的会员卡存在，现在不能删除，请先把所有含有该会员卡等级的会员卡修改或删除。"), S("错误"),
                   MB_OK | MB_ICONWARNING);
        return false;
    };
    m_editor->deleteQuestion = [this] {
        return S("您确定要删除会员等级 ") + m_editor->Text(QStringLiteral("hykdj")) + S(" 吗？");
    };
    // The queue row takes the level's name from the current row, so it has to be written while
    // that row still exists. The session's sync mode decides whether anything is queued.
    m_editor->beforeDelete = [this] {
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(dm->conn, QStringLiteral("hykdj"), QStringLiteral("删除"), m_editor->Text(QStringLiteral("hykdj")));
    };
    // a store's login on the brand's database deletes its levels through the database
    m_editor->deleteRow = [this] {
        // Normally the dataset deletes its own current row. On the other path the row is named by
        // its key and removed without the dataset taking part, so Refresh is needed to take it out
        // of the grid.
        TADOQuery *ds = Levels();
        if (!storerows::DeletesThrough(ds->Connection(), QStringLiteral("hykdj"))) {
            ds->Delete();
            return;
        }
        storerows::Delete(ds->Connection(), QStringLiteral("hykdj"),
                          QStringList{m_editor->Text(QStringLiteral("hykdj"))});
        ds->Refresh();
    };
}

void Tszhykdj::buildEditorChecks() {
    // CheckLevel gives a refusal that tests false when both texts are acceptable. Otherwise its
    // focus names the edit to return to: "discountEdit" leads to the rate, anything else to the
    // name.
    m_editor->validate = [this] {
        const memberadmin::Refusal r = memberadmin::CheckLevel(levelNameEdit->text(), discountEdit->text());
        if (!r) return true;
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        (r.focus == QStringLiteral("discountEdit") ? discountEdit : levelNameEdit)->setFocus();
        return false;
    };
    m_editor->AddUniqueCheck(QStringLiteral("hykdj"),
                             [](const QString &name) { return memberadmin::LevelExists(Levels()->Connection(), name); },
                             S("此会员卡等级已经存在"));
    // the level, its cards and its queue row stand or fall together (all local)
    m_editor->writeInTransaction = true;
    // At this point the row holds the new name and OldLevelName the former one. Renaming 金卡 to 钻石卡
    // calls RenameLevelCards with 钻石卡 and 金卡, then queues the same pair; for an added level the
    // former name is empty.
    m_editor->beforePost = [this] {
        const QString name = m_editor->Text(QStringLiteral("hykdj"));
        memberadmin::RenameLevelCards(name, OldLevelName);
        memberadmin::QueueLevelSave(dm->conn, OldLevelName, name);
    };

    // Wraps the key filter of one edit: Enter saves and is swallowed by returning false, other
    // keys are left to the filter passed in.
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        return [this, passes](QChar c) {
            if (c == QLatin1Char('\r')) {
                Guard([this] { saveClicked(); }, this);
                return false;
            }
            return passes(c);
        };
    };
    touch::HookEdit(levelNameEdit, saveOnEnter(&memberui::NameKey), [] { CheckImeChoice(); });
    touch::HookEdit(discountEdit, saveOnEnter([this](QChar c) { return touch::AmountKeyPasses(discountEdit, c); }),
                    [this] { touch::DigitInput(discountEdit); });
    touch::DigitInput(discountEdit);
}

void Tszhykdj::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    // The close is queued because FormShow is still running; it waits for the event loop, and the
    // lines below run in either case.
    if (!CheckUserRight(Session().UserNo, S("设置会员卡等级"))) QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    TADOQuery *ds = Levels();
    // Closed first because the statement and its parameter are replaced; reopening also picks up
    // levels changed since the last showing.
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from hykdj where ppid=:ppid order by hykdj asc"));
    ds->Param(QStringLiteral("ppid"), Session().BrandId.trimmed());
    ds->Open();
    OldLevelName.clear();
    m_editor->ShowBrowse();
}

void Tszhykdj::saveClicked() { m_editor->Save(); }
