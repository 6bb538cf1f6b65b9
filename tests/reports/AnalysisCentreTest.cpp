// The analysis centre through its buttons: the range, the filters, the member
// lookup, bill lines, sorting, charts, exports and a failing query.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include "DayFixture.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "platform/SheetRead.h"
#include "reports/AnalysisCentre.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"

using namespace dayfx;

namespace {

// Each test works on its own window: Seed fills the tables, Query presses the button, and the
// results are read from the datasets in dmsz, the labels, the grids and the charts. Rows have to
// be in the tables before Query, because the datasets keep what the last query loaded. The
// expected sums throughout come from the amounts in Seed, so a changed amount there changes
// several tests.
class AnalysisCentre : public DbTest {
protected:
    // The clock and the payment methods are set before the window is made, because its opening
    // range and its two filter lists come from them.
    void SetUp() override {
        DbTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
        Exec(QStringLiteral("delete from zffs"));
        int id = 1;
        for (const char *m : {"现金", "微信", "支付宝"})
            Insert(QStringLiteral("zffs"), {{QStringLiteral("id"), id++}, {QStringLiteral("zffs"), QString::fromUtf8(m)}});
        w = new Tyyfx;
        w->FormShow();
    }
    // The window goes before the base class tears down the database it works on.
    void TearDown() override {
        delete w;
        qclock::SetNow(QDateTime());
        DbTest::TearDown();
    }
    void Range(QDate a, QDate b) {
        w->fromDate->setDate(a);
        w->toDate->setDate(b);
    }
    // Four bills fall in the opening range: 30 + 12.5 + 25 + 8 = 75.5. B3 is split, with 5 of its
    // 25 paid by WeChat, so WeChat takes 12.5 + 5 = 17.5 and cash 30 + 20 + 8 = 58.
    void Seed() {
        AddBill(dm->conn, {.dh = QStringLiteral("B1"), .zdje = 30, .jzsj = QDateTime(QDate(2026, 12, 11), QTime(11, 0)), .lirun = 10});
        AddBill(dm->conn, {.dh = QStringLiteral("B2"), .zdje = 12.5, .zfs1 = QStringLiteral("微信"),
                           .jzsj = QDateTime(QDate(2026, 12, 11), QTime(12, 0))});
        AddBill(dm->conn, {.dh = QStringLiteral("B3"), .zdje = 25, .zfs2 = QStringLiteral("微信"), .zfm2 = 5,
                           .jzsj = QDateTime(QDate(2026, 12, 11), QTime(13, 0))});
        // a WeChat leg of nothing does not make a WeChat bill
        AddBill(dm->conn, {.dh = QStringLiteral("B4"), .rqs = QStringLiteral("20261212"), .zdje = 8, .zfs2 = QStringLiteral("微信"),
                           .zfm2 = 0, .jzsj = QDateTime(QDate(2026, 12, 12), QTime(8, 0))});
        // Outside the opening range, which begins on 5 December: its 99 must not turn up in any
        // list or total.
        AddBill(dm->conn, {.dh = QStringLiteral("OLD"), .rqs = QStringLiteral("20261101"), .zdje = 99});
        AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 1, .jg = 20, .dh = QStringLiteral("B1")});
        AddItem(dm->conn, {.mc = QStringLiteral("米饭"), .sl = 2, .jg = 10, .tjbm = QStringLiteral("主食"), .dh = QStringLiteral("B1")});
        AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 1, .jg = 8, .tjbm = QStringLiteral("酒水"), .rqs = QStringLiteral("20261212"),
                           .dh = QStringLiteral("B4")});
        // Rice ranks before the meat although it was added after it, so the bill lines show
        // whether they are sorted by sx or merely by insertion.
        Exec(QStringLiteral("update cp set sx=case mc when '米饭' then 1 else 2 end"));
        Exec(QStringLiteral("delete from tjbm"));
        Exec(QStringLiteral("insert into tjbm (bh,tjbm) values ('01','厨部'),('02','主食'),('03','酒水')"));
        // The stored department row for 11 December holds only the 20 of 厨部. The rice of B1, 10
        // under 主食, is left out on purpose of what the chart test expects: a past day is taken
        // from this table and not worked out again from the bill lines.
        Insert(QStringLiteral("fxbm"), {{QStringLiteral("rqs"), QStringLiteral("20261211")}, {QStringLiteral("bh"), QStringLiteral("01")},
                                        {QStringLiteral("bm"), QStringLiteral("厨部")}, {QStringLiteral("sl"), 1.0},
                                        {QStringLiteral("fs"), 1}, {QStringLiteral("je"), 20.0}, {QStringLiteral("js"), 0.0}});
        // The days are inserted out of order, so that a list in date order proves a sort.
        for (const auto &[rqs, yye] : QVector<QPair<QString, double>>{{"20261210", 300}, {"20261211", 67.5}, {"20261209", 120}})
            Insert(QStringLiteral("rjs"), {{QStringLiteral("rqs"), rqs}, {QStringLiteral("yye"), yye}});
        // The two refunds make 6 + 2.5 = 8.5, one in cash and one by WeChat, so the refund filter
        // has something to separate.
        Insert(QStringLiteral("tczd"), {{QStringLiteral("dh"), QStringLiteral("B1")}, {QStringLiteral("rqs"), QStringLiteral("20261211")},
                                        {QStringLiteral("tce"), 6.0}, {QStringLiteral("zfs1"), QStringLiteral("现金")}, {QStringLiteral("zfm1"), 6.0},
                                        {QStringLiteral("tcsl"), 1.0}});
        Insert(QStringLiteral("tczd"), {{QStringLiteral("dh"), QStringLiteral("B2")}, {QStringLiteral("rqs"), QStringLiteral("20261211")},
                                        {QStringLiteral("tce"), 2.5}, {QStringLiteral("zfs1"), QStringLiteral("微信")}, {QStringLiteral("zfm1"), 2.5},
                                        {QStringLiteral("tcsl"), 1.0}});
        // The only returned dish belongs to B1; the refund of B2 has no lines.
        Insert(QStringLiteral("tc"), {{QStringLiteral("id"), QStringLiteral("1/1")}, {QStringLiteral("dh"), QStringLiteral("B1")}, {QStringLiteral("rqs"), QStringLiteral("20261211")},
                                      {QStringLiteral("mc"), QStringLiteral("红烧肉")}, {QStringLiteral("tce"), 6.0}});
        // Card 8002 has a spending row here but gets no card record in the local database, which
        // the lookup test relies on.
        for (const auto &[xz, kh] : QVector<QPair<QString, QString>>{{"消费", "8001"}, {"消费", "8002"}, {"充值", "8001"}})
            Insert(QStringLiteral("hykjl"), {{QStringLiteral("xz"), xz}, {QStringLiteral("kh"), kh}, {QStringLiteral("rqs"), QStringLiteral("20261211")},
                                             {QStringLiteral("czkxf"), 10.0}});
        // B9 has no bill at all, so it can reach the Alipay page only from paylist.
        for (const auto &[xz, dh] : QVector<QPair<QString, QString>>{{"微信", "B2"}, {"支付宝", "B9"}})
            Insert(QStringLiteral("paylist"), {{QStringLiteral("paydh"), QStringLiteral("P") + dh}, {QStringLiteral("payxz"), xz}, {QStringLiteral("dh"), dh}, {QStringLiteral("rqs"), QStringLiteral("20261211")}});
    }
    // The tests read the results straight after this call without waiting, so the query has to be
    // complete when the click returns.
    void Query() { QTest::mouseClick(w->queryButton, Qt::LeftButton); }
    // Reads the rows in the dataset's present order, so it checks sorting as well as content.
    // Trimming keeps padded columns from failing a comparison.
    QStringList Column(TADOQuery *ds, const QString &field) {
        QStringList out;
        for (int i = 0; i < ds->RecordCount(); ++i) out << ds->Value(i, field).toString().trimmed();
        return out;
    }
    Tyyfx *w = nullptr;
};

