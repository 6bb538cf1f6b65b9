/*
 * Builds the settings pages of the back offices and carries what the user enters into the
 * database. Most controls are bound to shared data sets for the settings, the business settings
 * and the shop identity: a row is opened first, then a page binds its controls, and the save
 * button checks a right and passes the rows to settingsave. The knob switches work differently, as
 * they write their one column at once and are read back with a small query of their own. The
 * console's pages at the end add the supplier's password cover, the restart after a changed store
 * identity, and the copying of the whole store to or from the internet.
 */
#include "backoffice/SettingsPages.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include "access/Authorise.h"
#include "access/Password.h"
#include "access/Rights.h"
#include "access/SuperUser.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/SettingsStore.h"
#include "backoffice/StoreDownload.h"
#include "data/AutoBackup.h"
#include "data/DataModules.h"
#include "data/Settings.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/InputMethodChooser.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Both texts are made once at start-up and shared by the pages that save through the common
// helpers.
const QString kRestartNote = S("保存成功。\r\n提示：部分设置需要重启软件后方能生效。");
const QString kSaveFailed = S("保存失败。\r\n请重启软件再查看是否保存设置成功，如果没有保存成功请重新操作。");

// For bound boxes the object name is also the column name, as the binding loops pass
// c->objectName() as the field. The items are the very texts stored and compared elsewhere, so
// rewording one changes the data as well as the display.
QComboBox *Combo(QWidget *parent, const QString &name, const QStringList &items, int x, int y, int w) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setGeometry(x, y, w, 36);
    c->setStyleSheet(bopage::ComboStyle());
    return c;
}
// As with Combo, several edits are bound in loops by their object name, so the name has to stay
// equal to the column.
QLineEdit *Edit(QWidget *parent, const QString &name, int x, int y, int w) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 36);
    e->setStyleSheet(bopage::EditStyle());
    return e;
}
QGroupBox *Group(QWidget *parent, const QString &name, const QString &title, int x, int y, int w, int h) {
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(name);
    g->setGeometry(x, y, w, h);
    g->setStyleSheet(bopage::GroupStyle());
    return g;
}
// Asks for the user logged in at this moment, at each call. The save methods simply return on a
// refusal and add no message of their own.
bool Allowed(const char *right) { return CheckUserRight(Session().UserNo, S(right)); }
}  // namespace

namespace settingspages {
// The data sets belong to dmsz and are shared by the pages, so two pages bound to SetallRow work
// on the same open row. BusinessRow is a second data set that the restaurant back office opens on
// the same table, setall, for the business page.
TADODataSet *SetallRow() { return dmsz->settingsRow; }
TADODataSet *BusinessRow() { return dmsz->businessSettingsRow; }
TADODataSet *IdentityRow() { return dmsz->shopIdentityRow; }

// SaveRows reports failure by a text that is not empty. That text goes to the log, while the user
// sees a general message; the success text is shown only after the rows are stored.
void SaveAndSay(QWidget *owner, const QVector<TADODataSet *> &rows, const QString &success) {
    const QString error = settingsave::SaveRows(dm->conn, Session().SyncMode, Session().TillName, rows);
    if (!error.isEmpty()) {
        qWarning("settings save failed: %s", qPrintable(error));
        InfoBox(kSaveFailed, owner);
        return;
    }
    InfoBox(success, owner);
}

// True only for a correct code. Cancelling the box also gives false, but it is not noted as a
// failed try and costs no pause.
bool AskServiceCode(QWidget *owner, const QString &prompt) {
    QString code;
    if (!InputQueryEx(S("输入密码"), prompt, QString(), QLatin1Char('*'), code)) return false;
    // wrong codes cost the login's growing pause, counted apart from the users' passwords
    const QString key = QStringLiteral("service");
    if (superuser::IsServiceCode(code)) {
        password::NoteSuccess(key);
        return true;
    }
    // The failure is noted before the pause, so that this try already counts towards it.
    password::NoteFailure(key);
    password::PauseAfterFailure(owner, key);
    return false;
}
}  // namespace settingspages

using namespace settingspages;

// ---- KnobSwitch -------------------------------------------------------------
KnobSwitch::KnobSwitch(QWidget *parent, const QString &trackName, const QString &knobName, const QString &first,
                       const QString &second, int knobWidth)
    : QWidget(parent), m_first(first), m_second(second), m_knobWidth(knobWidth) {
    setObjectName(trackName);
    // A plain widget paints a style sheet background only with this attribute; without it the
    // track and the knob would be invisible.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#%1{background:#d7e3ef;border-radius:18px;}").arg(trackName));
    // Room for two places of one knob width plus a margin of 4 at each end. With a knob of 150 the
    // switch is 308 wide: the places start at 4 and 154, and the right one ends at 304.
    resize(2 * knobWidth + 8, 36);
    OtherText = new QLabel(this);
    OtherText->setAlignment(Qt::AlignCenter);
    OtherText->setStyleSheet(QStringLiteral("QLabel{color:#6b7682;font-size:14px;background:transparent;}"));
    Knob = new QWidget(this);
    Knob->setObjectName(knobName);
    Knob->setAttribute(Qt::WA_StyledBackground, true);
    Knob->setStyleSheet(QStringLiteral("#%1{background:#eb6907;border-radius:16px;}").arg(knobName));
    KnobText = new QLabel(Knob);
    KnobText->setGeometry(0, 0, knobWidth, 32);
    KnobText->setAlignment(Qt::AlignCenter);
    KnobText->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:14px;font-weight:700;background:transparent;}"));
    // The knob and the labels cover nearly the whole track, so most presses land on them. The
    // filter gives those presses the same effect as one on the track.
    Knob->installEventFilter(this);
    KnobText->installEventFilter(this);
    OtherText->installEventFilter(this);
    SetFirst(true);
}

// Moves the knob and swaps the texts: the knob carries the current choice, the free place the
// other one. It neither calls clicked nor stores anything, so it can be used to show a loaded
// value.
void KnobSwitch::SetFirst(bool first) {
    const int farLeft = m_knobWidth + 4;
    Knob->setGeometry(first ? 4 : farLeft, 2, m_knobWidth, 32);
    KnobText->setText(first ? m_first : m_second);
    OtherText->setGeometry(first ? farLeft : 4, 2, m_knobWidth, 32);
    OtherText->setText(first ? m_second : m_first);
}

void KnobSwitch::mousePressEvent(QMouseEvent *) {
    // clicked may be unset, and then the press does nothing. Guard wraps the call here, so pages
    // can assign a bare function.
    if (clicked) Guard(clicked, this);
}

bool KnobSwitch::eventFilter(QObject *, QEvent *e) {
    if (e->type() == QEvent::MouseButtonPress) {
        if (clicked) Guard(clicked, this);
        // The press ends here. Passed on, it could travel up to the track and run clicked a second
        // time, which would flip the switch back.
        return true;
    }
    return false;
}

