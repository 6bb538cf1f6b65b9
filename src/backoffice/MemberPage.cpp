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
#include "backoffice/Uszhyk.h"
#include "backoffice/Uszjfdh.h"
#include "checkout/MemberAdminHooks.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/DataModules.h"
#include "data/Settings.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/SheetRead.h"
#include "ui/DbControls.h"
#include "ui/TForm.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

MemberPage *restaurantPage = nullptr;
MemberPage *consolePage = nullptr;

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

QStringList TwoDigits(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The card editor's lists: the levels of the brand on the member database in
// use, months "00"-"12", days "00"-"31".
void FillCardLists(Tszhyk *w, const QStringList &levels) {
    const QSignalBlocker a(w->RzDBComboBox6), b(w->RzDBComboBox3), c(w->RzDBComboBox4);
    w->RzDBComboBox6->clear();
    w->RzDBComboBox6->addItems(levels);
    w->RzDBComboBox3->clear();
    w->RzDBComboBox3->addItems(TwoDigits(0, 12));
    w->RzDBComboBox4->clear();
    w->RzDBComboBox4->addItems(TwoDigits(0, 31));
}

QLineEdit *SearchEdit(QWidget *parent, const QString &name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setStyleSheet(bopage::EditStyle());
    return e;
}

bool DigitOrControl(QChar k) { return touch::IsDigit(k) || k == QLatin1Char('\b'); }
bool NameKey(QChar k) {
    return k.unicode() >= 161 || touch::IsDigit(k) || (k.unicode() < 128 && k.isLetter()) || k == QLatin1Char('\b');
}

}  // namespace

