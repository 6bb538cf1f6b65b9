/*
 * Shows the member cards in a grid and runs the actions on them: adding, changing, deleting,
 * searching, importing, exporting, recharging and exchanging points. The page exists in a
 * restaurant and a console variant, which differ in columns, buttons and the forms docked beside
 * them. Grid, actions and card editor share the dataset of memberpage::Members(): this code puts a
 * row into insert or edit state, and the modal editor then works on that row. Most actions check
 * the user's right first and reload the list afterwards. A backup page forwards to the member
 * page, and two functions reset the docked recharge and points forms.
 */
#include "backoffice/MemberPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSignalBlocker>

#include "access/Rights.h"
#include "backoffice/BackOfficeBirthdays.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/MemberPageStore.h"
#include "backoffice/MemberCardEditor.h"
#include "backoffice/PointsExchange.h"
#include "checkout/MemberAdminHooks.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/Settings.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/SheetRead.h"
#include "ui/DbControls.h"
#include "ui/TForm.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The latest page of each kind, set by the constructor and cleared by the destructor, so that the
// refresh hook can find a living page without owning it.
MemberPage *restaurantPage = nullptr;
MemberPage *consolePage = nullptr;

// The order has to match the widths in buildMemberGrid: 17 columns, or 18 on the console, where
// the opening store comes second.
QVector<QPair<QString, QString>> Columns(bool console) {
    QVector<QPair<QString, QString>> c = {{QStringLiteral("kh"), S("卡号")}};
    if (console) c.append({QStringLiteral("kkfd"), S("开卡分店")});
    c += QVector<QPair<QString, QString>>{
        {QStringLiteral("name"), S("姓名")},   {QStringLiteral("sex"), S("性别")},     {QStringLiteral("dh1"), S("电话1")},
        {QStringLiteral("dh2"), S("电话2")},   {QStringLiteral("srcn"), S("阳历农历")}, {QStringLiteral("sry"), S("生日月")},
        {QStringLiteral("srr"), S("生日日")},  {QStringLiteral("hydj"), S("会员等级")}, {QStringLiteral("je"), S("余额")},
        {QStringLiteral("jf"), S("积分")},     {QStringLiteral("jffa"), S("积分方案")}, {QStringLiteral("zt"), S("状态")},
        {QStringLiteral("drqs"), S("到期日期")}, {QStringLiteral("kkrq"), S("开卡日期")}, {QStringLiteral("password"), S("密码")},
        {QStringLiteral("kkr"), S("开卡人")}};
    return c;
}

// Pads to two places and includes both ends: 0 to 12 gives the 13 entries "00" to "12", so an
// entry's index equals its number.
QStringList TwoDigits(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The card editor's lists: the levels of the brand on the member database in
// use, months "00"-"12", days "00"-"31".
void FillCardLists(Tszhyk *w, const QStringList &levels) {
    // Clearing and refilling a combo changes its current index; the blockers keep that from being
    // reported as if the user had chosen something.
    const QSignalBlocker a(w->levelCombo), b(w->birthMonthCombo), c(w->birthDayCombo);
    w->levelCombo->clear();
    w->levelCombo->addItems(levels);
    w->birthMonthCombo->clear();
    w->birthMonthCombo->addItems(TwoDigits(0, 12));
    w->birthDayCombo->clear();
    w->birthDayCombo->addItems(TwoDigits(0, 31));
}

QLineEdit *SearchEdit(QWidget *parent, const QString &name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setStyleSheet(bopage::EditStyle());
    return e;
}

bool DigitOrControl(QChar k) { return touch::IsDigit(k) || k == QLatin1Char('\b'); }
// Codes from 161 up let Chinese characters through. Below that, ASCII letters, digits and
// backspace pass, while a space or a hyphen is refused.
bool NameKey(QChar k) {
    return k.unicode() >= 161 || touch::IsDigit(k) || (k.unicode() < 128 && k.isLetter()) || k == QLatin1Char('\b');
}

}  // namespace