TEST_F(AnalysisCentre, OpensOnTheChartsPageWithLastWeek) {
    // Seven days back from the fixed 12 December, with both ends counted in the range.
    EXPECT_EQ(w->fromDate->date(), QDate(2026, 12, 5));
    EXPECT_EQ(w->toDate->date(), QDate(2026, 12, 12));
    EXPECT_TRUE(w->queryButton->isEnabled());
    EXPECT_EQ(w->queryButton->text(), QStringLiteral("查询"));
    EXPECT_TRUE(w->queryButton->styleSheet().contains(QStringLiteral("rgb(235,105,7)")));
    EXPECT_EQ(w->pages->currentWidget()->objectName(), QStringLiteral("chartsPage"));
    // White marks the button of the open page, and the others are blue. The click on the stock
    // button below must move the mark, not add a second one.
    EXPECT_TRUE(w->bd[5]->styleSheet().contains(QStringLiteral("background:white")));
    EXPECT_TRUE(w->bd[1]->styleSheet().contains(QStringLiteral("rgb(8,156,239)")));
    for (QComboBox *c : {w->billMethodFilter, w->refundMethodFilter}) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        // 全部 stands ahead of the three methods from SetUp and is the one selected, so nothing is
        // filtered at first.
        EXPECT_EQ(items, (QStringList{QStringLiteral("全部"), QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝")}));
        EXPECT_EQ(c->currentIndex(), 0);
    }
    // Opening the window runs no query; the dataset stays closed until the button is pressed.
    EXPECT_FALSE(dmsz->analysisBills->Active());
    QTest::mouseClick(w->bd[7], Qt::LeftButton);
    EXPECT_EQ(w->pages->currentWidget()->objectName(), QStringLiteral("stockPage"));
    EXPECT_EQ(w->StockPages->currentIndex(), 0);
    EXPECT_TRUE(w->bd[7]->styleSheet().contains(QStringLiteral("background:white")));
    EXPECT_FALSE(w->bd[5]->styleSheet().contains(QStringLiteral("background:white")));
}

TEST_F(AnalysisCentre, StartAfterEndIsRefused) {
    ModalScript script;
    Range(QDate(2026, 12, 12), QDate(2026, 12, 11));
    Query();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("统计开始日期不能迟于结束日期。")});
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    // The refusal comes before the bills are opened, so no list for an impossible range can
    // appear.
    EXPECT_FALSE(dmsz->analysisBills->Active());
    // one day is a range
    Range(QDate(2026, 12, 11), QDate(2026, 12, 11));
    Query();
    EXPECT_TRUE(dmsz->analysisBills->Active());
}

