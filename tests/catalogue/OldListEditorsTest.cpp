// The plain list editors of dishes, categories and cooking notes: their save
// checks, the writes of a save, the moves, the free-code finder, the in-use
// refusal of a category's delete and their offscreen pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogue/CatalogueFixture.h"
#include "catalogue/OldListStore.h"
#include "catalogue/DishListEditor.h"
#include "catalogue/DepartmentListEditor.h"
#include "catalogue/NoteListEditor.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/ListEditor.h"
#include "ui/WindowRegistry.h"

namespace {

using oldlists::Refusal;

// Shared ground for the window tests: each works on the fixture database and drives a list editor
// through its handlers and widgets, then reads the stored rows back with SQL. Boxes that would
// wait for a user are answered by a ModalScript, which has to exist before the step that opens
// them.
class OldListEditors : public CatalogueDb {
protected:
    // The store values go in after the base set-up, so they are the ones in force when a test
    // starts. They come back in the expectations: 900077 and 河西店 in the fdid and fd of new rows,
    // 好食 and 河西店 in the proposed export names.
    void SetUp() override {
        CatalogueDb::SetUp();
        Session().StoreId = QStringLiteral("900077");
        Session().StoreName = U("河西店");
        Session().BrandName = U("好食");
    }
    // Pending events are run first so that layout and painting queued by show() or Modify() are
    // done before the picture is taken. A failed ASSERT leaves this helper alone, not the test
    // that called it.
    static void Grab(QWidget *w, const QString &name) {
        QApplication::processEvents();
        const QImage img = w->grab().toImage();
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
    QStringList Codes(const QString &sql) {
        TADOQuery q(dm->conn);
        q.SetSQL(sql);
        q.Open();
        QStringList out;
        for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
        return out;
    }
    // static_cast checks nothing at run time, so the name given to the registry and the class cast
    // to must be kept in step in all three helpers.
    static Tszcp *Dishes() { return static_cast<Tszcp *>(EnsureWindow(QStringLiteral("Tszcp"))); }
    static Tszcpbm *Categories() { return static_cast<Tszcpbm *>(EnsureWindow(QStringLiteral("Tszcpbm"))); }
    static Tszzfsm *Notes() { return static_cast<Tszzfsm *>(EnsureWindow(QStringLiteral("Tszzfsm"))); }
};

// A passed check has no messages and yields an empty string, which is why the tables below write
// "" for input that must be accepted. Messages after the first are not looked at.
QString First(const Refusal &r) { return r.messages.isEmpty() ? QString() : r.messages.first(); }

// ---------------------------------------------------------------- checks

TEST(OldListChecks, DishChecksRefuseInTheirOrder) {
    // The values are given by position, so a field added to or moved within DishInput shifts them.
    // The last two, the large and small prices, start empty; the cases for those sizes rely on
    // that.
    const oldlists::DishInput good{"0123", U("红烧肉"), U("饭食"), U("厨房"), U("不打贴纸"), U("中"), "12", "", ""};
    struct Case {
        const char *what;
        std::function<void(oldlists::DishInput &)> change;
        const char *message;
    };
    // The price of the default size is required, while the other two may stay empty but are
    // checked once filled. With 大 as default, a large price of 15 and no medium price pass, but a
    // medium price of -1 is refused. That refusal says 价格中, whereas under the medium default the
    // same field is just called 价格. Zero passes although the message for negatives asks for more
    // than zero.
    const Case cases[] = {
        {"passes", [](auto &) {}, ""},
        {"code empty", [](auto &d) { d.code = " "; }, "必须填写编号。"},
        {"code of five", [](auto &d) { d.code = "01234"; }, "编号必须为4位数字。"},
        {"code not a number", [](auto &d) { d.code = "01a3"; }, "编号必须为数字。"},
        {"code zero", [](auto &d) { d.code = "0000"; }, "编号必须在0001到8999以内。"},
        {"code above range", [](auto &d) { d.code = "9000"; }, "编号必须在0001到8999以内。"},
        {"name empty", [](auto &d) { d.name = "  "; }, "必须填写名称。"},
        {"name starts with 配", [](auto &d) { d.name = U("配菜"); }, "名称的第一个字不能是配字，请修改。"},
        {"配 later is fine", [](auto &d) { d.name = U("红配绿"); }, ""},
        {"no category", [](auto &d) { d.category.clear(); }, "必须选择出品部门。"},
        {"no station", [](auto &d) { d.station.clear(); }, "必须选择出品位。"},
        {"no label", [](auto &d) { d.label.clear(); }, "必须选择是否打印标签。"},
        {"medium price missing", [](auto &d) { d.jg.clear(); }, "必须填写价格。"},
        {"medium price negative", [](auto &d) { d.jg = "-1"; }, "价格必须大于零。"},
        {"medium price text", [](auto &d) { d.jg = "1..2"; }, "价格必须为数字。"},
        {"medium price zero", [](auto &d) { d.jg = "0"; }, ""},
        {"large default, large price missing though medium set",
         [](auto &d) { d.size = U("大"); }, "您选择默认规格是大，必须填写价格大。"},
        {"large default, large negative", [](auto &d) { d.size = U("大"); d.jgd = "-2"; }, "价格大必须大于零。"},
        {"large default, medium empty",
         [](auto &d) { d.size = U("大"); d.jgd = "15"; d.jg.clear(); }, ""},
        {"small default, small missing", [](auto &d) { d.size = U("小"); }, "您选择默认规格是小，必须填写价格小。"},
        {"small default, small text", [](auto &d) { d.size = U("小"); d.jgx = "x"; }, "价格小必须为数字。"},
        {"filled medium negative under large default",
         [](auto &d) { d.size = U("大"); d.jgd = "15"; d.jg = "-1"; }, "价格中必须大于零。"},
        {"filled large text under medium default", [](auto &d) { d.jgd = "abc"; }, "价格大必须为数字。"},
        {"filled small negative under medium default", [](auto &d) { d.jgx = "-0.5"; }, "价格小必须大于零。"},
    };
    for (const Case &c : cases) {
        // Every case starts from a fresh copy of the good dish, so one case's change never reaches
        // the next.
        oldlists::DishInput in = good;
        c.change(in);
        const Refusal r = oldlists::CheckDish(in);
        EXPECT_EQ(First(r), U(c.message)) << c.what;
        if (!r.Passed()) {
            EXPECT_EQ(r.caption, U("信息")) << c.what;
        }
    }
}

TEST(OldListChecks, CategoryAndNoteChecks) {
    struct Case {
        const char *code, *name, *message;
    };
    // The order of the checks decides the message. "0a" and "-1" both have two characters and so
    // get past the length check; the first then fails as a number, the second is a number but lies
    // outside 01 to 99. "00" has a message of its own instead of the range one.
    const Case categories[] = {
        {"07", "甜品", ""},           {"", "甜品", "必须填写编号。"},
        {"7", "甜品", "编号必须为两位数字。"}, {"00", "甜品", "编号00是保留项，不能输入。"},
        {"0a", "甜品", "编号必须为数字。"},   {"-1", "甜品", "编号必须在01到99以内。"},
        {"07", " ", "必须填写出品部门。"},
    };
    for (const Case &c : categories)
        EXPECT_EQ(First(oldlists::CheckCategory(U(c.code), U(c.name))), U(c.message)) << c.code << " " << c.name;

    struct NoteCase {
        const char *code, *name, *js, *message;
    };
    // "920" fails on its length and "92x0", with the right length, on its digits, while 8999 is
    // the last code below the notes' range. A surcharge of 0 is accepted but an empty one is not,
    // so a note without surcharge must say so.
    const NoteCase notes[] = {
        {"9200", "走葱", "0", ""},
        {"", "走葱", "0", "必须填写编号。"},
        {"920", "走葱", "0", "编号必须为4位数字。"},
        {"92x0", "走葱", "0", "编号必须为数字。"},
        {"8999", "走葱", "0", "编号必须在9000到9999以内。"},
        {"9200", "", "0", "必须填写点菜说明。"},
        {"9200", "走葱", "", "必须填写加收价格。如不用加收请填0。"},
        {"9200", "走葱", "-1", "加收价格必须大于零。"},
        {"9200", "走葱", "1.2.3", "加收价格必须为数字。"},
        {"9200", "走葱", "1.255", ""},  // the note's surcharge has no two-decimal limit
    };
    for (const NoteCase &c : notes)
        EXPECT_EQ(First(oldlists::CheckNote(U(c.code), U(c.name), U(c.js))), U(c.message)) << c.code << " " << c.name;
}

// The last two arguments are the code and name the row had before the edit, empty for a new row. A
// value equal to its old one is not looked up, and a change of case alone counts as equal: COLA
// passes for the dish stored as Cola, but is refused for a new dish.
TEST_F(OldListEditors, DuplicateChecksLookUpOnlyChangedValuesWithoutCase) {
    Insert("zcp", {{"id", "0100"}, {"bh", "0100"}, {"mc", "Cola"}, {"bm", U("饮品")}});
    TADOConnection *c = dm->conn;
    // a new dish
    EXPECT_EQ(oldlists::CheckDishUnique(c, "0100", U("新菜"), "", "").messages,
              QStringList{U("此出品编号已经存在，请重新输入。")});
    // The code 0101 is free, so it is the name that is refused; the message adds the code of the
    // dish holding it, 0100.
    const Refusal name = oldlists::CheckDishUnique(c, "0101", "COLA", "", "");
    EXPECT_EQ(name.messages, QStringList{U("此出品名称已经存在，请重新输入。编号：0100")});
    EXPECT_EQ(name.caption, U("错误"));
    // the dish keeps its own code and name, also with another case
    EXPECT_TRUE(oldlists::CheckDishUnique(c, "0100", "COLA", "0100", "Cola").Passed());

    EXPECT_EQ(First(oldlists::CheckCategoryUnique(c, "02", U("新类"), "", "")), U("此编号已经存在"));
    EXPECT_EQ(First(oldlists::CheckCategoryUnique(c, "09", U("汤类"), "", "")), U("此出品部门已经存在"));
    EXPECT_TRUE(oldlists::CheckCategoryUnique(c, "02", U("汤类"), "02", U("汤类")).Passed());
    EXPECT_EQ(First(oldlists::CheckNoteUnique(c, "9001", U("新做法"), "", "")), U("此点菜说明编号已经存在，请重新输入。"));
    EXPECT_EQ(First(oldlists::CheckNoteUnique(c, "9500", U("少冰"), "", "")), U("此点菜说明名称已经存在，请重新输入。"));
    // The name is unchanged and so not looked up, although it is stored; the new code 9500 is
    // looked up and is free.
    EXPECT_TRUE(oldlists::CheckNoteUnique(c, "9500", U("少冰"), "9002", U("少冰")).Passed());
}

// ---------------------------------------------------------------- dish window

TEST_F(OldListEditors, NewDishTakesTheSessionStoreAndIsRefusedWith配First) {
    Tszcp *w = Dishes();
    w->FormShow();
    ModalScript script;
    w->Editor()->Add();
    ASSERT_TRUE(w->Editor()->Adding());
    TADOQuery *ds = Tszcp::DataSet();
    w->codeEdit->setText("0005");
    w->nameEdit->setText(U("配菜拼盘"));
    w->departmentCombo->setCurrentText(U("小食"));
    // The category is written into the pending row as well as into the list box, so the save does
    // not hang on the box passing on a text set from code.
    ds->SetFieldValue("bm", U("小食"));
    w->priceEdit->setText("18.5");
    EXPECT_FALSE(w->okClicked());
    EXPECT_EQ(script.Texts(), QStringList{U("名称的第一个字不能是配字，请修改。")});
    EXPECT_TRUE(w->Editor()->Editing());  // the row stays pending

    // The same pending row is corrected and saved again. 配 is now the third character, and only a
    // leading one is refused.
    w->nameEdit->setText(U("什锦配菜"));
    ASSERT_TRUE(w->okClicked()) << script.Texts().join("|").toStdString();
    EXPECT_FALSE(w->Editor()->Editing());
    // Nine columns are joined into one text; in SQL a null in any of them makes the whole text
    // null, so an unfilled default fails here too. The order 0011 follows the fixture's 000010,
    // written with four digits. The py of 什锦配菜 is the initials S, J, P and then the last syllable
    // in full, CAI.
    EXPECT_EQ(Scalar("select id||'/'||fdid||'/'||fd||'/'||cpw||'/'||bqdy||'/'||taocan||'/'||mrgg||'/'||photobs||'/'||py"
                     " from zcp where bh='0005'"),
              U("0011/900077/河西店/不打印/不打贴纸/单品/中/无图片/SJPCAI"));
    // the list shows it, found on its code
    EXPECT_EQ(ds->FieldByName("bh").AsString().trimmed(), "0005");
}

TEST_F(OldListEditors, RenamingADishCarriesTheNameIntoThePlans) {
    Insert("zcp", {{"id", "0100"}, {"bh", "0100"}, {"mc", U("奶茶")}, {"bm", U("饮品")}, {"cpw", U("不打印")},
                   {"bqdy", U("不打贴纸")}, {"mrgg", U("中")}, {"jg", 8}});
    Insert("taocandp2", {{"fa", "01"}, {"mca", U("中奶茶")}, {"mcb", U("奶茶")}});
    // The two plan rows hold the dish in different columns and with different size words before
    // it, and one of them also names another dish that must stay as it is.
    Insert("taocandp2", {{"fa", "02"}, {"mca", U("可口可乐")}, {"mcb", U("大奶茶")}});
    Tszcp *w = Dishes();
    w->FormShow();
    // Modify works on the current row, so the dish has to be found first.
    ASSERT_TRUE(Tszcp::DataSet()->Locate("bh", "0100"));
    ModalScript script;
    w->Editor()->Modify();
    // The name as it stood when editing began; after the edit box changes, the row's former name
    // can no longer be read from there.
    EXPECT_EQ(w->OldName, U("奶茶"));
    w->nameEdit->setText(U("珍珠奶茶"));
    ASSERT_TRUE(w->okClicked()) << script.Texts().join("|").toStdString();
    // Both columns are renamed and the size word is kept: 中奶茶 becomes 中珍珠奶茶 and 大奶茶 becomes 大珍珠奶茶,
    // while 可口可乐 is untouched.
    EXPECT_EQ(Scalar("select string_agg(fa||mca||'+'||mcb, ',' order by fa) from taocandp2"),
              U("01中珍珠奶茶+珍珠奶茶,02可口可乐+大珍珠奶茶"));
    // The py is made anew from the new name: Z, Z, N and the full last syllable CHA.
    EXPECT_EQ(Scalar("select py from zcp where bh='0100'"), U("ZZNCHA"));
}

TEST_F(OldListEditors, FreeCodeFinderOffersTheFreeCodesFrom0001) {
    // Taking 0001, 0002 and 0004 leaves a gap at 0003 and the next free code at 0005, so the
    // finder must step over a taken code between its two offers.
    for (const char *bh : {"0001", "0002", "0004"})
        Insert("zcp", {{"id", QString(bh)}, {"bh", QString(bh)}, {"mc", QString("d") + bh}, {"bm", U("饮品")}});
    Tszcp *w = Dishes();
    w->FormShow();
    ModalScript script;
    // The finder puts the chosen code into the row being edited, so a new row is opened first.
    w->Editor()->Add();
    // Replies are used in the order they are queued: the input dialog is accepted with its
    // proposed start 0001, the first offer is declined and the second taken.
    script.Then([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), U("输入查找条件"));
        EXPECT_EQ(d->findChild<QLineEdit *>("Edit")->text(), "0001");
        return int(QDialog::Accepted);
    });
    script.Answer(IDNO);   // 0003
    script.Answer(IDYES);  // 0005
    w->freeCodeClicked();
    // mid(1) leaves out the entry of the input dialog, so just the two questions are compared.
    EXPECT_EQ(script.Texts().mid(1), (QStringList{U("编号【0003】可用;按是使用该编号，按否继续查找下一个可用编号。"),
                                                  U("编号【0005】可用;按是使用该编号，按否继续查找下一个可用编号。")}));
    EXPECT_EQ(script.Captions().mid(1), (QStringList{U("请确认"), U("请确认")}));
    EXPECT_EQ(Tszcp::DataSet()->FieldByName("bh").AsString(), "0005");

