// Till names editor.
#include "backoffice/TillNames.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "access/Rights.h"
#include "backoffice/AdminStores.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

// Keeps the list of till computers in pcname, each with a name and a main or secondary role. The
// dialog binds its grid, edit and combo to the dataset held by dmsz, hands them to a
// TTableListEditor and sets its rules as callbacks: the user's right, the defaults of a new row, a
// filled and unique name, and the queue rows for synchronising. FormShow reads the list and puts
// the editor in its browse state. One extra button fills in this computer's own name.
REGISTER_WINDOW(Tszpcn)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Already used while the constructor runs, so dmsz must be set before the dialog is created.
TADOQuery *Tills() { return dmsz->tills; }
constexpr int kW = 820, kH = 560;
const QString kInfo = QStringLiteral("信息");
}  // namespace

Tszpcn::Tszpcn() : TMemberDialog(QStringLiteral("szpcn"), S("设置收银机名称"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("收银电脑名称设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    // Controls first, then the editor that is handed them, then the checks, which reach the editor
    // through m_editor.
    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Tszpcn::buildList() {
    TADOQuery *ds = Tills();
    tillGrid = memberui::Grid(this, QStringLiteral("tillGrid"), QRect(16, 68, 380, 476));
    BindDbGrid(tillGrid, ds, {{QStringLiteral("pcname"), S("收银机名称")}, {QStringLiteral("xz"), S("主副机")}});
    tillGrid->setColumnWidth(0, 250);
    tillGroup = memberui::Group(this, QStringLiteral("tillGroup"), S("收银电脑"), QRect(412, 68, 392, 190));
    memberui::Caption(tillGroup, S("收银电脑名称："), QRect(4, 40, 150, 52));
    tillNameEdit = memberui::Edit(tillGroup, QStringLiteral("tillNameEdit"), QRect(154, 40, 222, 52), 30);
    memberui::Caption(tillGroup, S("主副机："), QRect(4, 110, 150, 52));
    // A fixed list of two; the default that onAppend writes to xz must stay one of these texts to
    // match an entry.
    mainOrSecondCombo = memberui::Combo(tillGroup, QStringLiteral("mainOrSecondCombo"), QRect(154, 110, 120, 52), {S("主机"), S("副机")}, false);
    thisTillButton = memberui::Action(tillGroup, QStringLiteral("thisTillButton"), S("本机"), QRect(286, 110, 90, 52), false);
    BindDbEdit(tillNameEdit, ds, QStringLiteral("pcname"));
    BindDbComboBox(mainOrSecondCombo, ds, QStringLiteral("xz"));
    connect(thisTillButton, &QPushButton::clicked, this, [this] { Guard([this] { thisTillClicked(); }, this); });
}

void Tszpcn::buildButtons() {
    // The two button columns run from 412 to 602 and from 614 to 804, the right edge of the group
    // above (412 + 392).
    auto action = [this](const char *name, const char *caption, int x, int y, bool primary) {
        return memberui::Action(this, QLatin1String(name), S(caption), QRect(x, y, 190, 62), primary);
    };
    addButton = action("addButton", "添加", 412, 276, true);
    editButton = action("editButton", "修改", 614, 276, true);
    deleteButton = action("deleteButton", "删除", 412, 350, true);
    saveButton = action("saveButton", "保存", 412, 482, true);
    cancelButton = action("cancelButton", "取消", 614, 482, false);
}

void Tszpcn::buildEditor() {
    TADOQuery *ds = Tills();
    // id is passed as the key field and pcname as the name field, though the queue rows below
    // refer to a till by its name.
    m_editor = new TTableListEditor(this, ds, QStringLiteral("id"), QStringLiteral("pcname"),
                                    {tillGrid, tillGroup, tillNameEdit, addButton, editButton, deleteButton, saveButton,
                                     cancelButton, {}});
    m_editor->writeInTransaction = true;
    // the till names are a system setting
    m_editor->mayWrite = [] { return CheckUserRight(Session().UserNo, S("系统设置")); };
    // A new till belongs to the current store and starts as 副机 (secondary), so making it the main
    // one takes a deliberate choice.
    m_editor->onAppend = [] {
        Tills()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Tills()->FieldByName(QStringLiteral("xz")).SetAsString(S("副机"));
    };
    m_editor->deleteQuestion = [this] { return S("您确定要删除收银电脑 ") + m_editor->Text(QStringLiteral("pcname")) + S(" 吗？"); };
    m_editor->beforeDelete = [this] {
        // The name is read before the row is deleted, as the queue row has nothing else to tell
        // which till went.
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(Tills()->Connection(), QStringLiteral("pcname"), S("删除"), m_editor->Text(QStringLiteral("pcname")));
    };
}

void Tszpcn::buildEditorChecks() {
    m_editor->validate = [this] {
        // A name of blanks trims to nothing and is refused like an empty one.
        if (!tillNameEdit->text().trimmed().isEmpty()) return true;
        MessageBox(this, S("必须填写收银电脑名称。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    };
    // Tills are queued and located by name, so a second row with the same name would be ambiguous.
    m_editor->AddUniqueCheck(QStringLiteral("pcname"),
                             [](const QString &v) { return adminstore::Exists(Tills()->Connection(), QStringLiteral("pcname"), QStringLiteral("pcname"), v); },
                             S("此收银电脑名称已经存在"));
    m_editor->beforePost = [this] {
        // Passes the old and the new name, so a rename can be told from a plain save. The sync
        // mode goes along as an argument and is not tested here, unlike in beforeDelete.
        tills::QueueSave(Tills()->Connection(), Session().SyncMode, m_editor->OldName(), m_editor->Text(QStringLiteral("pcname")));
    };
    m_editor->afterPost = [this] {
        // Kept in a local because OpenList closes the dataset; Locate then returns to the saved
        // till in the fresh list.
        const QString name = m_editor->Text(QStringLiteral("pcname"));
        OpenList();
        Tills()->Locate(QStringLiteral("pcname"), name);
    };
    memberui::HookNameEdit(tillNameEdit, this, m_editor);
}

// Closing first makes Open run the query again. Rows come in id order, and the former current row
// is not kept.
void Tszpcn::OpenList() {
    TADOQuery *ds = Tills();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from pcname order by id asc"));
    ds->Open();
}

void Tszpcn::FormShow() {
    OpenList();
    m_editor->ShowBrowse();
}

// Puts this computer's name into the edit without saving, so the user still has to press 保存.
// Outside an edit the button does nothing, as there is no open row to take the name.
void Tszpcn::thisTillClicked() {
    if (!m_editor->Editing()) return;
    // the same name the start-up gives this till
    const QString name = sys::ComputerName().trimmed().left(255);
    // Without a computer name the text typed so far is kept, not wiped.
    if (name.isEmpty()) return;
    tillNameEdit->setText(name);
}
