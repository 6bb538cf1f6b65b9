// A store's back office on its brand's database, logged in with the store's
// own login (which holds no right to delete on the card tables): the member
// page deletes an empty card and the level editor a level through the
// database; a card that holds money stays.
#include <QPushButton>
#include <QTest>

#include "backoffice/MemberLevels.h"
#include "backoffice/MemberPageStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "sync/StoreLogins.h"

namespace {

// Deletes a member card and a card level while the member data runs over a connection opened with
// a store's own login. Rows are seeded and read back through the owner's connection, so what the
// store login may do affects the deletes and not the checks. SetUp redirects shared state, namely
// the connection, the member datasets and the session's choice of database, and TearDown puts it
// back for the tests that follow.
class StoreLoginDeletes : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        // With the user's rights granted, a refused delete comes from the card's state and not
        // from the user.
        GrantSessionUserEveryRight();
        Session().UserNo = QStringLiteral("0000");
        Session().SyncMode = 0;
        Session().BrandId = QStringLiteral("qv01");
        // The two cards differ in je: 8001 has 0 and can go, 8002 has 10 and must stay.
        owner->Execute(
            QStringLiteral("insert into hyk (kh,name,je,jf,zt,hydj,ppid,fdid) values "
                           "('8001','甲',0,0,'正常','金卡','qv01',:a),('8002','乙',10,0,'正常','金卡','qv01',:a)"),
            {{QStringLiteral("a"), kStoreA}});
        owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values "
                                      "('金卡',9,'qv01',:a),('银卡',9.5,'qv01',:a)"),
                       {{QStringLiteral("a"), kStoreA}});
        const QString login = LoginName("a");
        dmi->connOS->ConnectionString = InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()),
                                                                 login, QStringLiteral("pw-") + login, m_inetName);
        // Opened before the datasets are bound to it.
        dmi->connOS->Open();
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = memberdb::kInternetChoice;
    }
    void TearDown() override {
        // The base class comes last, after the shared state has let go of its database.
        dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        StoreLogins::TearDown();
    }
    QString Rows(const QString &sql) {
        TADOQuery q(owner);
        q.SetSQL(sql);
        q.Open();
        return q.Value(0, 0).toString();
    }
};

TEST_F(StoreLoginDeletes, TheMemberPageAndTheLevelEditorDeleteThroughTheDatabase) {
    memberpage::DeleteCard(QStringLiteral("8001"), 0);
    EXPECT_THROW(memberpage::DeleteCard(QStringLiteral("8002"), 0), EDatabaseError);
    // string_agg folds the remaining cards into one cell, because Rows returns just the first
    // value.
    EXPECT_EQ(Rows(QStringLiteral("select string_agg(kh, ',' order by kh) from hyk")), QStringLiteral("8002"));

    Tszhykdj *w = szhykdj;
    ModalScript script;
    // Runs while ShowModal below is blocking, with the window already on screen.
    script.Then([&](QDialog *) {
        const bool found = dmsz->cardLevels->Locate(QStringLiteral("hykdj"), S("银卡"));
        EXPECT_TRUE(found);
        // Leave without clicking if the level is missing, or the button would delete whichever row
        // is current.
        if (!found) return 0;
        QTest::mouseClick(w->deleteButton, Qt::LeftButton);  // asked, Yes
        EXPECT_FALSE(dmsz->cardLevels->Locate(QStringLiteral("hykdj"), S("银卡")));
        return 0;
    });
    // Queued before ShowModal because the question comes up during the click inside the step
    // above.
    script.Answer(IDYES);
    w->ShowModal();
    EXPECT_EQ(script.Texts().filter(QStringLiteral("删除失败")), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("select string_agg(hykdj, ',' order by hykdj) from hykdj")), S("金卡"));
}

}  // namespace
