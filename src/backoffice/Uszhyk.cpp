// Member card editor.
#include "backoffice/Uszhyk.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>

#include "access/Rights.h"
#include "backoffice/MemberAdminStore.h"
#include "backoffice/Uszhykdj.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/Uimechoose.h"
#include "ui/WindowRegistry.h"

// Edits one member card in a dialog whose inputs mostly write straight into the current row of the
// data set returned by Cards(). The constructor lays out the inputs, hooks their keys and calls
// Bind; FormShow then fills the inputs that Bind leaves to hand-written code. Saving runs through
// FlatButton2Click, which checks the right, the form and the card number before it hands the row
// to memberadmin::SaveCard. The opener has to set the state of the data set and OldCardNo before
// showing the window, and FormClose cancels a row that is still open for editing.
LazyWindow<Tszhyk> szhyk;
REGISTER_WINDOW(Tszhyk, szhyk)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The data set belongs to dmsz and is fetched anew at each call. The editor holds no copy of the
// row, so a value written by an input is at once visible to other users of this data set.
TADOQuery *Cards() { return dmsz->ADODataSet[15]; }
constexpr int kW = 880, kH = 640;

// Both ends are included: Numbers(12) gives 13 entries, "00" to "12", so an entry's index equals
// its number. The padding has to match the text stored in sry and srr for the bound boxes to find
// it.
QStringList Numbers(int last) {
    QStringList l;
    for (int i = 0; i <= last; ++i) l << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}

