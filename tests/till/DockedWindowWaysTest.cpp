// The other ways to the windows the back offices dock into their pages: the
// navigation entries, the restaurant back office's dialog buttons, the stock
// window's doors, the console's 台号设置 and the till's "马上进货". Once the
// back office has been shown and left, each way puts the window on the
// screen as a window of its own, over its grey layer where it has one;
// closed, it leaves no layer up and is back in its page.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "backoffice/BackOfficeConsole.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/RestaurantBackOffice.h"
#include "catalogue/StockHub.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "platform/Modal.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "till/NavigationMenu.h"
#include "ui/GreyLayers.h"
#include "ui/WindowDock.h"
#include "ui/WindowRegistry.h"

namespace {

// Answers every modal run with `handler` while it lives.
struct Answering {
    explicit Answering(modal::Handler handler) { modal::SetHandler(std::move(handler)); }
    ~Answering() { modal::SetHandler(nullptr); }
};

bool AnyLayerUp() {
    for (QWidget *l : {static_cast<QWidget *>(background.Existing()), static_cast<QWidget *>(background2.Existing()),
                       static_cast<QWidget *>(background3.Existing())})
        if (l && l->isVisible()) return true;
    return false;
}

TBackOfficeShell *Shell(const char *cls) {
    return qobject_cast<TBackOfficeShell *>(EnsureWindow(QString::fromLatin1(cls)));
}

void Click(const char *window, const char *button) {
    QWidget *w = EnsureWindow(QString::fromLatin1(window));
    ASSERT_NE(w, nullptr) << window;
    auto *b = w->findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << window << "." << button;
    b->click();
}

// The panel a back office docks `form` into.
QWidget *DockPanel(TBackOfficeShell *shell, const QString &form) {
    for (const ShellDock &d : shell->Variant().docks)
        if (d.form == form) return shell->Panel(d.panel);
    return nullptr;
}

struct Way {
    const char *name;
    const char *form;  // the docked window the way shows
    const char *host;  // the back office that docks it
    int navEntry;      // the navigation entry tapped when the way runs through the menu (0: none)
    bool layer;        // the way puts a grey layer under it
    std::function<void()> take;
};

class DockedWindowWays : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(programDir.isValid());
        qputenv("QUILLA_PROGRAM_DIR", programDir.path().toUtf8());
        Session().UserNo = QStringLiteral("0000");  // the administrator of a new database: every right
        EnsureWindow(QStringLiteral("Tszindex"));
    }
    void TearDown() override {
        for (const char *w : {"Tszz", "Tszzx"}) FreeWindow(QString::fromLatin1(w));
        for (QWidget *l :
             {static_cast<QWidget *>(background.Existing()), static_cast<QWidget *>(background2.Existing())})
            if (l) l->close();
        qunsetenv("QUILLA_PROGRAM_DIR");
        DbTest::TearDown();
    }
    QTemporaryDir programDir;
};

}  // namespace

