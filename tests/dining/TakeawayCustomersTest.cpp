// The takeaway customer list: search, add, edit and delete with their
// messages, and the queue rows that go with each write.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/TakeawayCustomers.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "sync/DataUp.h"
#include "ui/ListEditor.h"

namespace {
// Sends a real mouse press and release, which a disabled button ignores, so a click has an effect
// only where a user could make one.
void Click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
}  // namespace

// Starts each test with three stored customers, SyncMode 1 and the form already on screen. A test
// that needs another mode or another table changes it after that.
class TakeawayCustomersTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Customer("13800138000", "张三", "幸福路1号");
        Customer("075583221234", "李四", "人民路8号");
        Customer("13912345678", "王五", "解放路3号");
        Session().SyncMode = 1;
        w = new Tszdhyh();
        w->show();
        // Called directly as well as show(). Tests that change dhxx by plain SQL call it again
        // before they use the form, so that the list matches the table.
        w->FormShow();
    }
    void TearDown() override {
        // The form goes first, while the database objects of the base fixture are still there.
        delete w;
        DbTest::TearDown();
    }
    // Writes the row straight into dhxx, past the form, so it leaves nothing in DataUpload and
    // Queue() starts out empty.
    void Customer(const char *dh, const char *xm, const char *dz) {
        Insert(QStringLiteral("dhxx"), {{"dh", QString::fromUtf8(dh)}, {"xm", QString::fromUtf8(xm)}, {"dz", QString::fromUtf8(dz)},
                                       {"cw", QStringLiteral("先生")}, {"backlist", 0}});
    }
    // Reads the dataset behind the form and not the table, so the result shows both the search
    // filter and the sort order.
    QStringList Phones() {
        QStringList out;
        TADOQuery *ds = dmsz->takeawayCustomerList;
        for (int r = 0; r < ds->RecordCount(); ++r) out << ds->Value(r, QStringLiteral("dh")).toString().trimmed();
        return out;
    }
    // Gives each dhxx queue row as operation and phone, such as "添加 020111". Ordering by id gives
    // the order of writing, which matters where one save queues two rows.
    QStringList Queue() {
        QStringList out;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select cz, bh from DataUpload where TableName='dhxx' order by id"));
        q.Open();
        for (; !q.Eof(); q.Next()) out << q["cz"].AsString().trimmed() + QLatin1Char(' ') + q["bh"].AsString().trimmed();
        return out;
    }
    // Moves the current record, which is what Edit and Delete act on. A failed ASSERT here leaves
    // only this helper; the calling test goes on and fails in its later checks.
    void Select(const QString &phone) { ASSERT_TRUE(dmsz->takeawayCustomerList->Locate(QStringLiteral("dh"), phone)); }
    Tszdhyh *w = nullptr;
};

TEST_F(TakeawayCustomersTest, SearchFindsAnyPartOfTheNumberAndTakesQuotesLiterally) {
    // The order is that of the phone as text, not of insertion: 0755... was stored second but
    // comes first, then 138... and 139...
    EXPECT_EQ(Phones(), (QStringList{"075583221234", "13800138000", "13912345678"}));
    w->searchEdit->setText(QStringLiteral("3221"));
    EXPECT_EQ(Phones(), QStringList{"075583221234"});
    // Only 13800138000 contains "38". 075583221234 has "83", so the digits must match in sequence.
    w->searchEdit->setText(QStringLiteral("38"));
    EXPECT_EQ(Phones(), QStringList{"13800138000"});
    // No stored phone holds any of these characters, so each must find nothing. An unescaped % or
    // _ would act as a wildcard and bring back all three rows, and a raw quote would break the SQL
    // text.
    for (const char *odd : {"1'3", "%", "_", "\\"}) {
        w->searchEdit->setText(QString::fromUtf8(odd));
        EXPECT_TRUE(Phones().isEmpty()) << odd;
    }
    w->searchEdit->clear();
    EXPECT_EQ(Phones().size(), 3);
    EXPECT_EQ(takeawaycustomers::ContainsPattern(QStringLiteral("a%_\\")), QStringLiteral("%a\\%\\_\\\\%"));
}