MemberPage::MemberPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : ListPage(shell, title, video) {
    const bool c = Console();
    buildBalanceBar();
    buildMemberGrid(c);
    buildSearchPanel();
    hookSearchEdits();
    buildActions(c);

    (c ? consolePage : restaurantPage) = this;
    // The hook captures no page and looks the pointers up at each call, so it outlives a destroyed
    // page and then does nothing. With both pages present the console page is refreshed.
    MemberAdmin().refreshMemberGrid = [] {
        if (MemberPage *p = consolePage ? consolePage : restaurantPage) p->RefreshMemberGrid();
    };
}

// The total balance of the cards and the kind of card shown.
void MemberPage::buildBalanceBar() {
    totalBalanceLabel = bopage::Caption(Body(), S("会员卡当前总余额：0元"), 10, 8, 330, 40);
    totalBalanceLabel->setObjectName(QStringLiteral("totalBalanceLabel"));
    totalBalanceLabel->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#d9480f;font-size:18px;font-weight:700;}"));
    memberKindCombo = new QComboBox(Body());
    memberKindCombo->setObjectName(QStringLiteral("memberKindCombo"));
    memberKindCombo->setStyleSheet(bopage::ComboStyle());
    memberKindCombo->addItems({S("全部"), memberpage::kLocalCards, memberpage::kChainCards});
    memberKindCombo->setGeometry(350, 6, 160, 40);
    memberKindCombo->setVisible(false);
    // Connected after the items are added: filling the empty combo moves its index from -1 to 0,
    // which would otherwise refresh the list before the grid has been built.
    connect(memberKindCombo, &QComboBox::currentIndexChanged, this, [this] { Run([this] { RefreshMemberGrid(); }); });
}

void MemberPage::buildMemberGrid(bool console) {
    memberGrid = MakeGrid(QStringLiteral("memberGrid"));
    // the grid and its export show whether a card has a password, never the password
    BindDbGrid(memberGrid, memberpage::Members(), Columns(console))
        ->SetShown(QStringLiteral("password"), [](const QVariant &stored) {
            return stored.toString().trimmed().isEmpty() ? QString() : S("已设置");
        });
    // One width for each entry of Columns(false), in the same order. The console's extra column is
    // second there, so its width goes in at index 1.
    QVector<int> widths = {110, 90, 60, 130, 130, 90, 70, 70, 90, 90, 70, 80, 60, 90, 90, 70, 80};
    if (console) widths.insert(1, 100);
    KeepColumnWidths(memberGrid, widths);
    // Goes through ModifyClick, so a double click meets the same right and store checks as the
    // button.
    connect(memberGrid, &QTableView::doubleClicked, this, [this] { Run([this] { ModifyClick(); }); });
}

