// The two list-editor patterns driven through small test windows on the real
// schema: member levels (row editor) and payment methods (table editor).
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/DataModules.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "ui/DbControls.h"
#include "ui/ListEditor.h"
#include "ui/TForm.h"
#include "ui/TouchUi.h"

namespace {

// A list window as the back office lays one out: grid on the left, edit
// group and buttons on the right.
class ListWindow : public TForm {
public:
    // The grid and the group are children of the window, and the labels and edits are children of
    // the group, so Qt destroys them together with the window.
    ListWindow(const QString &name, const QString &caption) : TForm(nullptr, name) {
        setWindowTitle(caption);
        SetDesignSize(640, 400);
        setStyleSheet(QStringLiteral("TForm{background:%1}").arg(QLatin1String(touch::kPage)));
        grid = new QTableView(this);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setGeometry(12, 12, 330, 376);
        group = new QGroupBox(caption, this);
        group->setObjectName(QStringLiteral("GroupBox1"));
        group->setGeometry(356, 12, 272, 150);
        // Adds one caption and edit pair; y counts from the top of the group, not of the window.
        // Only the edit is returned, because no test touches the label again. The edits live in
        // the group, so disabling the group shuts off typing in both at once.
        auto field = [this](int y, const QString &label, const QString &objectName) {
            auto *l = new QLabel(label, group);
            l->setGeometry(12, y, 80, 36);
            auto *e = new QLineEdit(group);
            e->setObjectName(objectName);
            e->setGeometry(92, y, 168, 36);
            return e;
        };
        edit1 = field(32, QStringLiteral("名称："), QStringLiteral("RzDBEdit1"));
        edit2 = field(84, QStringLiteral("数值："), QStringLiteral("RzDBEdit2"));
        // Buttons are 128 by 48 in two columns: 356 + 128 = 484 leaves 16 pixels before the second
        // column at 500. The primary flag only picks the style.
        auto button = [this](int x, int y, const QString &objectName, const QString &caption, bool primary) {
            QPushButton *b = touch::MakeButton(this, objectName, caption, primary ? touch::PrimaryStyle() : touch::SecondaryStyle());
            b->setGeometry(x, y, 128, 48);
            return b;
        };
        add = button(356, 180, QStringLiteral("FlatButton3"), QStringLiteral("添加"), true);
        modify = button(500, 180, QStringLiteral("FlatButton4"), QStringLiteral("修改"), true);
        remove = button(356, 236, QStringLiteral("FlatButton5"), QStringLiteral("删除"), true);
        save = button(356, 292, QStringLiteral("FlatButton1"), QStringLiteral("保存"), true);
        cancel = button(500, 292, QStringLiteral("FlatButton2"), QStringLiteral("取消"), false);
        up = button(500, 236, QStringLiteral("FlatButton6"), QStringLiteral("排序上移"), false);
        down = button(500, 340, QStringLiteral("FlatButton7"), QStringLiteral("排序下移"), false);
    }
    // The values are matched to ListEditorControls by position, so their order must follow that
    // struct. edit1 is the edit that ExpectEdit wants focused. The up and down buttons are left
    // out here, since the table fixture hands them over through SetOrderCode.
    ListEditorControls Controls() const { return {grid, group, edit1, add, modify, remove, save, cancel, {}}; }

