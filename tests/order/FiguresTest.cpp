// Figures of the open order on the ordering screen, the pole display, the
// member panel and repricing.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "till/SupermarketScreen.h"
#include "ui/WindowRegistry.h"
#include "order/DiscountEngine.h"
#include "order/OrderFigures.h"
#include "order/OrderFixture.h"
#include "order/OpenOrder.h"
#include "platform/PoleDisplay.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "support/PtyPort.h"

namespace {

// A label that does not exist gives a text naming it, so the comparison fails with a clear message
// instead of crashing on a null pointer.
QString Label(const char *name) {
    QLabel *l = qt->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Asks isHidden and not isVisible, because Qt reports a child as not visible while its window has
// not been shown. A missing panel counts as not shown.
bool PanelShown(const char *name) {
    QWidget *w = qt->findChild<QWidget *>(QString::fromLatin1(name));
    return w && !w->isHidden();
}

// A program folder of its own, so the test writes its own set.ini.
class ProgramDir {
public:
    // m_dir is declared before m_old, so the folder exists by the time its path goes into the
    // environment. An object of this class has to be made before the code under test looks for
    // set.ini.
    ProgramDir() : m_old(qgetenv("QUILLA_PROGRAM_DIR")) { qputenv("QUILLA_PROGRAM_DIR", m_dir.path().toUtf8()); }
    // An unset variable reads as empty, so an empty old value is put back by unsetting it. This
    // runs before m_dir is destroyed, so the variable does not point at a removed folder.
    ~ProgramDir() {
        if (m_old.isEmpty()) qunsetenv("QUILLA_PROGRAM_DIR");
        else qputenv("QUILLA_PROGRAM_DIR", m_old);
    }
    // The ini object lives for this one statement. A test can therefore change a setting midway
    // and have the next refresh pick it up.
    void Set(const QString &section, const QString &key, const QString &value) {
        TIniFile(m_dir.filePath(QStringLiteral("set.ini"))).WriteString(section, key, value);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// A stand-in for a window the figures write to (the supermarket screen, the
// customer's second screen): named labels and panels, registered under the
// window's class name for as long as it lives.
class StandIn {
public:
    // Registers the window after its children are made, so whoever looks it up finds it complete.
    // The labels and panels belong to m_window and go with it. The class name is kept as a bare
    // pointer, so pass a string literal.
    StandIn(const char *className, std::initializer_list<const char *> labels,
            std::initializer_list<const char *> panels = {})
        : m_class(className) {
        for (const char *n : labels) (new QLabel(&m_window))->setObjectName(QString::fromLatin1(n));
        for (const char *n : panels) (new QWidget(&m_window))->setObjectName(QString::fromLatin1(n));
        RegisterInstance(m_class, &m_window);
    }
    // Takes the window out of the registry while it still exists; the members are destroyed after
    // this body, and a pointer left behind would dangle.
    ~StandIn() { RegisterInstance(m_class, nullptr); }
    QString Text(const char *name) const {
        QLabel *l = m_window.findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
    }
    void SetText(const char *name, const QString &text) {
        m_window.findChild<QLabel *>(QString::fromLatin1(name))->setText(text);
    }
    QWidget *Panel(const char *name) const { return m_window.findChild<QWidget *>(QString::fromLatin1(name)); }
    // Needs a panel that was named in the constructor; unlike Text it has no answer for a missing
    // one.
    bool Shown(const char *name) const { return !Panel(name)->isHidden(); }

private:
    const char *m_class;
    QWidget m_window;
};

// Switches the till to the supermarket screen for one test.
class SupermarketMode {
public:
    // Restoring the mode in the destructor also covers a test that leaves early through an ASSERT.
    SupermarketMode() : m_old(Session().ShopMode) { Session().ShopMode = QStringLiteral("超市模式"); }
    ~SupermarketMode() { Session().ShopMode = m_old; }

private:
    QString m_old;
};

}  // namespace

class FiguresTest : public OrderTest {};

TEST_F(FiguresTest, EmptyOrderShowsZeroEverywhere) {
    // Puts a stale figure in the label, so the 0 below has to come from the refresh and not from
    // an untouched label.
    screen::SetMainLabel("orderTotal", QStringLiteral("99"));
    RefreshOrderSummary();
    EXPECT_EQ(Label("lineCount"), QStringLiteral("0"));
    EXPECT_EQ(Label("orderTotal"), QStringLiteral("0"));
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("0"));
    EXPECT_EQ(OpenOrderLines(), 0);
    EXPECT_EQ(GetOrderQty(), 0);
    EXPECT_EQ(GetDiscountTotal(), 0);
}

TEST_F(FiguresTest, LabelsShowLinesTotalAndDiscountWithTheComboSaving) {
    Product("100001", QStringLiteral("汉堡"), 10);
    Product("100002", QStringLiteral("可乐"), 5);
    // 2 x 10 at rate 8.5: 17, discount 3
    Line("01", "100001", QStringLiteral("汉堡"), 10,
         {{"sl", 2.0}, {"fs", 2}, {"zk", "8.5"}, {"zkcz", QStringLiteral("收银折扣")}});
    // 5 with a cooking-note surcharge 1.5 and packing 1
    Line("02", "100002", QStringLiteral("可乐"), 5, {{"js", 1.5}, {"dbjs", 1}});
    // a line of another till and one of an earlier day do not count
    Line("03", "100002", QStringLiteral("可乐"), 5, {{"pcname", "POS2"}});
    Line("04", "100002", QStringLiteral("可乐"), 5, {{"rqs", "20261211"}});
    // A combination plan: a burger and a cola together cost 12. There are two burgers but one
    // cola, so one pair is formed.
    Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcb,tcje) values ('01','汉堡','可乐',12)"));

    RefreshOrderSummary();

    EXPECT_EQ(Label("lineCount"), QStringLiteral("2"));
    // The store default pairs plans at the lines' rates ("套餐优先"):
    // 17 + 5 + 1.5 + 1 - (8.5 + 5 - 12)
    EXPECT_EQ(Label("orderTotal"), QStringLiteral("23"));
    // The rate's discount of 3 plus the plan's saving of 1.5, which is 8.5 + 5 - 12.
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("4.5"));
    // Pairing at the list prices: 17 + 5 + 1.5 + 1 - (10 + 5 - 12)
    Option(QStringLiteral("tcdp2fa"), QStringLiteral("不限"));
    RefreshOrderSummary();
    EXPECT_EQ(Label("orderTotal"), QStringLiteral("21.5"));
    // At list prices the pair saves 10 + 5 - 12 = 3, so the discount is 3 + 3, and the total drops
    // from 24.5 to 21.5.
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("6"));
    EXPECT_EQ(GetOrderQty(), 3);
    // The refresh also reloads the grid's data set and leaves it open, holding the two lines that
    // belong to this till and date.
    TADODataSet *grid = dm->orderLines;
    ASSERT_TRUE(grid->Active());
    EXPECT_EQ(grid->RecordCount(), 2);
    EXPECT_EQ(grid->FieldByName(QStringLiteral("sx")).AsString(), QStringLiteral("02"));  // on the last line
}

