// Recharge bonus rule editor.
#include "backoffice/RechargeBonusRules.h"

#include <QGroupBox>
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

// The member options page of the restaurant back office opens this dialog by the text "Thykczgz",
// so a changed class name must be changed there as well.
REGISTER_WINDOW(Thykczgz)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
TADOQuery *Rules() { return dmsz->rechargeBonusRules; }
constexpr int kW = 750, kH = 500;
}  // namespace

Thykczgz::Thykczgz() : TMemberDialog(QStringLiteral("hykczgz"), S("会员卡充值规则"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("会员卡充值赠送设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });

    buildList();
    buildButtons();
    buildEditor();
    buildEditorChecks();
}

void Thykczgz::buildList() {
    ruleGrid = memberui::Grid(this, QStringLiteral("ruleGrid"), QRect(16, 64, 718, 184));
    // The grid shares its data set with the edits bound in buildEditor, so the row chosen in the
    // grid is the one the edits show.
    BindDbGrid(ruleGrid, Rules(), {{QStringLiteral("czje"), S("充值金额")}, {QStringLiteral("zsje"), S("赠送金额")}});
    ruleGrid->setColumnWidth(0, 360);

    ruleGroup = memberui::Group(this, QStringLiteral("ruleGroup"), S("会员卡充值规则"), QRect(16, 260, 470, 226));
    memberui::Caption(ruleGroup, S("充值金额："), QRect(10, 50, 140, 52));
    rechargeAmountEdit = memberui::Edit(ruleGroup, QStringLiteral("rechargeAmountEdit"), QRect(150, 50, 220, 52), 12);
    memberui::Unit(ruleGroup, S("元"), QRect(378, 50, 40, 52));
    memberui::Caption(ruleGroup, S("赠送金额："), QRect(10, 134, 140, 52));
    bonusAmountEdit = memberui::Edit(ruleGroup, QStringLiteral("bonusAmountEdit"), QRect(150, 134, 220, 52), 12);
    memberui::Unit(ruleGroup, S("元"), QRect(378, 134, 40, 52));
    // The two hidden edits follow the columns fdid and czr of the current row. The user never
    // types in them; onAppend writes both columns for a new rule.
    idEdit = new QLineEdit(ruleGroup);
    idEdit->setObjectName(QStringLiteral("idEdit"));
    idEdit->hide();
    storeIdEdit = new QLineEdit(ruleGroup);
    storeIdEdit->setObjectName(QStringLiteral("storeIdEdit"));
    storeIdEdit->hide();
}

void Thykczgz::buildButtons() {
    addButton = memberui::Action(this, QStringLiteral("addButton"), S("添加"), QRect(500, 270, 114, 60), true);
    editButton = memberui::Action(this, QStringLiteral("editButton"), S("修改"), QRect(620, 270, 114, 60), true);
    deleteButton = memberui::Action(this, QStringLiteral("deleteButton"), S("删除"), QRect(500, 340, 114, 60), true);
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存"), QRect(500, 426, 114, 60), true);
    cancelButton = memberui::Action(this, QStringLiteral("cancelButton"), S("取消"), QRect(620, 426, 114, 60), false);
}

void Thykczgz::buildEditor() {
    TADOQuery *ds = Rules();
    BindDbEdit(rechargeAmountEdit, ds, QStringLiteral("czje"));
    BindDbEdit(bonusAmountEdit, ds, QStringLiteral("zsje"));
    BindDbEdit(idEdit, ds, QStringLiteral("fdid"));
    BindDbEdit(storeIdEdit, ds, QStringLiteral("czr"));

    m_editor = new TRowListEditor(this, ds, QStringLiteral("czje"),
                                  {ruleGrid, ruleGroup, rechargeAmountEdit, addButton, editButton, deleteButton, saveButton,
                                   cancelButton, {}});
    // The empty OldAmount marks a new rule: validate then tests a typed amount for duplicates, and
    // QueueRuleSave is told there was no earlier amount. The store and the user come from the
    // session.
    m_editor->onAppend = [this] {
        OldAmount.clear();
        Rules()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Rules()->FieldByName(QStringLiteral("czr")).SetAsString(Session().UserName);
    };
    // Remembers the threshold before the user types. For a rule of 100 it holds "100": saving with
    // the amount untouched skips the duplicate test, saving 200 runs it.
    m_editor->onStateChanged = [this](bool editing) {
        if (editing && !m_editor->Adding()) OldAmount = rechargeAmountEdit->text().trimmed();
    };
    m_editor->deleteQuestion = [] { return S("您确定要删除该会员卡充值赠送规则吗？"); };
    // beforeDelete and beforePost add queue entries on dm->conn; the editor is asked to write in a
    // transaction so that the rule and its queue entry belong together.
    m_editor->writeInTransaction = true;
    // Runs while the row still exists, because the entry names the rule by the amount shown in the
    // bound edit. Nothing is queued when the sync mode does not queue settings.
    m_editor->beforeDelete = [this] {
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(dm->conn, QStringLiteral("hykczgz"), QStringLiteral("删除"), rechargeAmountEdit->text().trimmed());
    };
}

void Thykczgz::buildEditorChecks() {
    // The editor's check before saving; false refuses the save. The right comes first, then the
    // two amounts, and the duplicate test last because it needs an amount that has passed
    // CheckRule.
    m_editor->validate = [this] {
        if (!CheckUserRight(Session().UserNo, S("设置会员卡充值赠送"))) return false;
        const memberadmin::Refusal r = memberadmin::CheckRule(rechargeAmountEdit->text(), bonusAmountEdit->text());
        // A refusal carries the message and the name of the edit at fault; a name other than
        // "bonusAmountEdit" puts the focus on the recharge amount.
        if (r) {
            MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
            (r.focus == QStringLiteral("bonusAmountEdit") ? bonusAmountEdit : rechargeAmountEdit)->setFocus();
            return false;
        }
        // the duplicate test compares the typed text with the text 修改 began with
        if (rechargeAmountEdit->text().trimmed() != OldAmount && memberadmin::RuleExists(rechargeAmountEdit->text())) {
            MessageBox(this, S("此支充值金额的赠送规则已经存在"), S("错误"), MB_OK | MB_ICONWARNING);
            rechargeAmountEdit->setFocus();
            return false;
        }
        return true;
    };
    // Gets both the old and the new threshold, since the amount identifies the rule and may itself
    // have been changed.
    m_editor->beforePost = [this] { memberadmin::QueueRuleSave(dm->conn, OldAmount, rechargeAmountEdit->text()); };

    // Both edits share one key filter. Enter saves and is swallowed by returning false; other keys
    // go through the amount test.
    for (QLineEdit *e : {rechargeAmountEdit, bonusAmountEdit}) {
        touch::HookEdit(
            e,
            [this, e](QChar c) {
                if (c == QLatin1Char('\r')) {
                    Guard([this] { saveClicked(); }, this);
                    return false;
                }
                return touch::AmountKeyPasses(e, c);
            },
            [e] { touch::DigitInput(e); });
        touch::DigitInput(e);
    }
}

// Reads the rules afresh at each showing, in order of threshold. The query is closed before its
// SQL is replaced and opened before ShowBrowse, which works on the loaded list.
void Thykczgz::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    TADOQuery *ds = Rules();
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from hykczgz order by czje asc"));
    ds->Open();
    OldAmount.clear();
    m_editor->ShowBrowse();
}

void Thykczgz::saveClicked() { m_editor->Save(); }