MemberPage::MemberPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : ListPage(shell, title, video) {
    const bool c = Console();
    RzLabel4 = bopage::Caption(Body(), S("会员卡当前总余额：0元"), 10, 8, 330, 40);
    RzLabel4->setObjectName(QStringLiteral("RzLabel4"));
    RzLabel4->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#d9480f;font-size:18px;font-weight:700;}"));
    RzComboBox3 = new QComboBox(Body());
    RzComboBox3->setObjectName(QStringLiteral("RzComboBox3"));
    RzComboBox3->setStyleSheet(bopage::ComboStyle());
    RzComboBox3->addItems({S("全部"), memberpage::kLocalCards, memberpage::kChainCards});
    RzComboBox3->setGeometry(350, 6, 160, 40);
    RzComboBox3->setVisible(false);
    connect(RzComboBox3, &QComboBox::currentIndexChanged, this, [this] { Run([this] { RefreshMemberGrid(); }); });

    DBGridEh4 = MakeGrid(QStringLiteral("DBGridEh4"));
    // the grid and its export show whether a card has a password, never the password
    BindDbGrid(DBGridEh4, memberpage::Members(), Columns(c))
        ->SetShown(QStringLiteral("password"), [](const QVariant &stored) {
            return stored.toString().trimmed().isEmpty() ? QString() : S("已设置");
        });
    QVector<int> widths = {110, 90, 60, 130, 130, 90, 70, 70, 90, 90, 70, 80, 60, 90, 90, 70, 80};
    if (c) widths.insert(1, 100);
    KeepColumnWidths(DBGridEh4, widths);
    connect(DBGridEh4, &QTableView::doubleClicked, this, [this] { Run([this] { ModifyClick(); }); });

    // the search panel
    RzSplitter1 = new QWidget(Body());
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzSplitter1->setAttribute(Qt::WA_StyledBackground, true);
    RzSplitter1->setStyleSheet(QStringLiteral("#RzSplitter1{background:white;border:1px solid #c9d3df;border-radius:6px;}"));
    auto row = [this](const char *caption, QLineEdit *e, int y) {
        bopage::Caption(RzSplitter1, S(caption), 10, y, 60, 40);
        e->setGeometry(66, y, 150, 40);
    };
    RzEdit1 = SearchEdit(RzSplitter1, QStringLiteral("RzEdit1"));
    RzEdit2 = SearchEdit(RzSplitter1, QStringLiteral("RzEdit2"));
    RzEdit3 = SearchEdit(RzSplitter1, QStringLiteral("RzEdit3"));
    row("卡号：", RzEdit1, 10);
    row("姓名：", RzEdit2, 58);
    row("电话：", RzEdit3, 106);
    BitBtn41 = bopage::Action(RzSplitter1, QStringLiteral("BitBtn41"), S("查找"), 10, 156, 206, 44);
    auto *line = new QWidget(RzSplitter1);
    line->setGeometry(10, 214, 206, 1);
    line->setStyleSheet(QStringLiteral("background:#d5dde8;"));
    RzEdit4 = SearchEdit(RzSplitter1, QStringLiteral("RzEdit4"));
    RzEdit4->setText(QStringLiteral("30"));
    RzEdit4->setGeometry(10, 228, 80, 40);
    bopage::Caption(RzSplitter1, S("天内生日"), 96, 228, 120, 40);
    BitBtn42 = bopage::Action(RzSplitter1, QStringLiteral("BitBtn42"), S("查找生日会员"), 10, 276, 206, 44);
    RzCheckBox1 = new QCheckBox(S("系统启动时提醒"), RzSplitter1);
    RzCheckBox1->setObjectName(QStringLiteral("RzCheckBox1"));
    RzCheckBox1->setGeometry(10, 328, 206, 36);
    RzCheckBox1->setStyleSheet(QStringLiteral("QCheckBox{font-size:16px;color:#1f2937;background:transparent;}"
                                              "QCheckBox::indicator{width:22px;height:22px;}"));
    RzSplitter1->hide();
    connect(BitBtn41, &QPushButton::clicked, this, [this] { Run([this] { BitBtn41Click(); }); });
    connect(BitBtn42, &QPushButton::clicked, this, [this] { Run([this] { BitBtn42Click(); }); });
    // clicked: only the user's change writes the setting
    connect(RzCheckBox1, &QCheckBox::clicked, this, [this] { Run([this] { RzCheckBox1Click(); }); });
    auto enterSearch = [this](QChar k, bool name) {
        if (k == QLatin1Char('\r')) {
            Run([this] { BitBtn41Click(); });
            return false;
        }
        return name ? NameKey(k) : DigitOrControl(k);
    };
    touch::HookEdit(RzEdit1, [enterSearch](QChar k) { return enterSearch(k, false); }, [this] { touch::AlphanumericInput(RzEdit1); });
    touch::HookEdit(RzEdit2, [enterSearch](QChar k) { return enterSearch(k, true); }, nullptr);
    touch::HookEdit(RzEdit3, [enterSearch](QChar k) { return enterSearch(k, false); }, [this] { touch::AlphanumericInput(RzEdit3); });
    touch::HookEdit(
        RzEdit4,
        [this](QChar k) {
            if (k == QLatin1Char('\r')) {
                Run([this] { BitBtn42Click(); });
                return false;
            }
            return DigitOrControl(k);
        },
        [this] { touch::AlphanumericInput(RzEdit4); });

    AddAction(c ? QStringLiteral("BitBtn30") : QStringLiteral("FlatButton32"), S("添加"), [this] { AddClick(); });
    AddAction(c ? QStringLiteral("BitBtn31") : QStringLiteral("FlatButton33"), S("修改"), [this] { ModifyClick(); });
    AddAction(c ? QStringLiteral("BitBtn32") : QStringLiteral("FlatButton34"), S("删除"), [this] { DeleteClick(); });
    AddAction(c ? QStringLiteral("BitBtn40") : QStringLiteral("FlatButton37"), S("会员查询"), [this] { SearchPanelClick(); });
    if (!c) {
        AddAction(QStringLiteral("FlatButton36"), S("导入数据"), [this] { ImportClick(); });
        AddAction(QStringLiteral("FlatButton35"), S("导出数据"), [this] { ExportClick(); });
        AddAction(QStringLiteral("FlatButton38"), S("会员充值"), [this] { RechargeClick(); });
        AddAction(QStringLiteral("FlatButton39"), S("积分兑换"), [this] { PointsClick(); });
    }

    (c ? consolePage : restaurantPage) = this;
    MemberAdmin().refreshMemberGrid = [] {
        if (MemberPage *p = consolePage ? consolePage : restaurantPage) p->RefreshMemberGrid();
    };
    MemberWindows().newMemberCard = [](const QString &card) {
        if (consolePage) consolePage->NewMemberCard(card);
    };
}

MemberPage::~MemberPage() {
    if (restaurantPage == this) restaurantPage = nullptr;
    if (consolePage == this) consolePage = nullptr;
}