    // a start that is not four digits from 0001 to 8999
    for (const char *typed : {"12", "9000", "00a1"}) {
        // A new script for each start value begins with an empty record, so its first entry is
        // again the input dialog. The three values fail on length, on range and on digits.
        ModalScript again;
        again.Then([typed](QDialog *d) {
            d->findChild<QLineEdit *>("Edit")->setText(typed);
            return int(QDialog::Accepted);
        });
        w->freeCodeClicked();
        EXPECT_EQ(again.Texts().mid(1), QStringList{U("输入有误，请重新输入！")}) << typed;
    }
    // nothing free from 8999 on
    Insert("zcp", {{"id", "8999"}, {"bh", "8999"}, {"mc", "last"}, {"bm", U("饮品")}});
    // With 8999 taken, a search that starts there has reached the end of the dish range and finds
    // nothing to offer.
    ModalScript last;
    last.Then([](QDialog *d) {
        d->findChild<QLineEdit *>("Edit")->setText("8999");
        return int(QDialog::Accepted);
    });
    w->freeCodeClicked();
    EXPECT_EQ(last.Texts().mid(1), QStringList{U("抱歉，查找完毕，没有找到空闲的编号；请换一个查找条件再找找看看？")});
    // The row added at the beginning was never saved; cancelling drops it so that the window is
    // not left in the middle of an edit.
    w->Editor()->Cancel();
}

