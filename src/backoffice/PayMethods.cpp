// Payment methods editor.
#include "backoffice/PayMethods.h"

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
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

// Maintains the payment methods in table zffs: adding, renaming, deleting and reordering them. The
// window builds its controls, then hands them to a TTableListEditor, whose callbacks supply the
// rules for rights, row limit, the reserved cash entry, validation and sync queueing. Grid, edit
// box and editor share the data set returned by Methods(). Rows are shown by id, so MovePayMethod
// changes the order through the store, outside the editor. The list is reopened after a post or a
// move, and the row is found again by name.
REGISTER_WINDOW(Tszzffs)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
TADOQuery *Methods() { return dmsz->paymentMethods; }
constexpr int kW = 750, kH = 500;
const QString kInfo = QStringLiteral("信息");
// Every write of the list takes the payment methods right.
bool MayWriteMethods() { return CheckUserRight(Session().UserNo, S("支付方式设置")); }
}  // namespace

// The order matters: buildEditor passes on the widgets made by buildList and buildButtons, and
// buildEditorChecks uses the m_editor that buildEditor creates.
Tszzffs::Tszzffs() : TMemberDialog(QStringLiteral("szzffs"), S("设置支付方式"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("支付方式设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Tszzffs::buildList() {
    TADOQuery *ds = Methods();

    payMethodGrid = memberui::Grid(this, QStringLiteral("payMethodGrid"), QRect(12, 62, 330, 426));
    BindDbGrid(payMethodGrid, ds, {{QStringLiteral("zffs"), S("支付方式")}});

    payMethodGroup = memberui::Group(this, QStringLiteral("payMethodGroup"), S("修改资料"), QRect(356, 62, 382, 110));
    memberui::Caption(payMethodGroup, S("支付方式："), QRect(2, 40, 116, 52));
    payMethodEdit = memberui::Edit(payMethodGroup, QStringLiteral("payMethodEdit"), QRect(118, 40, 250, 52), 10);
    memberui::LimitGbk(payMethodEdit, 10);
    // Stays hidden but is bound to xz, so the user sees no choice of kind. A new row gets its kind
    // in onAppend.
    kindCombo = memberui::Combo(payMethodGroup, QStringLiteral("kindCombo"), QRect(0, 0, 10, 10),
                                    {S("支付平台"), S("外卖平台"), S("团购平台"), S("其他平台"), S("现金支付"), S("储值卡")}, false);
    kindCombo->hide();
    BindDbEdit(payMethodEdit, ds, QStringLiteral("zffs"));
    BindDbComboBox(kindCombo, ds, QStringLiteral("xz"));
}

void Tszzffs::buildButtons() {
    // Buttons are 184 wide in columns at x 356 and 554, which leaves a gap of 14 and ends at 738,
    // the right edge of the group above.
    auto action = [this](const char *name, const char *caption, int x, int y, bool primary) {
        return memberui::Action(this, QLatin1String(name), S(caption), QRect(x, y, 184, 60), primary);
    };
    addButton = action("addButton", "添加", 356, 184, true);
    editButton = action("editButton", "修改", 554, 184, true);
    deleteButton = action("deleteButton", "删除", 356, 252, true);
    moveUpButton = action("moveUpButton", "排序上移", 356, 334, false);
    moveDownButton = action("moveDownButton", "排序下移", 554, 334, false);
    saveButton = action("saveButton", "保存", 356, 428, true);
    cancelButton = action("cancelButton", "取消", 554, 428, false);
    // Only the move buttons are connected here; the others are given to the editor in buildEditor.
    connect(moveUpButton, &QPushButton::clicked, this, [this] { Guard([this] { MovePayMethod(true); }, this); });
    connect(moveDownButton, &QPushButton::clicked, this, [this] { Guard([this] { MovePayMethod(false); }, this); });
}

void Tszzffs::buildEditor() {
    TADOQuery *ds = Methods();
    m_editor = new TTableListEditor(this, ds, QStringLiteral("zffs"), QStringLiteral("zffs"),
                                    {payMethodGrid, payMethodGroup, payMethodEdit, addButton, editButton, deleteButton, saveButton,
                                     cancelButton, {moveUpButton, moveDownButton}});
    // beforePost depends on this: the id it draws and the queue row it writes belong to the same
    // transaction as the post.
    m_editor->writeInTransaction = true;
    // Covers writes made through the editor. MovePayMethod writes without it and therefore calls
    // the same check itself.
    m_editor->mayWrite = MayWriteMethods;
    m_editor->canAdd = [this] {
        // With the limit at the 20 named in the message, 19 rows allow one more and 20 refuse. The
        // message spells the number out, so it must be changed together with kMaxMethods.
        if (adminstore::RowCount(Methods()->Connection(), QStringLiteral("zffs")) < paymethods::kMaxMethods) return true;
        MessageBox(this, S("最多只能输入20个支付方式，超过数量无法输入。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    };
    // Fills the fields the user cannot enter in this window: the store's id and name from the
    // session, and the starting kind that validate later reads.
    m_editor->onAppend = [] {
        TADOQuery *d = Methods();
        d->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        d->FieldByName(QStringLiteral("fd")).SetAsString(Session().StoreName);
        d->FieldByName(QStringLiteral("xz")).SetAsString(S("外卖平台"));
    };
    // Returns true when the current row is the cash entry and the refusal has been shown, which is
    // why both callers negate it. They hold copies of the lambda, so it may outlive this method.
    auto cash = [this](const char *what) {
        if (m_editor->Text(QStringLiteral("zffs")) != S("现金")) return false;
        MessageBox(this, S("现金的支付方式是保留项，不能") + S(what) + S("。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return true;
    };
    m_editor->canModify = [cash] { return !cash("修改"); };
    m_editor->canDelete = [cash] { return !cash("删除"); };
    m_editor->deleteQuestion = [this] { return S("您确定要删除支付方式 ") + m_editor->Text(QStringLiteral("zffs")) + S(" 吗？"); };
    // Queued before the deletion because the id is read from the row that is about to go.
    m_editor->beforeDelete = [this] {
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(Methods()->Connection(), QStringLiteral("zffs"), S("删除"), m_editor->Text(QStringLiteral("id")));
    };
}

void Tszzffs::buildEditorChecks() {
    m_editor->validate = [this] {
        const QString name = payMethodEdit->text().trimmed();
        // An empty name is refused first, so KindRefusal is asked only about a real name. An empty
        // refusal means the row may be saved.
        QString refusal = name.isEmpty() ? S("必须填写支付方式。")
                                         : paymethods::KindRefusal(name, Methods()->FieldByName(QStringLiteral("xz")).AsString());
        if (refusal.isEmpty()) return true;
        MessageBox(this, refusal, kInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    };
    // Asks the table through the connection, not the rows loaded in the grid.
    m_editor->AddUniqueCheck(QStringLiteral("zffs"),
                             [](const QString &v) { return adminstore::Exists(Methods()->Connection(), QStringLiteral("zffs"), QStringLiteral("zffs"), v); },
                             S("此支付方式已经存在"));
    // the new id is drawn under the table's lock, in the transaction of the post
    m_editor->beforePost = [this] {
        TADOQuery *d = Methods();
        QString id = m_editor->Text(QStringLiteral("id"));
        // An empty old name marks a new row, which needs an id; a renamed row keeps the one it
        // has.
        if (m_editor->OldName().isEmpty()) {
            id = adminstore::NextOrderCode(d->Connection(), QStringLiteral("zffs"), QStringLiteral("zffs"), Session().SyncMode);
            d->FieldByName(QStringLiteral("id")).SetAsString(id);
        }
        // A changed row is queued under the same "添加" as a new one, with its existing id.
        if (adminstore::Queues(Session().SyncMode)) adminstore::Queue(d->Connection(), QStringLiteral("zffs"), S("添加"), id);
    };
    m_editor->afterPost = [this] {
        // Read before OpenList, because reopening loses the current row; Locate then returns to
        // it.
        const QString name = m_editor->Text(QStringLiteral("zffs"));
        OpenList();
        Methods()->Locate(QStringLiteral("zffs"), name);
    };

    memberui::HookNameEdit(payMethodEdit, this, m_editor);
}

// Sorting by id makes the codes changed by MoveOrderCode show up as the display order.
void Tszzffs::OpenList() {
    TADOQuery *ds = Methods();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from zffs order by id asc"));
    ds->Open();
}

void Tszzffs::FormShow() {
    OpenList();
    m_editor->ShowBrowse();
}

void Tszzffs::MovePayMethod(bool up) {
    // Reopening the list during an edit would lose the unsaved row, so moves are ignored until the
    // edit has ended.
    if (m_editor->Editing()) return;
    const QString name = m_editor->Text(QStringLiteral("zffs"));
    if (name.isEmpty()) return;
    if (!MayWriteMethods()) return;
    const QString now = adminstore::MoveOrderCode(Methods()->Connection(), QStringLiteral("zffs"), QStringLiteral("zffs"), name, up,
                                                  Session().SyncMode);
    // An empty result means the row did not move, and the direction picks the message: top for up,
    // bottom for down.
    if (now.isEmpty()) {
        MessageBox(this, up ? S("已经到顶了！") : S("已经到底了！"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    OpenList();
    Methods()->Locate(QStringLiteral("zffs"), name);
}
