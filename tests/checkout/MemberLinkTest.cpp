// The member link heals. The brand's database on a PostgreSQL server of its
// own, stopped and started again under a till that keeps running, and a till
// started while it is down: while it is down a card payment and a recharge
// are refused with the plain box, a refund keeps its card part owed and
// nothing of the brand's card is written at the till (not even on the till's
// own copy row of it); once the server is back the next card sale goes
// through without a restart and settles the owed refund first, once.
// Settling with nothing owed sends nothing to the brand's database, and the
// member window says plainly that it cannot be reached.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

#include "backoffice/MemberAdminStore.h"
#include "checkout/CardJournal.h"
#include "checkout/CheckoutFixture.h"
#include "checkout/CheckoutWindow.h"
#include "checkout/MemberLookup.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeStore.h"
#include "checkout/RefundStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/MemberDb.h"
#include "data/PasswordHash.h"
#include "data/SchemaSteps.h"
#include "data/MemberLink.h"
#include "data/TillSession.h"
#include "order/OrderFigures.h"
#include "order/SettleOrder.h"
#include "platform/ado/LinkGone.h"
#include "platform/ado/ServerCheck.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/BrandServer.h"
#include "support/CostGuard.h"
#include "support/DishLines.h"
#include "support/ModalScript.h"
#include "support/OwnNetwork.h"
#include "support/RefundRun.h"
#include "support/TestDb.h"
#include "support/TillRace.h"
#include "support/Wait.h"
#include "sync/InternetDb.h"
#include "sync/DataUp.h"
#include "sync/ReplayEngine.h"
#include "till/OrderingScreen.h"
#include "till/ProgramStart.h"
#include "till/SupermarketScreen.h"
#include "ui/TForm.h"

namespace {
QString S(const char *u) { return QString::fromUtf8(u); }
const QString kTill = QStringLiteral("K1");
const QString kCard = QStringLiteral("8001");
// one line of output per message: its line breaks shown as "\n"
QString OneLine(const QString &text) { return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\\n")); }

QString Value(TADOConnection *conn, const QString &sql) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
}

// 牛肉饭 18.5 and 可口可乐 5 on the open order (unless an order is open
// already: one a refused payment or a reverse checkout left), the card attached.
void OpenOrder() {
    const bool open =
        !Value(dm->conn, QStringLiteral("select 1 from cp where qr='未落单' and pcname='%1' limit 1").arg(Session().TillName))
             .isEmpty();
    if (!open) dishlines::Put(2, Session().TillName, QStringLiteral("20261212"));
    members::AttachCard(kCard);
    RefreshOrderSummary();
}

// The open order paid whole by the card through the checkout window; the
// boxes shown printed, and the bill's number (empty when none was written).
QString PayOpenOrder(const std::function<void()> &checkout = [] { RunCheckoutCommand(S("结账")); }) {
    const int bills = Value(dm->conn, QStringLiteral("select count(*) from yy")).toInt();
    ModalScript script;
    script.Then([](QDialog *d) {
        Tjz *w = qobject_cast<Tjz *>(d);
        if (!w) return 0;
        for (int i = 1; i <= 9; ++i)
            if (w->zf[i]->text() == S("会员卡")) QTest::mouseClick(w->zf[i], Qt::LeftButton);
        for (int i = 1; i <= 9; ++i)
            if (w->zf[i]->text() == S("现金")) QTest::mouseClick(w->zf[i], Qt::LeftButton);
        QTest::mouseClick(w->bjz[18], Qt::LeftButton);
        return 0;
    });
    checkout();
    for (const QString &t : script.Texts()) std::cout << "BOX: " << OneLine(t).toStdString() << "\n";
    if (Value(dm->conn, QStringLiteral("select count(*) from yy")).toInt() == bills) return QString();
    const QString dh = Value(dm->conn, QStringLiteral("select max(dh) from yy"));
    std::cout << "BILL " << dh.toStdString() << "\n";
    return dh;
}

// The same at the supermarket screen, its 结账 tapped.
QString PayOpenOrderAtTheSupermarket() {
    Session().ShopMode = S("超市模式");
    if (!cs) EnsureWindow(S("Tcs"));
    ConnectSupermarketScreen();
    cs->show();
    const QString dh = PayOpenOrder([] { cs->checkoutButton->click(); });
    cs->ClockTimer->stop();
    cs->hide();
    Session().ShopMode = S("餐饮模式");
    return dh;
}

// The open order of a member settled in cash at the supermarket screen
// (the bill reads the card's level); whether a bill was written.
bool SettleInCashAtTheSupermarket() {
    Session().ShopMode = S("超市模式");
    OpenOrder();
    SaleFacts f;
    f.orderTotal = f.due = f.amount1 = QStringLiteral("23.5");
    f.method1 = S("现金");
    QString dh;
    const bool settled = SettleOrder(f, dh);
    Session().ShopMode = S("餐饮模式");
    return settled;
}

QString SellByCard() {
    OpenOrder();
    return PayOpenOrder();
}

// 牛肉饭 (18.5, its 18 points) of bill `dh` given back to the card.
void RefundFirstLine(const QString &dh) {
    QString check;
    const refund::RefundDone d =
        refundrun::Refund({dh, refundrun::FirstLines(dh, 1), QStringLiteral("18.5")}, nullptr, &check);
    ASSERT_TRUE(d.ok) << check.toStdString() << d.message.toStdString();
    std::cout << "REFUND " << dh.toStdString() << "\n";
    for (const QString &w : d.warnings) std::cout << "WARNING: " << OneLine(w).toStdString() << "\n";
}

void Recharge() {
    recharge::Request r;
    r.card = kCard;
    r.method1 = S("现金");
    r.amount1 = r.total = 50;
    try {
        const double after = recharge::Book(r).after;  // nothing printed before it stands
        std::cout << "RECHARGED " << after << "\n";
    } catch (const EUnreachable &e) {
        std::cout << "REFUSED: " << OneLine(e.Message()).toStdString() << "\n";
    } catch (const std::exception &e) {
        std::cout << "ERROR: " << e.what() << "\n";
    }
}
}  // namespace