TEST_F(TakeawayCustomersTest, AddFillsTheDefaultsAndQueuesPerSyncMode) {
    // The same add is run once per mode. Modes 1 and 3 queue a row, 0 and 2 save the customer
    // without one.
    const struct { unsigned mode; QStringList queue; } cases[] = {
        {0, {}}, {1, {"添加 020111"}}, {2, {}}, {3, {"添加 020111"}},
    };
    for (const auto &c : cases) {
        Exec(QStringLiteral("delete from DataUpload"));
        // Removes the customer of the previous round; otherwise the save would be refused because
        // the phone is already stored.
        Exec(QStringLiteral("delete from dhxx where dh='020111'"));
        w->FormShow();
        Session().SyncMode = c.mode;
        Click(w->addButton);
        ASSERT_TRUE(w->Editing());
        // With the grid and the Add button off, the current record cannot change under an open
        // edit.
        EXPECT_FALSE(w->customerGrid->isEnabled());
        EXPECT_FALSE(w->addButton->isEnabled());
        EXPECT_TRUE(w->saveButton->isEnabled());
        EXPECT_EQ(w->formOfAddressChoice->currentText(), QStringLiteral("先生"));
        EXPECT_EQ(w->languageChoice->currentText(), QStringLiteral("国语"));
        w->phoneEdit->setText(QStringLiteral("020111"));
        w->nameEdit->setText(QStringLiteral("赵六"));
        w->addressEdit->setText(QStringLiteral("中山路9号"));
        Click(w->saveButton);
        EXPECT_FALSE(w->Editing()) << c.mode;
        EXPECT_EQ(Queue(), c.queue) << c.mode;
    }
    // The row checked here is the one from the last round, mode 3. The test never typed pcname or
    // xz, so both were filled in by the save itself.
    EXPECT_EQ(Scalar(QStringLiteral("select pcname from dhxx where dh='020111'")), Session().TillName);
    EXPECT_EQ(Scalar(QStringLiteral("select xz from dhxx where dh='020111'")), QStringLiteral("手工录入"));
    EXPECT_EQ(Scalar(QStringLiteral("select xm from dhxx where dh='020111'")), QStringLiteral("赵六"));
}

// The checks run in a fixed order: phone, address, then duplicate phone. The first one that fails
// shows its message, stops the save and leaves the form in edit mode with its input.
TEST_F(TakeawayCustomersTest, SaveChecksWordForWord) {
    ModalScript script;
    Click(w->addButton);
    // Phone and address are both empty here, yet only the phone message appears.
    Click(w->saveButton);                                   // no phone
    w->phoneEdit->setText(QStringLiteral("020222"));
    Click(w->saveButton);                                   // no address
    w->phoneEdit->setText(QStringLiteral("13800138000"));
    w->addressEdit->setText(QStringLiteral("某路"));
    Click(w->saveButton);                                   // a stored phone
    EXPECT_TRUE(w->Editing());
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("必须填写顾客联系电话。"), QStringLiteral("必须填写外卖送餐地址。"),
                                           QStringLiteral("此电话号码已经存在")}));
    // A missing field is reported under 信息, a phone that is already taken under 错误.
    EXPECT_EQ(script.Captions(), (QStringList{QStringLiteral("信息"), QStringLiteral("信息"), QStringLiteral("错误")}));
    Click(w->cancelButton);
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx")), 3);
    EXPECT_TRUE(Queue().isEmpty());
}

TEST_F(TakeawayCustomersTest, EditKeepsOrChangesThePhone) {
    ModalScript script;
    Select(QStringLiteral("13800138000"));
    Click(w->editButton);
    ASSERT_TRUE(w->Editing());
    // OldPhone holds the number the edit began with. The save compares against it, because a
    // lookup of an unchanged phone would find the customer's own row and refuse it as a duplicate.
    EXPECT_EQ(w->OldPhone, QStringLiteral("13800138000"));
    w->addressEdit->setText(QStringLiteral("幸福路2号"));
    Click(w->saveButton);                                   // unchanged phone: no lookup, saved
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(Scalar(QStringLiteral("select dz from dhxx where dh='13800138000'")), QStringLiteral("幸福路2号"));
    EXPECT_EQ(Queue(), QStringList{"修改 13800138000"});

    Exec(QStringLiteral("delete from DataUpload"));
    Select(QStringLiteral("13800138000"));
    Click(w->editButton);
    w->phoneEdit->setText(QStringLiteral("13912345678"));   // another customer's phone
    Click(w->saveButton);
    // The refused save keeps the edit open, so the next phone is saved as part of the same edit,
    // with OldPhone still 13800138000.
    EXPECT_TRUE(w->Editing());
    w->phoneEdit->setText(QStringLiteral("13800000001"));
    Click(w->saveButton);
    EXPECT_FALSE(w->Editing());
    // The script has been listening since the start of the test, so a single message also proves
    // that the save with the unchanged phone showed none.
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("此电话号码已经存在")});
    // Looks for both the old and the new number. One match means the row was renamed, not copied.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx where dh in ('13800138000','13800000001')")), 1);
    // the internet database drops the old number before it takes the new one
    EXPECT_EQ(Queue(), (QStringList{"删除 13800138000", "修改 13800000001"}));
}