// ---- 营业管理 ------------------------------------------------------------------
BusinessPage::BusinessPage(TBackOfficeShell *shell) : BackOfficePage(shell, S("营业管理"), S("营业管理")) {
    // The constructor just lays out the controls; they show data once Bind has run.
    QGroupBox *g = Group(Body(), QStringLiteral("cateringGroup"), S("餐饮模式运营设置"), 16, 6, 760, 330);
    bopage::Caption(g, S("若商品需要打包加收，每份加收："), 20, 40, 250);
    dbjs = Edit(g, QStringLiteral("dbjs"), 270, 40, 110);
    bopage::Caption(g, S("元"), 388, 40, 40);
    bopage::Caption(g, S("叫餐模式："), 20, 100, 250);
    thms = Combo(g, QStringLiteral("thms"), {S("台/牌号模式"), S("自动流水号模式")}, 270, 100, 220);
    ExplainButton = bopage::Action(g, QStringLiteral("explainButton"), S("说明"), 504, 100, 80, 36);
    bopage::Caption(g, S("台/牌号使用"), 20, 160, 250);
    // The number of digits is stored as the text of the item, "2" or "3", not as its index.
    thmss = Combo(g, QStringLiteral("thmss"), {QStringLiteral("2"), QStringLiteral("3")}, 270, 160, 110);
    bopage::Caption(g, S("位数字组成。"), 388, 160, 160);
    auto *note = bopage::Caption(g, S("提示：部分设置需要重启软件后方能生效。"), 20, 220, 600);
    note->setStyleSheet(QStringLiteral("QLabel{color:#eb6907;font-size:15px;}"));
    businessSaveButton = bopage::Action(g, QStringLiteral("businessSaveButton"), S("保存设置"), 20, 266, 180, 46);
    touch::DigitInput(dbjs);
    touch::HookEdit(
        dbjs,
        [this](QChar c) {
            // Enter presses the save button and is swallowed; other characters must pass the
            // amount test with regard to what is already typed.
            if (c == QLatin1Char('\r')) {
                businessSaveButton->click();
                return false;
            }
            return touch::AmountKeyPasses(dbjs, c);
        },
        nullptr);
    connect(businessSaveButton, &QPushButton::clicked, this, [this] { Guard([this] { businessSaveClicked(); }, this); });
    connect(ExplainButton, &QPushButton::clicked, this, [this] {
        // Explains the two modes: with table numbers an order must have one, with running numbers
        // the system makes one unless the user typed a number, which then takes precedence.
        InfoBox(S("叫餐模式说明：\r\n台/牌号模式：下单时要求必须输入台/牌号，小票单打印台/牌号。\r\n自动流水号模式：下单时什么都不需要"
                  "输入，系统自动生成自动流水叫餐号。但如果用户输入了台/牌号，就优先使用并打印台/牌号。"),
                this);
    });
}

// Expects BusinessRow to be open already; the button bdl4 of the restaurant back office opens it
// just before calling this.
void BusinessPage::Bind() {
    BindDbEdit(dbjs, BusinessRow(), QStringLiteral("dbjs"));
    BindDbComboBox(thms, BusinessRow(), QStringLiteral("thms"));
    BindDbComboBox(thmss, BusinessRow(), QStringLiteral("thmss"));
}

void BusinessPage::businessSaveClicked() {
    if (!Allowed("营业设置")) return;
    // Checks for an empty box only. A shop without a surcharge has to enter 0.
    if (dbjs->text().trimmed().isEmpty()) {
        InfoBox(S("必须填写打包加收每份加收单价。"), this);
        return;
    }
    // Calls SaveRows itself rather than SaveAndSay, because the session may be changed only when
    // the rows have really been stored.
    const QString error = settingsave::SaveRows(dm->conn, Session().SyncMode, Session().TillName, {BusinessRow()});
    if (!error.isEmpty()) {
        qWarning("business settings not saved: %s", qPrintable(error));
        InfoBox(kSaveFailed, this);
        return;
    }
    InfoBox(S("保存成功!\r\n提示：部分设置需要重启软件后方能生效。"), this);
    bool ok = false;
    // The new surcharge takes effect in the running session without a restart: "1.5" becomes 1.5.
    // A text that is not a number leaves the session's old value alone.
    const double v = dbjs->text().trimmed().toDouble(&ok);
    if (ok) Session().TakeawaySurcharge = v;
}

// ---- 折扣方案 ------------------------------------------------------------------
DiscountPage::DiscountPage(TBackOfficeShell *shell) : BackOfficePage(shell, S("折扣方案"), S("折扣方案")) {
    QWidget *b = Body();
    bopage::Caption(b, S("折扣规则方案："), 20, 10, 300);
    zkfacz = Combo(b, QStringLiteral("zkfacz"), {S("智能折扣方案"), S("按最后一次折扣操作方案")}, 330, 10, 330);
    SmartGroup = Group(b, QStringLiteral("smartDiscountGroup"), S("智能折扣方案选项"), 16, 56, 760, 250);
    bopage::Caption(SmartGroup, S("会员价后是否还可以用会员折扣打折："), 16, 36, 300);
    zkfahyjz = Combo(SmartGroup, QStringLiteral("zkfahyjz"), {S("会员价后不再使用会员折扣"), S("会员价后可再使用会员折扣")},
                     314, 36, 330);
    bopage::Caption(SmartGroup, S("会员价后是否还参加其他折扣："), 16, 86, 300);
    hyjzk = Combo(SmartGroup, QStringLiteral("hyjzk"), {S("会员价不参与其他折扣"), S("会员价可参与其他折扣")}, 314, 86, 330);
    bopage::Caption(SmartGroup, S("修改单价后是否还参加其他折扣："), 16, 136, 300);
    zkfagdj = Combo(SmartGroup, QStringLiteral("zkfagdj"), {S("修改单价后不参与其他折扣"), S("修改单价后可参与其他折扣")},
                    314, 136, 330);
    bopage::Caption(SmartGroup, S("当同时存在会员折扣和收银折扣时："), 16, 186, 300);
    zkfayx = Combo(SmartGroup, QStringLiteral("zkfayx"), {S("按折扣率低的优先"), S("会员折扣优先"), S("收银折扣优先")}, 314,
                   186, 330);
    bopage::Caption(b, S("常规套餐是否可参与折扣："), 20, 320, 300);
    zktc = Combo(b, QStringLiteral("zktc"), {S("套餐不参与折扣"), S("套餐可参与折扣")}, 330, 320, 330);
    bopage::Caption(b, S("折扣后的商品是否还参与满减优惠："), 20, 370, 300);
    zkmj = Combo(b, QStringLiteral("zkmj"), {S("折扣商品不参与满减"), S("全部商品参与满减")}, 330, 370, 330);
    SaveButton = bopage::Action(b, QStringLiteral("discountSaveButton"), S("保存设置"), 20, 426, 180, 46);
    connect(SaveButton, &QPushButton::clicked, this, [this] { Guard([this] { SaveButtonClick(); }, this); });
    // Reacts to the text, so it follows a choice by the user as well as a value that arrives
    // through the binding.
    connect(zkfacz, &QComboBox::currentTextChanged, this, [this] { SchemeChanged(); });
}