// One life of the till: the steps of QUILLA_STEPS in order ("start" as the
// program's start opens the member link, "sell", "refund", "recharge", and
// "hold", which waits at the n-th hold until the parent writes hold<n>.go).
TEST(BrandRestartChild, Act) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as the till of BrandRestart";
    tillrace::ConnectAsTill(db);
    qt.get();
    Session().SyncMode = 0;
    Session().UserNo = QStringLiteral("0000");
    Session().BrandId = QStringLiteral("qv01");
    Session().ShopMode = S("餐饮模式");
    Session().ServiceMode = S("快餐模式");
    Session().DisplayPort = S("无顾显屏");
    Session().ReceiptPrinter = QStringLiteral("POS58");
    Session().ReceiptPort = QStringLiteral("USB");
    Session().ReceiptCopies = 1;
    // the store's setting, as the start reads it from setall
    Session().MemberDbChoice = memberdb::kInternetChoice;
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
    prn.get();
    prn->ReadCutterMode();
    const QString holdDir = qEnvironmentVariable("QUILLA_HOLD_DIR");
    int holds = 0;
    for (const QString &step : qEnvironmentVariable("QUILLA_STEPS").split(QLatin1Char(','))) {
        if (step == QLatin1String("start")) {
            OpenInternetConnection(qt.get());
            std::cout << "CARDS: " << Session().MemberDbChoice.toStdString() << "\n";
        } else if (step == QLatin1String("sell")) {
            SellByCard();
        } else if (step == QLatin1String("refund")) {
            RefundFirstLine(Value(dm->conn, QStringLiteral("select min(dh) from yy")));
        } else if (step == QLatin1String("recharge")) {
            Recharge();
        } else if (step == QLatin1String("hold")) {
            const QString hold = QStringLiteral("%1/hold%2").arg(holdDir).arg(++holds);
            std::cout.flush();
            QFile(hold).open(QIODevice::WriteOnly);
            while (!QFile::exists(hold + QStringLiteral(".go"))) QThread::msleep(20);
        }
    }
    dm->conn->Close();
}

namespace {

// The brand's database on a server of its own (one for the suite, TLS on the
// chain's CA), store 900001 of brand qv01 with its own login there, card 8001
// of a sibling store holding 200 (a point a yuan), and this till's dishes.
class BrandCards : public OnBrandServer<CheckoutTest> {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        SetUpBrand();
    }
    void SetUpBrand() {
        ASSERT_TRUE(server->Ok()) << server->Error().toStdString();
        Session().SyncMode = 0;
        Session().BrandId = QStringLiteral("qv01");
        static int n = 0;
        const QString id = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        brandDb = QStringLiteral("brand_") + id;
        login = QStringLiteral("store_") + id;
        owner = server->CreateBrandDatabase(brandDb);
        server->AddStore(owner, login, Password(), Session().StoreId, QStringLiteral("qv01"));
        owner->Execute(QStringLiteral("insert into hyk (kh,name,cw,je,jf,jffa,zt,drqs,hydj,ppid,fdid,password) values "
                                      "(:kh,'甲','先生',200,0,1,'正常','20301231','黄金卡','qv01','900009','')"),
                       {{QStringLiteral("kh"), kCard}});
        Product(QStringLiteral("800001"), S("牛肉饭"), 18.5, {{"jffa", 0}, {"jxc", 0}});
        Product(QStringLiteral("800002"), S("可口可乐"), 5, {{"jffa", 0}, {"jxc", 0}});
    }
    void TearDown() override {
        TearDownBrand();
        CheckoutTest::TearDown();
    }
    void TearDownBrand() {
        if (server) server->Start();  // up again whatever the test left
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        SetUnreachableText(*dmi->connOS, QString());
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().MemberCardNo.clear();
        if (owner) owner->Close();
        delete owner;
        owner = nullptr;
    }
    QString Password() const { return QStringLiteral("pw-") + login; }
    QString LinkText() const { return server->Text(login, Password(), brandDb); }
    // A figure of the brand's database as its owner sees it.
    QString Brand(const QString &sql) {
        // the server stopped and started under it: its session is gone
        if (owner->Connected() && PeerClosed(*owner)) owner->Close();
        if (!owner->Connected()) owner->Open();
        return Value(owner, sql);
    }
    TADOConnection *owner = nullptr;
    QString brandDb, login;
};

// What the parent does, in order: run a till life ("till:<steps>", it runs
// on while the parent goes on), stop or start the brand's server (once the
// running till holds), let the holding till go on, wait for the till's end.
struct Case {
    const char *name;
    std::vector<const char *> plan;
};

class BrandRestart : public BrandCards, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        BrandCards::SetUp();
        // the till's own copy row of that card (kept from before the store moved its cards)
        InsertInto(dm->conn, QStringLiteral("hyk"),
                   {{"kh", kCard}, {"name", S("甲")}, {"je", 500.0}, {"jf", 50.0}, {"jffa", 1}, {"zt", S("正常")},
                    {"drqs", "20301231"}, {"ppid", "qv01"}, {"password", QString()}});
        Option(QStringLiteral("hyksjk"), memberdb::kInternetChoice);
        server->WriteLink(programDir.path(), login, Password(), brandDb);
    }
    QProcess *Till(const QString &steps) {
        return tillrace::StartTill(dbName, programDir.path(), kTill, QStringLiteral("BrandRestartChild.Act"),
                                   {{QStringLiteral("QUILLA_STEPS"), steps},
                                    {QStringLiteral("QUILLA_HOLD_DIR"), holdDir.path()},
                                    {QStringLiteral("QUILLA_PRINTER_DIR"), printerDir.path()}});
    }
    // Waits until the running till holds (its next hold) or ends.
    void WaitForHold(QProcess *till) {
        const QString hold = holdDir.filePath(QStringLiteral("hold%1").arg(holds + 1));
        while (!QFile::exists(hold) && till->state() != QProcess::NotRunning) till->waitForFinished(50);
        ASSERT_TRUE(QFile::exists(hold)) << "the till ended before its hold";
        ++holds;
    }
    QTemporaryDir holdDir;
    int holds = 0;
};

}  // namespace