TEST_F(OldListEditors, DishExportProposesBrandStoreAndTitle) {
    Tszcp *w = Dishes();
    w->FormShow();
    QString proposed;
    ModalScript script;
    // The handler notes the proposed file name and rejects the dialog, so nothing is exported. If
    // another kind of dialog appears, the name stays as it was and the comparison below fails.
    script.Then([&](QDialog *d) {
        auto *fd = qobject_cast<QFileDialog *>(d);
        if (fd && !fd->selectedFiles().isEmpty()) proposed = QFileInfo(fd->selectedFiles().first()).fileName();
        return int(QDialog::Rejected);
    });
    w->exportClicked();
    EXPECT_EQ(proposed, U("好食河西店总菜谱表"));

    Tszzfsm *n = Notes();
    n->FormShow();
    script.Then([&](QDialog *d) {
        auto *fd = qobject_cast<QFileDialog *>(d);
        if (fd && !fd->selectedFiles().isEmpty()) proposed = QFileInfo(fd->selectedFiles().first()).fileName();
        return int(QDialog::Rejected);
    });
    n->exportClicked();
    // The notes' title carries the store but not the brand, unlike the dishes' one.
    EXPECT_EQ(proposed, U("河西店点菜说明表"));
}

// ---------------------------------------------------------------- moves

