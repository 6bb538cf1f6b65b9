#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "sync/InternetGate.h"
#include "till/Uqt.h"
#include "support/FakeHttp.h"
#include "support/TestDb.h"

namespace {

class InternetGate : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qputenv("QUILLA_PAY_HOST", http.Host().toUtf8());
        Session().PayUrls = GatewayPages();
        Session().InternetOk = false;
        // member work on the internet side before the probe
        dmsz->QueryOS1->SetConnection(dmi->connOS);
        dmsz->ADODataSet[15]->SetConnection(dmi->connOS);
    }
    void TearDown() override {
        qunsetenv("QUILLA_PAY_HOST");
        DbTest::TearDown();
    }
    bool WaitForRequest() {
        return QTest::qWaitFor([this] { return !http.Requests().isEmpty(); }, 5000);
    }
    FakeHttp http;
};

TEST_F(InternetGate, PagesUseTheGatewayHost) {
    const QStringList pages = GatewayPages();
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages[0], QStringLiteral("http://") + http.Host() + QStringLiteral("/app/weixin/example/micropay.php"));
    EXPECT_TRUE(pages[3].endsWith(QStringLiteral("/app/ali/f2fpay/query_test.php")));
    qunsetenv("QUILLA_PAY_HOST");
    EXPECT_TRUE(GatewayPages()[1].endsWith(QStringLiteral(":888/app/ali/f2fpay/barpay_test.php")));
}

TEST_F(InternetGate, MarkerOpensTheGate) {
    http.SetPage(QStringLiteral("/app/weixin/example/micropay.php"), "<html><body>" + GatewayMarker().toUtf8() + " ok</body></html>");
    StartGatewayProbe(qt);
    ASSERT_TRUE(QTest::qWaitFor([] { return Session().InternetOk; }, 5000));
    EXPECT_EQ(http.Requests(), QStringList{QStringLiteral("GET /app/weixin/example/micropay.php")});
    EXPECT_EQ(dmsz->QueryOS1->Connection(), dmi->connOS);  // member work stays where it was
}

TEST_F(InternetGate, PageWithoutMarkerOrNoAnswerKeepsItClosedAndMembersLocal) {
    struct Case { const char *name; bool silent; QByteArray page; };
    const Case cases[] = {{"foreign page", false, "<html>502 Bad Gateway</html>"}, {"no answer", true, QByteArray()}};
    for (const Case &c : cases) {
        dmsz->QueryOS1->SetConnection(dmi->connOS);
        dmsz->ADODataSet[15]->SetConnection(dmi->connOS);
        Session().InternetOk = true;
        FakeHttp server;
        server.SetSilent(c.silent);
        server.SetDefault(c.page);
        qputenv("QUILLA_PAY_HOST", server.Host().toUtf8());
        Session().PayUrls = GatewayPages();
        StartGatewayProbe(qt, 500);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dmsz->QueryOS1->Connection() == dm->conn; }, 5000)) << c.name;
        EXPECT_FALSE(Session().InternetOk) << c.name;
        EXPECT_EQ(dmsz->ADODataSet[15]->Connection(), dm->conn) << c.name;
        EXPECT_EQ(Session().MemberDbChoice, QStringLiteral("使用本地数据库")) << c.name;
    }
}

}  // namespace