TEST_P(BrandRestart, CardsWaitWhileTheBrandIsDownAndTheNextSaleGoesThrough) {
    QString out;
    QProcess *till = nullptr;
    auto finish = [&] {
        ASSERT_TRUE(WAIT_FINISHED(*till, "the till"));
        const QString o = QString::fromUtf8(till->readAll());
        EXPECT_TRUE(o.contains(QStringLiteral("[  PASSED  ] 1 test"))) << o.right(3000).toStdString();
        out += o;
        delete till;
        till = nullptr;
    };
    for (const char *stepIn : GetParam().plan) {
        const QString step = QString::fromLatin1(stepIn);
        if (step.startsWith(QLatin1String("till:"))) {
            till = Till(step.mid(5));
        } else if (step == QLatin1String("stop") || step == QLatin1String("start")) {
            if (till) WaitForHold(till);
            ASSERT_TRUE(step == QLatin1String("stop") ? server->Stop() : server->Start()) << server->Error().toStdString();
        } else if (step == QLatin1String("go")) {
            QFile(holdDir.filePath(QStringLiteral("hold%1.go").arg(holds))).open(QIODevice::WriteOnly);
        } else if (step == QLatin1String("wait")) {
            finish();
        }
    }
    ASSERT_EQ(till, nullptr);

    // every life kept the store's setting: the cards live on the brand's database
    EXPECT_EQ(out.count(QStringLiteral("CARDS: ")), out.count(S("CARDS: 使用互联网数据库")));
    // while it was down: the payment and the recharge refused with the plain box, the refund owed
    const QString plain = OneLine(memberlink::UnreachableText());
    EXPECT_EQ(out.count(QStringLiteral("BOX: ") + plain), 1) << out.toStdString();
    EXPECT_FALSE(out.contains(S("请重新操作"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("REFUSED: ") + plain), 1) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("RECHARGED"))) << out.toStdString();
    EXPECT_EQ(out.count(S("WARNING: 更新会员表时发生错误！\\n错误原因:<连接不上会员数据库>")), 1) << out.toStdString();
    EXPECT_EQ(out.count(S("会员数据库恢复连接后会自动补上")), 1) << out.toStdString();
    // the sale before and the one after: two bills, the second without a restart
    EXPECT_EQ(out.count(QStringLiteral("BILL ")), 2) << out.toStdString();
    EXPECT_EQ(Count("select count(*) from yy"), 2);
    EXPECT_EQ(Count("select count(*) from cp where qr='未落单'"), 0);

    // the card: 23.5 and 23 points twice, 18.5 and 18 points back once
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")), QStringLiteral("171.5/28"));
    EXPECT_EQ(Brand(S("select string_agg(xz||':'||je::float8||':'||jf, ',' order by id) from quilla_card_move "
                      "where kh='8001' and xz not in ('消费','积分')")),
              S("退积分:0:-18,退款:18.5:0"));
    EXPECT_EQ(Brand(S("select count(*) from hykls where zt='待定'")), QStringLiteral("0"));
    EXPECT_EQ(Scalar(S("select string_agg(xz||':'||zt, ',' order by xz) from hykls where xz='退款'")), S("退款:完成"));
    EXPECT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 0);
    // nothing of the brand's card written at the till: its copy row as it was, no recharge
    EXPECT_EQ(Scalar("select je::float8||'/'||jf from hyk where kh='8001'"), QStringLiteral("500/50"));
    EXPECT_EQ(Scalar(S("select string_agg(xz, ',' order by dh) from hykjl")), S("消费,消费"));
}

