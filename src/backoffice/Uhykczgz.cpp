// Recharge bonus rule editor.
#include "backoffice/Uhykczgz.h"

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

// Edits the recharge bonus rules in hykczgz, each pairing a recharge amount (czje) with the bonus
// given for it (zsje). The constructor builds the controls, binds them to the dataset held by dmsz
// and hangs the rules on a TRowListEditor as callbacks. OldAmount links those callbacks: it holds
// the amount an edit began with, is empty for a new rule, and serves both the duplicate test and
// the queue row. FormShow must run before use, as it opens the list and resets OldAmount.
REGISTER_WINDOW(Thykczgz)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
TADOQuery *Rules() { return dmsz->rechargeBonusRules; }
constexpr int kW = 760, kH = 600;
}  // namespace

Thykczgz::Thykczgz() : TMemberDialog(QStringLiteral("hykczgz"), S("会员卡充值规则"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("会员卡充值赠送设置"), QStringLiteral("Image2"));
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });

    // The grid leaves a margin of 16 on both sides: 16 + 728 + 16 = 760, the width kW.
    DBGridEh2 = memberui::Grid(this, QStringLiteral("DBGridEh2"), QRect(16, 68, 728, 270));
    BindDbGrid(DBGridEh2, Rules(), {{QStringLiteral("czje"), S("充值金额")}, {QStringLiteral("zsje"), S("赠送金额")}});
    DBGridEh2->setColumnWidth(0, 360);

    GroupBox1 = memberui::Group(this, QStringLiteral("GroupBox1"), S("会员卡充值规则"), QRect(16, 352, 470, 232));
    memberui::Caption(GroupBox1, S("充值金额："), QRect(10, 50, 140, 52));
    RzDBEdit1 = memberui::Edit(GroupBox1, QStringLiteral("RzDBEdit1"), QRect(150, 50, 220, 52), 12);
    memberui::Unit(GroupBox1, S("元"), QRect(378, 50, 40, 52));
    memberui::Caption(GroupBox1, S("赠送金额："), QRect(10, 134, 140, 52));
    RzDBEdit2 = memberui::Edit(GroupBox1, QStringLiteral("RzDBEdit2"), QRect(150, 134, 220, 52), 12);
    memberui::Unit(GroupBox1, S("元"), QRect(378, 134, 40, 52));
    // Two hidden edits, bound below to fdid and czr; onAppend fills those fields, so the user
    // neither sees nor types them.
    RzDBEdit3 = new QLineEdit(GroupBox1);
    RzDBEdit3->setObjectName(QStringLiteral("RzDBEdit3"));
    RzDBEdit3->hide();
    RzDBEdit4 = new QLineEdit(GroupBox1);
    RzDBEdit4->setObjectName(QStringLiteral("RzDBEdit4"));
    RzDBEdit4->hide();

    FlatButton3 = memberui::Action(this, QStringLiteral("FlatButton3"), S("添加"), QRect(502, 362, 116, 60), true);
    FlatButton4 = memberui::Action(this, QStringLiteral("FlatButton4"), S("修改"), QRect(628, 362, 116, 60), true);
    FlatButton5 = memberui::Action(this, QStringLiteral("FlatButton5"), S("删除"), QRect(502, 432, 116, 60), true);
    FlatButton1 = memberui::Action(this, QStringLiteral("FlatButton1"), S("保存"), QRect(502, 522, 116, 60), true);
    FlatButton2 = memberui::Action(this, QStringLiteral("FlatButton2"), S("取消"), QRect(628, 522, 116, 60), false);

    TADOQuery *ds = Rules();
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("czje"));
    BindDbEdit(RzDBEdit2, ds, QStringLiteral("zsje"));
    BindDbEdit(RzDBEdit3, ds, QStringLiteral("fdid"));
    BindDbEdit(RzDBEdit4, ds, QStringLiteral("czr"));

    // Created after the controls and their bindings, because it is handed the finished pointers.
    m_editor = new TRowListEditor(this, ds, QStringLiteral("czje"),
                                  {DBGridEh2, GroupBox1, RzDBEdit1, FlatButton3, FlatButton4, FlatButton5, FlatButton1,
                                   FlatButton2, {}});
    m_editor->onAppend = [this] {
        // An earlier edit leaves its amount behind. Were it not cleared, editing 100, cancelling
        // and then adding another 100 would slip past the duplicate test.
        OldAmount.clear();
        Rules()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Rules()->FieldByName(QStringLiteral("czr")).SetAsString(Session().UserName);
    };
    m_editor->onStateChanged = [this](bool editing) {
        // Remembers the amount as editing starts, before the user can change it. For a new row
        // OldAmount stays empty, as onAppend left it.
        if (editing && !m_editor->Adding()) OldAmount = RzDBEdit1->text().trimmed();
    };
    m_editor->deleteQuestion = [] { return S("您确定要删除该会员卡充值赠送规则吗？"); };
    m_editor->writeInTransaction = true;
    // The queue row names the rule by its amount, taken from the edit while it still shows the row
    // to be deleted.
    m_editor->beforeDelete = [this] {
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(dm->conn, QStringLiteral("hykczgz"), QStringLiteral("删除"), RzDBEdit1->text().trimmed());
    };
    m_editor->validate = [this] {
        // The right is tested at save time, ahead of the checks on the amounts.
        if (!CheckUserRight(Session().UserNo, S("设置会员卡充值赠送"))) return false;
        const memberadmin::Refusal r = memberadmin::CheckRule(RzDBEdit1->text(), RzDBEdit2->text());
        if (r) {
            // After the message the focus goes to the edit the refusal names; anything other than
            // RzDBEdit2 leads to the recharge amount.
            MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
            (r.focus == QStringLiteral("RzDBEdit2") ? RzDBEdit2 : RzDBEdit1)->setFocus();
            return false;
        }
        // the duplicate test compares the typed text with the text 修改 began with
        if (RzDBEdit1->text().trimmed() != OldAmount && memberadmin::RuleExists(RzDBEdit1->text())) {
            MessageBox(this, S("此支充值金额的赠送规则已经存在"), S("错误"), MB_OK | MB_ICONWARNING);
            RzDBEdit1->setFocus();
            return false;
        }
        return true;
    };
    // An empty old amount stands for a new rule; otherwise the old and new amounts go along
    // together, such as 100 and 200 after a change.
    m_editor->beforePost = [this] { memberadmin::QueueRuleSave(dm->conn, OldAmount, RzDBEdit1->text()); };

    // Both amount edits get the same keys: Enter saves, other characters pass through the amount
    // filter. The edit is captured by value, since the loop variable is gone when a key arrives.
    for (QLineEdit *e : {RzDBEdit1, RzDBEdit2})
        touch::HookEdit(
            e,
            [this, e](QChar c) {
                if (c == QLatin1Char('\r')) {
                    // Goes through the save button's method, so Enter meets the same checks as a
                    // click on 保存.
                    Guard([this] { FlatButton1Click(); }, this);
                    return false;
                }
                return touch::AmountKeyPasses(e, c);
            },
            [e] { touch::AlphanumericInput(e); });
}

void Thykczgz::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    TADOQuery *ds = Rules();
    // Closed first so that Open reads the rules afresh, smallest recharge amount first.
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from hykczgz order by czje asc"));
    ds->Open();
    // Drops an amount left from the last time the dialog was open, before the editor returns to
    // browsing.
    OldAmount.clear();
    m_editor->ShowBrowse();
}

void Thykczgz::FlatButton1Click() { m_editor->Save(); }