// Opens the row before binding the seven boxes to it. The final SchemeChanged is needed because no
// change signal comes when the loaded scheme equals the text already shown.
void DiscountPage::Open() {
    settingsave::OpenRowForEdit(SetallRow(), QStringLiteral("setall"));
    for (QComboBox *c : {zkfacz, zkfahyjz, hyjzk, zkfagdj, zkfayx, zktc, zkmj})
        BindDbComboBox(c, SetallRow(), c->objectName());
    SchemeChanged();
}

// The options of the smart scheme are hidden under the other scheme, not cleared: they stay bound
// to the row and keep their values. The compared text must match the first item of zkfacz exactly.
void DiscountPage::SchemeChanged() { SmartGroup->setVisible(zkfacz->currentText() == S("智能折扣方案")); }

void DiscountPage::SaveButtonClick() {
    if (!Allowed("折扣方案")) return;
    SaveAndSay(this, {SetallRow()}, kRestartNote);
}

// ---- 店面信息 ------------------------------------------------------------------
StoreInfoPage::StoreInfoPage(TBackOfficeShell *shell) : BackOfficePage(shell, S("店面信息"), S("店面信息")) {
    QGroupBox *g = Group(Body(), QStringLiteral("storeInfoGroup"), S("小票上打印的店面信息"), 16, 6, 760, 300);
    bopage::Caption(g, S("店名："), 20, 44, 120);
    pdm = Edit(g, QStringLiteral("pdm"), 140, 44, 420);
    bopage::Caption(g, S("店面地址："), 20, 100, 120);
    pdz = Edit(g, QStringLiteral("pdz"), 140, 100, 580);
    bopage::Caption(g, S("店面电话："), 20, 156, 120);
    pdh = Edit(g, QStringLiteral("pdh"), 140, 156, 300);
    SaveButton = bopage::Action(g, QStringLiteral("storeInfoSaveButton"), S("保存设置"), 20, 226, 180, 46);
    touch::DigitInput(pdh);
    // Enter saves; entering a box saves nothing
    auto saveOnEnter = [this](std::function<bool(QChar)> passes) {
        // The field's own filter is moved into the returned function, since that function lives on
        // in the key hook after the constructor has ended. A reference to the parameter would be
        // left dangling.
        return [this, passes = std::move(passes)](QChar c) {
            if (c != QLatin1Char('\r')) return passes(c);
            SaveButton->click();
            return false;
        };
    };
    touch::HookEdit(pdm, saveOnEnter([](QChar) { return true; }), nullptr);
    touch::HookEdit(pdz, saveOnEnter([](QChar) { return true; }), nullptr);
    // Digits, "-" and backspace pass. Backspace has to be named because the filter sees it like a
    // character; without it a wrong digit could not be removed.
    touch::HookEdit(
        pdh,
        saveOnEnter([](QChar c) { return touch::IsDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('\b'); }),
        nullptr);
    connect(SaveButton, &QPushButton::clicked, this, [this] { Guard([this] { SaveButtonClick(); }, this); });
}

// Opens nothing itself. LoadSystemPages of the advanced page opens the identity row, so it has to
// run first, as the hook of bdl5 does.
void StoreInfoPage::Bind() {
    BindDbEdit(pdm, IdentityRow(), QStringLiteral("pdm"));
    BindDbEdit(pdz, IdentityRow(), QStringLiteral("pdz"));
    BindDbEdit(pdh, IdentityRow(), QStringLiteral("pdh"));
}

void StoreInfoPage::SaveButtonClick() {
    if (!Allowed("店面设置")) return;
    // The check returns the message to show, and an empty text when nothing is missing.
    const QString missing = settingsave::StoreInfoMissing(pdm->text(), pdz->text(), pdh->text());
    if (!missing.isEmpty()) {
        InfoBox(missing, this);
        return;
    }
    SaveAndSay(this, {IdentityRow()}, kRestartNote);
}