INSTANTIATE_TEST_SUITE_P(
    Outages, BrandRestart,
    ::testing::Values(
        // the server restarts under a running till
        Case{"RestartedUnderARunningTill",
             {"till:start,sell,hold,refund,sell,recharge,hold,sell", "stop", "go", "start", "go", "wait"}},
        // a till started while it is down, and the server back under it
        Case{"TillStartedWhileItIsDown",
             {"till:start,sell", "wait", "stop", "till:start,refund,sell,recharge,hold,sell", "start", "go", "wait"}}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- one till, the brand's database beside it

namespace {

// A till whose cards live on the brand's database, its member link opened as
// the start opens it.
class MemberLink : public BrandCards {
protected:
    void SetUp() override {
        BrandCards::SetUp();
        Session().MemberDbChoice = memberdb::kInternetChoice;
        ASSERT_TRUE(memberlink::Open(LinkText(), true));
        BindMemberDataSets(true, true);
        members::SettleCardJournal();  // as the start does
    }
};

const QString kBrandLink = QStringLiteral("dmi.connOS");

// Did `c` ask the brand's database for what this till left pending there
// (the settling pass's list, or a checkout's search for a debit to take over)?
bool AsksForPending(const costguard::Cost &c) {
    for (const QString &t : c.texts)
        if (t.startsWith(QStringLiteral("select jkey,kh,dh,je from hykls")) ||
            t.startsWith(QStringLiteral("select jkey,jf,dh from hykls")))
            return true;
    return false;
}

}  // namespace

// Every card operation settles the journal first; with nothing owed at the
// till that sends nothing to the brand's database: each operation sends
// there only its own change.
TEST_F(MemberLink, WithNothingOwedSettlingSendsNothingToTheBrandsDatabase) {
    costguard::CostMeter meter(dm->conn);
    const costguard::Cost settle = meter.Measure([] { members::SettleCardJournal(); });
    EXPECT_EQ(settle.StatementsOn(kBrandLink), 0) << settle.Describe().toStdString();
    EXPECT_EQ(settle.RoundTripsOn(kBrandLink), 0) << settle.Describe().toStdString();
    EXPECT_LE(settle.statements, 1) << settle.Describe().toStdString();  // the till's own owed rows, here

    struct Op {
        const char *name;
        std::function<QString()> prepare;  // not measured: the bill it works on
        std::function<void(const QString &)> run;
        qint64 brandStatements;  // what it sends to the brand's database, its change alone
        qint64 statements;       // all it sends, both databases, as it stands
    } ops[] = {
        // the card read as the order's figures, the authorisation and the bill need it
        {"checkout",
         [] {
             OpenOrder();
             return QString();
         },
         [](const QString &) { ASSERT_FALSE(PayOpenOrder().isEmpty()); }, 16, 82},
        {"recharge", [] { return QString(); },
         [](const QString &) {
             recharge::Request r;
             r.card = kCard;
             r.method1 = S("现金");
             r.amount1 = r.total = 50;
             recharge::Book(r);
         },
         5, 10},
        {"refund", [] { return SellByCard(); }, [](const QString &dh) { RefundFirstLine(dh); }, 6, 39},
        {"reverse", [] { return SellByCard(); },
         [](const QString &dh) {
             const refund::ReverseDone d = refund::WriteReverse(dh);
             ASSERT_TRUE(d.ok) << d.message.toStdString();
             ASSERT_TRUE(d.warnings.isEmpty()) << d.warnings.join('|').toStdString();
         },
         5, 23},
        {"exchange", [] { return QString(); },
         [](const QString &) {
             memberadmin::ExchangePoints({kCard, S("雨伞"), 1});
         },
         5, 10},
        // the member window by number: what the till owes looked for here, the card found and attached to the order
        {"member lookup", [] { return QString(); },
         [](const QString &) {
             ModalScript script;
             hyks->AttachedCard.clear();
             hyks->cardEdit->setText(kCard);
             QTest::mouseClick(hyks->okButton, Qt::LeftButton);
             ASSERT_EQ(hyks->AttachedCard, kCard) << script.Texts().join('|').toStdString();
         },
         1, 4},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        // once to prepare what it uses, then measured
        op.run(op.prepare());
        const QString dh = op.prepare();
        const costguard::Cost c = meter.Measure([&] { op.run(dh); });
        std::cout << "[ measured ] card " << op.name << " with nothing owed: " << c.statements << " statements, "
                  << c.roundTrips << " round trips; to the brand's database " << c.StatementsOn(kBrandLink) << " / "
                  << c.RoundTripsOn(kBrandLink) << "\n";
        EXPECT_FALSE(AsksForPending(c)) << c.Describe().toStdString();
        EXPECT_LE(c.StatementsOn(kBrandLink), op.brandStatements) << c.Describe().toStdString();
        EXPECT_LE(c.statements, op.statements) << c.Describe().toStdString();
    }
    EXPECT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 0);
}

// The settling pass gives every owed row its card part in one transaction
// there: as many statements for four rows as for one. A read or a write per
// row shows here.
TEST_F(MemberLink, SettlingOwedRowsCostsTheSameForEachRow) {
    QStringList bills;
    for (int i = 0; i < 6; ++i) bills << SellByCard();
    ASSERT_EQ(bills.filter(QRegularExpression(QStringLiteral("^\\d{12}$"))).size(), 6);
    // refunds of a yuan and a point each, owed to the card
    auto owe = [&](int from, int n) {
        for (int i = from; i < from + n; ++i)
            cardjournal::Owe(dm->conn,
                             {cardjournal::NewKey(), cardjournal::kRefund, kCard, bills[i], 1, -1, 0},
                             Session().TillName, Session().StoreId);
    };
    costguard::CostMeter meter(dm->conn);
    owe(0, 1);
    members::SettleCardJournal();  // the statements of a pass prepared once
    owe(1, 1);
    const costguard::Cost one = meter.Measure([] { members::SettleCardJournal(); });
    owe(2, 4);
    const costguard::Cost four = meter.Measure([] { members::SettleCardJournal(); });
    EXPECT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 0);
    EXPECT_EQ(Brand(S("select count(*) from quilla_card_move where xz='退款' and kh='8001'")), QStringLiteral("6"));

    std::cout << "[ measured ] settling owed rows: 1 row " << one.statements << " statements (" << one.roundTrips
              << " round trips), 4 rows " << four.statements << " (" << four.roundTrips << ")\n";
    EXPECT_EQ(four.statements, one.statements) << four.Describe().toStdString();
    EXPECT_EQ(four.StatementsOn(kBrandLink), one.StatementsOn(kBrandLink)) << four.Describe().toStdString();
    // the till's list of its owed rows and their mark; there: begin, the keys, the card calls, commit
    EXPECT_EQ(one.statements - one.StatementsOn(kBrandLink), 2) << one.Describe().toStdString();
    EXPECT_EQ(one.StatementsOn(kBrandLink), 4) << one.Describe().toStdString();
}