TEST_F(OldListEditors, CategoryMovesSwapCodesAndStopAtTheEnds) {
    Tszcpbm *w = Categories();
    w->FormShow();
    TADOQuery *ds = Tszcpbm::DataSet();
    ASSERT_EQ(ds->FieldByName("bh").AsString().trimmed(), "01");  // "全部" is not listed
    // Codes and names of the whole list in one text, so a single comparison shows that no row has
    // changed.
    const QString before = Scalar("select string_agg(bh||bm, ',' order by bh) from bm");
    ModalScript script;
    w->moveUpClicked();
    EXPECT_EQ(script.Texts(), QStringList{U("已经到顶了！")});
    EXPECT_EQ(Scalar("select string_agg(bh||bm, ',' order by bh) from bm"), before);

    // A move exchanges the codes of two neighbours and leaves their names: 饭食 goes from 01 to 02
    // and 汤类 from 02 to 01.
    w->moveDownClicked();
    EXPECT_EQ(Scalar("select bm from bm where bh='01'"), U("汤类"));
    EXPECT_EQ(Scalar("select bm from bm where bh='02'"), U("饭食"));
    EXPECT_EQ(ds->FieldByName("bm").AsString().trimmed(), U("饭食"));  // the moved row stays chosen

    // 90 is the last code in the list, so there is no neighbour below to exchange with.
    ASSERT_TRUE(ds->Locate("bh", "90"));
    w->moveDownClicked();
    EXPECT_EQ(script.Texts().last(), U("已经到底了！"));
}