TEST_F(AnalysisCentre, PaymentAndRefundFiltersWithTheirTotals) {
    Seed();
    ModalScript script;
    Query();
    // The newest bill comes first. Other tests pick their rows by this order.
    EXPECT_EQ(Column(dmsz->analysisBills, QStringLiteral("dh")), (QStringList{"B4", "B3", "B2", "B1"}));
    EXPECT_EQ(w->billTotals->text(), QStringLiteral("销售总金额：75.5元"));
    EXPECT_EQ(w->refundTotals->text(), QStringLiteral("退款总金额：8.5元"));
    EXPECT_TRUE(w->Footers.value(QStringLiteral("billsGridFooter"))->text().contains(QStringLiteral("4 单")));
    w->billMethodFilter->setCurrentText(QStringLiteral("微信"));
    w->refundMethodFilter->setCurrentText(QStringLiteral("微信"));
    Query();
    EXPECT_EQ(Column(dmsz->analysisBills, QStringLiteral("dh")), (QStringList{"B3", "B2"}));
    // A split bill counts in full once it has a WeChat part: 12.5 + 25 = 37.5, not 12.5 + 5. B4
    // stays out because its WeChat part is 0.
    EXPECT_EQ(w->billTotals->text(), QStringLiteral("销售总金额：37.5元"));
    EXPECT_EQ(Column(dmsz->analysisRefunds, QStringLiteral("dh")), QStringList{"B2"});
    EXPECT_EQ(w->refundTotals->text(), QStringLiteral("退款总金额：2.5元"));
    w->billMethodFilter->setCurrentText(QStringLiteral("支付宝"));
    Query();
    EXPECT_TRUE(dmsz->analysisBills->IsEmpty());
    // With no bill left the label is empty and does not show a total of 0.
    EXPECT_EQ(w->billTotals->text(), QString());
    // gateway pages keep to their method
    EXPECT_EQ(Column(dmsz->analysisWeChatPayments, QStringLiteral("dh")), QStringList{"B2"});
    EXPECT_EQ(Column(dmsz->analysisAlipayPayments, QStringLiteral("dh")), QStringList{"B9"});
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join('|').toStdString();
}

