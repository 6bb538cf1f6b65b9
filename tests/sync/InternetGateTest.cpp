#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "sync/InternetGate.h"
#include "till/OrderingScreen.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace {

class InternetGate : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
        Session().PayUrls = GatewayPages();
        Session().InternetOk = false;
        // member work on the internet side before the probe
        dmsz->memberQuery->SetConnection(dmi->connOS);
        dmsz->memberCards->SetConnection(dmi->connOS);
    }
    void TearDown() override {
        qunsetenv("QUILLA_PAY_HOST");
        DbTest::TearDown();
    }
    bool WaitForRequest() { return WAIT_UNTIL(!http.Requests().isEmpty()); }
    FakeHttp http;
};

TEST_F(InternetGate, PagesUseTheGatewayHost) {
    const QStringList pages = GatewayPages();
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages[0], QStringLiteral("http://") + http.Host() + QStringLiteral("/app/weixin/example/micropay.php"));
    EXPECT_TRUE(pages[3].endsWith(QStringLiteral("/app/ali/f2fpay/query_test.php")));
    // a host without a scheme is reached over https
    qputenv("QUILLA_PAY_HOST", "pay.example.cn:8443");
    EXPECT_EQ(GatewayPages()[0], QStringLiteral("https://pay.example.cn:8443/app/weixin/example/micropay.php"));
    qunsetenv("QUILLA_PAY_HOST");
    EXPECT_EQ(GatewayPages()[1], QStringLiteral("https://pay.quilla-pos.cn/app/ali/f2fpay/barpay_test.php"));
}

TEST(GatewayChannel, PlainHttpOnlyToThisComputer) {
    struct Case { const char *url; bool allowed; };
    for (const Case &c : {Case{"https://pay.quilla-pos.cn/x", true}, Case{"https://10.0.0.5:8443/x", true},
                          Case{"http://127.0.0.1:8888/x", true}, Case{"http://localhost/x", true}, Case{"http://[::1]:80/x", true},
                          Case{"http://127.9.9.9/x", true}, Case{"http://192.168.1.20:888/x", false},
                          Case{"http://pay.quilla-pos.cn:888/x", false}, Case{"http://127.0.0.1.evil.cn/x", false},
                          Case{"ftp://127.0.0.1/x", false}, Case{"file:///etc/passwd", false}, Case{"", false}})
        EXPECT_EQ(GatewayUrlAllowed(QUrl(QLatin1String(c.url))), c.allowed) << c.url;
}

TEST_F(InternetGate, MarkerOpensTheGate) {
    http.SetPage(QStringLiteral("/app/weixin/example/micropay.php"), "<html><body>" + GatewayMarker().toUtf8() + " ok</body></html>");
    StartGatewayProbe(qt);
    ASSERT_TRUE(WAIT_UNTIL(Session().InternetOk));
    EXPECT_EQ(http.Requests(), QStringList{QStringLiteral("GET /app/weixin/example/micropay.php")});
    EXPECT_EQ(dmsz->memberQuery->Connection(), dmi->connOS);  // member work stays where it was
}

// A failed probe closes the gateway only: member cards stay on the database
// the shop chose, and the cashier is told once per run.
TEST_F(InternetGate, FailedProbeClosesTheGateOnlyAndSaysSoOnce) {
    struct Case { const char *name; bool silent; QByteArray page; };
    const Case cases[] = {{"foreign page", false, "<html>502 Bad Gateway</html>"}, {"no answer", true, QByteArray()},
                          {"foreign page again", false, "It works"}};
    ResetGatewayAnnouncement();
    Session().MemberDbChoice = QStringLiteral("使用互联网数据库");
    ModalScript script;
    for (const Case &c : cases) {
        Session().InternetOk = true;
        FakeHttp server;
        server.SetSilent(c.silent);
        server.SetDefault(c.page);
        qputenv("QUILLA_PAY_HOST", server.Base().toUtf8());
        Session().PayUrls = GatewayPages();
        // a gateway that says nothing is given up after half a second; an
        // answer is never given up on, however slowly it comes
        StartGatewayProbe(qt, c.silent ? 500 : testwait::kPatienceMs);
        ASSERT_TRUE(WAIT_UNTIL(!Session().InternetOk)) << c.name;
        EXPECT_EQ(dmsz->memberQuery->Connection(), dmi->connOS) << c.name;
        EXPECT_EQ(dmsz->memberCards->Connection(), dmi->connOS) << c.name;
        EXPECT_EQ(Session().MemberDbChoice, QStringLiteral("使用互联网数据库")) << c.name;
    }
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("无法连接支付服务器，暂时不能使用微信支付宝收款。\r\n会员卡仍使用设置中选择的数据库。")});
    // a gateway named over plain HTTP elsewhere is not even asked
    ResetGatewayAnnouncement();
    qputenv("QUILLA_PAY_HOST", "http://192.0.2.10:888");
    Session().PayUrls = GatewayPages();
    Session().InternetOk = true;
    StartGatewayProbe(qt, 500);
    EXPECT_TRUE(WAIT_UNTIL(!Session().InternetOk));
    EXPECT_EQ(script.Texts().size(), 2);
}

}  // namespace