// ---- 高级系统设置 ----------------------------------------------------------------
AdvancedSystemPage::AdvancedSystemPage(TBackOfficeShell *shell)
    : BackOfficePage(shell, S("高级系统设置"), S("高级系统设置")) {
    // Tab positions count: LoadSystemPages selects 0 for the operating modes and 1 for the
    // advanced sheet. buildModesTab adds its own tab and must therefore run before the advanced
    // one is added.
    Tabs = new QTabWidget(Body());
    Tabs->setObjectName(QStringLiteral("systemTabs"));
    Tabs->setGeometry(8, 0, 800, 510);
    Tabs->setStyleSheet(QStringLiteral("QTabBar::tab{font-size:15px;padding:8px 18px;}"));
    buildModesTab();
    QWidget *adv = buildAdvancedTab();
    // Built after the fields of the sheet, because a later child lies above its earlier siblings
    // and so hides them.
    buildAdvancedCover(adv);
    Tabs->addTab(adv, S("高级系统设置"));
    // These handlers need no Guard, since KnobSwitch applies it; the push buttons below have to
    // bring their own.
    ShopMode->clicked = [this] { ShopModeClick(); };
    ServiceMode->clicked = [this] { ServiceModeClick(); };
    PictureMode->clicked = [this] { PictureModeClick(); };
    connect(CoverButton, &QPushButton::clicked, this, [this] { Guard([this] { CoverButtonClick(); }, this); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { Guard([this] { SaveButtonClick(); }, this); });
}

// The sheet "软件系统运营模式": shop, service and picture modes and the database.
void AdvancedSystemPage::buildModesTab() {
    auto *modes = new QWidget;
    modes->setObjectName(QStringLiteral("modesTab"));
    QGroupBox *g = Group(modes, QStringLiteral("operatingModeGroup"), S("软件系统运营模式"), 10, 4, 770, 420);
    ShopMode = new KnobSwitch(g, QStringLiteral("shopModeTrack"), QStringLiteral("shopModeKnob"), S("餐饮模式"), S("超市模式"));
    ShopMode->move(20, 36);
    // The catering sub-page; the supermarket's is empty.
    CateringRows = new QWidget(g);
    CateringRows->setObjectName(QStringLiteral("CateringRows"));
    CateringRows->setGeometry(0, 84, 770, 216);
    bopage::Caption(CateringRows, S("餐饮模式："), 20, 6, 120);
    ServiceMode =
        new KnobSwitch(CateringRows, QStringLiteral("serviceModeTrack"), QStringLiteral("serviceModeKnob"), S("快餐模式"), S("中餐模式"));
    ServiceMode->move(140, 6);
    // A separate widget within the catering rows, shown for table service and hidden for fast
    // food.
    tableServiceOptions = new QWidget(CateringRows);
    tableServiceOptions->setObjectName(QStringLiteral("tableServiceOptions"));
    tableServiceOptions->setGeometry(20, 52, 700, 100);
    bopage::Caption(tableServiceOptions, S("中餐模式下是否打印压桌单："), 0, 6, 240);
    zcyzd = Combo(tableServiceOptions, QStringLiteral("zcyzd"), {S("打印压桌单"), S("不打印压桌单")}, 240, 6, 220);
    bopage::Caption(tableServiceOptions, S("中餐模式下是否必须输入台号："), 0, 54, 240);
    zcth = Combo(tableServiceOptions, QStringLiteral("zcth"), {S("可选择输入台号"), S("必须输入台号")}, 240, 54, 220);
    bopage::Caption(CateringRows, S("点餐界面："), 20, 166, 120);
    PictureMode =
        new KnobSwitch(CateringRows, QStringLiteral("pictureTrack"), QStringLiteral("pictureKnob"), S("有图片版"), S("无图片版"));
    PictureMode->move(140, 166);
    bopage::Caption(g, S("使用的数据库："), 20, 310, 140);
    // Not bound to a data set: LoadDatabaseBox fills it from the settings file and SaveButtonClick
    // writes it back there.
    databaseCombo = Combo(g, QStringLiteral("databaseCombo"), {S("使用本地数据库"), S("使用网络数据库")}, 160, 310, 220);
    Tabs->addTab(modes, S("软件系统运营模式"));
}

// The sheet "高级系统设置": member database, payments, the supplier's store identity, sync.
QWidget *AdvancedSystemPage::buildAdvancedTab() {
    auto *adv = new QWidget;
    adv->setObjectName(QStringLiteral("advancedTab"));
    bopage::Caption(adv, S("会员卡数据库位置："), 20, 10, 200);
    hyksjk = Combo(adv, QStringLiteral("hyksjk"), {S("使用本地数据库"), S("使用互联网数据库")}, 220, 10, 240);
    bopage::Caption(adv, S("微信支付宝支付商户ID："), 20, 56, 200);
    payid = Edit(adv, QStringLiteral("payid"), 220, 56, 240);
    wpaywx = new QCheckBox(S("微信网上直接支付"), adv);
    wpaywx->setObjectName(QStringLiteral("wpaywx"));
    wpaywx->setGeometry(480, 56, 150, 36);
    wpayzfb = new QCheckBox(S("支付宝网上直接支付"), adv);
    wpayzfb->setObjectName(QStringLiteral("wpayzfb"));
    wpayzfb->setGeometry(630, 56, 160, 36);
    QGroupBox *idg = Group(adv, QStringLiteral("supplierGroup"), S("以下内容请根据软件供应商提供信息进行设置"), 10, 100, 770, 210);
    // The four edits of this group are bound to the identity row, while the controls around the
    // group belong to the settings row.
    bopage::Caption(idg, S("品牌编号："), 16, 36, 110);
    ppid = Edit(idg, QStringLiteral("ppid"), 126, 36, 230);
    bopage::Caption(idg, S("品牌名称："), 390, 36, 110);
    ppmc = Edit(idg, QStringLiteral("ppmc"), 500, 36, 250);
    bopage::Caption(idg, S("分店编号："), 16, 90, 110);
    fdid = Edit(idg, QStringLiteral("fdid"), 126, 90, 230);
    bopage::Caption(idg, S("分店名称："), 390, 90, 110);
    fd = Edit(idg, QStringLiteral("fd"), 500, 90, 250);
    auto *warn = bopage::Caption(idg, S("以上信息请根据供应商提供信息设置，且切勿擅自更改！"), 16, 150, 600);
    warn->setStyleSheet(QStringLiteral("QLabel{color:#d0021b;font-size:15px;}"));
    bopage::Caption(adv, S("数据同步备份："), 20, 326, 200);
    sjtbbf = Combo(adv, QStringLiteral("sjtbbf"), {S("数据同步备份到互联网"), S("数据不同步备份到互联网")}, 220, 326, 260);
    SaveButton = bopage::Action(adv, QStringLiteral("advancedSaveButton"), S("保存设置"), 20, 390, 180, 46);
    return adv;
}

// The cover over the advanced sheet until the supplier's password is given.
void AdvancedSystemPage::buildAdvancedCover(QWidget *adv) {
    advancedCover = new QWidget(adv);
    advancedCover->setObjectName(QStringLiteral("advancedCover"));
    advancedCover->setAttribute(Qt::WA_StyledBackground, true);
    advancedCover->setStyleSheet(QStringLiteral("#advancedCover{background:#f7f9fc;}"));
    // Must reach over every control of the sheet. The save button ends at 390 + 46 = 436 and the
    // right check box at 630 + 160 = 790, both inside 796 by 470; a control added further out
    // would stick out from under the cover.
    advancedCover->setGeometry(0, 0, 796, 470);
    auto *coverText = bopage::Caption(advancedCover,
                                      S("该部分信息由软件供应商负责录入，请联系软件供应商或您的技术支持进行设置，切勿擅自更改！"),
                                      80, 120, 640, 60);
    coverText->setWordWrap(true);
    coverText->setStyleSheet(QStringLiteral("QLabel{color:#d0021b;font-size:17px;}"));
    CoverButton = bopage::Action(advancedCover, QStringLiteral("coverButton"), S("点击并输入密码进行高级设置"), 240, 210, 300, 52);
}

// Opens both rows, binds the controls, then sets the knobs and the visible parts. It must run
// before the store information page is bound, which relies on the identity row opened here.
void AdvancedSystemPage::LoadSystemPages() {
    settingsave::OpenRowForEdit(SetallRow(), QStringLiteral("setall"));
    settingsave::OpenRowForEdit(IdentityRow(), QStringLiteral("copyright"));
    for (QComboBox *c : {zcyzd, zcth, hyksjk, sjtbbf}) BindDbComboBox(c, SetallRow(), c->objectName());
    BindDbEdit(payid, SetallRow(), QStringLiteral("payid"));
    BindDbCheckBox(wpaywx, SetallRow(), QStringLiteral("wpaywx"));
    BindDbCheckBox(wpayzfb, SetallRow(), QStringLiteral("wpayzfb"));
    for (QLineEdit *e : {ppid, ppmc, fdid, fd}) BindDbEdit(e, IdentityRow(), e->objectName());
    // The three knobs are not bound to the settings row, because their handlers write the columns
    // directly. They are therefore read from the table, where the last switch is already stored.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select yyms,zcms,zcpxs from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    // Just the exact text counts as catering; another value, an empty one included, shows the
    // supermarket.
    const bool catering = q["yyms"].AsString().trimmed() == S("餐饮模式");
    ShopMode->SetFirst(catering);
    CateringRows->setVisible(catering);
    // In supermarket mode the modes tab has little left to set, so the advanced tab is opened
    // instead.
    Tabs->setCurrentIndex(catering ? 0 : 1);
    // As above, a value other than "快餐模式" is shown as table service, with its two options visible.
    const bool fast = q["zcms"].AsString().trimmed() == S("快餐模式");
    ServiceMode->SetFirst(fast);
    tableServiceOptions->setVisible(!fast);
    PictureMode->SetFirst(settings::PictureTiles(q["zcpxs"].AsString()));
}

// A missing settings file, an empty choice and "使用本地数据库" select the local database; another text
// selects the network database.
void AdvancedSystemPage::LoadDatabaseBox() {
    const QString v = settings::IniExists() ? settings::DatabaseChoice().trimmed() : QString();
    databaseCombo->setCurrentIndex(v.isEmpty() || v == S("使用本地数据库") ? 0 : 1);
}

// Takes effect at once, without the save button. AtFirst is read before the knob moves: from
// catering it gives true, so the knob goes to the second place, the catering rows vanish and
// "超市模式" is stored.
void AdvancedSystemPage::ShopModeClick() {
    const bool toSupermarket = ShopMode->AtFirst();
    ShopMode->SetFirst(!toSupermarket);
    CateringRows->setVisible(!toSupermarket);
    settingsave::WriteSwitch(dm->conn, QStringLiteral("yyms"), toSupermarket ? S("超市模式") : S("餐饮模式"));
}

// The same pattern as the shop mode: leaving fast food shows the table options and stores "中餐模式",
// going back hides them and stores "快餐模式".
void AdvancedSystemPage::ServiceModeClick() {
    const bool toTables = ServiceMode->AtFirst();
    ServiceMode->SetFirst(!toTables);
    tableServiceOptions->setVisible(toTables);
    settingsave::WriteSwitch(dm->conn, QStringLiteral("zcms"), toTables ? S("中餐模式") : S("快餐模式"));
}

// Changes the stored value alone; no other control on the page depends on the pictures.
void AdvancedSystemPage::PictureModeClick() {
    const bool toPlain = PictureMode->AtFirst();
    PictureMode->SetFirst(!toPlain);
    settingsave::WriteSwitch(dm->conn, QStringLiteral("zcpxs"), toPlain ? S("无图片版") : S("有图片版"));
}

// Two steps: the user's right first, then the supplier's password. Lacking the right closes the
// whole back office, while a failed password just leaves the cover in place.
void AdvancedSystemPage::CoverButtonClick() {
    if (!Allowed("系统设置")) {
        Shell()->close();
        return;
    }
    if (AskServiceCode(this, S("请输入软件供应商提供的密码        "))) {
        advancedCover->hide();
        InfoBox(S("设置了该部分内容后，请重启软件系统，让设置生效！\r\n注意！分店ID等信息必须在系统使用初期就设定好，使用后尽量不要改动！"),
                this);
    } else {
        advancedCover->show();
        // Showing alone does not change the stacking order; raising makes sure the cover lies
        // above the fields.
        advancedCover->raise();
        InfoBox(S("密码错误！"), this);
    }
}

void AdvancedSystemPage::SaveButtonClick() {
    if (!Allowed("系统设置")) return;
    // The database choice goes to the file set.ini and not to a row, so it is written apart from
    // the save below. The outcome is kept and reported after the rows have been stored.
    const bool iniWritten = settings::WriteIniText(QStringLiteral("sjk"), QStringLiteral("SQLbb"), databaseCombo->currentText().trimmed());
    const QString error =
        settingsave::SaveRows(dm->conn, Session().SyncMode, Session().TillName, {SetallRow(), IdentityRow()});
    if (!error.isEmpty()) {
        qWarning("advanced settings not saved: %s", qPrintable(error));
        InfoBox(kSaveFailed, this);
        return;
    }
    // Reached when the rows are stored but the file could not be written; the user then gets this
    // note before the message about the rows.
    if (!iniWritten)
        InfoBox(S("数据库位置未能写入设置文件set.ini，请检查该文件是否可写后重新保存。"), this);
    InfoBox(S("保存成功。\r\n提示：请重启餐饮管理系统使您设置的内容生效。"), this);
}

// ---- 后台打印设置 ----------------------------------------------------------------
bool RefuseInSupermarket(QWidget *owner) {
    // Reads the shop mode from the table at each call, as the knob on the advanced page may have
    // changed it a moment ago. True means refused, with the user already told.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select yyms from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    if (settings::Supermarket(q["yyms"].AsString())) {
        InfoBox(S("您使用的是超市模式，不需设置后台打印。"), owner);
        return true;
    }
    return false;
}