// The brand's database out of reach: the member window, and any read of a
// card the link finds gone, say so in this system's words, without the
// driver's and without asking to try again.
TEST_F(MemberLink, TheMemberWindowSaysPlainlyThatTheMemberDatabaseCannotBeReached) {
    ASSERT_TRUE(server->Stop()) << server->Error().toStdString();
    const struct {
        const char *what;
        std::function<void()> act;
    } cases[] = {
        {"the member window",
         [] {
             hyks->cardEdit->setText(kCard);
             QTest::mouseClick(hyks->okButton, Qt::LeftButton);
         }},
        {"a card read through the handler guard", [] { Guard([] { memberdb::ReadCard(kCard); }); }},
        {"a card payment", [] { EXPECT_TRUE(SellByCard().isEmpty()); }},
        {"a card payment at the supermarket screen",
         [] {
             OpenOrder();
             EXPECT_TRUE(PayOpenOrderAtTheSupermarket().isEmpty());
         }},
        {"a member's order settled in cash at the supermarket screen (the card's level read for the bill)",
         [] { EXPECT_FALSE(SettleInCashAtTheSupermarket()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ModalScript script;
        c.act();
        QStringList boxes;  // the messages (the checkout window itself shows no text)
        for (const modal::Shown &m : script.Shown())
            if (!m.text.isEmpty()) boxes << m.caption + QLatin1Char('|') + m.text;
        EXPECT_EQ(boxes, QStringList{S("信息|") + memberlink::UnreachableText()});
    }
    EXPECT_EQ(memberlink::Ready(), memberlink::State::Down);
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    // the link comes back with its server: the next read goes through
    ASSERT_TRUE(server->Start()) << server->Error().toStdString();
    EXPECT_EQ(memberlink::Ready(), memberlink::State::Up);
    EXPECT_TRUE(memberdb::ReadCard(kCard).found);
}

// ---------------------------------------------------------------- a silent route to the brand's server

namespace {

// A till whose cards live on the brand's database, the brand's server and
// the member link on a network of their own on which the route to that
// server can go silent: every packet held, no reset, no reject (a cut route,
// a dead access point, an ISP outage). The till's own database stays where
// it was. The test's own view of the brand's server goes through its socket
// folder, which the silence does not reach.
class SilentRoute : public BrandCards {
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {
        CheckoutTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "a network of its own needs root (CI runs these as root)";
        network = std::make_unique<OwnNetwork>();
        ASSERT_TRUE(network->Ok()) << network->Error().toStdString();
        server = new BrandServer;
        SetUpBrand();
        if (HasFatalFailure()) return;
        local = std::make_unique<TADOConnection>(QStringLiteral("brand.local"));
        local->ConnectionString = server->SocketText(brandDb);
        local->Open();
        Session().MemberDbChoice = memberdb::kInternetChoice;
        ASSERT_TRUE(memberlink::Open(LinkText(), true));
        BindMemberDataSets(true, true);
        members::SettleCardJournal();  // as the start does
    }
    void TearDown() override {
        if (network) network->Mend();
        local.reset();
        TearDownBrand();
        delete server;
        server = nullptr;
        network.reset();
        CheckoutTest::TearDown();
    }
    // A figure of the brand's database, read whatever the route does.
    QString Brand(const QString &sql) { return Value(local.get(), sql); }
    bool Silence() {
        const bool ok = network->Silence(server->Port());
        EXPECT_TRUE(ok) << network->Error().toStdString();
        return ok;
    }
    std::unique_ptr<OwnNetwork> network;
    std::unique_ptr<TADOConnection> local;
};

// What the cashier read while `act` ran (every box with a text, a refusal
// thrown, a refund's warnings), and how long it kept the screen, printed.
QStringList Answers(const char *what, const std::function<QStringList()> &act) {
    ModalScript script;
    QElapsedTimer t;
    t.start();
    QStringList read = act();
    std::cout << "[ measured ] " << what << " answered in " << t.elapsed() << " ms\n";
    for (const modal::Shown &m : script.Shown())
        if (!m.text.isEmpty()) read.prepend(m.text);
    return read;
}

// 会员: the member window asked for the card by number.
QStringList LookUpCard() {
    hyks->AttachedCard.clear();
    hyks->cardEdit->setText(kCard);
    QTest::mouseClick(hyks->okButton, Qt::LeftButton);
    return hyks->AttachedCard.isEmpty() ? QStringList() : QStringList{QStringLiteral("attached ") + hyks->AttachedCard};
}

}  // namespace

// The route goes silent under a running till whose link stands. 会员, a
// card payment, a recharge and a refund each answer as when the brand's
// server is down: the plain box (the refund: its card part owed), the
// first one once its statement's data went unacknowledged, the others at
// once or after one short attempt to reopen. Nothing is lost. Once the route
// is back, 会员 reopens the link and settles the owed part first, and the
// next card sale goes through without a restart.
TEST_F(SilentRoute, CardOperationsAnswerAsWhenTheServerIsDownAndMemberSettlesOnceTheRouteIsBack) {
    // every link to a server waits out no more silence than this
    for (TADOConnection *c : {dmi->connOS, dm->conn}) {
        SCOPED_TRACE(c->Name().toStdString());
        const SocketSilence s = SocketSilenceOf(*c);
        EXPECT_TRUE(s.keepalive);
        EXPECT_EQ(s.keepaliveIdle, kKeepaliveIdle);
        EXPECT_EQ(s.keepaliveInterval, kKeepaliveInterval);
        EXPECT_EQ(s.keepaliveCount, kKeepaliveCount);
        EXPECT_EQ(s.userTimeoutMs, kLinkSilentMs);
    }
    // and the brand's server waits out as little of the till's
    EXPECT_EQ(Value(dmi->connOS, QStringLiteral("select setting from pg_settings where name='tcp_user_timeout'")),
              QString::number(kLinkSilentMs));

    const QString first = SellByCard();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(Silence());
    const QString plain = memberlink::UnreachableText();
    const struct {
        const char *what;
        std::function<QStringList()> act;
        QStringList read;
    } ops[] = {
        {"会员 on a silent route, the link still looking up", LookUpCard, {plain}},
        {"a card payment on a silent route",
         [] {
             OpenOrder();
             return PayOpenOrder().isEmpty() ? QStringList() : QStringList{QStringLiteral("paid")};
         },
         {plain}},
        {"a card payment on a silent route at the supermarket screen, the same box",
         [] {
             OpenOrder();
             return PayOpenOrderAtTheSupermarket().isEmpty() ? QStringList() : QStringList{QStringLiteral("paid")};
         },
         {plain}},
        {"a member's order settled in cash at the supermarket screen on a silent route, the same box",
         [] { return SettleInCashAtTheSupermarket() ? QStringList{QStringLiteral("settled")} : QStringList(); },
         {plain}},
        {"a recharge on a silent route",
         [] {
             recharge::Request r;
             r.card = kCard;
             r.method1 = S("现金");
             r.amount1 = r.total = 50;
             try {
                 recharge::Book(r);
                 return QStringList{QStringLiteral("recharged")};
             } catch (const EUnreachable &e) {
                 return QStringList{e.Message()};
             }
         },
         {plain}},
        {"a refund on a silent route",
         [&first] {
             const refund::RefundDone d =
                 refundrun::Refund({first, refundrun::FirstLines(first, 1), QStringLiteral("18.5")});
             return d.ok ? d.warnings : QStringList{QStringLiteral("refused: ") + d.message};
         },
         {S("更新会员表时发生错误！\r\n错误原因:<连接不上会员数据库>")}},
    };
    for (const auto &op : ops) {
        SCOPED_TRACE(op.what);
        QStringList read = Answers(op.what, op.act);
        // the refund's warning goes on with what happens to its card part
        for (QString &r : read)
            if (r.contains(S("会员数据库恢复连接后会自动补上"))) r = r.section(QStringLiteral("\r\n"), 0, 1);
        EXPECT_EQ(read, op.read);
    }
    // the refund stands with its card part owed; no second bill; nothing of the card written here
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(Scalar(S("select string_agg(xz||':'||zt, ',') from hykls where dh=:dh and xz='退款'"),
                     {{QStringLiteral("dh"), first}}),
              S("退款:待定"));
    EXPECT_EQ(Count("select count(*) from hyk"), 0);
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")), QStringLiteral("176.5/23"));

    // the route back: 会员 finds the card and settles the refund's part first, before any sale
    ASSERT_TRUE(network->Mend()) << network->Error().toStdString();
    EXPECT_EQ(Answers("会员 once the route is back", LookUpCard), QStringList{S("attached 8001")});
    EXPECT_EQ(Scalar(S("select zt from hykls where dh=:dh and xz='退款'"), {{QStringLiteral("dh"), first}}), S("完成"));
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")), QStringLiteral("195/5"));
    // and the next card sale goes through, no restart
    EXPECT_FALSE(SellByCard().isEmpty());
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")), QStringLiteral("171.5/28"));
    EXPECT_EQ(Brand(S("select string_agg(xz||':'||je::float8, ',' order by id) from quilla_card_move "
                      "where kh='8001' and xz in ('退款','充值')")),
              S("退款:18.5"));
}

// A link left idle on a route that goes silent is seen gone by itself (its
// keepalive probes go unanswered), without a statement sent: the next card
// operation then tries once, briefly, to reopen it and says plainly that the
// member database cannot be reached.
TEST_F(SilentRoute, AnIdleLinkOnASilentRouteIsSeenGoneByItself) {
    EXPECT_EQ(memberlink::Ready(), memberlink::State::Up);
    ASSERT_TRUE(Silence());
    const DbCounts before = DbCountsByConnection().value(dmi->connOS->Name());
    QElapsedTimer t;
    t.start();
    while (!PeerClosed(*dmi->connOS) && t.elapsed() < 120000) QThread::msleep(50);
    ASSERT_TRUE(PeerClosed(*dmi->connOS)) << "the idle link still looks up after two minutes of silence";
    std::cout << "[ measured ] an idle link seen gone " << t.elapsed() << " ms into the silence\n";
    EXPECT_EQ(DbCountsByConnection().value(dmi->connOS->Name()).statements, before.statements);
    EXPECT_EQ(Answers("会员 on a silent route, the link seen gone", LookUpCard),
              QStringList{memberlink::UnreachableText()});
    EXPECT_EQ(memberlink::Ready(), memberlink::State::Down);
    ASSERT_TRUE(network->Mend()) << network->Error().toStdString();
    EXPECT_EQ(LookUpCard(), QStringList{S("attached 8001")});
}

// A statement the brand's server took, whose answer never comes: a card
// payment waits for a card another till holds when the route goes silent.
// Nothing is left unacknowledged at the till, so it is the link's keepalive
// probes that end the wait: the payment is refused with the plain box, not
// left waiting, and the card keeps its money. The server ends the till's
// session as soon, so the card is free once the route is back.
TEST_F(SilentRoute, APaymentWaitingForAnAnswerThatNeverComesIsRefused) {
    OpenOrder();
    local->BeginTrans();
    local->Execute(QStringLiteral("select kh from hyk where kh='8001' for update"));
    // the route goes silent once the till's payment waits there for the card
    std::atomic<bool> cut{false};
    std::thread watcher([&] {
        TADOConnection look(QStringLiteral("brand.look"));
        look.ConnectionString = server->SocketText(brandDb);
        look.Open();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            TADOQuery q(&look);
            q.SetSQL(
                QStringLiteral("select count(*) from pg_stat_activity where usename=:u and wait_event_type='Lock'"));
            q.Param(QStringLiteral("u"), login);
            q.Open();
            if (q.Value(0, 0).toInt() > 0) {
                cut = network->Silence(server->Port());
                break;
            }
            QThread::msleep(20);
        }
        look.Close();
    });
    QStringList read = Answers("a card payment waiting for its answer on a route gone silent", [] {
        return PayOpenOrder().isEmpty() ? QStringList() : QStringList{QStringLiteral("paid")};
    });
    watcher.join();
    ASSERT_TRUE(cut.load()) << "the payment never waited for the card: " << network->Error().toStdString();
    EXPECT_EQ(read, QStringList{memberlink::UnreachableText()});
    local->RollbackTrans();
    // the brand's server ends the till's session there by itself, with what it held
    QElapsedTimer t;
    t.start();
    const QString sessions = QStringLiteral("select count(*) from pg_stat_activity where usename='%1'").arg(login);
    while (Brand(sessions) != QLatin1String("0") && t.elapsed() < 60000) QThread::msleep(50);
    EXPECT_EQ(Brand(sessions), QStringLiteral("0")) << "the till's session still stands on the brand's server";
    std::cout << "[ measured ] the till's session ended on the brand's server " << t.elapsed()
              << " ms after the payment answered\n";
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")), QStringLiteral("200/0"));
    // the route back: the sale goes through
    ASSERT_TRUE(network->Mend()) << network->Error().toStdString();
    EXPECT_FALSE(PayOpenOrder().isEmpty());
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")), QStringLiteral("176.5/23"));
}

// ---------------------------------------------------------------- the till's own member table and the brand's cards

namespace {
const QString kOwnBrandCard = QStringLiteral("8101");  // this store's card, the brand's
const QString kOwnCopy = QStringLiteral("8102");       // this store's own card, a copy on the brand's database
}  // namespace

// The brand's database holds this store's brand card 8101 at 164 / 36 and
// its copy 8102; this till's own member table still holds 8101 at the
// figures an older replay left (200 / 0), 8102 at its own figures and 8103,
// which the brand does not know. `fill` the local rows.
class BrandCardsHere : public BrandCards {
protected:
    void SetUp() override {
        BrandCards::SetUp();
        if (HasFatalFailure()) return;
        owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,password) values "
                                      "(:a,'乙',164,36,1,'正常','20301231','qv01',:s,''),"
                                      "(:b,'丙',88,8,1,'正常','20301231','qv01',:s,'')"),
                       {{QStringLiteral("a"), kOwnBrandCard},
                        {QStringLiteral("b"), kOwnCopy},
                        {QStringLiteral("s"), Session().StoreId}});
        owner->Execute(QStringLiteral("update hyk set quilla_copy=true where kh=:b"),
                       {{QStringLiteral("b"), kOwnCopy}});
    }
    void Fill() {
        const struct {
            const char *kh, *name;
            double je, jf;
        } rows[] = {{"8101", "乙", 200, 0}, {"8102", "丙", 88, 8}, {"8103", "丁", 5, 0}};
        for (const auto &r : rows)
            InsertInto(dm->conn, QStringLiteral("hyk"),
                       {{"kh", r.kh}, {"name", S(r.name)}, {"je", r.je}, {"jf", r.jf}, {"jffa", 1}, {"zt", S("正常")},
                        {"drqs", "20301231"}, {"ppid", "qv01"}, {"fdid", Session().StoreId}, {"password", QString()}});
    }
    QString Here() {
        return Scalar(S("select string_agg(trim(kh)||':'||je::float8||'/'||jf, ',' order by kh) from hyk"));
    }
    QString SetAside() {
        return Scalar(
            S("select string_agg(kh||':'||(hyk->>'je')::float8||'/'||(hyk->>'jf'), ',' order by kh) from hykpp"));
    }
};