TEST_F(OldListEditors, AMoveWhoseMiddleStatementFailsChangesNothing) {
    // the second statement (the neighbour taking the moved row's value) raises
    Exec("create function no_move() returns trigger language plpgsql as $$ begin "
         "if old.bh = '02' then raise exception 'refused'; end if; return new; end $$");
    // The trigger looks at the code a row has before the update, so the statement on the moved row
    // 01 gets through and the one on its neighbour 02 raises. The test thus shows that work
    // already done is taken back.
    Exec("create trigger no_move before update on bm for each row execute function no_move()");
    const QString before = Scalar("select string_agg(bh||bm, ',' order by bh) from bm");
    // Called directly, the store function lets the exception reach its caller. 01 is the first
    // row, so the move that meets 02 is the one downwards.
    EXPECT_ANY_THROW(oldlists::Move(dm->conn, oldlists::List::Categories, "01", false));
    EXPECT_EQ(Scalar("select string_agg(bh||bm, ',' order by bh) from bm"), before);
    // A row left under aa would mean that the moved row had been put aside and never brought back.
    EXPECT_EQ(Count("select count(*) from bm where bh='aa'"), 0);
    // Dropped so that the rest of the test can update the categories again.
    Exec("drop trigger no_move on bm");

    // the same through the window: the error box, the list as stored
    Exec("create function no_note_move() returns trigger language plpgsql as $$ begin "
         "if old.id = '0002' then raise exception 'refused'; end if; return new; end $$");
    // Notes are ordered by id and not by code, so this trigger watches id 0002, the neighbour
    // below note 9001 with its id 0001.
    Exec("create trigger no_note_move before update on zfsm for each row execute function no_note_move()");
    Tszzfsm *w = Notes();
    w->FormShow();
    ASSERT_TRUE(Tszzfsm::DataSet()->Locate("bh", "9001"));
    ModalScript script;
    w->moveDownButton->click();  // through the handler guard: the error box
    EXPECT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(Scalar("select string_agg(id||bh, ',' order by id) from zfsm"), "00019001,00029002,00039003,00049100");
}

