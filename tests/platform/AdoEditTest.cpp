// Edit state of the data sets on the real schema.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

// Edits rows through TADODataSet and checks each result twice, in the data set and by SQL in the
// table. A data set goes from browse to insert or edit state with Append or Edit, takes field
// values, and returns to browse with Post or Cancel; a failed Post leaves it where it was. A
// second connection plays another till, to show that an update writes just the changed fields and
// finds its row by the key as it was read.
class AdoEdit : public DbTest {
protected:
    // The payment methods, as their editor opens them.
    TADODataSet *Methods(TADOConnection *conn = nullptr) {
        // The data set is given to dm as its owner, so the tests do not delete it. The order by id
        // fixes the row positions some of them depend on.
        auto *ds = new TADODataSet(conn ? conn : dm->conn, QStringLiteral("select * from zffs order by id asc"), dm);
        ds->Open();
        return ds;
    }
};

TEST_F(AdoEdit, AppendPostsOneRowOfTheFieldsSet) {
    TADODataSet *ds = Methods();
    const int before = ds->RecordCount();
    EXPECT_TRUE(ds->CanModify());
    EXPECT_EQ(ds->UpdateTable(), QStringLiteral("zffs"));
    // The key is the name column zffs, not id, so renaming a payment method changes its key.
    EXPECT_EQ(ds->KeyFields(), QStringList{QStringLiteral("zffs")});
    QSignalSpy states(ds, &TADOQuery::StateChanged);
    ds->Append();
    EXPECT_EQ(ds->State(), dsInsert);
    // The pending row already counts as a position, one past the last stored row.
    EXPECT_EQ(ds->RecNo(), before + 1);
    ds->FieldByName(QStringLiteral("id")).SetAsString(QStringLiteral("09"));
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("团购券"));
    // A value can be read back before Post, while it exists in the data set alone.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("zffs")).AsString(), QStringLiteral("团购券"));
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
    // One signal for browse to insert and one for insert to browse; setting fields sends none.
    EXPECT_EQ(states.count(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select id from zffs where zffs='团购券'")), QStringLiteral("09"));
    // xz was never set: the column keeps its default (NULL), read back into the row.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='团购券' and xz is null")), 1);
    // The row is read again after the insert, so values filled in by the database show up without
    // reopening.
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("xz")).IsNull());
    EXPECT_EQ(ds->RecordCount(), before + 1);
}

TEST_F(AdoEdit, EditUpdatesOnlyTheChangedFieldByTheKeyAsRead) {
    TADODataSet *ds = Methods();
    ASSERT_TRUE(ds->Locate(QStringLiteral("zffs"), QStringLiteral("美团")));
    ds->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    // Another till changes the kind of the same row meanwhile.
    TADOConnection *other = SecondConnection();
    // Runs after Edit, so the data set still holds the old xz. A Post writing all fields would put
    // that old value back.
    other->Execute(QStringLiteral("update zffs set xz='团购平台' where zffs='美团'"));
    ds->FieldByName(QStringLiteral("id")).SetAsString(QStringLiteral("07"));  // same value: not a change
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("美团外卖"));
    EXPECT_EQ(ds->ChangedFields(), QStringList{QStringLiteral("zffs")});
    // The key itself changes here: the update has to look for 美团, the value as read, while it
    // writes 美团外卖.
    ds->Post();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='美团'")), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select xz from zffs where zffs='美团外卖'")), QStringLiteral("团购平台"));
    // The row read back shows the other till's change too.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("xz")).AsString(), QStringLiteral("团购平台"));

    // An edit that changes nothing runs no statement and returns to browse.
    ds->Edit();
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(AdoEdit, CancelRestoresOrDropsTheRow) {
    TADODataSet *ds = Methods();
    const int n = ds->RecordCount();
    ds->SetRecNo(3);
    const QString name = ds->FieldByName(QStringLiteral("zffs")).AsString();
    ds->Edit();
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("改了"));
    ds->Cancel();
    // Cancel in edit state brings back the values the row had before Edit.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("zffs")).AsString(), name);
    ds->Append();
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("新的"));
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), n);
    // Append had moved the cursor to the new row; cancelling drops that row and returns to row 3,
    // where the cursor stood before.
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs in ('改了','新的')")), 0);
    // Writing outside insert or edit state is refused.
    EXPECT_THROW(ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("x")), EDatabaseError);
}

TEST_F(AdoEdit, DeleteRemovesTheCurrentRow) {
    TADODataSet *ds = Methods();
    const int n = ds->RecordCount();
    ASSERT_TRUE(ds->Locate(QStringLiteral("zffs"), QStringLiteral("百度")));
    const int at = ds->RecNo();
    ds->Delete();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='百度'")), 0);
    EXPECT_EQ(ds->RecordCount(), n - 1);
    // The position number stays, and the following row moves up into it: 美团 comes right after 百度
    // in id order.
    EXPECT_EQ(ds->RecNo(), at);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("zffs")).AsString(), QStringLiteral("美团"));
}