// The first time the link stands, the till's own member table gives up its
// row of the brand's card, whole into hykpp; a day of card work and its
// replay, keyed and whole-store, brings none back. The store's own copy and
// the card the brand does not know stay. A store that goes back to its own
// database then finds no brand card there, rather than one at stale figures.
TEST_F(BrandCardsHere, NoBrandCardInTheTillsOwnMemberTableAfterADaysReplay) {
    Fill();
    Session().MemberDbChoice = memberdb::kInternetChoice;
    Session().SyncMode = 1;  // card money queued for the replay
    ASSERT_TRUE(memberlink::Open(LinkText(), true));
    BindMemberDataSets(true, true);
    EXPECT_EQ(Here(), S("8102:88/8,8103:5/0"));
    EXPECT_EQ(SetAside(), S("8101:200/0"));

    // a day at this till: a sale by a sibling's card, a recharge of this store's brand card
    ASSERT_FALSE(SellByCard().isEmpty());
    recharge::Request r;
    r.card = kOwnBrandCard;
    r.method1 = S("现金");
    r.amount1 = r.total = 50;
    EXPECT_EQ(recharge::Book(r).after, 214);
    EXPECT_GT(Count(S("select count(*) from DataUpload where TableName='hyk' and qr='未上传'")), 0);
    // and its replay on the store's login: the queued rows, then the whole store
    TADOConnection inet(QStringLiteral("brand.replay"));
    inet.ConnectionString = LinkText();
    inet.Open();
    ReplayEngine engine(dm->conn, &inet);
    ReplayOptions o;
    o.storeId = Session().StoreId;
    o.memberDbChoice = memberdb::kInternetChoice;
    ReplayResult done = engine.Run(o);
    EXPECT_EQ(done.failures, 0) << done.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(S("select count(*) from DataUpload where TableName='hyk' and qr='未上传'")), 0);
    ASSERT_TRUE(dataqueue::Insert(dm->conn, Session().TillName, QStringLiteral("all"), S("全表更新"), QString(),
                                  QString(), qclock::Now()));
    o.mode = 1;
    done = engine.Run(o);
    EXPECT_EQ(done.failures, 0) << done.lines.filter(S("失败")).join(QLatin1Char('\n')).toStdString();
    inet.Close();

    // no brand card here, the brand's figures there
    EXPECT_EQ(Here(), S("8102:88/8,8103:5/0"));
    EXPECT_EQ(SetAside(), S("8101:200/0"));
    EXPECT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8101'")), QStringLiteral("214/36"));
    // back on its own database, the store knows its own cards and no brand card
    dmi->connOS->Close();
    BindMemberDataSets(false, false);
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    const QDate today(2026, 12, 12);
    EXPECT_EQ(members::Lookup(kOwnBrandCard, today).kind, members::Found::None);
    EXPECT_EQ(members::Lookup(kOwnCopy, today).kind, members::Found::Card);
}