TEST_F(TakeawayCustomersTest, DeleteAsksWithThePhoneAndQueuesInOneTransaction) {
    Select(QStringLiteral("13912345678"));
    {
        ModalScript no;
        // The first pass answers No and must change nothing. The block ends this script before the
        // next one, with the other answer, is created.
        no.Answer(IDNO);
        Click(w->deleteButton);
        EXPECT_EQ(no.Texts(), QStringList{QStringLiteral("您确定要删除电话号码为 13912345678 的顾客资料吗？")});
        EXPECT_EQ(no.Captions(), QStringList{QStringLiteral("敬告")});
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx")), 3);
    {
        ModalScript yes;
        yes.Answer(IDYES);
        Click(w->deleteButton);
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx where dh='13912345678'")), 0);
    EXPECT_EQ(Queue(), QStringList{"删除 13912345678"});

    // a delete that fails takes its queue row with it
    Exec(QStringLiteral("delete from DataUpload"));
    Select(QStringLiteral("13800138000"));
    w->Editor()->afterDelete = nullptr;
    // Takes a copy of the form's own hook, because the next statement replaces the member it is
    // stored in.
    const auto queue = w->Editor()->beforeDelete;
    // Runs the original hook first and throws after it. Whatever the hook wrote is then already in
    // the database, and only a rollback can leave Queue() empty.
    w->Editor()->beforeDelete = [queue] {
        queue();
        throw EDatabaseError(QStringLiteral("disk full"));
    };
    ModalScript fail;
    fail.Answer(IDYES);
    Click(w->deleteButton);
    // Text 0 is the question and text 1 the failure message. value() returns an empty string when
    // there is no second text, so the check fails instead of reading past the end.
    EXPECT_EQ(fail.Texts().value(1), QStringLiteral("删除失败"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx where dh='13800138000'")), 1);
    EXPECT_TRUE(Queue().isEmpty());
}

TEST_F(TakeawayCustomersTest, EmptyListRefusesEditAndDelete) {
    Exec(QStringLiteral("delete from dhxx"));
    // Reloads the list after the direct delete, so the form knows that it has no current record.
    w->FormShow();
    ModalScript script;
    Click(w->editButton);
    Click(w->deleteButton);
    // Exactly two texts: Delete refuses at once and does not ask its question first.
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("无内容可修改。"), QStringLiteral("无内容可删除。")}));
    EXPECT_FALSE(w->Editing());
}

TEST_F(TakeawayCustomersTest, EnterInTheNameAbandonsAndClosingCancels) {
    Select(QStringLiteral("13800138000"));
    Click(w->editButton);
    w->nameEdit->setText(QStringLiteral("张三丰"));
    // Enter in the name field leaves the edit without saving, so the stored name stays 张三.
    QTest::keyClick(w->nameEdit, Qt::Key_Return);
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(Scalar(QStringLiteral("select xm from dhxx where dh='13800138000'")), QStringLiteral("张三"));

    Click(w->addButton);
    w->phoneEdit->setText(QStringLiteral("020333"));
    // Closing with a half-filled new customer acts like Cancel: edit mode ends and neither a row
    // nor a queue entry is written.
    w->close();
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx")), 3);
    EXPECT_TRUE(Queue().isEmpty());
    // phone keys and Enter saving there
    EXPECT_TRUE(Tszdhyh::PhoneKey(QLatin1Char('(')));
    EXPECT_FALSE(Tszdhyh::PhoneKey(QLatin1Char('a')));
    EXPECT_FALSE(Tszdhyh::CardKey(QLatin1Char('-')));
    // 0x5F20 is the character 张. Names take Chinese characters but no space.
    EXPECT_TRUE(Tszdhyh::NameKey(QChar(0x5F20)));
    EXPECT_FALSE(Tszdhyh::NameKey(QLatin1Char(' ')));
}

TEST_F(TakeawayCustomersTest, TwoTillsSavingOneNewPhone) {
    // The other till saves the same new phone between our lookup and our write.
    TADOConnection *other = SecondConnection();
    const auto queue = w->Editor()->beforePost;
    // This hook runs after the lookup has found the phone free and before the form's own row is
    // written, which is the gap a second till can slip into.
    w->Editor()->beforePost = [&, queue] {
        // Uses the second connection, so these rows do not belong to the form's transaction and
        // survive its rollback.
        TADOQuery q(other);
        q.SetSQL(QStringLiteral("insert into dhxx (dh, xm, dz) values ('020444', '周七', '北路')"));
        q.ExecSQL();
        dataqueue::Insert(other, QStringLiteral("POS2"), QStringLiteral("dhxx"), QStringLiteral("添加"), QStringLiteral("020444"),
                          QString(), QDateTime::currentDateTime());
        // The form's own hook still runs, so its work is also under way when the write collides
        // with the other till's row.
        queue();
    };
    ModalScript script;
    Click(w->addButton);
    w->phoneEdit->setText(QStringLiteral("020444"));
    w->addressEdit->setText(QStringLiteral("南路"));
    Click(w->saveButton);
    EXPECT_TRUE(w->Editing());
    // The failed write gives the same message as the lookup does, and the form stays in edit mode
    // so another phone can be entered.
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("此电话号码已经存在")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from dhxx where dh='020444'")), 1);
    // The one row left is the one queued for POS2. A row kept from the failed save would show up
    // as a second, equal entry.
    EXPECT_EQ(Queue(), QStringList{"添加 020444"});
    Click(w->cancelButton);
}

TEST_F(TakeawayCustomersTest, Screenshots) {
    w->resize(1000, 680);
    // Lets the pending resize and layout events run before the picture is taken.
    QCoreApplication::processEvents();
    w->grab().save(ScreenDir() + QStringLiteral("/Tszdhyh-browse.png"));
    Select(QStringLiteral("13800138000"));
    Click(w->editButton);
    QCoreApplication::processEvents();
    w->grab().save(ScreenDir() + QStringLiteral("/Tszdhyh-edit.png"));
    Click(w->cancelButton);
}