TEST_F(FiguresTest, MemberPriceSavingCountsInTheDiscount) {
    Product("100001", QStringLiteral("红烧肉"), 10, {{"jgv", 8}});
    Card("8001", QStringLiteral("黄金卡"), 9);
    Line("01", "100001", QStringLiteral("红烧肉"), 10, {{"sl", 2.0}});
    Session().MemberCardNo = QStringLiteral("8001");
    EXPECT_EQ(RefreshOrderTotal(), 16);
    // The member price lowers dj itself, so the line has no discount amount of its own. The saving
    // of 2 x (10 - 8) = 4 shows up in GetDiscountTotal instead.
    EXPECT_EQ(Num("01", "zke"), 0);
    EXPECT_EQ(GetDiscountTotal(), 4);
}

// The lines add up to 2 and the plan saves 5. The total is passed on as -3 and not cut off at 0.
TEST_F(FiguresTest, ComboSavingAboveTheLinesGivesANegativeTotal) {
    Product("100001", QStringLiteral("汉堡"), 10);
    Product("100002", QStringLiteral("可乐"), 10);
    // rate 1: the lines are worth 1 each, the plan saves 10 + 10 - 15
    Line("01", "100001", QStringLiteral("汉堡"), 10, {{"zk", "1"}, {"zkcz", QStringLiteral("收银折扣")}});
    Line("02", "100002", QStringLiteral("可乐"), 10, {{"zk", "1"}, {"zkcz", QStringLiteral("收银折扣")}});
    Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcb,tcje) values ('01','汉堡','可乐',15)"));
    Option(QStringLiteral("tcdp2fa"), QStringLiteral("不限"));  // plans paired at list prices
    RefreshOrderSummary();
    EXPECT_EQ(Label("orderTotal"), QStringLiteral("-3"));
}

