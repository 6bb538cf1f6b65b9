// Users and rights editor.
#include "backoffice/UserRights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <QSet>
#include <QTableView>

#include "access/Rights.h"
#include "backoffice/AdminStores.h"
#include "data/DataModules.h"
#include "data/Defaults.h"
#include "data/PasswordHash.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

// Lets a permitted user add, change and delete the login accounts in kcuser and set their level
// and rights. The widgets are bound to the columns of one dataset, dmsz->users, so a preset or a
// refusal works by writing fields. The list editor runs the add, modify, delete and save cycle and
// calls back here for permission, defaults, checks and the steps before a write. FormShow opens
// the query, and picking a level while editing replaces the whole set of rights with that level's
// preset. Resetting a password stands outside that cycle and works only while no row is being
// edited.
REGISTER_WINDOW(Tszuser)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
TADOQuery *Users() { return dmsz->users; }
constexpr int kW = 750, kH = 500;
const QString kInfo = QStringLiteral("信息");

// The panel shows its groups in this order. The texts must equal the group texts in RightsTable()
// exactly, because a right whose group is not listed here gets no box.
QStringList GroupOrder() {
    return {S("收银操作权限"), S("交班日结权限"), S("营业分析权限"), S("商品管理权限"), S("营业及系统设置权限"),
            S("系统用户管理权限"), S("会员相关权限"), S("营销设置权限"), S("数据管理权限"), S("进销存管理权限")};
}
}  // namespace

