// Member card editor.
#include "backoffice/MemberCardEditor.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>

#include "access/Rights.h"
#include "backoffice/MemberAdminStore.h"
#include "backoffice/MemberLevels.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszhyk)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The editor works directly on this shared query. Nothing in the dialog calls Insert or Edit, so
// the row has to be in one of those states before the window is shown.
TADOQuery *Cards() { return dmsz->memberCards; }
constexpr int kW = 880, kH = 640;
// The rows of both columns: 50 high, 62 apart, the first at 74.
constexpr int kRowHeight = 50;
// Row(6) is 74 + 6 * 62 = 446, so the last row ends at 496, clear of the buttons at 552.
int Row(int i) { return 74 + i * 62; }

// Two-digit texts from "00" to `last` inclusive: Numbers(12) gives 13 items, and the index of an
// item equals its number.
QStringList Numbers(int last) {
    QStringList l;
    for (int i = 0; i <= last; ++i) l << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}

bool PhoneKey(QChar c) { return memberui::DigitKey(c) || c == QLatin1Char('-'); }
// Only digits and lower-case letters can be keyed, besides Backspace and Enter. The bullet that
// PasswordKept is made of is refused here.
bool PasswordKey(QChar c) { return memberui::DigitKey(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')); }
// The points and expiry handlers test this before writing a field, and FormClose before
// cancelling.
bool Editing(TADOQuery *ds) { return ds->State() == dsInsert || ds->State() == dsEdit; }
}  // namespace

// The order of calls matters: hookEdits and Bind use the control pointers that the three build
// methods create. The values that are not bound are loaded later, in FormShow.
Tszhyk::Tszhyk() : TMemberDialog(QStringLiteral("szhyk"), S("设置会员卡"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("会员设置"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    buildCardColumn();
    buildAccountColumn();
    buildButtons();
    hookEdits();
    Bind();
}

// The left column: card number, name, sex, phones, birthday and points plan.
void Tszhyk::buildCardColumn() {
    using memberui::Caption;
    using memberui::Combo;
    using memberui::Edit;
    Caption(this, S("会员卡号："), QRect(16, Row(0), 126, kRowHeight));
    cardNumberEdit = Edit(this, QStringLiteral("cardNumberEdit"), QRect(146, Row(0), 266, kRowHeight), 20);
    Caption(this, S("会员姓名："), QRect(16, Row(1), 126, kRowHeight));
    // The 10 here counts characters; hookEdits adds the tighter limit of 10 GBK bytes.
    memberNameEdit = Edit(this, QStringLiteral("memberNameEdit"), QRect(146, Row(1), 160, kRowHeight), 10);
    titleCombo = Combo(this, QStringLiteral("titleCombo"), QRect(312, Row(1), 100, kRowHeight),
                          {S("先生"), S("女士"), S("小姐"), S("小朋友"), S("公公"), S("婆婆")}, false);
    Caption(this, S("性别："), QRect(16, Row(2), 126, kRowHeight));
    sexCombo = Combo(this, QStringLiteral("sexCombo"), QRect(146, Row(2), 120, kRowHeight), {S("男"), S("女")}, false);
    Caption(this, S("电话1："), QRect(16, Row(3), 126, kRowHeight));
    phone1Edit = Edit(this, QStringLiteral("phone1Edit"), QRect(146, Row(3), 266, kRowHeight), 20);
    Caption(this, S("电话2："), QRect(16, Row(4), 126, kRowHeight));
    phone2Edit = Edit(this, QStringLiteral("phone2Edit"), QRect(146, Row(4), 266, kRowHeight), 20);
    Caption(this, S("生日："), QRect(16, Row(5), 126, kRowHeight));
    calendarCombo = Combo(this, QStringLiteral("calendarCombo"), QRect(146, Row(5), 96, kRowHeight), {S("未知"), S("公历"), S("农历")}, false);
    birthMonthCombo = Combo(this, QStringLiteral("birthMonthCombo"), QRect(248, Row(5), 70, kRowHeight), Numbers(12), false);
    memberui::Unit(this, S("月"), QRect(320, Row(5), 22, kRowHeight));
    birthDayCombo = Combo(this, QStringLiteral("birthDayCombo"), QRect(342, Row(5), 70, kRowHeight), Numbers(31), false);
    memberui::Unit(this, S("日"), QRect(414, Row(5), 22, kRowHeight));
    memberui::Unit(this, S("积分方案： 每消费1元积"), QRect(40, Row(6), 220, kRowHeight));
    pointsPerYuanSpin = new QSpinBox(this);
    pointsPerYuanSpin->setObjectName(QStringLiteral("pointsPerYuanSpin"));
    pointsPerYuanSpin->setGeometry(262, Row(6), 110, kRowHeight);
    // This range only bounds the box. The highest rate the member database allows can be lower,
    // and CheckPointsRate tests that when saving.
    pointsPerYuanSpin->setRange(0, 1000);
    pointsPerYuanSpin->setStyleSheet(QStringLiteral("QSpinBox{font-size:20px;background:#ffffff;border:1px solid #c9d3df;"
                                                "border-radius:4px;padding-left:8px;}"
                                                "QSpinBox::up-button,QSpinBox::down-button{width:28px;}"));
    memberui::Unit(this, S("分"), QRect(378, Row(6), 30, kRowHeight));
}

// The right column: level, expiry, password, status, language and list.
void Tszhyk::buildAccountColumn() {
    using memberui::Caption;
    using memberui::Combo;
    using memberui::Edit;
    // Captions start at cx and end at 450 + 126 = 576, just before the fields at fx.
    const int cx = 450, fx = 580;
    Caption(this, S("会员等级："), QRect(cx, Row(0), 126, kRowHeight));
    // Starts empty and is filled by LoadLevels. It is not editable, so a level can only be picked
    // from those offered.
    levelCombo = Combo(this, QStringLiteral("levelCombo"), QRect(fx, Row(0), 206, kRowHeight), {}, false);
    levelsButton = memberui::Action(this, QStringLiteral("levelsButton"), S("等级"), QRect(792, Row(0), 72, kRowHeight), false);
    Caption(this, S("过期日期："), QRect(cx, Row(1), 126, kRowHeight));
    expiryDate = new QDateEdit(this);
    expiryDate->setObjectName(QStringLiteral("expiryDate"));
    expiryDate->setGeometry(fx, Row(1), 206, kRowHeight);
    expiryDate->setCalendarPopup(true);
    expiryDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    expiryDate->setStyleSheet(QStringLiteral("QDateEdit{background:#fff;border:1px solid #c9d3df;border-radius:4px;"
                                                  "font-size:20px;padding-left:8px;}"));
    Caption(this, S("密码："), QRect(cx, Row(2), 126, kRowHeight));
    passwordEdit = Edit(this, QStringLiteral("passwordEdit"), QRect(fx, Row(2), 284, kRowHeight), 20);
    passwordEdit->setEchoMode(QLineEdit::Password);
    Caption(this, S("确认密码："), QRect(cx, Row(3), 126, kRowHeight));
    passwordAgainEdit = Edit(this, QStringLiteral("passwordAgainEdit"), QRect(fx, Row(3), 284, kRowHeight), 20);
    passwordAgainEdit->setEchoMode(QLineEdit::Password);
    Caption(this, S("状态："), QRect(cx, Row(4), 126, kRowHeight));
    statusCombo = Combo(this, QStringLiteral("statusCombo"), QRect(fx, Row(4), 160, kRowHeight), {S("正常"), S("禁用")}, false);
    Caption(this, S("语种："), QRect(cx, Row(5), 126, kRowHeight));
    // The one editable list of this window: a language other than the two offered can be typed.
    languageCombo = Combo(this, QStringLiteral("languageCombo"), QRect(fx, Row(5), 160, kRowHeight), {S("国语"), S("粤语")}, true);
    Caption(this, S("黑白名单："), QRect(cx, Row(6), 126, kRowHeight));
    listCombo = Combo(this, QStringLiteral("listCombo"), QRect(fx, Row(6), 160, kRowHeight), {S("白名单"), S("黑名单")}, false);
}

void Tszhyk::buildButtons() {
    saveButton = memberui::Action(this, QStringLiteral("saveButton"), S("保存"), QRect(480, 552, 180, 68), true);
    exitButton = memberui::Action(this, QStringLiteral("exitButton"), S("退出"), QRect(676, 552, 188, 68), false);
    // Qt does not support exceptions leaving a slot, so the handlers that check rights and reach
    // the database run inside Guard.
    connect(levelsButton, &QPushButton::clicked, this, [this] { Guard([&] { levelsClicked(); }, this); });
    connect(saveButton, &QPushButton::clicked, this, [this] { Guard([&] { saveClicked(); }, this); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
}

// Enter in any edit saves; the number edits take half-width input.
void Tszhyk::hookEdits() {
    // Ten bytes hold ten letters or five Chinese characters. The box's own maximum of ten
    // characters would let ten Chinese characters through, which is 20 bytes.
    memberui::LimitGbk(memberNameEdit, 10);
    // Works like memberui::SaveOnEnter, but Enter runs this window's saveClicked, with its right
    // check and refusals, instead of a list editor's Save. Returning false keeps Enter from going
    // any further.
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        return [this, passes](QChar c) {
            if (c == QLatin1Char('\r')) {
                Guard([this] { saveClicked(); }, this);
                return false;
            }
            return passes(c);
        };
    };
    // Returns a callback that holds the edit's pointer by value, so the pointer must already be
    // set when hookEdits runs.
    auto halfWidth = [](QLineEdit *e) { return [e] { touch::AlphanumericInput(e); }; };
    touch::HookEdit(cardNumberEdit, saveOnEnter(&memberui::DigitKey), halfWidth(cardNumberEdit));
    // The name is the one box that is not switched to half-width input, because Chinese text is
    // typed there.
    touch::HookEdit(memberNameEdit, saveOnEnter(&memberui::NameKey), [] { CheckImeChoice(); });
    touch::HookEdit(phone1Edit, saveOnEnter(&PhoneKey), halfWidth(phone1Edit));
    touch::HookEdit(phone2Edit, saveOnEnter(&PhoneKey), halfWidth(phone2Edit));
    touch::HookEdit(passwordEdit, saveOnEnter(&PasswordKey), halfWidth(passwordEdit));
    touch::HookEdit(passwordAgainEdit, saveOnEnter(&PasswordKey), halfWidth(passwordAgainEdit));
    // the card number and the phones are typed on the digit pad
    for (QLineEdit *e : {cardNumberEdit, phone1Edit, phone2Edit}) touch::DigitInput(e);
}

void Tszhyk::Bind() {
    // The query is fetched once, while the window is being constructed, so dmsz and its
    // memberCards must exist before that.
    TADOQuery *ds = Cards();
    BindDbEdit(cardNumberEdit, ds, QStringLiteral("kh"));
    BindDbEdit(memberNameEdit, ds, QStringLiteral("name"));
    BindDbComboBox(titleCombo, ds, QStringLiteral("cw"));
    BindDbComboBox(sexCombo, ds, QStringLiteral("sex"));
    BindDbEdit(phone1Edit, ds, QStringLiteral("dh1"));
    BindDbEdit(phone2Edit, ds, QStringLiteral("dh2"));
    BindDbComboBox(calendarCombo, ds, QStringLiteral("srcn"));
    BindDbComboBox(birthMonthCombo, ds, QStringLiteral("sry"));
    BindDbComboBox(birthDayCombo, ds, QStringLiteral("srr"));
    BindDbComboBox(levelCombo, ds, QStringLiteral("hydj"));
    // passwordEdit is not bound: the stored password (a hash) is never shown
    BindDbComboBox(statusCombo, ds, QStringLiteral("zt"));
    BindDbComboBox(languageCombo, ds, QStringLiteral("languages"));
    BindDbComboBox(listCombo, ds, QStringLiteral("backlist"));
    // the points rate and the expiry date are written by hand
    connect(pointsPerYuanSpin, &QSpinBox::valueChanged, this, [this](int v) {
        // m_loading holds back the write while FormShow fills the box, and Editing holds it back
        // when the row is not open for changes.
        if (!m_loading && Editing(Cards())) Cards()->FieldByName(QStringLiteral("jffa")).SetAsInteger(v);
    });
    // The box displays the date with hyphens, but drqs receives eight digits without separators.
    connect(expiryDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_loading && Editing(Cards()))
            Cards()->FieldByName(QStringLiteral("drqs")).SetAsString(d.toString(QStringLiteral("yyyyMMdd")));
    });
}

// Six bullets stand in the password box for a password that is already stored. saveClicked
// compares the box with this text to tell an untouched password from a new one, so both places
// must use the same marker.
QString Tszhyk::PasswordKept() { return QString(6, QChar(0x2022)); }

void Tszhyk::LoadLevels() {
    // The choice is remembered by name before the list is cleared, since its index may differ in
    // the new list.
    const QString current = levelCombo->currentText();
    const QStringList names = memberdb::LevelNames(false);
    // The blocker has to come before clear(): otherwise the combo would announce an empty choice,
    // and then the first level, to whatever is bound to it.
    const QSignalBlocker block(levelCombo);
    levelCombo->clear();
    levelCombo->addItems(names);
    // A level that is no longer listed gives -1, which leaves the box without a choice.
    levelCombo->setCurrentIndex(names.indexOf(current));
    // none to choose from: the 等级 button beside it adds one
    levelCombo->setPlaceholderText(names.isEmpty() ? S("请点“等级”添加") : QString());
}

void Tszhyk::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    {
        // While this is true the points and expiry handlers ignore the values set below, so
        // filling those two boxes does not write to the card. The old value returns at the end of
        // the block, also when an exception leaves it.
        QScopedValueRollback<bool> loading(m_loading, true);
        // A filled list is reused on later showings and reread only by levelsClicked; an empty one
        // is tried again each time.
        if (levelCombo->count() == 0) LoadLevels();
        const QString level = Cards()->FieldByName(QStringLiteral("hydj")).AsString().trimmed();
        levelCombo->setCurrentIndex(levelCombo->findText(level));
        pointsPerYuanSpin->setValue(Cards()->FieldByName(QStringLiteral("jffa")).AsInteger());
        expiryDate->setDate(qclock::Now().date().addDays(365));
        const bool hasPassword = !Cards()->FieldByName(QStringLiteral("password")).AsString().trimmed().isEmpty();
        // OldPassword holds the marker or nothing, not the stored value. CheckCard receives it as
        // the old password, so an untouched box equals it.
        OldPassword = hasPassword ? PasswordKept() : QString();
        passwordEdit->setText(OldPassword);
        passwordAgainEdit->clear();
    }
    // A disabled box cannot take the focus, so the name gets it when the card number is locked.
    if (cardNumberEdit->isEnabled()) cardNumberEdit->setFocus();
    else memberNameEdit->setFocus();
}

void Tszhyk::FormClose() {
    // Discards an insert or edit that was not saved, so that the shared query is not left with a
    // half-entered row. This also covers leaving after a failed save, when the row is still in its
    // state.
    if (Editing(Cards())) Cards()->Cancel();
    TMemberDialog::FormClose();
}

void Tszhyk::levelsClicked() {
    if (!CheckUserRight(Session().UserNo, S("设置会员卡等级"))) return;
    szhykdj->ShowModal();
    // The list is reread however the levels window was left, since levels may have been added,
    // renamed or removed there.
    LoadLevels();
}

void Tszhyk::saveClicked() {
    // the editor is opened from the member pages and from the till's lookup: the save asks the right itself
    if (!CheckUserRight(Session().UserNo, OldCardNo.trimmed().isEmpty() ? S("新增会员") : S("修改会员"))) return;
    TADOQuery *ds = Cards();
    // The last member tells CheckCard whether there was any level to choose from, so that the
    // refusal can say where one comes from.
    const memberadmin::CardForm form{cardNumberEdit->text(), memberNameEdit->text(),    levelCombo->currentText(),
                                     passwordEdit->text(),   passwordAgainEdit->text(), levelCombo->count() > 0};
    if (const memberadmin::Refusal r = memberadmin::CheckCard(form, OldPassword)) {
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        // The refusal names a control by its object name. If nothing matches, the message still
        // stands and the focus stays where it was.
        if (QWidget *w = findChild<QWidget *>(r.focus)) w->setFocus();
        return;
    }
    if (const memberadmin::Refusal r = memberadmin::CheckPointsRate(pointsPerYuanSpin->value())) {
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        pointsPerYuanSpin->setFocus();
        return;
    }
    const QString kh = cardNumberEdit->text().trimmed();
    const QString duplicate = S("此卡号已经存在");
    // Only a new or changed number is looked up, because an edited card would otherwise find
    // itself. With OldCardNo "1001", saving "1001" skips the query and "1002" runs it; a new card
    // has an empty OldCardNo, so its number is looked up.
    if (kh != OldCardNo.trimmed() && memberadmin::CardExists(kh)) {
        MessageBox(this, duplicate, S("错误"), MB_OK | MB_ICONWARNING);
        cardNumberEdit->setFocus();
        return;
    }
    try {
        // the stored values are trimmed, as typed
        ds->FieldByName(QStringLiteral("kh")).SetAsString(kh);
        ds->FieldByName(QStringLiteral("name")).SetAsString(memberNameEdit->text().trimmed());
        // An untouched marker leaves the password field alone. Anything else goes through
        // StoredCardPassword first; without this test the six bullets would become the card's
        // password.
        const QString typed = passwordEdit->text().trimmed();
        if (typed != PasswordKept())
            ds->FieldByName(QStringLiteral("password")).SetAsString(members::StoredCardPassword(typed));
        // OldCardNo lets SaveCard recognise a renumbered card and carry the number over to its
        // order lines and bills.
        memberadmin::SaveCard(ds, OldCardNo);
    } catch (const EDuplicateKey &) {
        // The number can be taken by another till between CardExists and the save, so the same
        // message is needed here. This handler must stay ahead of the std::exception one, as
        // handlers are tried in order.
        MessageBox(this, duplicate, S("错误"), MB_OK | MB_ICONWARNING);
        cardNumberEdit->setFocus();
        return;
    } catch (const std::exception &) {
        MessageBox(this, S("发生错误，请重新退出操作。"), S("错误"), MB_OK | MB_ICONWARNING);
        // The window stays open with the row still in insert or edit state, so the entries can be
        // corrected and saved again.
        return;
    }
    // Decides between new and edited before the window closes. kh is a local copy, so the recharge
    // offer below depends on neither the controls nor the query's current row.
    const bool added = OldCardNo.trimmed().isEmpty();
    close();
    // Recharging is offered only for a new card, and only after the editor has closed.
    if (added && AskMsgBox(S("添加成功！是否马上充值？"), QString(), S("马上充值"), S("返回"), 0)) ShowRecharge(kh);
}