// The plans are kept as the settings row is: another till's change shows a
// second later on the program's clock, not before.
TEST_F(FiguresTest, AnotherTillsComboPlanShowsWithinASecond) {
    // The change has to come over a second connection, as it would from another till, so that
    // nothing in this program is told about it.
    QSqlQuery otherTill(SecondConnection()->Db());
    Product("100001", QStringLiteral("汉堡"), 10);
    Product("100002", QStringLiteral("可乐"), 5);
    Line("01", "100001", QStringLiteral("汉堡"), 10);
    Line("02", "100002", QStringLiteral("可乐"), 5);
    Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcb,tcje) values ('01','汉堡','可乐',12)"));
    Option(QStringLiteral("tcdp2fa"), QStringLiteral("不限"));  // paired at list prices: saves 10 + 5 - 12
    RefreshOrderSummary();
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("3"));
    ASSERT_TRUE(otherTill.exec(QStringLiteral("update taocandp2 set tcje=11")));
    RefreshOrderSummary();
    // The table already says 11, but the kept plans still give 15 - 12 = 3.
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("3"));
    // The test moves the program's clock by hand and needs no real waiting. At 999 ms the kept
    // plans still hold; one more millisecond completes the second and they are read again, giving
    // 15 - 11 = 4.
    qclock::Advance(999);
    RefreshOrderSummary();
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("3"));
    qclock::Advance(1);
    RefreshOrderSummary();
    EXPECT_EQ(Label("orderSaving"), QStringLiteral("4"));
}

// ---------------------------------------------------------------- pole display

TEST_F(FiguresTest, PoleDisplayGetsTheTotalAsBytes) {
    // An empty program folder, so no gxpqp setting from elsewhere can change what the display is
    // sent.
    ProgramDir dir;
    // The number has to match DisplayPort below, as that is how the display code finds this port.
    // Draining after each step keeps the bytes of one refresh apart from those of the next.
    PtyPort pty(4);
    ASSERT_TRUE(pty.Ok());
    Session().DisplayPort = QStringLiteral("4");
    OpenPoleDisplay();
    EXPECT_EQ(pty.Drain().toHex(), QByteArray("0c"));  // no gxpqp: stays dark

    Product("100001", QStringLiteral("汉堡"), 12.5);
    Line("01", "100001", QStringLiteral("汉堡"), 12.5);
    EXPECT_EQ(RefreshOrderTotal(), 12.5);
    // The amount goes out as plain digits between ESC Q A and a carriage return, followed by ESC s
    // 2; the negative case below has the same shape.
    EXPECT_EQ(pty.Drain().toHex(), QByteArray::fromHex("1b514131322e350d1b7332").toHex());

    // A negative total is sent as such: the lines at rate 1 are worth 2.5,
    // the plan saves 12.5 + 12.5 - 20.
    Line("02", "100001", QStringLiteral("汉堡"), 12.5);
    Exec(QStringLiteral("update cp set zk='1',zkcz='收银折扣'"));
    // The plan pairs a product with itself, so it takes the second line to complete a pair.
    Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcb,tcje) values ('01','汉堡','汉堡',20)"));
    Option(QStringLiteral("tcdp2fa"), QStringLiteral("不限"));
    EXPECT_EQ(RefreshOrderTotal(), -2.5);
    EXPECT_EQ(pty.Drain(), QByteArray("\x1bQA-2.5\r\x1bs2"));

    // An empty order clears; with "清屏显零" it shows 0.00 as well.
    Exec(QStringLiteral("delete from cp"));
    EXPECT_EQ(RefreshOrderTotal(), 0);
    EXPECT_EQ(pty.Drain().toHex(), QByteArray("0c"));
    // Written while the display is already open: the setting is looked up again at the refresh,
    // and no reopening is needed.
    dir.Set(QStringLiteral("szqt"), QStringLiteral("gxpqp"), QStringLiteral("清屏显零"));
    RefreshOrderTotal();
    // The clear byte comes first and then the zero amount, this time without the ESC s 2 that
    // follows a real total.
    EXPECT_EQ(pty.Drain().toHex(), QByteArray::fromHex("0c1b5141302e30300d").toHex());

    // Without a display nothing is sent, the figures are still computed.
    Line("01", "100001", QStringLiteral("汉堡"), 12.5);
    // This text in place of a port number means no display. The port is still open here, so the
    // empty drain shows that the setting is what holds the bytes back.
    Session().DisplayPort = QStringLiteral("无顾显屏");
    EXPECT_EQ(RefreshOrderTotal(), 12.5);
    EXPECT_TRUE(pty.Drain().isEmpty());
    ClosePoleDisplay();
}

