// The console's member list on the brand's database, through a store's own
// login as the till links it: its page, its total and its search each cost
// the same statements whether the list shows one card or a full page, all
// of them on the member link, and the list names the store that opened each
// card.
#include <gtest/gtest.h>

#include "backoffice/MemberPageStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "support/CostGuard.h"
#include "sync/StoreLogins.h"

namespace {

class BrandMemberList : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        // store C's till, its member cards on the brand's database
        const QString login = LoginName("c");
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        dmi->connOS->ConnectionString = InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()),
                                                                 login, QStringLiteral("pw-") + login, m_inetName);
        dmi->connOS->Open();
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = memberdb::kInternetChoice;
        Session().BrandId = QStringLiteral("qv01");
        Session().StoreId = kStoreC;
    }
    void TearDown() override {
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        StoreLogins::TearDown();
    }
    // `n` cards of each of store C and store A, all named 会员, phones 139...
    void Cards(int n) {
        owner->Execute(QStringLiteral("delete from hyk"));
        owner->Execute(QStringLiteral("insert into hyk (kh,name,dh1,je,jf,zt,drqs,ppid,fdid,fd) "
                                      "select '8'||lpad(g::text,6,'0'), '会员', '139'||lpad(g::text,8,'0'), 1, 0, "
                                      "'正常', '20991231', 'qv01', case when g%2=0 then :c else :a end, "
                                      "case when g%2=0 then '江北店' else '江南店' end "
                                      "from generate_series(1, 2 * cast(:n as integer)) g"),
                       {{QStringLiteral("a"), kStoreA}, {QStringLiteral("c"), kStoreC}, {QStringLiteral("n"), n}});
    }
};

TEST_F(BrandMemberList, EachReadCostsTheSameStatementsForOneCardOrAPage) {
    TADOQuery *ds = memberpage::Members();
    const struct {
        const char *what;
        std::function<void()> read;
        bool oneStore;  // shows one store's cards (else both stores')
    } reads[] = {
        {"the list and its total", [&] { memberpage::RefreshList(ds, QString()); }, false},
        {"本地会员 and its total", [&] { memberpage::RefreshList(ds, memberpage::kLocalCards); }, true},
        {"连锁会员 and its total", [&] { memberpage::RefreshList(ds, memberpage::kChainCards); }, true},
        {"the search by part of a number", [&] { memberpage::Search(ds, QStringLiteral("800"), QString(), QString()); },
         false},
        {"the search by a name", [&] { memberpage::Search(ds, QString(), QString::fromUtf8("会员"), QString()); },
         false},
        {"the search by part of a phone", [&] { memberpage::Search(ds, QString(), QString(), QStringLiteral("1390")); },
         false},
    };
    // a warm-up: what the till asks once of a link
    memberpage::RefreshList(ds, QString());
    QMap<QString, qint64> first;
    for (int n : {1, 300}) {
        Cards(n);
        for (const auto &r : reads) {
            SCOPED_TRACE(std::string(r.what) + " of " + std::to_string(n));
            const costguard::Cost c = costguard::CountStatements(r.read);
            // the page holds what it shows: all the cards or C's own
            EXPECT_EQ(ds->RowsRead(), r.oneStore ? n : qMin(2 * n, 300));
            EXPECT_EQ(c.StatementsOn(dmi->connOS->Name()), c.statements) << c.Describe().toStdString();
            EXPECT_LE(c.statements, 2) << c.Describe().toStdString();
            if (n == 1) first[QLatin1String(r.what)] = c.statements;
            else EXPECT_EQ(c.statements, first.value(QLatin1String(r.what))) << c.Describe().toStdString();
        }
    }
    // the card's opening store, named
    memberpage::RefreshList(ds, memberpage::kChainCards);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("kkfd")).AsString(), QString::fromUtf8("江南店"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("kkfdid")).AsString(), kStoreA);
}

}  // namespace