void MemberPage::ShellShown() {
    {
        const QSignalBlocker block(RzCheckBox1);
        RzCheckBox1->setChecked(settings::RemindBirthdays());
    }
    RefreshMemberGrid();
}

void MemberPage::Relayout() {
    ListPage::Relayout();
    const bool open = m_searchPercent != 0;
    RzSplitter1->setVisible(open);
    if (!open) return;
    const int w = 228;
    const QRect g = DBGridEh4->geometry();
    DBGridEh4->setGeometry(g.x(), g.y(), Body()->width() - 16 - w - 8, g.height());
    RzSplitter1->setGeometry(Body()->width() - 8 - w, g.y(), w, qMax(g.height(), 372));
}

void MemberPage::RefreshMemberGrid() {
    const bool filter = Console() && memberpage::InternetMembers();
    RzComboBox3->setVisible(filter);
    RzLabel4->setText(memberpage::RefreshList(memberpage::Members(), filter ? RzComboBox3->currentText() : QString()));
}

void MemberPage::NewMemberCard(const QString &card) {
    TADOQuery *ds = memberpage::Members();
    if (!ds->Active()) RefreshMemberGrid();
    if (!ds->CanModify()) {
        Error(S("当前数据库不能被修改。"));
        return;
    }
    const QStringList levels = memberpage::Levels();
    Tszhyk *w = szhyk.get();
    FillCardLists(w, levels);
    ds->Append();
    memberpage::FillNewCard(ds, card, Console(), levels.value(0));
    w->OldCardNo.clear();
    w->OldPassword.clear();
    if (Console()) {
        w->RzDBEdit1->setEnabled(true);
    } else {
        background2->show();
    }
    w->ShowModal();
    RefreshMemberGrid();
}

void MemberPage::AddClick() {
    if (Console()) {
        Shell()->ShowHelpPicture(QStringLiteral("hytj"));
        if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
        // the docked recharge and level forms are freed while the card editor is open
        FreeWindow(QStringLiteral("Tszhykcz"));
        FreeWindow(QStringLiteral("Tszhykdj"));
        NewMemberCard(QString());
        Shell()->EmbedForm(QStringLiteral("Tszhykcz"), QStringLiteral("RzPanel22"));
        Shell()->EmbedForm(QStringLiteral("Tszhykdj"), QStringLiteral("RzPanel24"));
        return;
    }
    if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
    NewMemberCard();
}

void MemberPage::ModifyClick() {
    if (!CheckUserRight(Session().UserNo, S("修改会员"))) return;
    TADOQuery *ds = memberpage::Members();
    const QString card = CurrentText(ds, QStringLiteral("kh"));
    if (card.isEmpty()) {
        Info(S("无内容可修改。"));
        return;
    }
    if (!ds->CanModify()) {
        Error(S("当前数据库不能被修改。"));
        return;
    }
    Tszhyk *w = szhyk.get();
    FillCardLists(w, memberpage::Levels());
    ds->Edit();
    w->OldCardNo = card;
    if (Console()) {
        w->RzDBEdit1->setEnabled(false);
        FreeWindow(QStringLiteral("Tszhykdj"));
        w->ShowModal();
        Shell()->EmbedForm(QStringLiteral("Tszhykdj"), QStringLiteral("RzPanel24"));
    } else {
        background2->show();
        w->ShowModal();
    }
}

void MemberPage::DeleteClick() {
    if (!CheckUserRight(Session().UserNo, S("删除会员"))) return;
    TADOQuery *ds = memberpage::Members();
    const QString card = CurrentText(ds, QStringLiteral("kh"));
    if (card.isEmpty()) {
        Info(S("无内容可删除。"));
        return;
    }
    if (!Ask(S("您确定要删除吗？"))) return;
    try {
        memberpage::DeleteCard(card, Session().SyncMode);
    } catch (const std::exception &e) {
        qWarning("card %s not deleted: %s", qPrintable(card), e.what());
        Error(S("删除失败"));
        return;
    }
    ds->Refresh();
}

void MemberPage::SearchPanelClick() {
    if (m_searchPercent != 0) {
        m_searchPercent = 0;
        Relayout();
        return;
    }
    m_searchPercent = 22;
    RzEdit1->clear();
    RzEdit2->clear();
    RzEdit3->clear();
    RzEdit4->setText(QStringLiteral("30"));
    Relayout();
    RzEdit1->setFocus();
}