// "会员查询": card, name and phone search and the birthdays within some days.
void MemberPage::buildSearchPanel() {
    searchPanel = new QWidget(Body());
    searchPanel->setObjectName(QStringLiteral("searchPanel"));
    searchPanel->setAttribute(Qt::WA_StyledBackground, true);
    searchPanel->setStyleSheet(QStringLiteral("#searchPanel{background:white;border:1px solid #c9d3df;border-radius:6px;}"));
    auto row = [this](const char *caption, QLineEdit *e, int y) {
        bopage::Caption(searchPanel, S(caption), 10, y, 60, 40);
        e->setGeometry(66, y, 150, 40);
    };
    cardSearchEdit = SearchEdit(searchPanel, QStringLiteral("cardSearchEdit"));
    nameSearchEdit = SearchEdit(searchPanel, QStringLiteral("nameSearchEdit"));
    phoneSearchEdit = SearchEdit(searchPanel, QStringLiteral("phoneSearchEdit"));
    row("卡号：", cardSearchEdit, 10);
    row("姓名：", nameSearchEdit, 58);
    row("电话：", phoneSearchEdit, 106);
    memberFindButton = bopage::Action(searchPanel, QStringLiteral("memberFindButton"), S("查找"), 10, 156, 206, 44);
    auto *line = new QWidget(searchPanel);
    line->setGeometry(10, 214, 206, 1);
    line->setStyleSheet(QStringLiteral("background:#d5dde8;"));
    birthdayDaysEdit = SearchEdit(searchPanel, QStringLiteral("birthdayDaysEdit"));
    birthdayDaysEdit->setText(QStringLiteral("30"));
    birthdayDaysEdit->setGeometry(10, 228, 80, 40);
    bopage::Caption(searchPanel, S("天内生日"), 96, 228, 120, 40);
    memberBirthdayButton = bopage::Action(searchPanel, QStringLiteral("memberBirthdayButton"), S("查找生日会员"), 10, 276, 206, 44);
    remindAtStartCheck = new QCheckBox(S("系统启动时提醒"), searchPanel);
    remindAtStartCheck->setObjectName(QStringLiteral("remindAtStartCheck"));
    remindAtStartCheck->setGeometry(10, 328, 206, 36);
    remindAtStartCheck->setStyleSheet(QStringLiteral("QCheckBox{font-size:16px;color:#1f2937;background:transparent;}"
                                              "QCheckBox::indicator{width:22px;height:22px;}"));
    searchPanel->hide();
    connect(memberFindButton, &QPushButton::clicked, this, [this] { Run([this] { findClicked(); }); });
    connect(memberBirthdayButton, &QPushButton::clicked, this, [this] { Run([this] { birthdayClicked(); }); });
    // clicked: only the user's change writes the setting
    connect(remindAtStartCheck, &QCheckBox::clicked, this, [this] { Run([this] { remindAtStartClicked(); }); });
}

// Enter in a search edit searches; the number edits take half-width input.
void MemberPage::hookSearchEdits() {
    // One handler for three edits: Enter is swallowed after starting the search, and the flag
    // picks the filter for the remaining keys, names or digits.
    auto enterSearch = [this](QChar k, bool name) {
        if (k == QLatin1Char('\r')) {
            Run([this] { findClicked(); });
            return false;
        }
        return name ? NameKey(k) : DigitOrControl(k);
    };
    touch::HookEdit(cardSearchEdit, [enterSearch](QChar k) { return enterSearch(k, false); }, [this] { touch::AlphanumericInput(cardSearchEdit); });
    touch::HookEdit(nameSearchEdit, [enterSearch](QChar k) { return enterSearch(k, true); }, nullptr);
    touch::HookEdit(phoneSearchEdit, [enterSearch](QChar k) { return enterSearch(k, false); }, [this] { touch::AlphanumericInput(phoneSearchEdit); });
    touch::HookEdit(
        birthdayDaysEdit,
        [this](QChar k) {
            if (k == QLatin1Char('\r')) {
                Run([this] { birthdayClicked(); });
                return false;
            }
            return DigitOrControl(k);
        },
        [this] { touch::DigitInput(birthdayDaysEdit); });
    for (QLineEdit *e : {cardSearchEdit, phoneSearchEdit, birthdayDaysEdit}) touch::DigitInput(e);
}

void MemberPage::buildActions(bool console) {
    AddAction(QStringLiteral("memberAddButton"), S("添加"), [this] { AddClick(); });
    AddAction(QStringLiteral("memberEditButton"), S("修改"), [this] { ModifyClick(); });
    AddAction(QStringLiteral("memberDeleteButton"), S("删除"), [this] { DeleteClick(); });
    AddAction(QStringLiteral("memberSearchButton"), S("会员查询"), [this] { SearchPanelClick(); });
    // The console page leaves these four out; MemberBackupPage offers import and export by calling
    // this page's own methods.
    if (!console) {
        AddAction(QStringLiteral("memberImportButton"), S("导入数据"), [this] { ImportClick(); });
        AddAction(QStringLiteral("memberExportButton"), S("导出数据"), [this] { ExportClick(); });
        AddAction(QStringLiteral("memberRechargeButton"), S("会员充值"), [this] { RechargeClick(); });
        AddAction(QStringLiteral("memberPointsButton"), S("积分兑换"), [this] { PointsClick(); });
    }
}