TEST_F(OldListEditors, DishAndNoteMovesFollowTheirLists) {
    // dishes within the chosen category, by display order
    Tszcp *w = Dishes();
    w->FormShow();
    w->departmentFilter->setCurrentText(U("饮品"));
    // The filter's handler is called by hand after the text is set, and the count below confirms
    // that the list has been narrowed to the two drinks.
    w->departmentFilterChanged();
    TADOQuery *ds = Tszcp::DataSet();
    ASSERT_EQ(ds->RecordCount(), 2);
    ASSERT_TRUE(ds->Locate("bh", "004001"));
    ModalScript script;
    w->moveUpClicked();
    // Dishes exchange their display order and keep their codes: 004001 goes from 000010 to 000009,
    // and 004000 the other way.
    EXPECT_EQ(Scalar("select id from zcp where bh='004001'"), "000009");
    EXPECT_EQ(Scalar("select id from zcp where bh='004000'"), "000010");
    w->moveUpClicked();
    EXPECT_EQ(script.Texts(), QStringList{U("已经到顶了！")});  // the other categories do not count

    // notes over all notes
    Tszzfsm *n = Notes();
    n->FormShow();
    ASSERT_TRUE(Tszzfsm::DataSet()->Locate("bh", "9100"));
    n->moveUpClicked();
    // 9100 stood at 0004 and changes places with 9003 at 0003; the first two notes stay.
    EXPECT_EQ(Scalar("select string_agg(id||bh, ',' order by id) from zfsm"), "00019001,00029002,00039100,00049003");
}