PrintingPage::PrintingPage(TBackOfficeShell *shell) : BackOfficePage(shell, S("后台打印设置"), S("后台打印设置")) {
    QWidget *b = Body();
    auto *t1 = bopage::Caption(b, S("本系统支持市面上所有规格型号的POS打印机，请使用高级设置对后台打印机进行高级管理"), 16, 0, 760);
    t1->setWordWrap(true);
    bopage::Caption(b, S("请选择后台打印使用简易或高级打印设定，两者只能选其一"), 16, 34, 760);
    // A knob of 150 makes the switch 308 wide, so from x = 16 it ends at 324, clear of the button
    // at 360.
    PrintSwitch = new KnobSwitch(b, QStringLiteral("printSwitchTrack"), QStringLiteral("printSwitchKnob"), S("后台打印简易设置"),
                                 S("后台打印高级设置"), 150);
    PrintSwitch->move(16, 72);
    auto *adv = bopage::Action(b, QStringLiteral("advancedPrintingButton"), S("后台打印高级设置"), 360, 72, 180, 36);
    auto *stations = bopage::Action(b, QStringLiteral("printStationsButton"), S("后台打印位设置"), 556, 72, 180, 36);
    auto *warn = bopage::Caption(b, S("特别提示：为保证打印的稳定和高效性，请使用我司提供或建议使用的打印设备！"), 16, 116, 760);
    warn->setStyleSheet(QStringLiteral("QLabel{color:#eb6907;font-size:15px;}"));
    // The panel gets no size here. It is an empty frame for the form Tszdy2, found by its object
    // name; dockTop 156 puts it below the warning line that starts at 116.
    auto *panel = new QWidget(b);
    panel->setObjectName(QStringLiteral("kitchenPrintingDock"));
    panel->setProperty("dockTop", 156);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#kitchenPrintingDock{background:white;border:1px solid #d5dde8;}"));
    PrintSwitch->clicked = [this] { PrintSwitchClick(); };
    connect(adv, &QPushButton::clicked, this, [this] { InfoBox(S("该功能即将推出，敬请期待！"), this); });
    connect(stations, &QPushButton::clicked, this, [this] {
        Guard([] { bopage::OpenDialog(QStringLiteral("Tszcpw")); }, this);
    });
}

// Called before the page shows; false means it must not open. Otherwise the knob is set from the
// stored choice, and the docked form is visible just for simple printing.
bool PrintingPage::Load() {
    if (RefuseInSupermarket(this)) return false;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select htdy from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    const bool simple = settings::SimpleKitchenPrinting(q["htdy"].AsString());
    PrintSwitch->SetFirst(simple);
    if (QWidget *p = Shell()->Panel(QStringLiteral("kitchenPrintingDock"))) p->setVisible(simple);
    return true;
}

// The switch can move one way only. From simple printing it shows a notice and stays where it is;
// from a stored advanced setting it returns to simple, shows the panel again and stores the choice
// at once.
void PrintingPage::PrintSwitchClick() {
    if (PrintSwitch->AtFirst()) {
        InfoBox(S("后台打印高级设置功能即将推出，敬请期待！该功能能更稳定地支持市面上所有规格型号的POS打印机。"), this);
        return;
    }
    PrintSwitch->SetFirst(true);
    if (QWidget *p = Shell()->Panel(QStringLiteral("kitchenPrintingDock"))) p->show();
    settingsave::WriteSwitch(dm->conn, QStringLiteral("htdy"), S("后台简易打印"));
}