TEST_F(FiguresTest, FailingSumGivesZeroAndLeavesTheDisplayAlone) {
    PtyPort pty(6);
    ASSERT_TRUE(pty.Ok());
    Session().DisplayPort = QStringLiteral("6");
    // Opens the port directly, because OpenPoleDisplay would send a clear byte and the check for
    // silence below would then fail.
    ASSERT_EQ(com_init(6, 2400), 0);
    Line("01", "100001", QStringLiteral("汉堡"), 12.5);
    Exec(QStringLiteral("drop table taocandp2"));  // the combination saving cannot be read
    EXPECT_EQ(RefreshOrderTotal(), 0);
    // An order that is really empty also gives 0 but clears the display. Silence here is what
    // tells a failed sum from an empty order, and the customer keeps seeing the last amount.
    EXPECT_TRUE(pty.Drain().isEmpty());
    ClosePoleDisplay();
}

TEST_F(FiguresTest, OpeningTheDisplayShowsZeroWhenSetSo) {
    ProgramDir dir;
    // Has to be written before OpenPoleDisplay, which reads the setting to choose between a dark
    // display and a zero.
    dir.Set(QStringLiteral("szqt"), QStringLiteral("gxpqp"), QStringLiteral("清屏显零"));
    PtyPort pty(5);
    ASSERT_TRUE(pty.Ok());
    // The blanks around the number are deliberate: the port setting has to work untrimmed.
    Session().DisplayPort = QStringLiteral(" 5 ");
    OpenPoleDisplay();
    EXPECT_EQ(pty.Drain(), QByteArray("\x0c\x1bQA0.00\r"));
    ClosePoleDisplay();
}

// ---------------------------------------------------------------- repricing

class RepricingTest : public OrderTest {
protected:
    // One product for each way a price can be stored, since repricing has to find the retail and
    // member price that belong to a line's size or variant.
    void SetUp() override {
        OrderTest::SetUp();
        Product("100001", QStringLiteral("红烧肉"), 20, {{"jgv", 18}});
        // Sizes have their own pairs of columns: large 30 and 27 in jgd and jgdv, small 10 and 9
        // in jgx and jgxv. The plain pair, 20 and 18, is the medium size.
        Product("100002", QStringLiteral("奶茶"), 20,
                {{"ggfs", QStringLiteral("大中小")}, {"jgv", 18}, {"jgd", 30}, {"jgdv", 27}, {"jgx", 10}, {"jgxv", 9}});
        // Variants sit in numbered slots. Slot 2 is not filled, so the variant in slot 3 is found
        // only if the search goes past the gap.
        Product("100003", QStringLiteral("果汁"), 0,
                {{"ggfs", QStringLiteral("多种规格")}, {"dgg1", QStringLiteral("热")}, {"djg1", 11}, {"djgv1", 9},
                 {"dgg3", QStringLiteral("冰")}, {"djg3", 12}, {"djgv3", 10}});
        Product("100004", QStringLiteral("米饭"), 2);  // no member price
        Product("100005", QStringLiteral("称重虾"), 50, {{"ggfs", QStringLiteral("称重")}, {"jgv", 45}});
    }
};