MemberPage::~MemberPage() {
    // Cleared only if it still points here, because a later page of the same kind may have taken
    // the place.
    if (restaurantPage == this) restaurantPage = nullptr;
    if (consolePage == this) consolePage = nullptr;
}

void MemberPage::ShellShown() {
    {
        const QSignalBlocker block(remindAtStartCheck);
        remindAtStartCheck->setChecked(settings::RemindBirthdays());
    }
    RefreshMemberGrid();
}

// The base class lays out the grid first, then an open search panel takes its strip on the right.
// With a body 1000 wide the grid becomes 1000 - 16 - 228 - 8 = 748 wide and the panel starts at
// 764, leaving a margin of 8. Here m_searchPercent only tells open from closed; the panel's width
// is fixed.
void MemberPage::Relayout() {
    ListPage::Relayout();
    const bool open = m_searchPercent != 0;
    searchPanel->setVisible(open);
    if (!open) return;
    const int w = 228;
    const QRect g = memberGrid->geometry();
    memberGrid->setGeometry(g.x(), g.y(), Body()->width() - 16 - w - 8, g.height());
    // At least 372 high, since the last control, the reminder check box, ends at 328 + 36 = 364.
    searchPanel->setGeometry(Body()->width() - 8 - w, g.y(), w, qMax(g.height(), 372));
}

void MemberPage::RefreshMemberGrid() {
    // The choice between local and chain cards applies only on the console with internet members.
    // Elsewhere the combo is hidden and an empty kind is passed, so a choice left in it has no
    // effect.
    const bool filter = Console() && memberpage::InternetMembers();
    memberKindCombo->setVisible(filter);
    totalBalanceLabel->setText(memberpage::RefreshList(memberpage::Members(), filter ? memberKindCombo->currentText() : QString()));
}

void MemberPage::NewMemberCard(const QString &card) {
    // OpenNewCard would open a closed dataset too, but without the kind filter and without
    // updating the total balance.
    if (!memberpage::Members()->Active()) RefreshMemberGrid();
    OpenNewCard(card, Console(), !Console(), this);
    RefreshMemberGrid();
}

// Opens the card editor on a freshly appended row. The order is fixed: the dataset must be open
// and modifiable before Append, and the defaults must be in the row before the editor is shown.
// True means that the editor was shown, not that a card was saved; false means that the data could
// not be changed and no row was appended.
bool OpenNewCard(const QString &card, bool numbered, bool overLayer, QWidget *owner) {
    TADOQuery *ds = memberpage::Members();
    if (!ds->Active()) memberpage::RefreshList(ds, QString());
    if (!ds->CanModify()) {
        MessageBox(owner, S("当前数据库不能被修改。"), S("错误"), MB_OK | MB_ICONWARNING);
        return false;
    }
    const QStringList levels = memberpage::Levels();
    Tszhyk *w = szhyk.get();
    FillCardLists(w, levels);
    ds->Append();
    // The first level is the default; value(0) yields an empty string when the brand has no
    // levels, where an index would be out of range.
    memberpage::FillNewCard(ds, card, numbered, levels.value(0));
    // The window may still carry the state of the card edited before: ModifyClick sets OldCardNo
    // and can lock the number edit. An empty OldCardNo marks the card as new.
    w->OldCardNo.clear();
    w->OldPassword.clear();
    w->cardNumberEdit->setEnabled(true);
    if (overLayer) background2->show();
    w->ShowModal();
    return true;
}

void ShowNewMemberCard(const QString &card) {
    if (OpenNewCard(card, true, true, nullptr)) ::RefreshMemberGrid();
}