bool PhoneKey(QChar c) { return memberui::DigitKey(c) || c == QLatin1Char('-'); }
// The letter range covers lower case only. The bullet used by PasswordKept lies outside it, so the
// marker cannot be typed through this filter.
bool PasswordKey(QChar c) { return memberui::DigitKey(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')); }
// Insert and edit are the states in which a row is open for writing. The change handlers and
// FormClose ask this first, so they leave a data set that is only browsing alone.
bool Editing(TADOQuery *ds) { return ds->State() == dsInsert || ds->State() == dsEdit; }
}  // namespace

Tszhyk::Tszhyk() : TMemberDialog(QStringLiteral("szhyk"), S("设置会员卡"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("会员设置"), QStringLiteral("Image2"));
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
    using memberui::Caption;
    using memberui::Combo;
    using memberui::Edit;
    const int h = 50, step = 62;
    // Both columns use the same row tops, which keeps them aligned. Rows are 62 apart and inputs
    // 50 high, leaving a gap of 12; row(6) starts at 74 + 6 * 62 = 446 and ends at 496, above the
    // buttons at 552.
    auto row = [&](int i) { return 74 + i * step; };

    // left column
    Caption(this, S("会员卡号："), QRect(16, row(0), 126, h));
    RzDBEdit1 = Edit(this, QStringLiteral("RzDBEdit1"), QRect(146, row(0), 266, h), 20);
    Caption(this, S("会员姓名："), QRect(16, row(1), 126, h));
    RzDBEdit2 = Edit(this, QStringLiteral("RzDBEdit2"), QRect(146, row(1), 160, h), 10);
    RzDBComboBox8 = Combo(this, QStringLiteral("RzDBComboBox8"), QRect(312, row(1), 100, h),
                          {S("先生"), S("女士"), S("小姐"), S("小朋友"), S("公公"), S("婆婆")}, false);
    Caption(this, S("性别："), QRect(16, row(2), 126, h));
    RzDBComboBox1 = Combo(this, QStringLiteral("RzDBComboBox1"), QRect(146, row(2), 120, h), {S("男"), S("女")}, false);
    Caption(this, S("电话1："), QRect(16, row(3), 126, h));
    RzDBEdit3 = Edit(this, QStringLiteral("RzDBEdit3"), QRect(146, row(3), 266, h), 20);
    Caption(this, S("电话2："), QRect(16, row(4), 126, h));
    RzDBEdit4 = Edit(this, QStringLiteral("RzDBEdit4"), QRect(146, row(4), 266, h), 20);
    Caption(this, S("生日："), QRect(16, row(5), 126, h));
    RzDBComboBox2 = Combo(this, QStringLiteral("RzDBComboBox2"), QRect(146, row(5), 96, h), {S("未知"), S("公历"), S("农历")}, false);
    RzDBComboBox3 = Combo(this, QStringLiteral("RzDBComboBox3"), QRect(248, row(5), 70, h), Numbers(12), false);
    memberui::Unit(this, S("月"), QRect(320, row(5), 22, h));
    RzDBComboBox4 = Combo(this, QStringLiteral("RzDBComboBox4"), QRect(342, row(5), 70, h), Numbers(31), false);
    memberui::Unit(this, S("日"), QRect(414, row(5), 22, h));
    memberui::Unit(this, S("积分方案： 每消费1元积"), QRect(40, row(6), 220, h));
    RzDBSpinEdit1 = new QSpinBox(this);
    RzDBSpinEdit1->setObjectName(QStringLiteral("RzDBSpinEdit1"));
    RzDBSpinEdit1->setGeometry(262, row(6), 110, h);
    // QSpinBox clamps setValue to this range: a stored rate of 1200 would show as 1000. Showing it
    // does not change the row, because the handler in Bind ignores changes made while loading.
    RzDBSpinEdit1->setRange(0, 1000);
    RzDBSpinEdit1->setStyleSheet(QStringLiteral("QSpinBox{font-size:20px;background:#ffffff;border:1px solid #c9d3df;"
                                                "border-radius:4px;padding-left:8px;}"
                                                "QSpinBox::up-button,QSpinBox::down-button{width:28px;}"));
    memberui::Unit(this, S("分"), QRect(378, row(6), 30, h));

    // right column
    const int cx = 450, fx = 580;
    Caption(this, S("会员等级："), QRect(cx, row(0), 126, h));
    // The list starts empty, which is the sign for FormShow to call LoadLevels.
    RzDBComboBox6 = Combo(this, QStringLiteral("RzDBComboBox6"), QRect(fx, row(0), 206, h), {}, false);
    FlatButton1 = memberui::Action(this, QStringLiteral("FlatButton1"), S("等级"), QRect(792, row(0), 72, h), false);
    Caption(this, S("过期日期："), QRect(cx, row(1), 126, h));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setGeometry(fx, row(1), 206, h);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setStyleSheet(QStringLiteral("QDateEdit{background:#fff;border:1px solid #c9d3df;border-radius:4px;"
                                                  "font-size:20px;padding-left:8px;}"));
    Caption(this, S("密码："), QRect(cx, row(2), 126, h));
    RzDBEdit7 = Edit(this, QStringLiteral("RzDBEdit7"), QRect(fx, row(2), 284, h), 20);
    RzDBEdit7->setEchoMode(QLineEdit::Password);
    Caption(this, S("确认密码："), QRect(cx, row(3), 126, h));
    RzEdit1 = Edit(this, QStringLiteral("RzEdit1"), QRect(fx, row(3), 284, h), 20);
    RzEdit1->setEchoMode(QLineEdit::Password);
    Caption(this, S("状态："), QRect(cx, row(4), 126, h));
    RzDBComboBox7 = Combo(this, QStringLiteral("RzDBComboBox7"), QRect(fx, row(4), 160, h), {S("正常"), S("禁用")}, false);
    Caption(this, S("语种："), QRect(cx, row(5), 126, h));
    RzDBComboBox9 = Combo(this, QStringLiteral("RzDBComboBox9"), QRect(fx, row(5), 160, h), {S("国语"), S("粤语")}, true);
    Caption(this, S("黑白名单："), QRect(cx, row(6), 126, h));
    RzDBComboBox10 = Combo(this, QStringLiteral("RzDBComboBox10"), QRect(fx, row(6), 160, h), {S("白名单"), S("黑名单")}, false);

    FlatButton2 = memberui::Action(this, QStringLiteral("FlatButton2"), S("保存"), QRect(480, 552, 180, 68), true);
    FlatButton3 = memberui::Action(this, QStringLiteral("FlatButton3"), S("退出"), QRect(676, 552, 188, 68), false);
    connect(FlatButton1, &QPushButton::clicked, this, [this] { Guard([&] { FlatButton1Click(); }, this); });
    connect(FlatButton2, &QPushButton::clicked, this, [this] { Guard([&] { FlatButton2Click(); }, this); });
    connect(FlatButton3, &QPushButton::clicked, this, [this] { close(); });

    memberui::LimitGbk(RzDBEdit2, 10);
    // Wraps a key filter so that Enter saves the card and is swallowed, while other keys are
    // judged by the filter itself. The filter is captured by value because the hooks go on using
    // it after the constructor has returned.
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        return [this, passes](QChar c) {
            if (c == QLatin1Char('\r')) {
                Guard([this] { FlatButton2Click(); }, this);
                return false;
            }
            return passes(c);
        };
    };
    auto halfWidth = [](QLineEdit *e) { return [e] { touch::AlphanumericInput(e); }; };
    touch::HookEdit(RzDBEdit1, saveOnEnter(&memberui::DigitKey), halfWidth(RzDBEdit1));
    // Names may need Chinese input, so this edit calls CheckImeChoice where the number and
    // password edits ask for alphanumeric input.
    touch::HookEdit(RzDBEdit2, saveOnEnter(&memberui::NameKey), [] { CheckImeChoice(); });
    touch::HookEdit(RzDBEdit3, saveOnEnter(&PhoneKey), halfWidth(RzDBEdit3));
    touch::HookEdit(RzDBEdit4, saveOnEnter(&PhoneKey), halfWidth(RzDBEdit4));
    touch::HookEdit(RzDBEdit7, saveOnEnter(&PasswordKey), halfWidth(RzDBEdit7));
    touch::HookEdit(RzEdit1, saveOnEnter(&PasswordKey), halfWidth(RzEdit1));

    // Has to come last: Bind uses the pointers of the inputs created above.
    Bind();
}

