// The store identity change of the console's save: which tables each part
// rewrites, the exit, and that a failure midway changes nothing.
#include <gtest/gtest.h>

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/SettingsStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "sync/ReplayEngine.h"
#include "ui/WindowRegistry.h"

namespace {
// Checks a change of store or brand identity at two levels: the rewrite plan as plain data, then
// the console's save with its message boxes and the rows it leaves in the database. The session,
// the seeded rows and the old identity carry the same values, so a changed field on the settings
// page is the one difference a save sees. The tests that save swap the main window's endProgram
// hook for a local flag and clear it again before they return. The last test needs no window: it
// turns replay results into the text shown to the user.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

class StoreIdentity : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        Session().StoreId = QStringLiteral("900001");
        Session().StoreName = S("江南店");
        Session().BrandId = QStringLiteral("qv01");
        Session().BrandName = S("Quilla收银");
        // Emptied so that the row inserted below is the sole one, which lets the tests read fdid
        // from bm without a where clause.
        Exec(QStringLiteral("delete from bm"));
        Exec(QStringLiteral("delete from zfsmbm"));
        Insert(QStringLiteral("bm"), {{QStringLiteral("bm"), S("热菜")}, {QStringLiteral("bh"), QStringLiteral("01")},
                                      {QStringLiteral("fdid"), QStringLiteral("900001")}, {QStringLiteral("fd"), S("江南店")}});
        Insert(QStringLiteral("hyk"), {{QStringLiteral("kh"), QStringLiteral("0012")}, {QStringLiteral("fdid"), QStringLiteral("900001")},
                                       {QStringLiteral("kkfdid"), QStringLiteral("900001")}, {QStringLiteral("kkfd"), S("江南店")},
                                       {QStringLiteral("ppid"), QStringLiteral("qv01")}});
        Insert(QStringLiteral("paylist"), {{QStringLiteral("paydh"), QStringLiteral("P1")}, {QStringLiteral("fdid"), QStringLiteral("900001")},
                                           {QStringLiteral("ppid"), QStringLiteral("qv01")}, {QStringLiteral("ppmc"), S("Quilla收银")}});
        // The counterexample: this row holds the old store id too, but a store id change must
        // leave it alone.
        Insert(QStringLiteral("pcname"), {{QStringLiteral("pcname"), QStringLiteral("POS9")}, {QStringLiteral("fdid"), QStringLiteral("900001")}});
    }
    Tszzx *Console() { return qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx"))); }
    // Opens the console's settings page with the cover lifted.
    CashierSettingsPage *Page() {
        Tszzx *c = Console();
        c->show();
        c->ClickButton(QStringLiteral("bt7"));
        CashierSettingsPage *p = c->CashierSettings();
        // The cover is hidden directly, without going through whatever normally lifts it.
        p->supplierCover->hide();
        return p;
    }
    // The order is brand name, store id, store name, brand id. These are strings throughout, so a
    // swapped pair would still compile. The values must stay equal to those SetUp puts in the
    // session.
    settings::StoreIdentity Old() { return {S("Quilla收银"), QStringLiteral("900001"), S("江南店"), QStringLiteral("qv01")}; }
};
}  // namespace

TEST_F(StoreIdentity, EachPartRewritesItsTablesInOrder) {
    settings::StoreIdentity n = Old();
    // Equal identities give an empty plan, so a save that leaves the identity alone has nothing to
    // rewrite.
    EXPECT_TRUE(settingsave::IdentityRewritePlan(Old(), n).isEmpty());
    // The trailing blank is there to be trimmed: the plan's new value below comes without it.
    n.brandName = S("新品牌 ");
    auto plan = settingsave::IdentityRewritePlan(Old(), n);
    // An assert, because the next lines index into the plan.
    ASSERT_EQ(plan.size(), 1);
    EXPECT_EQ(plan[0].table + '.' + plan[0].column, QStringLiteral("paylist.ppmc"));
    EXPECT_EQ(plan[0].newValue, S("新品牌"));
    EXPECT_FALSE(settingsave::IdentityNeedsRestart(Old(), n));
    // Back to the old identity, so that the next count belongs to the store id alone.
    n = Old();
    n.storeId = QStringLiteral("900002");
    plan = settingsave::IdentityRewritePlan(Old(), n);
    EXPECT_EQ(plan.size(), 42);
    // Pins the order as well as the content: a table put in or moved ahead of position 6 shows up
    // here.
    EXPECT_EQ(plan[6].table + '.' + plan[6].column, QStringLiteral("hyk.kkfdid"));
    EXPECT_TRUE(settingsave::IdentityNeedsRestart(Old(), n));
    n = Old();
    n.storeName = S("北门店");
    EXPECT_EQ(settingsave::IdentityRewritePlan(Old(), n).size(), 23);
    // The new store name is kept here on purpose. The plan grows from 23 to 26 entries, so the
    // brand id adds three of its own and the two parts add up.
    n.brandId = QStringLiteral("qv02");
    EXPECT_EQ(settingsave::IdentityRewritePlan(Old(), n).size(), 26);
}