void MemberPage::AddClick() {
    if (Console()) {
        Shell()->ShowHelpPicture(QStringLiteral("hytj"));
        // Checked before the docked forms are freed, so a refusal leaves both docks as they were.
        if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
        // the docked recharge and level forms are freed while the card editor is open
        FreeWindow(QStringLiteral("Tszhykcz"));
        FreeWindow(QStringLiteral("Tszhykdj"));
        NewMemberCard(QString());
        // NewMemberCard returns once the modal editor has closed, saved or not, so both docks are
        // filled again in either case.
        Shell()->EmbedForm(QStringLiteral("Tszhykcz"), QStringLiteral("rechargeDock"));
        Shell()->EmbedForm(QStringLiteral("Tszhykdj"), QStringLiteral("memberTypeDock"));
        return;
    }
    if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
    NewMemberCard();
}

// The refusals come before Edit, so that none of them leaves the shared dataset in edit state: no
// right, no current card, a card of another store, a dataset that cannot be modified.
void MemberPage::ModifyClick() {
    if (!CheckUserRight(Session().UserNo, S("修改会员"))) return;
    TADOQuery *ds = memberpage::Members();
    const QString card = CurrentText(ds, QStringLiteral("kh"));
    if (card.isEmpty()) {
        Info(S("无内容可修改。"));
        return;
    }
    if (memberpage::AnotherStoresCard(ds)) {
        Info(S("该会员卡属于其他门店，只能在该门店修改。"));
        return;
    }
    if (!ds->CanModify()) {
        Error(S("当前数据库不能被修改。"));
        return;
    }
    Tszhyk *w = szhyk.get();
    FillCardLists(w, memberpage::Levels());
    ds->Edit();
    // A filled OldCardNo marks an existing card and keeps the number it had, in case the user
    // types a new one.
    w->OldCardNo = card;
    if (Console()) {
        w->cardNumberEdit->setEnabled(false);
        FreeWindow(QStringLiteral("Tszhykdj"));
        w->ShowModal();
        Shell()->EmbedForm(QStringLiteral("Tszhykdj"), QStringLiteral("memberTypeDock"));
    } else {
        // the brand's database keeps a card's number: its money and movements go by it
        w->cardNumberEdit->setEnabled(!memberdb::CardFunctions(memberdb::Connection()));
        background2->show();
        w->ShowModal();
    }
}

// Asks for confirmation only after the right, the current card and its store have passed.
void MemberPage::DeleteClick() {
    if (!CheckUserRight(Session().UserNo, S("删除会员"))) return;
    TADOQuery *ds = memberpage::Members();
    const QString card = CurrentText(ds, QStringLiteral("kh"));
    if (card.isEmpty()) {
        Info(S("无内容可删除。"));
        return;
    }
    if (memberpage::AnotherStoresCard(ds)) {
        Info(S("该会员卡属于其他门店，只能在该门店删除。"));
        return;
    }
    if (!Ask(S("您确定要删除吗？"))) return;
    try {
        // Deletes by card number and not through the dataset, hence the Refresh at the end. On
        // failure the cause goes to the log, the user gets the short message, and the list is not
        // reloaded.
        memberpage::DeleteCard(card, Session().SyncMode);
    } catch (const std::exception &e) {
        qWarning("card %s not deleted: %s", qPrintable(card), e.what());
        Error(S("删除失败"));
        return;
    }
    ds->Refresh();
}

// Works as a switch. Opening empties the search edits and puts the days back to 30; closing only
// hides the panel and does not reload the list.
void MemberPage::SearchPanelClick() {
    if (m_searchPercent != 0) {
        m_searchPercent = 0;
        Relayout();
        return;
    }
    m_searchPercent = 22;
    cardSearchEdit->clear();
    nameSearchEdit->clear();
    phoneSearchEdit->clear();
    birthdayDaysEdit->setText(QStringLiteral("30"));
    Relayout();
    cardSearchEdit->setFocus();
}

void MemberPage::findClicked() {
    memberpage::Search(memberpage::Members(), cardSearchEdit->text(), nameSearchEdit->text(), phoneSearchEdit->text());
}