TEST_F(AdoEdit, DuplicateKeyRaisesItsOwnKindAndKeepsTheRow) {
    TADODataSet *ds = Methods();
    ds->Append();
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("微信"));
    EXPECT_THROW(ds->Post(), EDuplicateKey);
    // The refused row stays pending with its values, so a corrected name can be posted without
    // entering the rest again.
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("zffs")).AsString(), QStringLiteral("微信"));
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("微信2"));
    ds->Post();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='微信2'")), 1);

    // A rename onto an existing key too.
    ASSERT_TRUE(ds->Locate(QStringLiteral("zffs"), QStringLiteral("美团")));
    ds->Edit();
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("百度"));
    // Caught by hand instead of with EXPECT_THROW, so that the exception's sqlState can be read;
    // 23505 is PostgreSQL's code for a unique violation.
    try {
        ds->Post();
        FAIL() << "no error";
    } catch (const EDuplicateKey &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("23505"));
    }
    EXPECT_EQ(ds->State(), dsEdit);
}

TEST_F(AdoEdit, FailedPostInsideATransactionLeavesNothing) {
    TADODataSet *ds = Methods();
    try {
        DbTransaction tx(dm->conn);
        // A valid insert in the same transaction. It must disappear together with the refused one.
        dm->conn->Execute(QStringLiteral("insert into zffs (id,zffs,xz) values ('10','抵用券','其他平台')"));
        ds->Append();
        ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("现金"));
        // 现金 already exists, so Post throws and Commit is not reached; leaving the block destroys
        // tx, which rolls back.
        ds->Post();
        tx.Commit();
        FAIL() << "no error";
    } catch (const EDuplicateKey &) {
    }
    EXPECT_FALSE(dm->conn->InTransaction());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='抵用券'")), 0);
    // The rollback concerns the database, not the data set, which keeps its pending row until it
    // is cancelled.
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();
}

TEST_F(AdoEdit, TwoTillsEditDifferentFieldsOfTheSettingsRow) {
    auto *mine = new TADODataSet(dm->conn, QStringLiteral("select * from setall"), dm);
    auto *theirs = new TADODataSet(SecondConnection(), QStringLiteral("select * from setall"), dm);
    mine->Open();
    theirs->Open();
    EXPECT_EQ(mine->KeyFields(), QStringList{QStringLiteral("id")});  // no primary key: the registered key
    // Both sides read the row before either posts, so each holds an outdated copy of the field the
    // other is changing.
    mine->Edit();
    theirs->Edit();
    mine->FieldByName(QStringLiteral("xdsldj")).SetAsString(QStringLiteral("不叠加数量"));
    theirs->FieldByName(QStringLiteral("hyjzk")).SetAsString(QStringLiteral("会员价参与其他折扣"));
    mine->Post();
    // The later Post does not undo the earlier one, because it sends hyjzk alone and leaves xdsldj
    // as it is in the table.
    theirs->Post();
    EXPECT_EQ(Scalar(QStringLiteral("select xdsldj from setall where id='1'")), QStringLiteral("不叠加数量"));
    EXPECT_EQ(Scalar(QStringLiteral("select hyjzk from setall where id='1'")), QStringLiteral("会员价参与其他折扣"));
}

TEST_F(AdoEdit, NumbersAndNullsAndWhatCannotBeModified) {
    auto *ds = new TADODataSet(dm->conn, QStringLiteral("select * from hykdj order by hykdj"), dm);
    ds->Open();
    ds->Append();
    ds->FieldByName(QStringLiteral("hykdj")).SetAsString(QStringLiteral("银卡"));
    ds->FieldByName(QStringLiteral("zk")).SetAsString(QStringLiteral("9.5"));
    ds->Post();
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("zk")).AsFloat(), 9.5);
    ds->Edit();
    ds->FieldByName(QStringLiteral("zk")).SetAsString(QString());  // empty text into a number: NULL
    ds->Post();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykdj where hykdj='银卡' and zk is null")), 1);
    ds->Edit();
    ds->FieldByName(QStringLiteral("zk")).SetAsString(QStringLiteral("九"));
    // The text is accepted when it is set; the error for a value that is no number comes with
    // Post.
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->Cancel();

    // A row another till deleted cannot be updated: an error, not a silent loss.
    ds->Edit();
    ds->FieldByName(QStringLiteral("zk")).SetAsFloat(8);
    Exec(QStringLiteral("delete from hykdj where hykdj='银卡'"));
    // The update finds no row under the key, and zero rows changed is raised as an error.
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->Cancel();

    ds->ReadOnly = true;
    EXPECT_FALSE(ds->CanModify());
    EXPECT_THROW(ds->Append(), EDatabaseError);
    auto *joined = new TADODataSet(dm->conn, QStringLiteral("select a.* from hyk a join hykdj b on a.hydj=b.hykdj"), dm);
    // A join names no single table to write to, so the data set cannot be modified until
    // SetUpdateTable chooses one; the key then comes from that table.
    joined->Open();
    EXPECT_FALSE(joined->CanModify());
    joined->SetUpdateTable(QStringLiteral("hyk"));
    EXPECT_TRUE(joined->CanModify());
    EXPECT_EQ(joined->KeyFields(), QStringList{QStringLiteral("kh")});
}

TEST_F(AdoEdit, MovingTheCursorPostsThePendingRow) {
    TADODataSet *ds = Methods();
    ds->Append();
    ds->FieldByName(QStringLiteral("zffs")).SetAsString(QStringLiteral("礼品卡"));
    // Moving away posts the pending row first, so a failing Post would surface from a cursor move
    // as well.
    ds->First();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='礼品卡'")), 1);
}