TEST_F(StoreIdentity, ABrandNameAloneRewritesPaymentsAndKeepsRunning) {
    bool ended = false;
    // The flag is captured by reference, so the hook must be cleared before the test returns or it
    // would point at a dead local.
    BackOfficeMainWindow().endProgram = [&ended] { ended = true; };
    CashierSettingsPage *p = Page();
    p->ppmc->setText(S("小馆"));
    ModalScript script;
    p->cashierSaveClicked();
    // A single box: a brand name change shows no restart notice.
    EXPECT_EQ(script.Texts(), QStringList{S("设置成功。")});
    EXPECT_FALSE(ended);
    EXPECT_EQ(Scalar(QStringLiteral("select ppmc from paylist")).trimmed(), S("小馆"));
    EXPECT_EQ(Scalar(QStringLiteral("select ppmc from copyright where id='1'")).trimmed(), S("小馆"));
    BackOfficeMainWindow().endProgram = nullptr;
    Console()->close();
}

TEST_F(StoreIdentity, AStoreIdReachesEveryListedTableThenTheProgramEnds) {
    bool ended = false;
    BackOfficeMainWindow().endProgram = [&ended] { ended = true; };
    CashierSettingsPage *p = Page();
    // The blanks around the id must not reach the tables; the bm check below compares without
    // trimming.
    p->fdid->setText(QStringLiteral(" 900002 "));
    ModalScript script;
    p->cashierSaveClicked();
    // The order matters: the restart notice comes before the success message.
    EXPECT_EQ(script.Texts(), (QStringList{S("您修改了分店编号或分店名称，必须立刻重启系统以生效。现在系统自动退出。"), S("设置成功。")}));
    EXPECT_TRUE(ended);
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from bm")), QStringLiteral("900002"));
    // A card carries the store id in two columns, and both must change.
    EXPECT_EQ(Scalar(QStringLiteral("select fdid||'/'||kkfdid from hyk")), QStringLiteral("900002/900002"));
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from setall where id='1'")), QStringLiteral("900002"));
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from copyright where id='1'")).trimmed(), QStringLiteral("900002"));
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from pcname")), QStringLiteral("900001")) << "pcname keeps the old id";
    EXPECT_EQ(QueueCount(), 0) << "nothing is queued for the rewrite in mode 0";
    BackOfficeMainWindow().endProgram = nullptr;
}

TEST_F(StoreIdentity, AFailingStatementChangesNothingAndDoesNotExit) {
    bool ended = false;
    BackOfficeMainWindow().endProgram = [&ended] { ended = true; };
    Exec(QStringLiteral("create function refuse() returns trigger language plpgsql as $$ begin raise exception 'no'; end $$"));
    Exec(QStringLiteral("create trigger refuse before update on zfsmbm for each row execute function refuse()"));
    // A row-level trigger fires for affected rows only, and SetUp emptied this table, so without
    // this row the update would meet no error.
    Insert(QStringLiteral("zfsmbm"), {{QStringLiteral("bh"), QStringLiteral("01")}, {QStringLiteral("zfbm"), S("口味")}, {QStringLiteral("fdid"), QStringLiteral("900001")}});
    CashierSettingsPage *p = Page();
    p->fdid->setText(QStringLiteral("900002"));
    // An ordinary setting changed in the same save, to show that it is undone together with the
    // identity.
    p->mlgz->setCurrentText(S("四舍五入"));
    ModalScript script;
    p->cashierSaveClicked();
    EXPECT_EQ(script.Texts(), QStringList{S("保存失败。\r\n请重启软件再查看是否保存设置成功，如果没有保存成功请重新操作。")});
    EXPECT_FALSE(ended);
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from bm")), QStringLiteral("900001"));
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from copyright where id='1'")).trimmed(), QStringLiteral("900001"));
    // Compared with NE because what counts is that the new choice was not stored, whatever the
    // seeded value is.
    EXPECT_NE(Scalar(QStringLiteral("select mlgz from setall where id='1'")).trimmed(), S("四舍五入"));
    BackOfficeMainWindow().endProgram = nullptr;
    Console()->close();
}

TEST(BackupOutcome, SuccessOnlyAfterARunWithoutFailure) {
    // A default result has not run, which reads as not completed even though it counts no failure.
    ReplayResult none;
    EXPECT_EQ(settingsave::BackupOutcomeText(0, none), S("数据同步未开启或互联网数据库未就绪，未能完成。"));
    ReplayResult ok;
    ok.ran = true;
    ok.successes = 3;
    // The first argument picks the direction: 0 words the result as an upload, 1 as a download.
    EXPECT_EQ(settingsave::BackupOutcomeText(0, ok), S("已成功将本地数据库所有数据上传至互联网服务器备份"));
    EXPECT_EQ(settingsave::BackupOutcomeText(1, ok), S("已成功将互联网备份的数据下载到本地电脑。"));
    // A copy with 3 successes and 2 failures: the failures decide the text, and their number
    // appears in it.
    ReplayResult bad = ok;
    bad.failures = 2;
    EXPECT_EQ(settingsave::BackupOutcomeText(0, bad), S("有2项数据同步失败，请稍后重试。"));
    ReplayResult refused;
    refused.ran = true;
    refused.failures = 1;
    // This line turns a plain failure count into the specific message; the number 1 is not
    // reported.
    refused.lines << S("互联网数据库没有本店（900001）的copyright数据，不能下载");
    EXPECT_EQ(settingsave::BackupOutcomeText(1, refused), S("互联网数据库中没有本店的数据，未下载。"));
}
