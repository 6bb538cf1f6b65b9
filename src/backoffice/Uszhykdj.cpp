// Member level editor.
#include "backoffice/Uszhykdj.h"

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
#include "ui/Uimechoose.h"
#include "ui/WindowRegistry.h"

// Maintains the list of member levels in a grid with an edit area below it, leaving the row
// handling to a TRowListEditor. The constructor binds the inputs to the data set returned by
// Levels() and hands the editor callbacks for the rules of this table: defaults of a new row,
// checks, the deletion guard, and the writes that accompany a save. FormShow reloads the levels of
// the current brand and returns the editor to browsing. OldLevelName is shared by the callbacks
// and tells a new level from a renamed one.
REGISTER_WINDOW(Tszhykdj)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
TADOQuery *Levels() { return dmsz->cardLevels; }
constexpr int kW = 760, kH = 600;
}  // namespace

Tszhykdj::Tszhykdj() : TMemberDialog(QStringLiteral("szhykdj"), S("设置会员卡等级"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("会员卡等级设置"), QStringLiteral("Image2"));
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });

    DBGridEh2 = memberui::Grid(this, QStringLiteral("DBGridEh2"), QRect(16, 68, 728, 270));
    BindDbGrid(DBGridEh2, Levels(), {{QStringLiteral("hykdj"), S("会员卡类型")}, {QStringLiteral("zk"), S("折扣额")}});
    DBGridEh2->setColumnWidth(0, 360);

    GroupBox1 = memberui::Group(this, QStringLiteral("GroupBox1"), S("修改资料"), QRect(16, 352, 470, 232));
    memberui::Caption(GroupBox1, S("会员卡类型："), QRect(10, 44, 140, 52));
    RzDBEdit1 = memberui::Edit(GroupBox1, QStringLiteral("RzDBEdit1"), QRect(150, 44, 290, 52), 20);
    memberui::Caption(GroupBox1, S("折扣率："), QRect(10, 120, 140, 52));
    RzDBEdit2 = memberui::Edit(GroupBox1, QStringLiteral("RzDBEdit2"), QRect(150, 120, 160, 52), 6);
    memberui::Unit(GroupBox1, S("折"), QRect(318, 120, 40, 52));
    memberui::Unit(GroupBox1, S("（8折即打八折，10折为不打折）"), QRect(20, 180, 440, 36))
        ->setStyleSheet(QStringLiteral("QLabel{color:#6b7280;font-size:15px;}"));
    // The store and brand of the row have hidden edits, as the user does not enter them; onAppend
    // fills both fields for a new level.
    RzDBEdit3 = new QLineEdit(GroupBox1);
    RzDBEdit3->setObjectName(QStringLiteral("RzDBEdit3"));
    RzDBEdit3->hide();
    RzDBEdit4 = new QLineEdit(GroupBox1);
    RzDBEdit4->setObjectName(QStringLiteral("RzDBEdit4"));
    RzDBEdit4->hide();
    memberui::LimitGbk(RzDBEdit1, 20);

    FlatButton3 = memberui::Action(this, QStringLiteral("FlatButton3"), S("添加"), QRect(502, 362, 116, 60), true);
    FlatButton4 = memberui::Action(this, QStringLiteral("FlatButton4"), S("修改"), QRect(628, 362, 116, 60), true);
    FlatButton5 = memberui::Action(this, QStringLiteral("FlatButton5"), S("删除"), QRect(502, 432, 116, 60), true);
    FlatButton1 = memberui::Action(this, QStringLiteral("FlatButton1"), S("保存"), QRect(502, 522, 116, 60), true);
    FlatButton2 = memberui::Action(this, QStringLiteral("FlatButton2"), S("取消"), QRect(628, 522, 116, 60), false);

    TADOQuery *ds = Levels();
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("hykdj"));
    BindDbEdit(RzDBEdit2, ds, QStringLiteral("zk"));
    BindDbEdit(RzDBEdit3, ds, QStringLiteral("fdid"));
    BindDbEdit(RzDBEdit4, ds, QStringLiteral("ppid"));

    // The braces are filled by position: grid, edit area, first input, then the buttons for add,
    // change, delete, save and cancel. The button numbers do not follow that order (3, 4, 5, 1,
    // 2), so take care when moving one.
    m_editor = new TRowListEditor(this, ds, QStringLiteral("hykdj"),
                                  {DBGridEh2, GroupBox1, RzDBEdit1, FlatButton3, FlatButton4, FlatButton5, FlatButton1,
                                   FlatButton2, {}});
    m_editor->postFailedMessage = S("发生错误，请重新退出操作。");
    // FormShow selects by ppid, so a new row needs the brand to show up in the list again. The
    // emptied OldLevelName marks the row as new for beforePost.
    m_editor->onAppend = [this] {
        OldLevelName.clear();
        Levels()->FieldByName(QStringLiteral("fdid")).SetAsString(Session().StoreId);
        Levels()->FieldByName(QStringLiteral("ppid")).SetAsString(Session().BrandId);
    };
    // Remembers the name as it was before the user types over it. When a row is being added the
    // name stays empty, as set by onAppend.
    m_editor->onStateChanged = [this](bool editing) {
        if (editing && !m_editor->Adding()) OldLevelName = m_editor->OldKey();
    };
    // Cards refer to their level by name, so a level still in use is refused here; deleting it
    // would leave those cards with a level that no longer exists.
    m_editor->canDelete = [this] {
        if (!memberadmin::LevelInUse(m_editor->Text(QStringLiteral("hykdj")))) return true;
        MessageBox(this, S("有此会员卡等级的会员卡存在，现在不能删除，请先把所有含有该会员卡等级的会员卡修改或删除。"), S("错误"),
                   MB_OK | MB_ICONWARNING);
        return false;
    };
    m_editor->deleteQuestion = [this] {
        return S("您确定要删除会员等级 ") + m_editor->Text(QStringLiteral("hykdj")) + S(" 吗？");
    };
    // The queue entry is made before the deletion because the name is read from the row, which is
    // gone afterwards.
    m_editor->beforeDelete = [this] {
        if (memberadmin::QueuesSettings(Session().SyncMode))
            memberadmin::Queue(dm->conn, QStringLiteral("hykdj"), QStringLiteral("删除"), m_editor->Text(QStringLiteral("hykdj")));
    };
    m_editor->validate = [this] {
        const memberadmin::Refusal r = memberadmin::CheckLevel(RzDBEdit1->text(), RzDBEdit2->text());
        if (!r) return true;
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        (r.focus == QStringLiteral("RzDBEdit2") ? RzDBEdit2 : RzDBEdit1)->setFocus();
        return false;
    };
    // The lookup uses the connection of the data set itself, so it asks the same database that the
    // row will be posted to.
    m_editor->AddUniqueCheck(QStringLiteral("hykdj"),
                             [](const QString &name) { return memberadmin::LevelExists(Levels()->Connection(), name); },
                             S("此会员卡等级已经存在"));
    // the level, its cards and its queue row stand or fall together (all local)
    m_editor->writeInTransaction = true;
    // Moves the cards and queues the change ahead of the post. Mind the argument order: renaming
    // "A" to "B" calls RenameLevelCards("B", "A") but QueueLevelSave(conn, "A", "B"), and as the
    // names are all strings a swap would compile. For a new level the old name is empty.
    m_editor->beforePost = [this] {
        const QString name = m_editor->Text(QStringLiteral("hykdj"));
        memberadmin::RenameLevelCards(name, OldLevelName);
        memberadmin::QueueLevelSave(dm->conn, OldLevelName, name);
    };

    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        return [this, passes](QChar c) {
            if (c == QLatin1Char('\r')) {
                Guard([this] { FlatButton1Click(); }, this);
                return false;
            }
            return passes(c);
        };
    };
    touch::HookEdit(RzDBEdit1, saveOnEnter(&memberui::NameKey), [] { CheckImeChoice(); });
    // The rate filter gets the edit along with the key, so that it can take the text already
    // entered into account.
    touch::HookEdit(RzDBEdit2, saveOnEnter([this](QChar c) { return touch::AmountKeyPasses(RzDBEdit2, c); }),
                    [this] { touch::AlphanumericInput(RzDBEdit2); });
}

void Tszhykdj::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    // The window is still being shown at this point, so the close is queued and runs when control
    // is back in the event loop. The rest of FormShow is therefore still executed.
    if (!CheckUserRight(Session().UserNo, S("设置会员卡等级"))) QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    TADOQuery *ds = Levels();
    // The query is run again at each opening, so the list follows the current brand and changes
    // made elsewhere. The data set object stays the same, which keeps the bindings made in the
    // constructor valid.
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from hykdj where ppid=:ppid order by hykdj asc"));
    ds->Param(QStringLiteral("ppid"), Session().BrandId.trimmed());
    ds->Open();
    OldLevelName.clear();
    m_editor->ShowBrowse();
}

void Tszhykdj::FlatButton1Click() { m_editor->Save(); }
