// Till names editor.
#include "backoffice/Uszpcn.h"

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
#include "ui/Uimechoose.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszpcn)

namespace {
// Decodes a literal as UTF-8. The captions and the stored words such as 副机 both come through here,
// so the file has to stay saved as UTF-8.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The grid, the bound boxes and the editor share this one dataset and its current row. The pointer
// is read from dmsz at each call, so dmsz must exist before the window is built.
TADOQuery *Tills() { return dmsz->tills; }
constexpr int kW = 820, kH = 560;
const QString kInfo = QStringLiteral("信息");
}  // namespace

// Builds the controls first, then the editor that drives them, then the editor's callbacks. No row
// is read here: FormShow opens the list.
Tszpcn::Tszpcn() : TMemberDialog(QStringLiteral("szpcn"), S("设置收银机名称"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("收银电脑名称设置"), QStringLiteral("Image2"));
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
    TADOQuery *ds = Tills();
    DBGridEh2 = memberui::Grid(this, QStringLiteral("DBGridEh2"), QRect(16, 68, 380, 476));
    BindDbGrid(DBGridEh2, ds, {{QStringLiteral("pcname"), S("收银机名称")}, {QStringLiteral("xz"), S("主副机")}});
    DBGridEh2->setColumnWidth(0, 250);
    GroupBox1 = memberui::Group(this, QStringLiteral("GroupBox1"), S("收银电脑"), QRect(412, 68, 392, 190));
    memberui::Caption(GroupBox1, S("收银电脑名称："), QRect(4, 40, 150, 52));
    RzDBEdit1 = memberui::Edit(GroupBox1, QStringLiteral("RzDBEdit1"), QRect(154, 40, 222, 52), 30);
    memberui::Caption(GroupBox1, S("主副机："), QRect(4, 110, 150, 52));
    RzDBComboBox1 = memberui::Combo(GroupBox1, QStringLiteral("RzDBComboBox1"), QRect(154, 110, 120, 52), {S("主机"), S("副机")}, false);
    FlatButton6 = memberui::Action(GroupBox1, QStringLiteral("FlatButton6"), S("本机"), QRect(286, 110, 90, 52), false);
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("pcname"));
    BindDbComboBox(RzDBComboBox1, ds, QStringLiteral("xz"));
    connect(FlatButton6, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton6Click(); }, this); });

    auto action = [this](const char *name, const char *caption, int x, int y, bool primary) {
        return memberui::Action(this, QLatin1String(name), S(caption), QRect(x, y, 190, 62), primary);
    };
    FlatButton3 = action("FlatButton3", "添加", 412, 276, true);
    FlatButton4 = action("FlatButton4", "修改", 614, 276, true);
    FlatButton5 = action("FlatButton5", "删除", 412, 350, true);
    FlatButton1 = action("FlatButton1", "保存", 412, 482, true);
    FlatButton2 = action("FlatButton2", "取消", 614, 482, false);

    // The controls are handed over as pointers, so each one must exist by now. The list goes by
    // position, and the five buttons have the same type: swapping two would compile and give each
    // the other's job.
    m_editor = new TTableListEditor(this, ds, QStringLiteral("id"), QStringLiteral("pcname"),
                                    {DBGridEh2, GroupBox1, RzDBEdit1, FlatButton3, FlatButton4, FlatButton5, FlatButton1,
                                     FlatButton2, {}});
    m_editor->writeInTransaction = true;
    // the till names are a system setting
    m_editor->mayWrite = [] { return CheckUserRight(Session().UserNo, S("系统设置")); };
    // A new row gets the store from the session, because the form has no box for fdid. It starts
    // as 副机, and the user can pick 主机 in the combo.
    m_editor->onAppend = [] {
        Tills()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Tills()->FieldByName(QStringLiteral("xz")).SetAsString(S("副机"));
    };
    m_editor->deleteQuestion = [this] { return S("您确定要删除收银电脑 ") + m_editor->Text(QStringLiteral("pcname")) + S(" 吗？"); };
    // Runs while the row is still there, since the name to queue is read from the current row.
    m_editor->beforeDelete = [this] {
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(Tills()->Connection(), QStringLiteral("pcname"), S("删除"), m_editor->Text(QStringLiteral("pcname")));
    };
    // The name is trimmed before the test, so one made of spaces is refused like an empty one, and
    // false stops the save.
    m_editor->validate = [this] {
        if (!RzDBEdit1->text().trimmed().isEmpty()) return true;
        MessageBox(this, S("必须填写收银电脑名称。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    };
    // Asks the database rather than the rows in the grid, which may be out of date. Table and
    // column are both called pcname, hence the repeated argument.
    m_editor->AddUniqueCheck(QStringLiteral("pcname"),
                             [](const QString &v) { return adminstore::Exists(Tills()->Connection(), QStringLiteral("pcname"), QStringLiteral("pcname"), v); },
                             S("此收银电脑名称已经存在"));
    // Hands over the old name beside the new one, so a rename can be told from a till that kept
    // its name.
    m_editor->beforePost = [this] {
        tills::QueueSave(Tills()->Connection(), Session().SyncMode, m_editor->OldName(), m_editor->Text(QStringLiteral("pcname")));
    };
    // OpenList reads the rows afresh and loses the current one. The name is therefore taken before
    // it, and Locate then goes back to the saved till.
    m_editor->afterPost = [this] {
        const QString name = m_editor->Text(QStringLiteral("pcname"));
        OpenList();
        Tills()->Locate(QStringLiteral("pcname"), name);
    };
    memberui::HookNameEdit(RzDBEdit1, this, m_editor);
}

// Closes the query before changing its text, then reads the whole table again. Sorting by id keeps
// a till in its place when it is renamed.
void Tszpcn::OpenList() {
    TADOQuery *ds = Tills();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from pcname order by id asc"));
    ds->Open();
}

// The list has to be open before the editor goes to browsing, because the editor works on the
// current row.
void Tszpcn::FormShow() {
    OpenList();
    m_editor->ShowBrowse();
}

// Fills the name box with this computer's name, and only while a row is being added or changed.
// Nothing is posted here; 保存 does that.
void Tszpcn::FlatButton6Click() {
    if (!m_editor->Editing()) return;
    // the same name the start-up gives this till
    const QString name = sys::ComputerName().trimmed().left(255);
    // Without a computer name the box keeps what the user typed.
    if (name.isEmpty()) return;
    RzDBEdit1->setText(name);
}