// Runs the same lines through attaching and detaching a card. A line moves if its dj equals a
// catalogue price of its own size or variant; that match is how a price changed by hand is
// recognised and left alone.
TEST_F(RepricingTest, CatalogueLinesMoveBetweenRetailAndMemberPrice) {
    struct Row {
        const char *sx, *bh, *mc, *ggfs, *gg;
        double dj, sl;
        const char *taocan;
        double member;        // dj with a card
        const char *hyjMember;
        double retail;        // dj after the card is detached
    };
    const Row rows[] = {
        {"01", "100001", "红烧肉", "常规规格", "", 20, 2, "", 18, "会员价", 20},
        {"02", "100002", "奶茶", "大中小", "大", 30, 1, "", 27, "会员价", 30},
        {"03", "100002", "奶茶", "大中小", "小", 10, 1, "", 9, "会员价", 10},
        {"04", "100002", "奶茶", "大中小规格", "中", 20, 1, "", 18, "会员价", 20},
        {"05", "100003", "果汁", "多种规格", "冰", 12, 1, "", 10, "会员价", 12},
        // matches neither price of its variant: left alone, the next line still follows
        {"06", "100003", "果汁", "多种规格", "冰", 13, 1, "", 13, "零售价", 13},
        {"07", "100003", "果汁", "多种规格", "热", 11, 1, "", 9, "会员价", 11},
        // changed by hand
        {"08", "100001", "红烧肉", "常规规格", "", 15, 1, "", 15, "零售价", 15},
        // no member price
        {"09", "100004", "米饭", "常规规格", "", 2, 3, "", 2, "零售价", 2},
        // a set-meal component at a catalogue price
        {"10", "100001", "红烧肉", "常规规格", "", 20, 1, "09", 20, "零售价", 20},
        // an unknown size
        {"11", "100002", "奶茶", "大中小", "特大", 20, 1, "", 20, "零售价", 20},
        {"12", "100005", "称重虾", "称重", "", 50, 0.5, "", 45, "会员价", 50},
    };
    for (const Row &r : rows)
        Line(QString::fromLatin1(r.sx), QString::fromLatin1(r.bh), QString::fromUtf8(r.mc), r.dj,
             {{"ggfs", QString::fromUtf8(r.ggfs)}, {"gg", QString::fromUtf8(r.gg)}, {"sl", r.sl},
              {"taocan", QString::fromLatin1(r.taocan)}});

    Session().MemberCardNo = QStringLiteral("8001");
    // Called directly and not through a refresh, so the amounts checked are price times quantity
    // with no discount rate mixed in.
    RepriceOrderLines();
    EXPECT_TRUE(PanelShown("memberPanel"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sx);
        const QString sx = QString::fromLatin1(r.sx);
        EXPECT_EQ(Num(sx, "dj"), r.member);
        EXPECT_EQ(Col(sx, "hyj"), QString::fromUtf8(r.hyjMember));
        // The amounts have to follow the new price: half a unit of the weighed product at 45 gives
        // 22.5.
        if (QString::fromUtf8(r.hyjMember) == QStringLiteral("会员价")) {
            EXPECT_EQ(Num(sx, "jg"), r.member * r.sl);
            EXPECT_EQ(Num(sx, "jg2"), r.member * r.sl);
        }
        EXPECT_EQ(Num(sx, "dj3"), r.dj);  // the ordering price is never touched
    }

    Session().MemberCardNo.clear();
    RepriceOrderLines();
    EXPECT_FALSE(PanelShown("memberPanel"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sx);
        const QString sx = QString::fromLatin1(r.sx);
        EXPECT_EQ(Num(sx, "dj"), r.retail);
        EXPECT_EQ(Col(sx, "hyj"), QStringLiteral("零售价"));
        // Holds for the lines that moved back and for those that never moved, so a round trip
        // leaves no trace in jg2.
        EXPECT_EQ(Num(sx, "jg2"), r.retail * r.sl);
    }
}