void MemberPage::BitBtn41Click() {
    memberpage::Search(memberpage::Members(), RzEdit1->text(), RzEdit2->text(), RzEdit3->text());
}

void MemberPage::BitBtn42Click() {
    bool ok = false;
    const int days = RzEdit4->text().trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error(("'" + RzEdit4->text() + "' is not a valid integer value").toStdString());
    const QString found = birthdays::RemindMemberBirthdays(days);
    if (found.isEmpty()) {
        MessageBox(nullptr, RzEdit4->text() + S("天内没有会员生日。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    memberpage::ShowCards(memberpage::Members(), found.split(QLatin1Char(',')));
}

void MemberPage::RzCheckBox1Click() {
    settings::WriteIniText(QStringLiteral("tx"), QStringLiteral("srtx"),
                           RzCheckBox1->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    settings::WriteIniText(QStringLiteral("tx"), QStringLiteral("srday"), RzEdit4->text());
}

void MemberPage::ImportClick() {
    if (!CheckUserRight(Session().UserNo, S("新增会员"))) return;
    if (memberpage::InternetMembers()) {
        Info(memberpage::InternetRefusal());
        return;
    }
    Info(memberpage::ImportReminder());
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("OpenDialog1"));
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
    SheetRows sheet;
    try {
        sheet = ReadSheet(path, 0);
    } catch (const ESheetError &e) {
        Error(e.Message());
        return;
    }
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
    Shell()->ExportGrid(DBGridEh4, S("会员卡资料"));
}

void MemberPage::RechargeClick() {
    if (!CheckUserRight(Session().UserNo, S("会员充值"))) return;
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
    BitBtn29 = bopage::Action(box, QStringLiteral("BitBtn29"), S("导出数据"), 16, 52, 200, 44);
    bopage::Caption(box, S("从EXCEL会员卡资料表格导入会员卡，表格的列名与会员表格相同。"), 16, 108, 600, 40)->setWordWrap(true);
    BitBtn33 = bopage::Action(box, QStringLiteral("BitBtn33"), S("导入数据"), 16, 152, 200, 44);
    connect(BitBtn29, &QPushButton::clicked, this, [this] {
        Run([this] {
            if (MemberPage *p = Members()) p->ExportClick();
        });
    });
    connect(BitBtn33, &QPushButton::clicked, this, [this] {
        Run([this] {
            if (MemberPage *p = Members()) p->ImportClick();
        });
    });
}

MemberPage *MemberBackupPage::Members() const {
    for (BackOfficePage *p : Shell()->findChildren<BackOfficePage *>())
        if (auto *mp = qobject_cast<MemberPage *>(p)) return mp;
    return nullptr;
}

// ---------------------------------------------------------------- docked pages

void ResetRechargePage() {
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
    for (q.First(); !q.Eof() && i <= 4; q.Next(), ++i) w->zf[i]->setText(q["zffs"].AsString().trimmed());
    w->PayMethod1 = S("现金");
    w->PayMethod2.clear();
    w->ShowPaymentPanels();
    TADOQuery all(dm->conn);
    all.SetSQL(QStringLiteral("select zffs from zffs order by id asc"));
    all.Open();
    w->firstMethodList->clear();
    for (all.First(); !all.Eof(); all.Next()) w->firstMethodList->addItem(all["zffs"].AsString().trimmed());
    if (w->firstMethodList->count()) w->firstMethodList->setCurrentIndex(0);
    for (QLabel *l : {w->cardNumber, w->memberName, w->addressForm, w->balance}) l->clear();
    w->cardEdit->clear();
    w->cardEdit->setFocus();
}

void ResetPointsPage() {
    auto *w = qobject_cast<Tszjfdh *>(FindWindowInstance(QStringLiteral("Tszjfdh")));
    if (!w) return;
    w->RzLabel6->clear();
    w->RzMemo1->clear();
    w->RzEdit1->clear();
    for (QLabel *l : {w->RzLabel4, w->RzLabel5, w->RzLabel13, w->RzLabel9}) l->clear();
    w->RzEdit4->clear();
    w->RzMemo1Exit();  // the grey hint text
    w->RzEdit4->setFocus();
}