// Spaces around the number are accepted, but an empty or non-numeric text throws before any
// search.
void MemberPage::birthdayClicked() {
    bool ok = false;
    const int days = birthdayDaysEdit->text().trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error(("'" + birthdayDaysEdit->text() + "' is not a valid integer value").toStdString());
    const QString found = birthdays::RemindMemberBirthdays(days);
    // Has to be caught before the split below, because splitting an empty string gives one empty
    // card number and not an empty list.
    if (found.isEmpty()) {
        MessageBox(nullptr, birthdayDaysEdit->text() + S("天内没有会员生日。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The found cards arrive as one text with commas: "1001,1005" becomes two numbers, and the
    // list shows those cards.
    memberpage::ShowCards(memberpage::Members(), found.split(QLatin1Char(',')));
}

// Stores the days together with the yes or no, so a changed number of days reaches the settings at
// the next click on the check box.
void MemberPage::remindAtStartClicked() {
    settings::WriteIniText(QStringLiteral("tx"), QStringLiteral("srtx"),
                           remindAtStartCheck->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    settings::WriteIniText(QStringLiteral("tx"), QStringLiteral("srday"), birthdayDaysEdit->text());
}

void MemberPage::ImportClick() {
    if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
    // Refused before the user has to pick a file. ImportFile repeats this check and the right, so
    // it also holds when called directly with a path.
    if (memberpage::InternetMembers()) {
        Info(memberpage::InternetRefusal());
        return;
    }
    Info(memberpage::ImportReminder());
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("importDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setNameFilters({QStringLiteral("*.xls"), QStringLiteral("*.xlsx")});
    if (modal::RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    ImportFile(dlg.selectedFiles().first().trimmed());
}

void MemberPage::ImportFile(const QString &path) {
    if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
    if (memberpage::InternetMembers()) {
        Info(memberpage::InternetRefusal());
        return;
    }
    // The sheet is read completely before the import starts, so a file that cannot be read changes
    // no card.
    SheetRows sheet;
    try {
        sheet = ReadSheet(path, 0);
    } catch (const ESheetError &e) {
        Error(e.Message());
        return;
    }
    // The right to recharge goes in as a callback, so it is looked up when the import asks for it.
    // The outcome then steers this page: an empty message shows nothing, the caption chooses
    // between error and information, and refresh tells whether to reload the list.
    const memberpage::ImportOutcome o = memberpage::ImportSheet(
        sheet, Console(), dm->conn, [] { return CheckUserRight(Session().UserNo, S("会员充值")); });
    if (!o.message.isEmpty()) {
        if (o.caption == S("错误")) Error(o.message);
        else Info(o.message);
    }
    if (o.refresh) RefreshMemberGrid();
}

// The members' file holds every card with its balance: for users who may change members.
void MemberPage::ExportClick() {
    if (!CheckUserRight(Session().UserNo, S("修改会员"))) return;
    Shell()->ExportGrid(memberGrid, S("会员卡资料"));
}

void MemberPage::RechargeClick() {
    if (!CheckUserRight(Session().UserNo, S("会员充值"))) return;
    // The card under the cursor is handed over as a starting point. The list is reloaded
    // afterwards because a recharge changes the balance in the row and in the total.
    ShowRecharge(CurrentText(memberpage::Members(), QStringLiteral("kh")));
    RefreshMemberGrid();
}

void MemberPage::PointsClick() {
    if (!CheckUserRight(Session().UserNo, S("会员积分兑换"))) return;
    ShowPointsExchange(CurrentText(memberpage::Members(), QStringLiteral("kh")));
    RefreshMemberGrid();
}

// ---------------------------------------------------------------- backup page

MemberBackupPage::MemberBackupPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : ListPage(shell, title, video) {
    auto *box = new QWidget(Body());
    box->setObjectName(QStringLiteral("MemberBackupBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#MemberBackupBox{background:white;border-radius:6px;}"));
    box->setGeometry(10, 10, 640, 210);
    bopage::Caption(box, S("把全部会员卡资料导出为EXCEL等格式的文件保存，可用于备份。"), 16, 8, 600, 40)->setWordWrap(true);
    memberExportButton = bopage::Action(box, QStringLiteral("memberExportButton"), S("导出数据"), 16, 52, 200, 44);
    bopage::Caption(box, S("从EXCEL会员卡资料表格导入会员卡，表格的列名与会员表格相同。"), 16, 108, 600, 40)->setWordWrap(true);
    memberImportButton = bopage::Action(box, QStringLiteral("memberImportButton"), S("导入数据"), 16, 152, 200, 44);
    connect(memberExportButton, &QPushButton::clicked, this, [this] {
        Run([this] {
            // The member page is looked up at each click and not kept, so the order in which the
            // pages are built does not matter; without one the click does nothing.
            if (MemberPage *p = Members()) p->ExportClick();
        });
    });
    connect(memberImportButton, &QPushButton::clicked, this, [this] {
        Run([this] {
            if (MemberPage *p = Members()) p->ImportClick();
        });
    });
}

// Returns the first member page among the shell's children, at any depth, or null if there is
// none. The shell's pages are not owned here.
MemberPage *MemberBackupPage::Members() const {
    for (BackOfficePage *p : Shell()->findChildren<BackOfficePage *>())
        if (auto *mp = qobject_cast<MemberPage *>(p)) return mp;
    return nullptr;
}

// ---------------------------------------------------------------- docked pages

void ResetRechargePage() {
    // Looks for an existing form and does not create one: when no recharge form is open there is
    // nothing to reset.
    auto *w = qobject_cast<Tszhykcz *>(FindWindowInstance(QStringLiteral("Tszhykcz")));
    if (!w) return;
    w->handedCard->clear();
    w->creditedLabel->setText(QStringLiteral("0"));
    w->bonusLabel->setText(QStringLiteral("0"));
    w->spareEdit->clear();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zffs from zffs where xz=:cash or xz=:platform order by id asc limit 4"));
    q.Param(QStringLiteral("cash"), S("现金支付"));
    q.Param(QStringLiteral("platform"), S("支付平台"));
    q.Open();
    int i = 1;
    // The zf entries are counted from 1, so i starts there and the bound of 4 matches the query's
    // limit. With three rows found, zf[1] to zf[3] get new texts and zf[4] keeps its own.
    for (q.First(); !q.Eof() && i <= 4; q.Next(), ++i) w->zf[i]->setText(q["zffs"].AsString().trimmed());
    // Set before ShowPaymentPanels, which gets no arguments and so has to go by the form's own
    // state: cash as the first method, no second one.
    w->PayMethod1 = S("现金");
    w->PayMethod2.clear();
    w->ShowPaymentPanels();
    TADOQuery all(dm->conn);
    // Unlike the four names above, this list takes the payment methods of every kind, in id order.
    all.SetSQL(QStringLiteral("select zffs from zffs order by id asc"));
    all.Open();
    w->firstMethodList->clear();
    for (all.First(); !all.Eof(); all.Next()) w->firstMethodList->addItem(all["zffs"].AsString().trimmed());
    // An empty table leaves the list without a selection, since there is no index 0 to choose.
    if (w->firstMethodList->count()) w->firstMethodList->setCurrentIndex(0);
    for (QLabel *l : {w->cardNumber, w->memberName, w->addressForm, w->balance}) l->clear();
    w->cardEdit->clear();
    w->cardEdit->setFocus();
}

// Brings an open points form back to its empty state for the next member; without such a form it
// returns at once.
void ResetPointsPage() {
    auto *w = qobject_cast<Tszjfdh *>(FindWindowInstance(QStringLiteral("Tszjfdh")));
    if (!w) return;
    w->handedCard->clear();
    w->giftMemo->clear();
    w->pointsEdit->clear();
    for (QLabel *l : {w->cardNumber, w->memberName, w->memberTitle, w->currentPoints}) l->clear();
    w->cardNumberEdit->clear();
    // Called directly because clearing the memo in code is no leaving of the edit; it has to
    // follow the clear above, or the hint would be wiped again.
    w->giftMemoExit();  // the grey hint text
    w->cardNumberEdit->setFocus();
}