    QTableView *grid;
    QGroupBox *group;
    QLineEdit *edit1, *edit2;
    QPushButton *add, *modify, *remove, *save, *cancel, *up, *down;
};

// Describes the resting state: choosing and starting an action are possible, saving and typing are
// not. EXPECT is used throughout, so one call reports each widget that is wrong instead of
// stopping at the first.
void ExpectBrowse(ListWindow &w) {
    EXPECT_TRUE(w.grid->isEnabled());
    EXPECT_TRUE(w.add->isEnabled());
    EXPECT_TRUE(w.modify->isEnabled());
    EXPECT_TRUE(w.remove->isEnabled());
    EXPECT_FALSE(w.save->isEnabled());
    EXPECT_FALSE(w.cancel->isEnabled());
    EXPECT_FALSE(w.group->isEnabled());
}

// The exact opposite of ExpectBrowse, plus the focus in the first edit. A refused save must pass
// this check too, which is why the tests call it after an error message as well as after opening
// an edit.
void ExpectEdit(ListWindow &w) {
    EXPECT_FALSE(w.grid->isEnabled());
    EXPECT_FALSE(w.add->isEnabled());
    EXPECT_FALSE(w.modify->isEnabled());
    EXPECT_FALSE(w.remove->isEnabled());
    EXPECT_TRUE(w.save->isEnabled());
    EXPECT_TRUE(w.cancel->isEnabled());
    EXPECT_TRUE(w.group->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.edit1);
}

// Typing as an input method delivers it: the text replaces the selection.
void Type(QLineEdit *e, const QString &text) {
    // insert() goes through the edit as a user's change does, while setText() would reset its
    // modified flag and undo history. Without selectAll() the new text would be added to the old.
    e->selectAll();
    e->insert(text);
}

// row counts from zero. visualRect() gives viewport coordinates, so the clicks go to the viewport
// and not to the grid itself. The single click comes first, as with a real mouse, and the row has
// to be scrolled into view for the clicks to reach it.
void DoubleClickRow(QTableView *grid, int row) {
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// Pending events are handled first so that the picture shows the state just reached. A failed
// ASSERT here leaves only this helper; the calling test runs on.
void Grab(QWidget *w, const QString &name) {
    QApplication::processEvents();
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

}  // namespace

// Member levels with the row editor: key hykdj, discount zk.
class RowEditorTest : public DbTest {
protected:
    // The base class is set up first, because the dataset taken from dmsz is opened straight
    // afterwards. The command text has to be set before Open().
    void SetUp() override {
        DbTest::SetUp();
        ds = dmsz->cardLevels;
        ds->SetCommandText(QStringLiteral("select * from hykdj order by zk desc"));
        ds->Open();
        w = new ListWindow(QStringLiteral("TestLevels"), QStringLiteral("会员等级"));
        BindDbGrid(w->grid, ds, {{QStringLiteral("hykdj"), QStringLiteral("会员等级")}, {QStringLiteral("zk"), QStringLiteral("折扣")}});
        BindDbEdit(w->edit1, ds, QStringLiteral("hykdj"));
        BindDbEdit(w->edit2, ds, QStringLiteral("zk"));
        editor = new TRowListEditor(w, ds, QStringLiteral("hykdj"), w->Controls());
        // The lookup returns true when the name is already taken. It also counts its calls, which
        // lets the tests tell a save that asked the database from one that did not.
        editor->AddUniqueCheck(
            QStringLiteral("hykdj"),
            [this](const QString &v) {
                ++lookups;
                return Count(QStringLiteral("select count(*) from hykdj where hykdj=:v"), {{QStringLiteral("v"), v}}) > 0;
            },
            QStringLiteral("该会员等级已经存在。"), QStringLiteral("信息"));
        // Returning false refuses the save. The message is shown from here, so the editor needs no
        // text of its own for this case.
        editor->validate = [this] {
            if (editor->Text(QStringLiteral("hykdj")).isEmpty()) {
                InfoBox(QStringLiteral("会员等级名称不能为空。"), w);
                return false;
            }
            return true;
        };
        // The window must be on screen before a test begins, as the clicks and the focus check in
        // ExpectEdit work on shown widgets.
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes before the base class cleans up, so no bound control outlives the
        // database set-up it reads from.
        delete w;
        DbTest::TearDown();
    }
    // Borrowed from dmsz and not deleted here, unlike the window below, which the fixture owns.
    TADODataSet *ds = nullptr;
    ListWindow *w = nullptr;
    TRowListEditor *editor = nullptr;
    // Starts at zero in each test, because gtest builds a new fixture object for each one.
    int lookups = 0;
};

TEST_F(RowEditorTest, AddSavesThroughTheBoundFieldsAndReturnsToBrowse) {
    ExpectBrowse(*w);
    Grab(w, QStringLiteral("list-editor-browse"));
    QTest::mouseClick(w->add, Qt::LeftButton);
    ExpectEdit(*w);
    EXPECT_EQ(ds->State(), dsInsert);
    // A new row has no earlier key, in contrast to a modified one, where OldKey() holds the name
    // from before the edit.
    EXPECT_TRUE(editor->OldKey().isEmpty());
    Type(w->edit1, QStringLiteral("银卡"));
    Type(w->edit2, QStringLiteral("9.5"));
    Grab(w, QStringLiteral("list-editor-edit"));
    QTest::mouseClick(w->save, Qt::LeftButton);
    ExpectBrowse(*w);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(Scalar(QStringLiteral("select zk from hykdj where hykdj='银卡'")), QStringLiteral("9.5"));
    // Two levels come with the test data and the saved one makes three.
    EXPECT_EQ(w->grid->model()->rowCount(), 3);

    // A refused save (the window's own check) stays in edit on the first field.
    ModalScript script;
    // Save follows add with nothing typed, so the name is empty and the fixture's validate shows
    // its message and returns false.
    QTest::mouseClick(w->add, Qt::LeftButton);
    QTest::mouseClick(w->save, Qt::LeftButton);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("会员等级名称不能为空。")});
    ExpectEdit(*w);
    // 取消 drops the new row.
    QTest::mouseClick(w->cancel, Qt::LeftButton);
    ExpectBrowse(*w);
    EXPECT_EQ(w->grid->model()->rowCount(), 3);
}