// The order of the steps matters: bindFields needs the edits and rightBoxes to exist, buildEditor
// takes pointers to the grid, fields and buttons, and the checks and input hooks use m_editor.
Tszuser::Tszuser() : TMemberDialog(QStringLiteral("szuser"), S("设置用户权限"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("系统用户（权限）管理"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    buildUserFields();
    buildRightsPanel();
    bindFields();
    buildButtons();
    buildEditor();
    buildEditorChecks();
    hookInputs();
}

void Tszuser::buildUserFields() {
    TADOQuery *ds = Users();

    userGrid = memberui::Grid(this, QStringLiteral("userGrid"), QRect(12, 62, 250, 196));
    BindDbGrid(userGrid, ds, {{QStringLiteral("bh"), S("编号")}, {QStringLiteral("username"), S("用户名")}, {QStringLiteral("ygjb"), S("级别")}});
    userGrid->setColumnWidth(0, 60);
    userGrid->setColumnWidth(1, 92);

    userGroup = memberui::Group(this, QStringLiteral("userGroup"), S("用户资料"), QRect(12, 266, 250, 156));
    memberui::Caption(userGroup, S("编  号："), QRect(2, 30, 90, 44));
    userNumberEdit = memberui::Edit(userGroup, QStringLiteral("userNumberEdit"), QRect(92, 30, 146, 44), 4);
    memberui::Caption(userGroup, S("用户名："), QRect(2, 80, 90, 44));
    userNameEdit = memberui::Edit(userGroup, QStringLiteral("userNameEdit"), QRect(92, 80, 146, 44), 10);
    // The password edit has no place on the form. It is there so that validate can read the
    // password field as text and pass it to CheckSave.
    passwordEdit = new QLineEdit(userGroup);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->hide();
    auto *note = new QLabel(S("新用户的密码为默认密码 %1，\n请用户登录后自行修改。").arg(QLatin1String(kDefaultPassword)), userGroup);
    note->setObjectName(QStringLiteral("defaultPasswordNote"));
    note->setGeometry(10, 124, 236, 30);
    note->setStyleSheet(QStringLiteral("QLabel{color:#8a96a3;font-size:12px;}"));
}

void Tszuser::buildRightsPanel() {
    // the rights panel: the level list above the groups of boxes
    rightsPanel = new QScrollArea(this);
    rightsPanel->setObjectName(QStringLiteral("rightsPanel"));
    rightsPanel->setGeometry(272, 62, 466, 360);
    // The body keeps the size given to it at the end, so a long list of groups scrolls instead of
    // being squeezed into the panel.
    rightsPanel->setWidgetResizable(false);
    rightsPanel->setStyleSheet(QStringLiteral("QScrollArea{background:#ffffff;border:1px solid #c9d3df;border-radius:6px;}"));
    // Created without a parent; setWidget below hands it over to the scroll area, which then owns
    // it and the boxes in it.
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("RightsBody"));
    inner->setStyleSheet(QStringLiteral("#RightsBody{background:#ffffff;}"));
    memberui::Caption(inner, S("员工级别："), QRect(0, 8, 120, 44));
    levelCombo = memberui::Combo(inner, QStringLiteral("levelCombo"), QRect(120, 8, 180, 44),
                                    {users::kBoss, users::kManager, users::kCashier}, false);
    int y = 66;
    for (const QString &group : GroupOrder()) {
        // Holds pointers into RightsTable(), so that table must be one lasting object and not a
        // copy made for each call.
        QVector<const RightDef *> rights;
        for (const RightDef &r : RightsTable())
            if (r.group == group && r.box != 7) rights << &r;
        // Within a group the boxes follow the right numbers, whatever the order of the table.
        std::sort(rights.begin(), rights.end(), [](const RightDef *a, const RightDef *b) { return a->box < b->box; });
        // Two boxes to a row, rounded up: 5 rights give 3 rows, a group 38 + 120 = 158 high and a
        // step of 168 to the next group, which leaves a gap of 10.
        const int rows = (rights.size() + 1) / 2;
        auto *g = memberui::Group(inner, QStringLiteral("Group_") + group, group, QRect(6, y, 400, 38 + rows * 40));
        for (int i = 0; i < rights.size(); ++i) {
            auto *c = new QCheckBox(rights[i]->caption, g);
            c->setObjectName(QStringLiteral("rightBox%1").arg(rights[i]->box));
            // Even indexes go to the left column and odd ones to the right: index 3 lands at x =
            // 12 + 192 = 204 and y = 30 + 40 = 70.
            c->setGeometry(12 + (i % 2) * 192, 30 + (i / 2) * 40, 188, 38);
            c->setStyleSheet(QStringLiteral("QCheckBox{font-size:16px;color:#1f2937;}QCheckBox::indicator{width:24px;height:24px;}"));
            // The key is the right number, not the position on the panel. validate and hookInputs
            // look boxes up by fixed numbers, so 3, 5, 7 and 13 must be in the map.
            rightBoxes.insert(rights[i]->box, c);
        }
        y += 48 + rows * 40;
    }
    // right 7 has no box the user sees; its field still follows the presets
    auto *hidden = new QCheckBox(inner);
    hidden->setObjectName(QStringLiteral("rightBox7"));
    hidden->hide();
    rightBoxes.insert(7, hidden);
    // beside the panel's scroll bar of the touch size
    inner->resize(412, y + 4);
    rightsPanel->setWidget(inner);
}

void Tszuser::bindFields() {
    TADOQuery *ds = Users();
    BindDbEdit(userNumberEdit, ds, QStringLiteral("bh"));
    BindDbEdit(userNameEdit, ds, QStringLiteral("username"));
    BindDbEdit(passwordEdit, ds, QStringLiteral("password"));
    BindDbComboBox(levelCombo, ds, QStringLiteral("ygjb"));
    // A tick is stored as 1 and no tick as 0 in the column of the right with that number. A number
    // without a right stays unbound.
    for (auto it = rightBoxes.begin(); it != rightBoxes.end(); ++it)
        if (const RightDef *r = RightByBox(it.key())) BindDbCheckBox(it.value(), ds, r->column, 1, 0);
}

void Tszuser::buildButtons() {
    const int by = 432, bw = 116;
    addButton = memberui::Action(this, QStringLiteral("addButton"), S("添加"), QRect(12, by, bw, 58), true);
    editButton = memberui::Action(this, QStringLiteral("editButton"), S("修改"), QRect(12 + 122, by, bw, 58), true);
    deleteButton = memberui::Action(this, QStringLiteral("deleteButton"), S("删除"), QRect(12 + 2 * 122, by, bw, 58), true);
    resetPasswordButton = memberui::Action(this, QStringLiteral("resetPasswordButton"), S("重置密码"), QRect(12 + 3 * 122, by, bw, 58), false);
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存"), QRect(12 + 4 * 122, by, bw, 58), true);
    cancelButton = memberui::Action(this, QStringLiteral("cancelButton"), S("取消"), QRect(12 + 5 * 122, by, bw, 58), false);
    // The reset is connected here because it is no step of the list editor; the editor receives
    // this button as an extra one beside its own five.
    connect(resetPasswordButton, &QPushButton::clicked, this, [this] { Guard([this] { resetPasswordClicked(); }, this); });
}

void Tszuser::buildEditor() {
    TADOQuery *ds = Users();
    m_editor = new TTableListEditor(this, ds, QStringLiteral("bh"), QStringLiteral("username"),
                                    {userGrid, userGroup, userNumberEdit, addButton, editButton, deleteButton, saveButton,
                                     cancelButton, {resetPasswordButton}});
    m_editor->writeInTransaction = true;
    // The body is disabled rather than the scroll area, so that the rights of a user can still be
    // scrolled through while browsing. The password field is open for a new row only; an existing
    // user's password changes through the reset.
    m_editor->onStateChanged = [this](bool editing) {
        rightsPanel->widget()->setEnabled(editing);
        passwordEdit->setEnabled(editing && m_editor->Adding());
        if (editing) userNumberEdit->setFocus();
    };
    auto allowed = [] { return CheckUserRight(Session().UserNo, S("用户设置")); };
    m_editor->canAdd = [this, allowed] {
        if (!allowed()) return false;
        // Counts the rows of the table itself: at 9998 one more user can be added, at 9999 the add
        // is refused.
        if (adminstore::RowCount(Users()->Connection(), QStringLiteral("kcuser")) >= 9999) {
            MessageBox(this, S("最多只能输入9999个人员资料，超过数量无法输入。"), kInfo, MB_OK | MB_ICONINFORMATION);
            return false;
        }
        return true;
    };
    // Fills the new row before the user types. The level and the preset are set together, so that
    // the boxes agree with the level shown from the start. The password goes in as plain text here
    // and is hashed in beforePost.
    m_editor->onAppend = [this] {
        TADOQuery *d = Users();
        d->FieldByName(QStringLiteral("kh")).SetAsString(QString());
        d->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        d->FieldByName(QStringLiteral("fd")).SetAsString(Session().StoreName);
        d->FieldByName(QStringLiteral("szkxx")).SetValue(0);
        d->FieldByName(QStringLiteral("smtzke")).SetValue(0);
        d->FieldByName(QStringLiteral("password")).SetAsString(QString::fromLatin1(kDefaultPassword));
        d->FieldByName(QStringLiteral("xgmm")).SetValue(1);  // to be changed at the first login
        d->FieldByName(QStringLiteral("ygjb")).SetAsString(users::kManager);
        SetBoxes(users::PresetBoxes(users::kManager));
    };
    // Returns true when the action must stop, having told the user why; the verb completes the
    // message for changing or deleting.
    auto reserved = [this](const char *verb) {
        const QString bh = m_editor->Text(QStringLiteral("bh"));
        if (!users::IsReserved(bh)) return false;
        MessageBox(this, S("编号") + bh + S("是系统保留项，不能") + S(verb) + S("。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return true;
    };
    // The tests run from left to right and end at the first refusal, so a reserved number does not
    // bring up the level message as well.
    m_editor->canModify = [this, allowed, reserved] {
        return allowed() && !reserved("修改") && !FirstLevelRefused(S("您的级别不是总经理，不能修改级别为总经理的权限。"));
    };
    m_editor->canDelete = [this, allowed, reserved] {
        return allowed() && !reserved("删除") && !FirstLevelRefused(S("您的级别不是总经理，不能删除级别为总经理的权限。"));
    };
    m_editor->deleteQuestion = [this] { return S("您确定要删除 ") + m_editor->Text(QStringLiteral("username")) + S(" 吗？"); };
    // A deletion is queued with the number of the row that is to go, while a save queues one entry
    // for the whole table. Both use the dataset's own connection.
    m_editor->beforeDelete = [this] {
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(Users()->Connection(), QStringLiteral("kcuser"), S("删除"), m_editor->Text(QStringLiteral("bh")));
    };
}

void Tszuser::buildEditorChecks() {
    // Returns true to let the save go on. CheckSave gets the signed-in user's role along with the
    // chosen level, box 13 and the typed fields, and its answer names the message and the field to
    // return to.
    m_editor->validate = [this] {
        const users::Refusal r = users::CheckSave(Session().UserRole, levelCombo->currentText(), rightBoxes[13]->isChecked(),
                                                  userNumberEdit->text(), userNameEdit->text(), passwordEdit->text());
        if (!r) return true;
        // Some refusals also take back the right behind box 13. The field is written, and the box
        // is bound to it.
        if (r.clearBox13) Users()->FieldByName(QStringLiteral("jssc")).SetValue(0);
        MessageBox(this, r.message, kInfo, MB_OK | MB_ICONINFORMATION);
        QWidget *focus = r.focus == QLatin1String("level") ? static_cast<QWidget *>(levelCombo)
                         : r.focus == QLatin1String("name") ? static_cast<QWidget *>(userNameEdit)
                                                             : static_cast<QWidget *>(userNumberEdit);
        // Queued, so the focus moves once the click or key that started the save has been dealt
        // with.
        QMetaObject::invokeMethod(focus, "setFocus", Qt::QueuedConnection);
        return false;
    };
    // Both checks ask kcuser itself and not the rows loaded in the grid, so a number or name
    // stored since the list was opened is found too.
    m_editor->AddUniqueCheck(QStringLiteral("bh"),
                             [](const QString &v) { return adminstore::Exists(Users()->Connection(), QStringLiteral("kcuser"), QStringLiteral("bh"), v); },
                             S("此员工编号已经存在"));
    m_editor->AddUniqueCheck(QStringLiteral("username"),
                             [](const QString &v) {
                                 return adminstore::Exists(Users()->Connection(), QStringLiteral("kcuser"), QStringLiteral("username"), v);
                             },
                             S("此名称的员工已经存在"));
    m_editor->beforePost = [] {
        // a password typed here is stored as every other one: hashed
        TField password = Users()->FieldByName(QStringLiteral("password"));
        // A row that is merely edited carries its stored hash, and hashing that again would lock
        // the user out. A new row carries the plain default password, which is trimmed and hashed
        // here.
        if (!password::IsHashed(password.AsString())) password.SetAsString(password::Hash(password.AsString().trimmed()));
        if (adminstore::Queues(Session().SyncMode))
            adminstore::Queue(Users()->Connection(), QStringLiteral("kcuser"), S("全表更新"), QString());
    };
}

void Tszuser::hookInputs() {
    // activated fires on the user's own choice only. Moving to another row also changes the combo,
    // and must not overwrite that user's rights with a preset.
    connect(levelCombo, &QComboBox::activated, this, [this] { Guard([this] { levelChanged(); }, this); });
    for (int box : {3, 5, 7, 13})
        connect(rightBoxes[box], &QCheckBox::clicked, this, [this, box](bool on) {
            if (on) Guard([this, box] { rightBoxClicked(box); }, this);
        });

    // The number and password edits share the same handling of Enter and differ in the test for
    // the characters they accept.
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) { return memberui::SaveOnEnter(this, m_editor, passes); };
    touch::HookEdit(userNumberEdit, saveOnEnter(&users::NumberKey), [this] { touch::AlphanumericInput(userNumberEdit); });
    touch::DigitInput(userNumberEdit);
    memberui::HookNameEdit(userNameEdit, this, m_editor);
    touch::HookEdit(passwordEdit, saveOnEnter(&users::PasswordKey), [this] { touch::AlphanumericInput(passwordEdit); });
}

// True means refused, with the message already shown. The level comes from the combo, which is
// bound to the current row, so this judges the selected user against the signed-in one. A 总经理 is
// not refused here, and neither is anyone acting on a lower level.
bool Tszuser::FirstLevelRefused(const QString &message) {
    if (Session().UserRole.trimmed() == users::kBoss || levelCombo->currentText().trimmed() != users::kBoss) return false;
    MessageBox(this, message, kInfo, MB_OK | MB_ICONINFORMATION);
    return true;
}

// Replaces the rights instead of adding to them: with boxes {1, 3} those two columns become 1 and
// the column of each other right in the table becomes 0. It writes fields, so the row must be in
// add or edit state.
void Tszuser::SetBoxes(const QSet<int> &boxes) {
    TADOQuery *d = Users();
    for (const RightDef &r : RightsTable()) d->FieldByName(r.column).SetValue(boxes.contains(r.box) ? 1 : 0);
}

// Reads the boxes and not the fields, the hidden box 7 included.
QSet<int> Tszuser::TickedBoxes() const {
    QSet<int> on;
    for (auto it = rightBoxes.begin(); it != rightBoxes.end(); ++it)
        if (it.value()->isChecked()) on.insert(it.key());
    return on;
}

// Sets its own query at each showing, so the list is fresh and does not depend on what the dataset
// held before.
void Tszuser::FormShow() {
    TADOQuery *ds = Users();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from kcuser order by bh asc"));
    ds->Open();
    m_editor->ShowBrowse();
}

void Tszuser::levelChanged() {
    // Presets are written into the row's fields, which is possible only during an add or edit.
    if (!m_editor->Editing()) return;
    const QString level = levelCombo->currentText().trimmed();
    // Returns before the preset is applied, so a refused level leaves the rights as they were.
    if (Session().UserRole.trimmed() != users::kBoss && level == users::kBoss) {
        MessageBox(this, S("您的级别不是总经理，不能设置级别为总经理的权限。"), kInfo, MB_OK | MB_ICONINFORMATION);
        levelCombo->setFocus();
        return;
    }
    SetBoxes(users::PresetBoxes(level));
    const QString advice = users::PresetAdvice(level);
    if (!advice.isEmpty()) MessageBox(this, advice, kInfo, MB_OK | MB_ICONINFORMATION);
}

void Tszuser::rightBoxClicked(int box) {
    if (!m_editor->Editing()) return;
    if (box == 3)
        MessageBox(this, S("温馨提示：开放可修改单价的功能后，收银可以修改商品销售单价，灵活的同时也会有经营漏洞，本软件有该功能但请谨慎开放使用。"),
                   kInfo, MB_OK | MB_ICONINFORMATION);
    else if (box == 5)
        MessageBox(this, S("温馨提示：开放可反结账的功能后，收银可以把已结账的账单反结账，灵活的同时也会有经营漏洞，本软件有该功能但请谨慎开放使用。"),
                   kInfo, MB_OK | MB_ICONINFORMATION);
    else if ((box == 13 || box == 7) && Session().UserRole.trimmed() != users::kBoss) {
        MessageBox(this, S("您的级别不是总经理，不能删除营业单据信息。"), kInfo, MB_OK | MB_ICONINFORMATION);
        // Both columns go back to 0, whichever of boxes 13 and 7 was ticked.
        Users()->FieldByName(QStringLiteral("jssc")).SetValue(0);
        Users()->FieldByName(QStringLiteral("sdjsc")).SetValue(0);
    }
}

// Gives the selected user the default password again. It passes the right, the level, the reserved
// numbers and a confirmation before anything is written.
void Tszuser::resetPasswordClicked() {
    if (m_editor->Editing()) return;
    if (!CheckUserRight(Session().UserNo, S("重置用户密码"))) return;
    if (FirstLevelRefused(S("您的级别不是总经理，不能重置总经理权限的密码。"))) return;
    const QString bh = m_editor->Text(QStringLiteral("bh"));
    const QString name = m_editor->Text(QStringLiteral("username"));
    // Tested first, so 0000 gets a warning and goes on, while the other super user numbers are
    // refused.
    if (bh == QLatin1String("0000"))
        MessageBox(this, S("重要提醒！您现在重置的是超级管理员的密码！"), kInfo, MB_OK | MB_ICONINFORMATION);
    else if (users::IsSuperUserNumber(bh)) {
        MessageBox(this, S("编号") + bh + S("是系统保留项，不能重置密码。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // An empty name is taken as no user selected, for example when the list is empty.
    if (name.isEmpty()) {
        MessageBox(this, S("未选择需要重置密码的用户。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The second button is the default, so pressing Enter out of habit answers no.
    if (MessageBox(this, S("您确定要把用户 ") + name + S(" 的密码重置吗？"), S("敬告"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    try {
        // A false result is raised as an exception, so that a missing user and a database error
        // end in the same log line and message.
        if (!users::ResetPassword(Users()->Connection(), Session().SyncMode, bh)) throw EDatabaseError(QStringLiteral("no user ") + bh);
    } catch (const std::exception &e) {
        qWarning("password reset of %s failed: %s", qPrintable(bh), e.what());
        MessageBox(this, S("重置失败"), S("错误"), MB_OK | MB_ICONWARNING);
        return;
    }
    MessageBox(this, S("用户 ") + name + S(" 的登录密码已经重置为 ") + QString::fromLatin1(kDefaultPassword) + S(" ，请尽快自行修改密码。"), kInfo,
               MB_OK | MB_ICONINFORMATION);
}