TEST_F(RepricingTest, ProductGoneFromTheCatalogueKeepsItsLine) {
    Line("01", "199999", QStringLiteral("旧菜"), 20);
    Line("02", "100001", QStringLiteral("红烧肉"), 20);
    Session().MemberCardNo = QStringLiteral("8001");
    RepriceOrderLines();
    EXPECT_EQ(Num("01", "dj"), 20);
    EXPECT_EQ(Num("02", "dj"), 18);
}

// ---------------------------------------------------------------- member panel

TEST_F(FiguresTest, MemberPanelTexts) {
    Card("123", QStringLiteral("银卡"), 9.5);
    Session().MemberCardNo = QStringLiteral("123");
    ShowMemberInfo();
    EXPECT_EQ(Label("memberCard"), QStringLiteral("会员卡：123"));
    EXPECT_EQ(Label("memberSummary"), QStringLiteral("会员：张三  积分：50分"));
    EXPECT_EQ(Label("memberBalance"), QStringLiteral("余额：188元  折扣：9.5折"));
    EXPECT_EQ(Label("memberName"), QStringLiteral("张三"));
    EXPECT_EQ(Label("memberAddress"), QStringLiteral("先生"));
    EXPECT_TRUE(PanelShown("memberPanel"));

    // Balances keep their decimals.
    Exec(QStringLiteral("update hyk set je=188.5,jf=60 where kh='123'"));
    // The same card number is shown again after its row changed, so the panel has to read the card
    // anew and not reuse the earlier values.
    ShowMemberInfo();
    EXPECT_EQ(Label("memberBalance"), QStringLiteral("余额：188.5元  折扣：9.5折"));
    EXPECT_EQ(Label("memberSummary"), QStringLiteral("会员：张三  积分：60分"));

    // A card without a level, and one whose level has no rate: no discount, said as such.
    Exec(
        QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,ppid) values ('124','李四','女士',0,20,'','qv01'),"
                       "('125','王五','先生',0,30,'无此等级','qv01')"));
    // Card 124 has no level and card 125 names a level that is not set up. Both the main window
    // and the supermarket bar have to say there is no discount, as a bare 0 would read like a
    // rate.
    for (const char *kh : {"124", "125"}) {
        Session().MemberCardNo = QLatin1String(kh);
        ShowMemberInfo();
        EXPECT_TRUE(Label("memberBalance").endsWith(QStringLiteral("元  折扣：无"))) << kh;
        EXPECT_TRUE(supermarket::ReadMemberBar(QLatin1String(kh)).balance.endsWith(QStringLiteral("元  折扣：无")))
            << kh;
    }

    // A card that is not found gives empty values.
    Session().MemberCardNo = QStringLiteral("404");
    // The number is still set in the session, so this is the path of a failed lookup: the fixed
    // words stay and the values between them are blank. Clearing the card, further down, empties
    // the labels completely.
    ShowMemberInfo();
    EXPECT_EQ(Label("memberCard"), QStringLiteral("会员卡："));
    EXPECT_EQ(Label("memberSummary"), QStringLiteral("会员：  积分：分"));
    EXPECT_EQ(Label("memberBalance"), QStringLiteral("余额：元  折扣：折"));

    // No card: cleared and hidden, the balance label keeps its text.
    Session().MemberCardNo = QStringLiteral("123");
    // Fills the panel with a real card first, so that the clearing below has something to remove.
    ShowMemberInfo();
    Session().MemberCardNo.clear();
    ShowMemberInfo();
    EXPECT_EQ(Label("memberCard"), QString());
    EXPECT_EQ(Label("memberSummary"), QString());
    EXPECT_EQ(Label("memberName"), QString());
    EXPECT_EQ(Label("memberAddress"), QString());
    EXPECT_EQ(Label("memberBalance"), QStringLiteral("余额：188.5元  折扣：9.5折"));
    EXPECT_FALSE(PanelShown("memberPanel"));
}

// ---------------------------------------------------------------- supermarket screen and second screen