// ---- console 收银参数 --------------------------------------------------------------
CashierSettingsPage::CashierSettingsPage(TBackOfficeShell *shell) : BackOfficePage(shell, S("收银参数")) {
    // The save button lies under the tabs and serves them all together; the three builders each
    // add one tab, and the connections come last because they need the controls made there.
    Tabs = new QTabWidget(Body());
    Tabs->setObjectName(QStringLiteral("cashierTabs"));
    Tabs->setGeometry(8, 0, 740, 440);
    Tabs->setStyleSheet(QStringLiteral("QTabBar::tab{font-size:15px;padding:8px 22px;}"));
    buildBasicTab();
    buildAdvancedTab();
    buildStoreTab();
    cashierSaveButton = bopage::Action(Body(), QStringLiteral("cashierSaveButton"), S("保存"), 8, 452, 160, 48);

    // Follows the shop mode while it is being chosen, before anything is saved. Load sets the same
    // visibility for the value first shown.
    connect(yyms, &QComboBox::currentTextChanged, this,
            [this](const QString &t) { cashierScreenPanel->setVisible(t.trimmed() == S("餐饮模式")); });
    // Lets eventFilter see a double click on the tab, which brings out the hidden shop mode box.
    basicTab->installEventFilter(this);
    connect(unlockButton, &QPushButton::clicked, this, [this] { Guard([this] { unlockClicked(); }, this); });
    connect(cashierSaveButton, &QPushButton::clicked, this, [this] { Guard([this] { cashierSaveClicked(); }, this); });
    connect(initialiseButton, &QPushButton::clicked, this, [this] { Guard([this] { initialiseClicked(); }, this); });
}

// "基本": rounding, expiry warning, the hidden shop mode and the cashier screen.
void CashierSettingsPage::buildBasicTab() {
    basicTab = new QWidget;
    basicTab->setObjectName(QStringLiteral("basicTab"));
    bopage::Caption(basicTab, S("收银抹零规则："), 16, 12, 180);
    mlgz = Combo(basicTab, QStringLiteral("mlgz"), {S("不抹零"), S("零头舍去"), S("四舍五入")}, 200, 12, 200);
    bopage::Caption(basicTab, S("需精确到："), 420, 12, 100);
    mljq = Combo(basicTab, QStringLiteral("mljq"), {S("分"), S("角"), S("元")}, 520, 12, 100);
    bopage::Caption(basicTab, S("过期商品提前预警天数："), 16, 60, 180);
    // A spin box without a binding: ShellShown puts the value in and cashierSaveClicked writes it
    // to the row. Its range limits the days to 0 to 3650.
    kbzqyj = new QSpinBox(basicTab);
    kbzqyj->setObjectName(QStringLiteral("kbzqyj"));
    kbzqyj->setRange(0, 3650);
    kbzqyj->setGeometry(200, 60, 120, 36);
    kbzqyj->setStyleSheet(QStringLiteral("QSpinBox{font-size:16px;}"));
    auto *yymsCaption = bopage::Caption(basicTab, S("版本模式选择："), 360, 60, 140);
    yymsCaption->setObjectName(QStringLiteral("versionModeCaption"));
    yyms = Combo(basicTab, QStringLiteral("yyms"), {S("餐饮模式"), S("超市模式")}, 500, 60, 160);
    // Hidden but still bound, so the stored shop mode goes on deciding whether the cashier screen
    // panel shows.
    yymsCaption->hide();
    yyms->hide();
    buildCashierScreenPanel();
    Tabs->addTab(basicTab, S("基本"));
}

// The cashier screen choices of the catering mode.
void CashierSettingsPage::buildCashierScreenPanel() {
    cashierScreenPanel = new QWidget(basicTab);
    cashierScreenPanel->setObjectName(QStringLiteral("cashierScreenPanel"));
    cashierScreenPanel->setGeometry(10, 108, 700, 280);
    bopage::Caption(cashierScreenPanel, S("软件收银界面选择："), 6, 0, 200);
    // Radio buttons under one parent exclude each other. The two boxes keep the choice of service
    // apart from the choice of pictures, so one of each can be set.
    auto *modeBox = new QGroupBox(cashierScreenPanel);
    modeBox->setGeometry(6, 36, 320, 50);
    FastFood = new QRadioButton(S("快餐模式"), modeBox);
    FastFood->setGeometry(10, 10, 140, 30);
    TableService = new QRadioButton(S("中餐模式"), modeBox);
    TableService->setGeometry(160, 10, 140, 30);
    auto *picBox = new QGroupBox(cashierScreenPanel);
    picBox->setGeometry(340, 36, 320, 50);
    WithPictures = new QRadioButton(S("有图版"), picBox);
    WithPictures->setGeometry(10, 10, 140, 30);
    WithoutPictures = new QRadioButton(S("无图版"), picBox);
    WithoutPictures->setGeometry(160, 10, 140, 30);
    for (QRadioButton *r : {FastFood, TableService, WithPictures, WithoutPictures})
        r->setStyleSheet(QStringLiteral("QRadioButton{font-size:16px;}"));
    bopage::Caption(cashierScreenPanel, S("中餐模式下是否打印压桌单："), 6, 104, 240);
    zcyzd = Combo(cashierScreenPanel, QStringLiteral("zcyzd"), {S("打印压桌单"), S("不打印压桌单")}, 250, 104, 220);
    bopage::Caption(cashierScreenPanel, S("中餐模式下是否必须输入台号："), 6, 152, 240);
    zcth = Combo(cashierScreenPanel, QStringLiteral("zcth"), {S("可选择输入台号"), S("必须输入台号")}, 250, 152, 220);
}

// "高级": member database, payments and the supplier's store identity under its cover.
void CashierSettingsPage::buildAdvancedTab() {
    auto *adv = new QWidget;
    adv->setObjectName(QStringLiteral("TSgj"));
    bopage::Caption(adv, S("会员卡数据库位置："), 16, 12, 200);
    hyksjk = Combo(adv, QStringLiteral("hyksjk"), {S("使用本地数据库"), S("使用互联网数据库")}, 220, 12, 240);
    bopage::Caption(adv, S("微信支付宝支付商户ID："), 16, 60, 200);
    payid = Edit(adv, QStringLiteral("payid"), 220, 60, 240);
    QGroupBox *idg = Group(adv, QStringLiteral("supplierGroup"), S("以下内容请根据软件供应商提供信息进行设置"), 8, 110, 716, 170);
    bopage::Caption(idg, S("品牌编号："), 16, 36, 100);
    ppid = Edit(idg, QStringLiteral("ppid"), 116, 36, 220);
    bopage::Caption(idg, S("品牌名称："), 360, 36, 100);
    ppmc = Edit(idg, QStringLiteral("ppmc"), 460, 36, 240);
    bopage::Caption(idg, S("分店编号："), 16, 96, 100);
    fdid = Edit(idg, QStringLiteral("fdid"), 116, 96, 220);
    bopage::Caption(idg, S("分店名称："), 360, 96, 100);
    fd = Edit(idg, QStringLiteral("fd"), 460, 96, 240);
    // Lies under the cover like the fields above it, so it can be pressed only after the
    // supplier's password.
    initialiseButton = bopage::Action(adv, QStringLiteral("initialiseButton"), S("初始化"), 16, 300, 140, 44);
    supplierCover = new QWidget(adv);
    supplierCover->setObjectName(QStringLiteral("supplierCover"));
    supplierCover->setAttribute(Qt::WA_StyledBackground, true);
    supplierCover->setStyleSheet(QStringLiteral("#supplierCover{background:#f7f4fb;}"));
    // Tall enough for the initialise button, which ends at 300 + 44 = 344; the cover is created
    // last so that it lies on top.
    supplierCover->setGeometry(0, 0, 736, 400);
    unlockButton = bopage::Action(supplierCover, QStringLiteral("unlockButton"), S("请点击输入密码设置该部分内容"), 200, 160, 320, 52);
    Tabs->addTab(adv, S("高级"));
}