// Covers two saves on one row: the first changes only the discount and must cause no lookup, the
// second changes the name and must cause exactly one. The counter is not reset in between, so the
// later value of 1 also shows that the first save added nothing.
TEST_F(RowEditorTest, DuplicateLookupOnlyWhenTheKeyChanged) {
    ModalScript script;
    DoubleClickRow(w->grid, 1);  // the second row: 钻石卡 (zk 8 after 黄金卡's 9)
    ExpectEdit(*w);
    const QString key = editor->OldKey();
    EXPECT_EQ(key, ds->FieldByName(QStringLiteral("hykdj")).AsString());
    Type(w->edit2, QStringLiteral("7"));
    QTest::mouseClick(w->save, Qt::LeftButton);
    ExpectBrowse(*w);
    EXPECT_EQ(lookups, 0) << "key unchanged: no lookup";
    EXPECT_EQ(Scalar(QStringLiteral("select zk from hykdj where hykdj=:k"), {{QStringLiteral("k"), key}}), QStringLiteral("7"));

    // Renaming onto the other level is refused with the window's message.
    ASSERT_TRUE(ds->Locate(QStringLiteral("hykdj"), key));
    // The row was found again by its key just before, so this edit does not depend on where the
    // previous save left the cursor.
    QTest::mouseClick(w->modify, Qt::LeftButton);
    // Picks whichever of the two names this row does not have, so the rename collides with the
    // other level whatever row was opened.
    Type(w->edit1, key == QStringLiteral("钻石卡") ? QStringLiteral("黄金卡") : QStringLiteral("钻石卡"));
    QTest::mouseClick(w->save, Qt::LeftButton);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("该会员等级已经存在。")});
    ExpectEdit(*w);
    QTest::mouseClick(w->cancel, Qt::LeftButton);
    // After cancelling, both the dataset field and the bound edit must be back to the old name;
    // checking one would not prove the other.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("hykdj")).AsString(), key);
    EXPECT_EQ(w->edit1->text(), key);
}

TEST_F(RowEditorTest, RefusalsWordForWord) {
    ModalScript script;
    // Both ways into an edit are tried on a read-only dataset; each click must give its own
    // message and leave the window at rest.
    ds->ReadOnly = true;
    QTest::mouseClick(w->add, Qt::LeftButton);
    QTest::mouseClick(w->modify, Qt::LeftButton);
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("当前数据库不能被修改。"), QStringLiteral("当前数据库不能被修改。")}));
    EXPECT_EQ(script.Captions(), (QStringList{QStringLiteral("错误"), QStringLiteral("错误")}));
    ExpectBrowse(*w);
    // Cleared so that the next clicks meet the messages for an empty table and not the read-only
    // one.
    ds->ReadOnly = false;

    // The rows are removed by plain SQL, outside the dataset, so it has to be opened again to
    // notice that the table is empty.
    Exec(QStringLiteral("delete from hykdj"));
    ds->Open();
    ModalScript empty;
    // The inner script collects the messages from here on, so its list holds two texts and not the
    // two earlier ones as well.
    QTest::mouseClick(w->modify, Qt::LeftButton);
    QTest::mouseClick(w->remove, Qt::LeftButton);
    EXPECT_EQ(empty.Texts(), (QStringList{QStringLiteral("无内容可修改。"), QStringLiteral("无内容可删除。")}));
    EXPECT_EQ(empty.Captions(), (QStringList{QStringLiteral("信息"), QStringLiteral("信息")}));
    ExpectBrowse(*w);
}