TEST_F(FiguresTest, SupermarketScreenFiguresAndMemberPanel) {
    SupermarketMode mode;
    StandIn cs("Tcs", {"lineCount", "portionCount", "orderTotal", "orderSaving", "memberCard", "memberSummary", "memberBalance"},
               {"memberBar"});
    Product("100001", QStringLiteral("薯片"), 6.25, {{"jgv", 5}});
    Product("100002", QStringLiteral("矿泉水"), 2);
    Line("01", "100001", QStringLiteral("薯片"), 6.25, {{"sl", 2.0}, {"fs", 2}});
    Line("02", "100002", QStringLiteral("矿泉水"), 2, {{"zk", "9"}, {"zkcz", QStringLiteral("收银折扣")}});

    RefreshOrderSummary();
    EXPECT_EQ(cs.Text("lineCount"), QStringLiteral("2"));
    // Counts portions, 2 + 1, where lineCount counts rows.
    EXPECT_EQ(cs.Text("portionCount"), QStringLiteral("3"));
    // The amount has two decimals after any change, not only after adding.
    EXPECT_EQ(cs.Text("orderTotal"), QStringLiteral("14.30"));  // 12.5 + 1.8
    // The saving is written without padding, unlike the total next to it.
    EXPECT_EQ(cs.Text("orderSaving"), QStringLiteral("0.2"));

    // A card moves the crisps to the member price and shows the panel.
    Card("123", QStringLiteral("银卡"), 9.5);
    Session().MemberCardNo = QStringLiteral("123");
    // With a card set, the refresh itself reprices the lines and shows the bar; the texts in the
    // bar come from ShowMemberInfo, which is called separately.
    RefreshOrderSummary();
    EXPECT_TRUE(cs.Shown("memberBar"));
    EXPECT_EQ(Num("01", "dj"), 5);
    ShowMemberInfo();
    EXPECT_EQ(cs.Text("memberCard"), QStringLiteral("会员卡：123"));
    EXPECT_EQ(cs.Text("memberSummary"), QStringLiteral("会员：张三  积分：50分"));
    EXPECT_EQ(cs.Text("memberBalance"), QStringLiteral("余额：188元  折扣：9.5折"));

    Session().MemberCardNo.clear();
    ShowMemberInfo();
    EXPECT_EQ(cs.Text("memberCard"), QString());
    EXPECT_EQ(cs.Text("memberSummary"), QString());
    EXPECT_EQ(cs.Text("memberBalance"), QStringLiteral("余额：188元  折扣：9.5折"));  // kept
    EXPECT_FALSE(cs.Shown("memberBar"));
}

// Internet cards: the supermarket screen puts the form of address right after
// the name, the main window keeps it in its own label; another brand's card
// shows the empty fields.
TEST_F(FiguresTest, InternetMemberPanelTexts) {
    // The second card differs in its brand, ppid, and is treated like a card that was not found.
    Card("123", QStringLiteral("银卡"), 9.5);
    Exec(QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,ppid) values ('124','李四','女士',1,2,'银卡','other')"));
    Session().MemberDbChoice = QStringLiteral("使用互联网数据库");  // the queries stay on this database
    Session().MemberCardNo = QStringLiteral("123");
    ShowMemberInfo();
    EXPECT_EQ(Label("memberSummary"), QStringLiteral("会员：张三  积分：50分"));
    EXPECT_EQ(Label("memberAddress"), QStringLiteral("先生"));
    Session().MemberCardNo = QStringLiteral("124");
    ShowMemberInfo();
    EXPECT_EQ(Label("memberCard"), QStringLiteral("会员卡："));
    {
        SupermarketMode mode;
        StandIn cs("Tcs", {"memberCard", "memberSummary", "memberBalance"}, {"memberBar"});
        Session().MemberCardNo = QStringLiteral("123");
        ShowMemberInfo();
        EXPECT_EQ(cs.Text("memberSummary"), QStringLiteral("会员：张三先生  积分：50分"));
        // Same card and same screen with the local database chosen: the form of address is no
        // longer joined to the name, so the choice of database alone makes the difference.
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        ShowMemberInfo();
        EXPECT_EQ(cs.Text("memberSummary"), QStringLiteral("会员：张三  积分：50分"));
    }
    // Put back by hand, as no guard object covers this setting.
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
}