// What is set aside keeps no secret of a card: no password (hashed or as
// typed), address or note. A row of one of this store's brand cards that
// another store's id marks (a sibling's card an older replay sent down) goes
// from the member table and is not kept. What an older version set aside
// is cleaned the same way by the dated step, which finds nothing to do a
// second time.
TEST_F(BrandCardsHere, WhatIsSetAsideKeepsNoSecretAndNothingOfASibling) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,password) values "
                                  "('8104','己',0,0,1,'正常','20301231','qv01',:s,'')"),
                   {{QStringLiteral("s"), Session().StoreId}});
    Fill();
    Exec(S("update hyk set password='abc123', address='南京路1号', bz='老顾客' where kh='8101'"));
    InsertInto(dm->conn, QStringLiteral("hyk"),
               {{"kh", "8104"}, {"name", S("庚")}, {"je", 60.0}, {"ppid", "qv01"}, {"fdid", "900009"},
                {"password", password::Hash(QStringLiteral("9753"))}, {"address", S("北京路2号")}});
    Session().MemberDbChoice = memberdb::kInternetChoice;
    ASSERT_TRUE(memberlink::Open(LinkText(), true));
    EXPECT_EQ(Here(), S("8102:88/8,8103:5/0"));
    EXPECT_EQ(SetAside(), S("8101:200/0"));
    const QString secrets = S("select count(*) from hykpp where hyk->'password' is not null or hyk->'address' is not null "
                            "or hyk->'bz' is not null");
    EXPECT_EQ(Count(secrets), 0);
    EXPECT_EQ(Scalar(S("select hyk->>'name' from hykpp where kh='8101'")), S("乙"));

    // rows an older version set aside whole, a sibling's among them
    Exec(S("insert into hykpp (kh, hyk, sj) values "
           "('8201', jsonb_build_object('kh','8201','name','辛','password','1357','address','西湖路3号','bz','',"
           "'fdid',cast(:s as text)), now()), "
           "('8202', jsonb_build_object('kh','8202','name','壬','password','2468','fdid','900009'), now()), "
           "('8203', jsonb_build_object('kh','8203','name','癸','fdid',''), now())"),
         {{S("s"), Session().StoreId}});
    const schema::Step *step = nullptr;
    for (const schema::Step &st : schema::Steps())
        if (QLatin1String(st.name) == QLatin1String("20261224")) step = &st;
    ASSERT_NE(step, nullptr);
    const QString all = S("select string_agg(kh||' '||hyk::text, ' / ' order by kh) from hykpp");
    schema::StepContext c(dm->conn, Session());
    step->run(c);
    const QString once = Scalar(all);
    EXPECT_EQ(Count(secrets), 0) << once.toStdString();
    EXPECT_EQ(Scalar(S("select string_agg(kh, ',' order by kh) from hykpp")), S("8101,8201,8203"));
    EXPECT_EQ(Scalar(S("select hyk->>'name' from hykpp where kh='8201'")), S("辛"));
    step->run(c);
    EXPECT_EQ(Scalar(all), once);
}