// Ties inputs to the fields of the card row. It runs inside the constructor and reads dmsz, so the
// data modules must exist before this window is first created.
void Tszhyk::Bind() {
    TADOQuery *ds = Cards();
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("kh"));
    BindDbEdit(RzDBEdit2, ds, QStringLiteral("name"));
    BindDbComboBox(RzDBComboBox8, ds, QStringLiteral("cw"));
    BindDbComboBox(RzDBComboBox1, ds, QStringLiteral("sex"));
    BindDbEdit(RzDBEdit3, ds, QStringLiteral("dh1"));
    BindDbEdit(RzDBEdit4, ds, QStringLiteral("dh2"));
    BindDbComboBox(RzDBComboBox2, ds, QStringLiteral("srcn"));
    BindDbComboBox(RzDBComboBox3, ds, QStringLiteral("sry"));
    BindDbComboBox(RzDBComboBox4, ds, QStringLiteral("srr"));
    BindDbComboBox(RzDBComboBox6, ds, QStringLiteral("hydj"));
    // RzDBEdit7 is not bound: the stored password (a hash) is never shown
    BindDbComboBox(RzDBComboBox7, ds, QStringLiteral("zt"));
    BindDbComboBox(RzDBComboBox9, ds, QStringLiteral("languages"));
    BindDbComboBox(RzDBComboBox10, ds, QStringLiteral("backlist"));
    // the points rate and the expiry date are written by hand
    connect(RzDBSpinEdit1, &QSpinBox::valueChanged, this, [this](int v) {
        // m_loading keeps FormShow's own setValue from being written back as if the user had
        // changed the rate, and the state test keeps writes away from a row that is not open.
        if (!m_loading && Editing(Cards())) Cards()->FieldByName(QStringLiteral("jffa")).SetAsInteger(v);
    });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_loading && Editing(Cards()))
            Cards()->FieldByName(QStringLiteral("drqs")).SetAsString(d.toString(QStringLiteral("yyyyMMdd")));
    });
}

// The length is fixed at six, so it tells nothing about the real password. FormShow, CheckCard
// (through OldPassword) and the save all depend on this exact text.
QString Tszhyk::PasswordKept() { return QString(6, QChar(0x2022)); }

// Rebuilds the level list from the table and selects the former level again by its name. If that
// level was renamed or deleted meanwhile, indexOf gives -1 and nothing is selected.
void Tszhyk::LoadLevels() {
    const QString current = RzDBComboBox6->currentText();
    TADOQuery q(memberdb::Connection());
    q.Add(QStringLiteral("select hykdj from hykdj where 1=1") + memberdb::BrandFilter(q, memberdb::InternetForm()) +
          QStringLiteral(" order by zk desc nulls last, hykdj"));
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q["hykdj"].AsString().trimmed();
    // Clearing and refilling would otherwise signal changes of the current level, which listeners
    // could take for a choice by the user.
    const QSignalBlocker block(RzDBComboBox6);
    RzDBComboBox6->clear();
    RzDBComboBox6->addItems(names);
    RzDBComboBox6->setCurrentIndex(names.indexOf(current));
}