TEST_F(AnalysisCentre, BillAndRefundClicksLoadTheirLines) {
    Seed();
    Query();
    QTableView *bills = w->Grids.value(QStringLiteral("billsGrid"));
    // Row 3 is B1, the oldest of the four bills. The click needs the real cell position, since it
    // goes to the grid's viewport.
    QTest::mouseClick(bills->viewport(), Qt::LeftButton, {}, bills->visualRect(bills->model()->index(3, 0)).center());
    EXPECT_EQ(Column(dmsz->analysisBillLines, QStringLiteral("mc")), (QStringList{"米饭", "红烧肉"}));
    QTableView *refunds = w->Grids.value(QStringLiteral("refundsGrid"));
    QTest::mouseClick(refunds->viewport(), Qt::LeftButton, {}, refunds->visualRect(refunds->model()->index(0, 0)).center());
    // Only B1 has a returned dish, so this also shows that row 0 of the refunds is B1.
    EXPECT_EQ(Column(dmsz->analysisRefundLines, QStringLiteral("mc")), QStringList{"红烧肉"});
}

TEST_F(AnalysisCentre, TitlesSortTheirGrid) {
    Seed();
    Query();
    EXPECT_EQ(Column(dmsz->analysisDailyTotals, QStringLiteral("rqs")), (QStringList{"20261209", "20261210", "20261211"}));
    // Emits the header's own signal, so the test does not depend on column widths or on the page
    // being visible.
    auto click = [&](int c) { emit w->Grids.value(QStringLiteral("dailyGrid"))->horizontalHeader()->sectionClicked(c); };
    click(2);  // 营业额
    // The order is by number: as text, 120 would come before 67.5. A second click on the same
    // title turns the order round.
    EXPECT_EQ(Column(dmsz->analysisDailyTotals, QStringLiteral("yye")), (QStringList{"67.5", "120", "300"}));
    click(2);
    EXPECT_EQ(Column(dmsz->analysisDailyTotals, QStringLiteral("yye")), (QStringList{"300", "120", "67.5"}));
    // the zone grid sorts by a letter column too
    emit w->Grids.value(QStringLiteral("zoneGrid"))->horizontalHeader()->sectionClicked(2);
    // Only a dataset still open after the sort is asked for here; the order of the zones is not
    // checked.
    EXPECT_TRUE(dmsz->analysisZones->Active());
}