// ---------------------------------------------------------------- categories and notes

TEST_F(OldListEditors, CategoryInUseIsNotDeletedAndARenameReachesTheDishes) {
    Tszcpbm *w = Categories();
    w->FormShow();
    TADOQuery *ds = Tszcpbm::DataSet();
    ASSERT_TRUE(ds->Locate("bm", U("饮品")));
    ModalScript script;
    // No answer is queued, because the refusal must come instead of the question. Its text names
    // one dish of the category as an example, and the row is still stored afterwards.
    w->Editor()->Delete();
    EXPECT_EQ(script.Texts(), QStringList{U("有此出品部门的出品存在(比如编号：004000；名称：可口可乐)，\r\n"
                                            "现在不能删除，请先把所有关于此出品部门的出品修改或删除。")});
    EXPECT_EQ(script.Captions(), QStringList{U("错误")});
    EXPECT_EQ(Count("select count(*) from bm where bm=:b", {{"b", U("饮品")}}), 1);

    // an unused one goes after the question
    ASSERT_TRUE(ds->Locate("bm", U("其它")));
    // The answer is queued before the delete, since the question is modal and Delete does not
    // return until it is closed.
    script.Answer(IDYES);
    w->Editor()->Delete();
    EXPECT_EQ(script.Texts().last(), U("妳確定要刪除嗎？"));
    EXPECT_EQ(script.Captions().last(), U("敬告"));
    EXPECT_EQ(Count("select count(*) from bm where bm=:b", {{"b", U("其它")}}), 0);

    // rename: the dishes follow
    ASSERT_TRUE(ds->Locate("bm", U("饮品")));
    w->Editor()->Modify();
    w->nameEdit->setText(U("饮料"));
    ASSERT_TRUE(w->okClicked()) << script.Texts().join("|").toStdString();
    // Both dishes of the category, 004000 and 004001, now carry the new name; otherwise they would
    // point to a category that no longer exists.
    EXPECT_EQ(Count("select count(*) from zcp where bm=:b", {{"b", U("饮料")}}), 2);

    // a new one with a taken code is refused, then saved under a free one
    const int shown = script.Texts().size();
    w->Editor()->Add();
    w->codeEdit->setText("05");
    w->nameEdit->setText(U("甜品"));
    // The refused save keeps the row pending with its name, so changing the code alone is enough
    // for the second attempt.
    EXPECT_FALSE(w->okClicked());
    EXPECT_EQ(script.Texts().mid(shown), QStringList{U("此编号已经存在")});
    w->codeEdit->setText("07");
    ASSERT_TRUE(w->okClicked());
    EXPECT_EQ(Scalar("select bm from bm where bh='07'"), U("甜品"));
}