TEST_F(FiguresTest, SecondScreenMirrorsTheFigures) {
    StandIn second("TfpggN", {"lineCount", "total", "discount", "memberCard", "memberName", "due"},
                   {"videoPanel", "orderColumn", "productPanel", "picturePanel"});
    Product("100001", QStringLiteral("汉堡"), 12.5, {{"jgv", 10}});
    Line("01", "100001", QStringLiteral("汉堡"), 12.5, {{"sl", 2.0}, {"fs", 2}});

    // Not in use: nothing is copied.
    RefreshOrderSummary();
    EXPECT_EQ(second.Text("total"), QString());

    Session().SecondScreenOn = true;
    Card("123", QStringLiteral("银卡"), 9.5);
    Session().MemberCardNo = QStringLiteral("123");
    // The member texts are copied by ShowMemberInfo and the figures by RefreshOrderSummary, so
    // both calls are needed to bring the second screen up to date.
    ShowMemberInfo();
    RefreshOrderSummary();
    EXPECT_EQ(second.Text("lineCount"), QStringLiteral("1"));
    // Two at the member price of 10. The discount of 5 is the saving against retail, 2 x 12.5 -
    // 20.
    EXPECT_EQ(second.Text("total"), QStringLiteral("20"));
    EXPECT_EQ(second.Text("due"), QStringLiteral("20"));
    EXPECT_EQ(second.Text("discount"), QStringLiteral("5"));
    EXPECT_EQ(second.Text("memberCard"), QStringLiteral("会员卡：123"));
    // The label named for the member takes the whole summary, points included.
    EXPECT_EQ(second.Text("memberName"), QStringLiteral("会员：张三  积分：50分"));
    EXPECT_TRUE(second.Shown("orderColumn"));
    EXPECT_TRUE(second.Shown("productPanel"));
    // While the order has lines, the video and the picture share the same smaller place, leaving
    // room for the order and product panels.
    EXPECT_EQ(second.Panel("videoPanel")->geometry(), QRect(522, 385, 503, 384));
    EXPECT_EQ(second.Panel("picturePanel")->geometry(), QRect(522, 385, 503, 384));

    // An empty order gives the media the whole screen.
    Exec(QStringLiteral("delete from cp"));
    Session().MemberCardNo.clear();
    ShowMemberInfo();
    RefreshOrderSummary();
    EXPECT_EQ(second.Text("lineCount"), QStringLiteral("0"));
    EXPECT_EQ(second.Text("due"), QStringLiteral("0"));
    EXPECT_EQ(second.Text("memberCard"), QString());
    // Hiding these two panels goes together with enlarging the media, which would otherwise lie in
    // the same area.
    EXPECT_FALSE(second.Shown("orderColumn"));
    EXPECT_FALSE(second.Shown("productPanel"));
    EXPECT_EQ(second.Panel("videoPanel")->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(second.Panel("picturePanel")->geometry(), QRect(0, 0, 1024, 768));
}

TEST_F(FiguresTest, SecondScreenTakesTheSupermarketLabels) {
    SupermarketMode mode;
    StandIn cs("Tcs", {"lineCount", "portionCount", "orderTotal", "orderSaving", "memberCard", "memberSummary", "memberBalance"},
               {"memberBar"});
    StandIn second("TfpggN", {"lineCount", "total", "discount", "memberCard", "memberName", "due"},
                   {"videoPanel", "orderColumn", "productPanel", "picturePanel"});
    Session().SecondScreenOn = true;
    Product("100002", QStringLiteral("矿泉水"), 2);
    Line("01", "100002", QStringLiteral("矿泉水"), 2, {{"sl", 3.0}, {"fs", 3}});
    RefreshOrderSummary();
    EXPECT_EQ(second.Text("lineCount"), QStringLiteral("1"));
    EXPECT_EQ(second.Text("total"), QStringLiteral("6.00"));
    EXPECT_EQ(second.Text("due"), QStringLiteral("6.00"));
    EXPECT_EQ(second.Text("discount"), QStringLiteral("0"));
    EXPECT_TRUE(second.Shown("orderColumn"));
}