// "店面信息": the shop's name, address and phone.
void CashierSettingsPage::buildStoreTab() {
    auto *store = new QWidget;
    store->setObjectName(QStringLiteral("TSdmxx"));
    bopage::Caption(store, S("店名："), 16, 12, 110);
    pdm = Edit(store, QStringLiteral("pdm"), 126, 12, 400);
    bopage::Caption(store, S("店面地址："), 16, 60, 110);
    pdz = Edit(store, QStringLiteral("pdz"), 126, 60, 580);
    bopage::Caption(store, S("店面电话："), 16, 108, 110);
    pdh = Edit(store, QStringLiteral("pdh"), 126, 108, 300);
    // a phone number, as on the restaurant back office's page: digits and "-"
    touch::HookEdit(
        pdh,
        [](QChar c) {
            return touch::IsDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('\b') || c == QLatin1Char('\r');
        },
        nullptr);
    touch::DigitInput(pdh);
    Tabs->addTab(store, S("店面信息"));
}

// Binds the controls to rows that must be open by now, using the object names as columns. The
// radio buttons are not set here but in Load.
void CashierSettingsPage::ShellShown() {
    // the rows were reopened by the console; the cover is back every showing
    for (QComboBox *c : {mlgz, mljq, yyms, zcyzd, zcth, hyksjk}) BindDbComboBox(c, SetallRow(), c->objectName());
    BindDbEdit(payid, SetallRow(), QStringLiteral("payid"));
    for (QLineEdit *e : {ppid, ppmc, fdid, fd, pdz, pdh, pdm}) BindDbEdit(e, IdentityRow(), e->objectName());
    // A field is read only from an open data set; with a closed one an empty QVariant is passed on
    // in its place.
    kbzqyj->setValue(settings::ExpiryWarningDays(SetallRow()->Active() ? SetallRow()->FieldByName(QStringLiteral("kbzqyj")).Value()
                                                                        : QVariant()));
    supplierCover->show();
    supplierCover->raise();
    Tabs->setCurrentIndex(0);
}

// Shows the shop mode box and its caption. The page has no step that hides them again, so they
// stay visible until it is built anew.
void CashierSettingsPage::basicTabDoubleClicked() {
    yyms->show();
    if (auto *caption = basicTab->findChild<QLabel *>(QStringLiteral("versionModeCaption"))) caption->show();
}

// Takes the double click on the basic tab and ends it there; other events go on to the base class.
bool CashierSettingsPage::eventFilter(QObject *o, QEvent *e) {
    if (o == basicTab && e->type() == QEvent::MouseButtonDblClick) {
        basicTabDoubleClicked();
        return true;
    }
    return BackOfficePage::eventFilter(o, e);
}

// Needs yyms to be bound already, as the panel follows its text. The radio buttons have no
// binding, so their two columns are read from the table; a picture setting other than "无图片版"
// counts as with pictures.
void CashierSettingsPage::Load() {
    cashierScreenPanel->setVisible(yyms->currentText().trimmed() == S("餐饮模式"));
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zcms,zcpxs from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    (settings::TableService(q["zcms"].AsString()) ? TableService : FastFood)->setChecked(true);
    (q["zcpxs"].AsString().trimmed() == S("无图片版") ? WithoutPictures : WithPictures)->setChecked(true);
}

// Lifts the cover for this showing; ShellShown puts it back the next time.
void CashierSettingsPage::unlockClicked() {
    if (AskServiceCode(this, S("请输入服务商提供的密码        "))) {
        supplierCover->hide();
        InfoBox(S("设置了该部分内容后，请重启软件系统，让设置生效！"), this);
    } else {
        supplierCover->show();
        supplierCover->raise();
        InfoBox(S("密码错误！"), this);
    }
}

// Checks the right, completes the rows with what is not bound, saves in one call and, for a
// changed store identity, ends the program.
void CashierSettingsPage::cashierSaveClicked() {
    if (!Allowed("系统设置")) {
        Shell()->close();
        return;
    }
    // The spin box is not bound, so its value is put into the row here. Outside edit state a field
    // cannot be set, hence the test.
    if (SetallRow()->State() == dsEdit) SetallRow()->FieldByName(QStringLiteral("kbzqyj")).SetAsInteger(kbzqyj->value());
    // the identity is stored trimmed, as the rewrite compares it
    if (IdentityRow()->State() == dsEdit)
        for (QLineEdit *e : {ppid, ppmc, fdid, fd})
            if (e->text() != e->text().trimmed()) IdentityRow()->FieldByName(e->objectName()).SetAsString(e->text().trimmed());
    // The old identity comes from the session, which still holds the values the program is running
    // with; the new one comes from the trimmed edits. Both are filled by position, in the order
    // brand name, store number, store name, brand number, and must keep the same order to be
    // comparable.
    const TillSession &s = Session();
    const settings::StoreIdentity oldId{s.BrandName, s.StoreId, s.StoreName, s.BrandId};
    const settings::StoreIdentity newId{ppmc->text().trimmed(), fdid->text().trimmed(), fd->text().trimmed(),
                                        ppid->text().trimmed()};
    // The service and picture choices go along as texts, since the radio buttons are not bound to
    // the settings row.
    const settingsave::ConsoleSaveResult r = settingsave::SaveConsoleSettings(
        dm->conn, s.SyncMode, s.TillName, SetallRow(), IdentityRow(), TableService->isChecked() ? S("中餐模式") : S("快餐模式"),
        WithoutPictures->isChecked() ? S("无图片版") : S("有图片版"), oldId, newId);
    if (!r.error.isEmpty()) {
        qWarning("console settings not saved: %s", qPrintable(r.error));
        InfoBox(kSaveFailed, this);
        return;
    }
    // The session goes on holding the old store identity, which is why the program has to end and
    // cannot simply continue.
    if (r.restart) InfoBox(S("您修改了分店编号或分店名称，必须立刻重启系统以生效。现在系统自动退出。"), this);
    InfoBox(S("设置成功。"), this);
    if (r.restart) {
        // The window is closed before the program is ended. endProgram is a callback that may be
        // unset, and then just the window closes.
        Shell()->close();
        if (BackOfficeMainWindow().endProgram) BackOfficeMainWindow().endProgram();
    }
}