// Setting the brand's cards aside is a set-based pass: one question to the
// brand's database and as many statements here for three cards as for one.
TEST_F(BrandCardsHere, SettingAsideCostsTheSameForEachCard) {
    Session().MemberDbChoice = memberdb::kInternetChoice;
    ASSERT_TRUE(memberlink::Open(LinkText(), true));
    auto aside = [&] {
        return memberdb::SetAsideBrandCards(dm->conn, dmi->connOS, Session().StoreId, Session().BrandId);
    };
    costguard::CostMeter meter(dm->conn);
    EXPECT_EQ(aside(), 0);                 // nothing here: the brand's database is not asked
    memberdb::CardFunctions(dmi->connOS);  // asked once a run
    Fill();
    int one = 0;
    const costguard::Cost c1 = meter.Measure([&] { one = aside(); });
    owner->Execute(
        QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,password) "
                       "select k,'戊',1,0,1,'正常','20301231','qv01',:s,'' from unnest(array['8201','8202']) k"),
        {{QStringLiteral("s"), Session().StoreId}});
    for (const char *k : {"8101", "8201", "8202"})
        InsertInto(dm->conn, QStringLiteral("hyk"),
                   {{"kh", k}, {"je", 1.0}, {"ppid", "qv01"}, {"fdid", Session().StoreId}});
    int three = 0;
    const costguard::Cost c3 = meter.Measure([&] { three = aside(); });
    EXPECT_EQ(one, 1);
    EXPECT_EQ(three, 3);
    EXPECT_EQ(c3.statements, c1.statements) << c3.Describe().toStdString();
    EXPECT_EQ(c3.StatementsOn(kBrandLink), 1) << c3.Describe().toStdString();
    EXPECT_EQ(Here(), S("8102:88/8,8103:5/0"));
    EXPECT_EQ(Count("select count(*) from hykpp"), 4);
}