TEST_F(OldListEditors, NewNoteTakesTheStoreFirstGroupAndNextOrder) {
    Tszzfsm *w = Notes();
    w->FormShow();
    ModalScript script;
    w->Editor()->Add();
    // The surcharge is filled with 0 beforehand because the save refuses an empty one.
    EXPECT_EQ(w->surchargeEdit->text(), "0");
    w->codeEdit->setText("9300");
    w->noteEdit->setText(U("走葱"));
    ASSERT_TRUE(w->okClicked()) << script.Texts().join("|").toStdString();
    const QString group = Scalar("select zfbm from zfsmbm order by bh limit 1");
    // Without this, a missing group would match the empty text that coalesce puts in for a null,
    // and the comparison below would prove nothing.
    ASSERT_FALSE(group.isEmpty());
    // The fixture's four notes hold 0001 to 0004, so the new one gets 0005.
    EXPECT_EQ(Scalar("select id||'/'||coalesce(zfbm,'')||'/'||fdid||'/'||fd from zfsm where bh='9300'"),
              U("0005/") + group + U("/900077/河西店"));
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);  // nothing queued

    ASSERT_TRUE(Tszzfsm::DataSet()->Locate("bh", "9300"));
    script.Answer(IDNO);
    w->Editor()->Delete();
    EXPECT_EQ(script.Texts().last(), U("你确定要删除吗？"));
    EXPECT_EQ(Count("select count(*) from zfsm where bh='9300'"), 1);
}

// ---------------------------------------------------------------- layout

// The dish list and its open edit panel on a 1024 x 768 screen: every field
// and button of the panel whole inside it, none over another, the grid above.
TEST_F(OldListEditors, DishPanelFitsTheScreenWithNothingOverlapping) {
    Tszcp *c = Dishes();
    c->show();
    c->Editor()->Modify();
    // The layout has to settle before any geometry is read, or the checks would measure old
    // positions.
    QApplication::processEvents();
    EXPECT_LE(c->width(), 1024);
    EXPECT_LE(c->height(), 768);
    QWidget *panel = c->editPanel;
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(c->rect().contains(panel->geometry())) << panel->geometry().x() << "," << panel->geometry().y();
    EXPECT_LE(c->listGrid->geometry().bottom(), panel->geometry().top());
    QList<QWidget *> controls;
    // Taking direct children keeps out the inner parts of compound widgets, such as the line edit
    // of an editable combo box, and gives all the geometries the same origin, that of the panel.
    for (QWidget *w : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(c) && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                                  qobject_cast<QPushButton *>(w) || w == c->picture))
            controls << w;
    // The loops below can only judge what was collected, so a control that is hidden or gone would
    // slip through without this count. Adding a control to the panel means raising it.
    ASSERT_EQ(controls.size(), 16);  // 6 edits, 4 lists, the picture, its 2 buttons, the finder, 确定, 取消
    // as_const keeps the range loops from detaching the shared Qt list.
    for (QWidget *w : std::as_const(controls)) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(panel->rect().contains(w->geometry()));
        for (QWidget *other : std::as_const(controls)) {
            if (other == w) continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
    c->Editor()->Cancel();
    c->close();
}

// ---------------------------------------------------------------- pictures

TEST_F(OldListEditors, Screens) {
    // The pictures are for looking at: the checks are that each one is taken and saved, not what
    // it shows. Every edit is cancelled before its window closes, so no pending row is left
    // behind.
    Tszcp *c = Dishes();
    c->show();
    Grab(c, "szcp");
    c->Editor()->Modify();
    Grab(c, "szcp-edit");
    c->Editor()->Cancel();
    c->close();

    Tszcpbm *b = Categories();
    b->show();
    b->Editor()->Modify();
    Grab(b, "szcpbm");
    b->Editor()->Cancel();
    b->close();

    Tszzfsm *n = Notes();
    n->show();
    n->Editor()->Modify();
    Grab(n, "szzfsm");
    n->Editor()->Cancel();
    n->close();
}

}  // namespace