// Does nothing when settings are not synchronised in this sync mode or there is no upload object.
// Otherwise four tables are queued for a full update; offline they are queued without starting a
// synchronisation.
void CashierSettingsPage::initialiseClicked() {
    if (!settings::SettingsSynced(Session().SyncMode) || !dataUp) return;
    for (const char *t : {"zffs", "setall", "copyright", "thqu"})
        dataUp->QueueUpload(QString::fromLatin1(t), S("全表更新"), QString(), QString());
    if (IsInternetOnline()) dataUp->SyncWithInternet(0, 0);
}

// ---- console 数据备份及恢复 -----------------------------------------------------------
BackupPage::BackupPage(TBackOfficeShell *shell) : BackOfficePage(shell, S("数据备份及恢复")) {
    // The uploading and downloading buttons start long copies of the whole store; the other two
    // just open a dialog by its class name.
    QGroupBox *g = Group(Body(), QStringLiteral("internetBackupGroup"), S("互联网数据备份"), 8, 6, 740, 150);
    uploadButton = bopage::Action(g, QStringLiteral("uploadButton"), S("上传数据至服务器"), 20, 50, 240, 56);
    downloadButton = bopage::Action(g, QStringLiteral("downloadButton"), S("下载服务器数据至本地"), 290, 50, 240, 56);
    // the change queue: what waits, what was set aside, and why
    syncWindowButton = bopage::Action(g, QStringLiteral("syncWindowButton"), S("数据上传"), 560, 50, 160, 56);
    QGroupBox *t = Group(Body(), QStringLiteral("tablesGroup"), S("台号"), 8, 170, 740, 110);
    tablesButton = bopage::Action(t, QStringLiteral("tablesButton"), S("台号设置"), 20, 44, 200, 48);
    connect(uploadButton, &QPushButton::clicked, this, [this] { Guard([this] { uploadClicked(); }, this); });
    connect(downloadButton, &QPushButton::clicked, this, [this] { Guard([this] { downloadClicked(); }, this); });
    connect(syncWindowButton, &QPushButton::clicked, this, [this] {
        Guard([] { bopage::OpenDialog(QStringLiteral("TDataUp"), false); }, this);
    });
    connect(tablesButton, &QPushButton::clicked, this, [this] {
        Guard([] { bopage::OpenDialog(QStringLiteral("Tszth"), false); }, this);
    });
}

namespace {
// Copies the whole store: direction 0 uploads, the other value used, 1, downloads. The request is
// queued before the connection is tested, so being offline ends the call with a message after the
// request has been added.
void RunFullCopy(QWidget *owner, QPushButton *button, int direction) {
    if (direction == 0) dataUp->QueueUpload(QStringLiteral("all"), S("全表更新"), QString(), QString());
    else dataUp->QueueDownload(QStringLiteral("all"), S("全表更新"), QString(), QString());
    if (!IsInternetOnline()) {
        MessageBox(owner, S("电脑不能上网"), QString(), MB_OK);
        return;
    }
    // Disabled while waiting, so that a second press cannot start the same copy again; enabled
    // once the result is there.
    button->setEnabled(false);
    const ReplayResult r = dataUp->SyncWithInternetAndWait(1, direction);
    button->setEnabled(true);
    InfoBox(settingsave::BackupOutcomeText(direction, r), owner);
}
}  // namespace

// Copying the whole store either way replaces data wholesale: it takes the
// system settings right of the user at the till and the authorisation of one
// who holds it.
void BackupPage::uploadClicked() {
    // Right, confirmation and authorisation come in this order, and a refusal at one of them
    // returns before anything is queued.
    if (!Allowed("系统设置")) return;
    if (!YesNoBox(S("是否确定把本地数据库所有数据上传至互联网服务器备份？\r\n提示：本操作可能需要时间，请耐心等候。"), this))
        return;
    if (!AuthoriseOperation(S("系统设置"))) return;
    RunFullCopy(this, uploadButton, 0);
}

void BackupPage::downloadClicked() {
    if (!Allowed("系统设置")) return;
    if (!YesNoBox(S("是否确定将互联网备份的数据下载到本地电脑？\r\n本操作不可逆，请谨慎操作！\r\n提示：本操作可能需要时间，请耐心等候。"),
                  this))
        return;
    if (!AuthoriseOperation(S("系统设置"))) return;
    // The order of the tests matters: dmi and its connection are checked for null before Connected
    // is asked. Past this point connOS can be used for the comparison.
    if (!dataUp->SyncGateOpen() || !dmi || !dmi->connOS || !dmi->connOS->Connected()) {
        RunFullCopy(this, downloadButton, 1);  // offline or not synchronising: says so, as before
        return;
    }
    // What the download replaces, the users and rights above all.
    storedownload::Preview preview;
    // The comparison reads both databases before anything is replaced. If it throws, the user sees
    // the reason and the local data stays as it is.
    try {
        preview = storedownload::Compare(dm->conn, dmi->connOS, Session().StoreId.trimmed());
    } catch (const std::exception &e) {
        InfoBox(S("无法读取互联网备份的数据，未下载：") + QString::fromUtf8(e.what()), this);
        return;
    }
    // With no data of this store on the internet there is nothing to restore from, so it stops
    // before the local data is touched.
    if (!preview.storeOnInternet) {
        InfoBox(S("互联网数据库中没有本店的数据，未下载。"), this);
        return;
    }
    if (!YesNoBox(storedownload::ReplaceText(preview), this)) return;
    // Names the tables the download must leave alone. The local users are kept by default; the
    // list is emptied only when the users differ and the user agrees to replace them. With equal
    // users no question is asked and the local table stays.
    QStringList keepLocal{QStringLiteral("kcuser")};
    if (preview.UsersDiffer() && YesNoBox(storedownload::UsersText(preview), this)) keepLocal.clear();
    // A backup of everything first, so the download can be undone.
    const QString file = storedownload::BackupFile(sys::DataRoot());
    // The folder has to exist before the dump is written; mkpath creates the missing levels and
    // accepts a folder that is already there.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString why;
    // Without a complete backup the download does not start, since there would be no way back. The
    // reason filled in by the dump is shown to the user.
    if (!backup::DumpDatabase(dm->conn->Info(), file, &why, LibpqTlsOf(*dm->conn))) {
        InfoBox(S("下载前备份本地数据库没有成功，未下载：") + why, this);
        return;
    }
    // Queued only now, so that a refusal or a failed backup above leaves no request for a download
    // behind.
    dataUp->QueueDownload(QStringLiteral("all"), S("全表更新"), QString(), QString());
    downloadButton->setEnabled(false);
    const ReplayResult r = dataUp->DownloadStoreAndWait(keepLocal);
    downloadButton->setEnabled(true);
    // The text is put together from the outcome, the place of the backup and, if it applies, the
    // note on the kept users. The backup is named whatever the outcome, as it may be needed most
    // after a partial download.
    QString text = settingsave::BackupOutcomeText(1, r);
    text += S("\r\n下载前的数据已备份到：") + QDir::toNativeSeparators(file);
    if (!keepLocal.isEmpty()) text += S("\r\n本地的用户及权限已保留，未用互联网备份替换。");
    InfoBox(text, this);
}