TEST_F(RowEditorTest, DeleteAsksFirst) {
    ModalScript script;
    // The answers are used up in order: the first click gets IDNO and both rows stay, the second
    // gets IDYES and one row is left. The question is therefore recorded twice.
    script.Answer(IDNO).Answer(IDYES);
    QTest::mouseClick(w->remove, Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykdj")), 2);
    QTest::mouseClick(w->remove, Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykdj")), 1);
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("您确定要删除吗？"), QStringLiteral("您确定要删除吗？")}));
    EXPECT_EQ(script.Captions().value(0), QStringLiteral("敬告"));
    EXPECT_EQ(w->grid->model()->rowCount(), 1);
}

// Payment methods with the table editor: key zffs, order code id.
class TableEditorTest : public DbTest {
protected:
    // Rows are sorted by the order code, so a row's place in the grid follows its id and a move
    // shows up in RecNo(). The second edit is bound to xz, which has no grid column.
    void SetUp() override {
        DbTest::SetUp();
        ds = dmsz->paymentMethods;
        ds->SetCommandText(QStringLiteral("select * from zffs order by id asc"));
        ds->Open();
        w = new ListWindow(QStringLiteral("TestPayMethods"), QStringLiteral("设置支付方式"));
        BindDbGrid(w->grid, ds, {{QStringLiteral("zffs"), QStringLiteral("支付方式")}});
        BindDbEdit(w->edit1, ds, QStringLiteral("zffs"));
        BindDbEdit(w->edit2, ds, QStringLiteral("xz"));
        // Key and name are the same column here, so OldKey() and OldName() give the same text in
        // these tests.
        editor = new TTableListEditor(w, ds, QStringLiteral("zffs"), QStringLiteral("zffs"), w->Controls());
        // No row may still hold the code aa once a move is done, which the order test checks.
        editor->SetOrderCode(QStringLiteral("id"), QStringLiteral("aa"), w->up, w->down);
        // The lambda captures the fixture and calls lookupAnswer at the time of the save. A test
        // can therefore replace lookupAnswer after SetUp() and the editor will use the new one.
        editor->AddUniqueCheck(QStringLiteral("zffs"), [this](const QString &v) { return lookupAnswer(v); },
                               QStringLiteral("此支付方式已经存在"));
        editor->onAppend = [this] { ds->FieldByName(QStringLiteral("xz")).SetAsString(QStringLiteral("外卖平台")); };
        // The code is assigned only while adding. Without the Adding() test, saving a modified row
        // would overwrite its place in the order with 09.
        editor->beforePost = [this] {
            if (editor->Adding()) ds->FieldByName(QStringLiteral("id")).SetAsString(QStringLiteral("09"));
        };
        // Keeps each finished move as old code, a greater-than sign and new code, such as 04>03.
        editor->afterMove = [this](const QString &a, const QString &b) { moves << a + QLatin1Char('>') + b; };
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete w;
        DbTest::TearDown();
    }
    TADODataSet *ds = nullptr;
    ListWindow *w = nullptr;
    TTableListEditor *editor = nullptr;
    // By default this asks the real table; the test of database refusals swaps it for one that
    // finds nothing.
    std::function<bool(const QString &)> lookupAnswer = [this](const QString &v) {
        return Count(QStringLiteral("select count(*) from zffs where zffs=:v"), {{QStringLiteral("v"), v}}) > 0;
    };
    QStringList moves;
};