TEST_F(DockedWindowWays, EveryWayShowsTheWindowAndGivesItBack) {
    // a product that keeps stock, sold only from stock, with none left
    Exec(QStringLiteral("insert into zcp (id,bh,mc,jg,dw,jxc,kms,kc) values ('900001','900001','可乐',5,'瓶',1,1,0)"));
    const auto menu = [] {
        background->show();
        szindex->ShowModal();
    };
    const Way ways[] = {
        {"功能 › 修改密码", "Tszpassword", "Tszzx", 22, true, menu},
        {"功能 › 商品进货", "Tkrk", "Tszzx", 13, true, menu},
        {"功能 › 商品盘点", "TksPds", "Tszzx", 26, true, menu},
        {"设置中心 › 修改用户密码", "Tszpassword", "Tszzx", 0, true, [] { Click("Tszz", "passwordButton"); }},
        {"设置中心 › 收银桌面周边设备设置", "Tszqt", "Tszzx", 0, true, [] { Click("Tszz", "tillDevicesButton"); }},
        {"设置中心 › 会员卡充值赠送规则设置", "Thykczgz", "Tszzx", 0, true, [] { Click("Tszz", "bonusRulesButton"); }},
        {"商品库存管理 › 进货", "Tkrk", "Tszzx", 0, true, [] { szjxc->purchaseClicked(); }},
        {"商品库存管理 › 退货", "TksTh", "Tszzx", 0, true, [] { szjxc->returnClicked(); }},
        {"商品库存管理 › 报损", "TksCl", "Tszzx", 0, true, [] { szjxc->writeOffClicked(); }},
        {"商品库存管理 › 盘点", "TksPds", "Tszzx", 0, true, [] { szjxc->stocktakeClicked(); }},
        {"点单 › 库存为零 › 马上进货", "Tkrk", "Tszzx", 0, true, [] { AddCpItem(QStringLiteral("可乐")); }},
        {"超市后台 › 台号设置", "Tszth", "Tszz", 0, false, [] { Click("Tszzx", "tablesButton"); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const QString form = QString::fromLatin1(way.form);
        TBackOfficeShell *host = Shell(way.host);
        ASSERT_NE(host, nullptr);
        // the back office docks its windows when it shows; it is left again
        host->show();
        host->close();
        QWidget *docked = FindWindowInstance(form);
        QWidget *panel = DockPanel(host, form);
        ASSERT_NE(docked, nullptr);
        ASSERT_EQ(windock::DockOf(docked), panel);

        bool ran = false, asWindow = false, overLayer = false;
        {
            Answering answers([&](QDialog *d) {
                if (QString::fromLatin1(d->metaObject()->className()) == QLatin1String("TMsgBox2")) {
                    return int(IDYES);  // "马上进货"
                } else if (way.navEntry && d == szindex.Existing()) {
                    szindex->entries.value(way.navEntry)->click();
                    if (d->isVisible()) d->close();
                } else if (d == FindWindowInstance(form)) {
                    ran = true;
                    asWindow = d->isWindow() && d->isVisible() && !host->isAncestorOf(d);
                    overLayer = AnyLayerUp();
                }
                return 0;
            });
            way.take();
        }
        EXPECT_TRUE(ran) << "the way opened the window";
        EXPECT_TRUE(asWindow) << "a window of its own on the screen";
        EXPECT_EQ(overLayer, way.layer);
        EXPECT_FALSE(AnyLayerUp()) << "no grey layer is left";
        QWidget *after = FindWindowInstance(form);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(windock::DockOf(after), panel) << "back in its page";
    }
}

// A docked window's own ✕ pressed in its page gives the page back: the back
// office goes to its first page, nothing blank and nothing grey; chosen
// again, the page shows the window, ready for more.
TEST_F(DockedWindowWays, ADockedWindowsOwnCloseGivesThePageBack) {
    const struct {
        const char *host, *pageButton, *form, *close, *home;
    } cases[] = {
        {"Tszzx", "bta18", "Tszqt", "closeButton", "bt1"},
        {"Tszzx", "bta2", "TksPds", "titleCloseButton", "bt1"},
        {"Tszzx", "bta22", "Tszuser", "titleBar", "bt1"},
        {"Tszz", "bta18", "Tszzffs", "titleBar", "bdl1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.form);
        TBackOfficeShell *host = Shell(c.host);
        ASSERT_NE(host, nullptr);
        host->show();
        host->ClickButton(QString::fromLatin1(c.home));
        const QString home = host->CurrentSub();
        host->ClickButton(QString::fromLatin1(c.pageButton));
        const QString page = host->CurrentSub();
        ASSERT_NE(page, home);
        QWidget *w = FindWindowInstance(QString::fromLatin1(c.form));
        ASSERT_NE(w, nullptr);
        QWidget *panel = DockPanel(host, QString::fromLatin1(c.form));
        ASSERT_EQ(windock::DockOf(w), panel);
        ASSERT_TRUE(WAIT_UNTIL(w->isVisible())) << "the window in its page";
        auto *close = w->findChild<QPushButton *>(QString::fromLatin1(c.close));
        ASSERT_NE(close, nullptr);
        close->click();
        ASSERT_TRUE(WAIT_UNTIL(host->CurrentSub() == home)) << "back to the first page";
        EXPECT_TRUE(host->IsChosen(QString::fromLatin1(c.home)));
        EXPECT_TRUE(host->isVisible());
        EXPECT_FALSE(AnyLayerUp()) << "nothing grey";
        // the page chosen again shows the window in it
        host->ClickButton(QString::fromLatin1(c.pageButton));
        EXPECT_EQ(host->CurrentSub(), page);
        EXPECT_EQ(windock::DockOf(w), panel);
        EXPECT_TRUE(WAIT_UNTIL(w->isVisible())) << "the window is there again";
        host->close();
    }
}