void Tszhyk::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    {
        // Covers the setValue and setDate calls below, whose change signals would otherwise write
        // to the row. The rollback restores the flag at the end of the block, even when a read
        // throws.
        QScopedValueRollback<bool> loading(m_loading, true);
        // Has to precede the findText below, which can only select a level that is already listed.
        // A filled list is kept between openings and is renewed after a visit to the level editor.
        if (RzDBComboBox6->count() == 0) LoadLevels();
        const QString level = Cards()->FieldByName(QStringLiteral("hydj")).AsString().trimmed();
        RzDBComboBox6->setCurrentIndex(RzDBComboBox6->findText(level));
        RzDBSpinEdit1->setValue(Cards()->FieldByName(QStringLiteral("jffa")).AsInteger());
        DateTimePicker1->setDate(qclock::Now().date().addDays(365));
        // Only the question whether a password is stored leaves the field; the hash itself never
        // reaches an input.
        const bool hasPassword = !Cards()->FieldByName(QStringLiteral("password")).AsString().trimmed().isEmpty();
        OldPassword = hasPassword ? PasswordKept() : QString();
        RzDBEdit7->setText(OldPassword);
        RzEdit1->clear();
    }
    // A disabled edit cannot take the focus, so the name edit gets it when the card number is
    // locked.
    if (RzDBEdit1->isEnabled()) RzDBEdit1->setFocus();
    else RzDBEdit2->setFocus();
}

// Dropping the open row matters because the data set outlives this window: an unsaved insert or
// edit would otherwise stay pending there.
void Tszhyk::FormClose() {
    if (Editing(Cards())) Cards()->Cancel();
    TMemberDialog::FormClose();
}

// ShowModal returns once the level editor is closed, and the list is then read again whether or
// not anything was changed.
void Tszhyk::FlatButton1Click() {
    if (!CheckUserRight(Session().UserNo, S("设置会员卡等级"))) return;
    szhykdj->ShowModal();
    LoadLevels();
}

void Tszhyk::FlatButton2Click() {
    // the editor is opened from the member pages and from the till's lookup: the save asks the right itself
    if (!CheckUserRight(Session().UserNo, OldCardNo.trimmed().isEmpty() ? S("新增会员") : S("修改会员"))) return;
    TADOQuery *ds = Cards();
    const memberadmin::CardForm form{RzDBEdit1->text(), RzDBEdit2->text(), RzDBComboBox6->currentText(), RzDBEdit7->text(),
                                     RzEdit1->text()};
    if (const memberadmin::Refusal r = memberadmin::CheckCard(form, OldPassword)) {
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        // r.focus is an object name such as "RzDBEdit1", so the names set in the constructor must
        // stay in step with CheckCard. An unknown name just leaves the focus where it is.
        if (QWidget *w = findChild<QWidget *>(r.focus)) w->setFocus();
        return;
    }
    const QString kh = RzDBEdit1->text().trimmed();
    const QString duplicate = S("此卡号已经存在");
    // The lookup is skipped for an unchanged number, since card 1001 saved again as 1001 would
    // find itself. A new card has an empty OldCardNo and is therefore looked up.
    if (kh != OldCardNo.trimmed() && memberadmin::CardExists(kh)) {
        MessageBox(this, duplicate, S("错误"), MB_OK | MB_ICONWARNING);
        RzDBEdit1->setFocus();
        return;
    }
    try {
        // the stored values are trimmed, as typed
        ds->FieldByName(QStringLiteral("kh")).SetAsString(kh);
        ds->FieldByName(QStringLiteral("name")).SetAsString(RzDBEdit2->text().trimmed());
        const QString typed = RzDBEdit7->text().trimmed();
        // An untouched marker leaves the field alone; without this test the bullets themselves
        // would be stored as a new password.
        if (typed != PasswordKept())
            ds->FieldByName(QStringLiteral("password")).SetAsString(members::StoredCardPassword(typed));
        memberadmin::SaveCard(ds, OldCardNo);
    } catch (const EDuplicateKey &) {
        // Covers a number taken between the lookup above and the save. The window stays open with
        // the input kept, so another number can be tried.
        MessageBox(this, duplicate, S("错误"), MB_OK | MB_ICONWARNING);
        RzDBEdit1->setFocus();
        return;
    } catch (const std::exception &) {
        MessageBox(this, S("发生错误，请重新退出操作。"), S("错误"), MB_OK | MB_ICONWARNING);
        return;
    }
    const bool added = OldCardNo.trimmed().isEmpty();
    close();
    // Runs after close(), so the recharge window does not open on top of the editor. It uses the
    // local copies added and kh and no longer reads the form; for a changed card the question is
    // not asked at all.
    if (added && AskMsgBox(S("添加成功！是否马上充值？"), QString(), S("马上充值"), S("返回"), 0)) ShowRecharge(kh);
}