TEST_F(AnalysisCentre, ChartsHoldTheirRows) {
    Seed();
    Query();
    // today's departments are rebuilt by the query; the range sums them
    EXPECT_EQ(w->ChartPoints(w->departmentChart), (QVector<QPair<QString, double>>{{"厨部", 20}, {"酒水", 8}}));
    EXPECT_EQ(w->ChartPoints(w->dailyChart), (QVector<QPair<QString, double>>{{"20261209", 120}, {"20261210", 300}, {"20261211", 67.5}}));
    const auto overview = w->ChartPoints(w->overviewChart);
    // Stops the test here if points are missing, because the lines below index the first three.
    ASSERT_GE(overview.size(), 3);
    // The label repeats the amount in brackets, so a changed number format breaks the name as well
    // as the value.
    EXPECT_EQ(overview[0], (QPair<QString, double>{QStringLiteral("销售金额[75.5]"), 75.5}));
    EXPECT_EQ(overview[1], (QPair<QString, double>{QStringLiteral("现金结账[58]"), 58}));
    EXPECT_EQ(overview[2], (QPair<QString, double>{QStringLiteral("微信结账[17.5]"), 17.5}));
}

TEST_F(AnalysisCentre, CardLookupLocalAndOnTheInternetDatabase) {
    Seed();
    // The lookup goes by card and brand, so the card is entered under the session's own brand.
    Insert(QStringLiteral("hyk"), {{QStringLiteral("kh"), QStringLiteral("8001")}, {QStringLiteral("name"), QStringLiteral("张三")},
                                   {QStringLiteral("ppid"), Session().BrandId}});
    Insert(QStringLiteral("jfdhjl"), {{QStringLiteral("kh"), QStringLiteral("8001")}, {QStringLiteral("rqs"), QStringLiteral("20261211")},
                                      {QStringLiteral("dhsp"), QStringLiteral("杯子")}});
    {
        // Every lookup has its own script, so the messages of one are not counted for the next.
        ModalScript script;
        QTest::mouseClick(w->memberSearchButton, Qt::LeftButton);
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("请输入会员卡号查询。")});
    }
    {
        ModalScript script;
        QTest::keyClicks(w->memberCardEdit, QStringLiteral("80-01"));  // the dash is dropped
        EXPECT_EQ(w->memberCardEdit->text(), QStringLiteral("8001"));
        // Return in the card field does the same as the search button.
        QTest::keyClick(w->memberCardEdit, Qt::Key_Return);
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_EQ(Column(dmsz->analysisCardSpending, QStringLiteral("kh")), QStringList{"8001"});
        EXPECT_EQ(Column(dmsz->analysisCardRecharges, QStringLiteral("kh")), QStringList{"8001"});
        // The exchange row was inserted without a name: 张三 comes from the card record.
        EXPECT_EQ(Column(dmsz->analysisPointExchanges, QStringLiteral("name")), QStringList{"张三"});
    }
    {
        ModalScript script;
        // Spending rows alone do not make a card known; without a record in hyk the lookup is
        // refused.
        w->memberCardEdit->setText(QStringLiteral("8002"));
        QTest::mouseClick(w->memberSearchButton, Qt::LeftButton);
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("没有找到相关会员卡信息。")});
        EXPECT_EQ(w->memberCardEdit->text(), QString());
        EXPECT_EQ(Column(dmsz->analysisCardSpending, QStringLiteral("kh")), QStringList{"8001"});  // the grids stay as they were
    }
    // the internet database holds 8002 of this brand and 8001 of another one
    const QString remote = testdb::CreateDatabase();
    TADOConnection net(QStringLiteral("net"));
    net.ConnectionString = testdb::ConnectionString(remote);
    net.Open();
    // The connection is kept for the end of the test, since memberQuery is shared and must not
    // stay on the local net object.
    TADOConnection *saved = dmsz->memberQuery->Connection();
    dmsz->memberQuery->SetConnection(&net);
    // The two cards are the reverse of the local database: 8002 is now valid, while 8001 exists
    // only for another brand.
    net.Execute(QStringLiteral("insert into hyk (kh,ppid) values ('8002',:b),('8001','other')"), {{QStringLiteral("b"), Session().BrandId}});
    const QString savedChoice = Session().MemberDbChoice;
    Session().MemberDbChoice = memberdb::kInternetChoice;
    {
        ModalScript script;
        w->memberCardEdit->setText(QStringLiteral("8002"));
        QTest::mouseClick(w->memberSearchButton, Qt::LeftButton);
        EXPECT_TRUE(script.Texts().isEmpty());
        // The test puts only cards into the internet database, so this spending row is the local
        // one: the choice moves the card check and not the history.
        EXPECT_EQ(Column(dmsz->analysisCardSpending, QStringLiteral("kh")), QStringList{"8002"});
        w->memberCardEdit->setText(QStringLiteral("8001"));
        QTest::mouseClick(w->memberSearchButton, Qt::LeftButton);
        // The number alone is not enough. 8001 is found locally, and in the internet database too,
        // but there under a brand that is not the session's.
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("没有找到相关会员卡信息。")});
    }
    Session().MemberDbChoice = savedChoice;
    // Must come before net closes and its database is dropped, or memberQuery would be left with a
    // connection that is gone.
    dmsz->memberQuery->SetConnection(saved);
    net.Close();
    testdb::DropDatabase(remote);
}