TEST_F(TableEditorTest, ModifyRemembersKeyAndNameAndOrderButtonsFollowTheState) {
    ASSERT_TRUE(ds->Locate(QStringLiteral("zffs"), QStringLiteral("美团")));
    // RecNo() counts from one and grid rows from zero, hence the minus one.
    DoubleClickRow(w->grid, ds->RecNo() - 1);
    ExpectEdit(*w);
    EXPECT_FALSE(w->up->isEnabled());
    EXPECT_EQ(editor->OldKey(), QStringLiteral("美团"));
    EXPECT_EQ(editor->OldName(), QStringLiteral("美团"));
    // Nothing was typed, so this is a save with an unchanged key; it must succeed and enable the
    // order buttons again.
    QTest::mouseClick(w->save, Qt::LeftButton);
    ExpectBrowse(*w);
    EXPECT_TRUE(w->up->isEnabled());

    QTest::mouseClick(w->add, Qt::LeftButton);
    EXPECT_TRUE(editor->OldName().isEmpty());
    Type(w->edit1, QStringLiteral("抖音团购"));
    QTest::mouseClick(w->save, Qt::LeftButton);
    // Joining both columns checks two hooks in one read: 09 comes from beforePost and the rest
    // from onAppend.
    EXPECT_EQ(Scalar(QStringLiteral("select id||xz from zffs where zffs='抖音团购'")), QStringLiteral("09外卖平台"));
}

TEST_F(TableEditorTest, DatabaseRefusalsGiveTheirMessages) {
    ModalScript script;
    // Another till saved the same name after the lookup: the unique key answers.
    lookupAnswer = [](const QString &) { return false; };
    // With the lookup answering false, the duplicate name gets as far as the database. The user
    // must still see the same text that the lookup would have given.
    QTest::mouseClick(w->add, Qt::LeftButton);
    Type(w->edit1, QStringLiteral("微信"));
    QTest::mouseClick(w->save, Qt::LeftButton);
    ExpectEdit(*w);
    // A value the column cannot hold.
    Type(w->edit1, QStringLiteral("一个很长很长很长的支付方式名称"));
    // The editor is still in edit after the first refusal, so the fifteen-character name is typed
    // without pressing add again.
    QTest::mouseClick(w->save, Qt::LeftButton);
    ExpectEdit(*w);
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("此支付方式已经存在"), QStringLiteral("发生错误，请重新退出操作。")}));
    EXPECT_EQ(script.Captions(), (QStringList{QStringLiteral("错误"), QStringLiteral("错误")}));
    QTest::mouseClick(w->cancel, Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs")), 8);

    // A failing delete says "删除失败".
    ModalScript del;
    del.Answer(IDYES);
    // The hook throws after the question has been answered, so text 0 is the question and text 1
    // the failure. The editor has to catch the error, and the row must stay.
    editor->beforeDelete = [] { throw EDatabaseError(QStringLiteral("queue failed")); };
    QTest::mouseClick(w->remove, Qt::LeftButton);
    EXPECT_EQ(del.Texts().value(1), QStringLiteral("删除失败"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs")), 8);
}

TEST_F(TableEditorTest, OrderMovesSwapCodesAndStopAtTheEnds) {
    ModalScript script;
    ds->First();
    // The attempts at both ends only give a message. They must not reach afterMove either, since
    // the list of moves at the end holds a single entry.
    QTest::mouseClick(w->up, Qt::LeftButton);
    ds->Last();
    QTest::mouseClick(w->down, Qt::LeftButton);
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("已经到顶了！"), QStringLiteral("已经到底了！")}));
    ASSERT_TRUE(ds->Locate(QStringLiteral("zffs"), QStringLiteral("支付宝")));  // id 04
    // Moving up trades codes with the row above: 支付宝 goes from 04 to 03 and 银联卡 from 03 to 04.
    QTest::mouseClick(w->up, Qt::LeftButton);
    EXPECT_EQ(Scalar(QStringLiteral("select id from zffs where zffs='支付宝'")), QStringLiteral("03"));
    EXPECT_EQ(Scalar(QStringLiteral("select id from zffs where zffs='银联卡'")), QStringLiteral("04"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where id='aa'")), 0);
    // The cursor must follow the moved row to its new place, so that pressing the button again
    // moves the same entry.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("zffs")).AsString(), QStringLiteral("支付宝"));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(moves, QStringList{QStringLiteral("04>03")});
}

TEST_F(TableEditorTest, EscClosesAndDropsAPendingRow) {
    QTest::mouseClick(w->add, Qt::LeftButton);
    Type(w->edit1, QStringLiteral("未保存"));
    // The key is sent to the edit that has the focus, so it has to find its way from there to the
    // window.
    QTest::keyClick(w->edit1, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ds->State(), dsBrowse);
    // The dataset and the table are checked separately: a pending row could linger in the first
    // without ever reaching the second.
    EXPECT_EQ(ds->RecordCount(), 8);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='未保存'")), 0);
}