TEST_F(AnalysisCentre, FailingQueryLeavesTheButtonUsable) {
    Seed();
    // With one of its tables missing the query fails. The test wants a single message, and then
    // the button back with its usual text, so that the user can try again.
    Exec(QStringLiteral("drop table kTh"));
    ModalScript script;
    Query();
    // An assertion rather than an expectation, because the next line reads the first text.
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("错误"))) << script.Texts()[0].toStdString();
    EXPECT_TRUE(w->queryButton->isEnabled());
    EXPECT_EQ(w->queryButton->text(), QStringLiteral("查询"));
}

TEST_F(AnalysisCentre, ExportsCarryTheRangeAndTitle) {
    AddBill(dm->conn, {.dh = QStringLiteral("A1"), .rqs = QStringLiteral("20170103"), .zdje = 18, .skr = QStringLiteral("李四"),
                       .jzsj = QDateTime(QDate(2017, 1, 3), QTime(12, 30))});
    AddBill(dm->conn, {.dh = QStringLiteral("A2"), .rqs = QStringLiteral("20170105"), .zdje = 9.5,
                       .jzsj = QDateTime(QDate(2017, 1, 5), QTime(18, 0))});
    // The bills lie in 2017, far from the fixed clock, so the file names can only get their dates
    // from the range set here.
    Range(QDate(2017, 1, 1), QDate(2017, 1, 7));
    Query();
    QTemporaryDir dir;
    const QString dirPath = dir.path();
    // Makes the answer to a save dialog. The inner function copies its values because it runs
    // later, when the dialog opens; proposed is a pointer, so the string behind it must live until
    // then. The proposed name is read before selectFile replaces it. The filter counts from 1 and
    // the list from 0, hence the minus one. Any other dialog is rejected.
    auto choose = [&](const QString &file, int filter, QString *proposed) {
        return [=](QDialog *d) {
            auto *dlg = qobject_cast<QFileDialog *>(d);
            if (!dlg) return int(QDialog::Rejected);
            *proposed = QFileInfo(dlg->selectedFiles().value(0)).fileName();
            dlg->selectNameFilter(dlg->nameFilters().value(filter - 1));
            dlg->selectFile(QDir(dirPath).filePath(file));
            return int(QDialog::Accepted);
        };
    };
    const QString brand = Session().BrandName.trimmed() + Session().StoreName.trimmed();
    QString proposed;
    {
        ModalScript script;
        // The answer has to be queued before the click, which does not return until the dialog is
        // closed.
        script.Then(choose(QStringLiteral("bills"), 1, &proposed));
        QTest::mouseClick(w->ExportButtons.value(QStringLiteral("billsExport")), Qt::LeftButton);
        EXPECT_EQ(proposed, brand + QStringLiteral("(日期：20170101到20170107)-销售账单"));
        EXPECT_TRUE(script.Texts().contains(QStringLiteral("导出成功  ")));
    }
    // The name was chosen without an ending: the first filter supplies .xls, and the third one
    // .csv further down.
    const SheetRows rows = ReadSheet(dir.filePath(QStringLiteral("bills.xls")));
    // One title row and two bills, newest first: A2 of 5 January, then A1 of 3 January with its 18
    // in the fourth column.
    ASSERT_EQ(rows.rows.size(), 3);
    EXPECT_EQ(rows.rows[0].value(0), QStringLiteral("单号"));
    EXPECT_EQ(rows.rows[1].value(0), QStringLiteral("A2"));
    EXPECT_EQ(rows.rows[2].value(3), QStringLiteral("18"));
    {
        ModalScript script;
        script.Then(choose(QStringLiteral("bills"), 3, &proposed));
        QTest::mouseClick(w->ExportButtons.value(QStringLiteral("billsExport")), Qt::LeftButton);
    }
    QFile csv(dir.filePath(QStringLiteral("bills.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The CSV is written in GBK, so it is decoded before the Chinese titles can be compared.
    const QString text = gbk::Decode(csv.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("单号,销售时间,台号,销售金额"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("李四")));
    // every export button names its own title
    const QVector<QPair<QString, QString>> titles{
        {"departmentExport", "部门分析"},   {"hourlyExport", "分时段明细"}, {"dailyExport", "日结算明细"},
        {"refundsExport", "退单账单明细"}, {"purchasesExport", "进货明细"},   {"purchaseTotalsExport", "进货汇总"},
        {"returnsExport", "退货明细"},    {"stocktakeExport", "盘点明细"},   {"writeOffExport", "处理报损明细"},
        {"memberSalesExport", "会员消费明细"}, {"memberRechargeExport", "会员充值明细"}, {"memberExchangeExport", "会员积分兑换明细"},
        {"wechatExport", "微信收款明细"}, {"alipayExport", "支付宝收款明细"}, {"zoneExport", "分区明细"}};
    // Rejecting the dialog means that no file is written; only the proposed name is looked at. If
    // a button opens no file dialog, seen stays empty and the check names that button.
    for (const auto &[button, title] : titles) {
        QString seen;
        ModalScript probe;
        probe.Then([&](QDialog *d) {
            if (auto *dlg = qobject_cast<QFileDialog *>(d)) seen = QFileInfo(dlg->selectedFiles().value(0)).fileName();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(w->ExportButtons.value(button), Qt::LeftButton);
        EXPECT_EQ(seen, brand + QStringLiteral("(日期：20170101到20170107)-") + title) << button.toStdString();
    }
}

// Pictures of every page with rows and drawn charts, and of the shell.
TEST_F(AnalysisCentre, Screens) {
    Seed();
    Query();
    w->show();
    for (int i = 1; i <= 11; ++i) {
        QTest::mouseClick(w->bd[i], Qt::LeftButton);
        // Lets the page finish its layout and painting before the picture is taken.
        QApplication::processEvents();
        const QImage img = w->DesignSurface()->grab().toImage();
        ASSERT_FALSE(img.isNull());
        // The number is padded to two digits, 01 to 11, so the pictures sort in page order.
        EXPECT_TRUE(img.save(ScreenDir() + QStringLiteral("/analysis-centre-%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    }
    w->hide();
    // The shell is a window of its own, so the first one is hidden before it is shown.
    Tyyfx2 shell;
    shell.FormShow();
    shell.ShowPage(1);
    shell.show();
    QApplication::processEvents();
    EXPECT_TRUE(shell.DesignSurface()->grab().toImage().save(ScreenDir() + QStringLiteral("/analysis-shell.png")));
    // Checked while the shell is on show: in a hidden window every child reports that it is not
    // visible, and the check would prove nothing.
    EXPECT_FALSE(shell.bd[4]->isVisible());
}

}  // namespace
