// The cooking notes dialog: tiles, free text, the notes grid, the scope and
// the recalculation of the lines when it closes.
#include <gtest/gtest.h>

#include <QComboBox>

#include "dining/DialogHelpers.h"
#include "dining/NotesDialog.h"
#include "data/DataModules.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"
#include "shared/Gbk.h"

namespace {

// Each test puts the cursor on a line, works the notes window inside a scripted step and then
// reads the line: sm is the joined list of notes, jsdj the surcharge for one portion and js the
// surcharge for the line. These are recalculated when the window closes.
class NotesDialog : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // seeded notes by id: 免冰, 少冰, 加冰, 加蛋 (2 元); 免油 comes fifth
        Exec(U("insert into zfsm (id,bh,zfbm,zfmc,js) values ('0005','9005','一般做法','免油',0)"));
        Product(U("P01"), U("鸡腿"), 10);
        Product(U("P02"), U("卤肉"), 40, {{"ggfs", U("称重")}});
        Line(U("01"), U("P01"), U("鸡腿"), 10, {{"sl", 3.0}, {"fs", 3}});
        // A weighed line has 0.8 as its quantity, which must not scale the surcharge.
        Line(U("02"), U("P02"), U("卤肉"), 40, {{"ggfs", U("称重")}, {"sl", 0.8}});
        Line(U("03"), U("P01"), U("鸡腿"), 10);
    }
    QStringList Drive(const QString &sx, const std::function<void(Tzf *)> &drive) {
        Cursor(sx);
        ModalScript script;
        script.Then([&](QDialog *d) {
            drive(static_cast<Tzf *>(d));
            return 0;
        });
        ExecOrderFunction(U("做法"));
        return Messages(script);
    }
    int Tile(Tzf *w, const QString &name) {
        // Tiles count from 1, so 0 can stand for a name that is not on the current page.
        for (int n = 1; n <= 24; ++n)
            if (w->lzfmc[n]->text() == name) return n;
        return 0;
    }
};

TEST_F(NotesDialog, TilesAddNotesWithTheirSurchargePerPortion) {
    for (const char *sx : {"01", "02"}) {
        SCOPED_TRACE(sx);
        Drive(U(sx), [&](Tzf *w) {
            EXPECT_EQ(w->lineChoice->currentText(), Col(U(sx), "mc"));
            EXPECT_EQ(w->scopeKnob->text(), U("单一商品备注"));
            EXPECT_EQ(w->lzfmc[4]->text(), U("加蛋"));
            EXPECT_EQ(w->lzfjg[4]->text(), U("2元"));
            EXPECT_TRUE(w->lzfjg[1]->text().isEmpty());
            // Notes are joined in the order they were added, not by id, hence 免油 before 加蛋.
            w->bzf[Tile(w, U("免油"))]->click();
            w->bzf[Tile(w, U("加蛋"))]->click();
            EXPECT_EQ(w->noteGrid->model()->rowCount(), 2);  // the grid shows them at once
            w->confirmButton->click();
        });
        EXPECT_EQ(Col(U(sx), "sm"), U("免油,加蛋"));
        EXPECT_EQ(Num(U(sx), "jsdj"), 2);
    }
    EXPECT_EQ(Num("01", "js"), 6);  // 3 portions
    // The surcharge stays at 2 instead of becoming 2 * 0.8 = 1.6.
    EXPECT_EQ(Num("02", "js"), 2);  // weighed: once
    EXPECT_TRUE(Col("03", "sm").isEmpty());
}

TEST_F(NotesDialog, FreeTextAndCancelKeepTheNotes) {
    const QStringList shown = Drive(U("01"), [&](Tzf *w) {
        // The field is still empty, so this click brings only the message and adds no note.
        w->addNoteButton->click();
        Type(w->ownNoteEdit, U("nocong"));
        w->ownNoteEdit->setText(w->ownNoteEdit->text() + U("不要葱"));
        touch::InjectKey(w->ownNoteEdit, QLatin1Char('\r'));
        EXPECT_TRUE(w->ownNoteEdit->text().isEmpty());
        w->ownNoteEdit->setText(U("加蛋"));  // a predefined name is that note, with its surcharge
        w->addNoteButton->click();
        // Notes are stored as they are added, so cancelling does not take them back, and the
        // surcharge is still recalculated: 2 * 3 = 6.
        w->cancelButton->click();
    });
    EXPECT_EQ(shown, QStringList{U("请输入自写做法备注说明。")});
    EXPECT_EQ(Col("01", "sm"), U("nocong不要葱,加蛋"));
    EXPECT_EQ(Num("01", "jsdj"), 2);
    EXPECT_EQ(Num("01", "js"), 6);
}

TEST_F(NotesDialog, DeletingEveryNoteClearsTheSummary) {
    Drive(U("01"), [&](Tzf *w) {
        w->bzf[4]->click();
        w->bzf[1]->click();
        w->close();
    });
    ASSERT_EQ(Num("01", "js"), 6);
    Drive(U("01"), [&](Tzf *w) {
        ASSERT_EQ(w->noteGrid->model()->rowCount(), 2);
        // The counter ends the loop after four rounds if a click deletes nothing, so that a
        // failure cannot hang the test.
        for (int guard = 0; guard < 4 && w->noteGrid->model()->rowCount() > 0; ++guard) {
            w->noteGrid->selectRow(0);
            w->noteGridCellClicked(0);  // the name column deletes nothing
            w->noteGridCellClicked(1);
        }
        w->close();
    });
    EXPECT_EQ(Notes(U("01")), 0);
    EXPECT_TRUE(Col("01", "sm").isEmpty());
    EXPECT_EQ(Num("01", "jsdj"), 0);
    EXPECT_EQ(Num("01", "js"), 0);
}

TEST_F(NotesDialog, AllLinesScopeCopiesTheNotesAndRecalculatesEveryLine) {
    Note(U("03"), U("P01"), U("少冰"));
    Drive(U("01"), [&](Tzf *w) {
        // The note is added while the scope is still the single line; switching to all lines and
        // confirming then copies it to the others.
        w->bzf[4]->click();  // 加蛋
        w->scopeSwitchClicked();
        EXPECT_EQ(w->lineChoice->currentText(), U("所有商品"));
        EXPECT_EQ(w->scopeKnob->text(), U("全部商品备注"));
        EXPECT_EQ(w->scopeKnob->x(), 124);
        w->confirmButton->click();
    });
    EXPECT_EQ(Col("01", "sm"), U("加蛋"));
    EXPECT_EQ(Col("02", "sm"), U("加蛋"));
    EXPECT_EQ(Col("03", "sm"), U("少冰,加蛋"));  // notes a line had stay
    EXPECT_EQ(Num("02", "js"), 2);
    EXPECT_EQ(Num("03", "js"), 2);

    // choosing the line in the combo goes back to this line only
    Drive(U("01"), [&](Tzf *w) {
        // Entry 1 is the choice for all lines and entry 0 the line under the cursor; the knob
        // follows at 124 and 4.
        w->lineChoice->setCurrentIndex(1);
        w->lineChoiceChanged();
        EXPECT_EQ(w->scopeKnob->x(), 124);
        w->lineChoice->setCurrentIndex(0);
        w->lineChoiceChanged();
        EXPECT_EQ(w->scopeKnob->x(), 4);
        w->bzf[4]->click();
        w->confirmButton->click();
    });
    EXPECT_EQ(Col("01", "sm"), U("加蛋,加蛋"));
    EXPECT_EQ(Col("03", "sm"), U("少冰,加蛋"));
}

TEST_F(NotesDialog, LongNoteListIsCutOnACharacterAndStillCharged) {
    Drive(U("01"), [&](Tzf *w) {
        w->ownNoteEdit->setText(U("x"));
        w->addNoteButton->click();
        for (int i = 0; i < 10; ++i) w->bzf[4]->click();  // 加蛋, 2 元 each
        w->confirmButton->click();
    });
    // "x" + ten ",加蛋" is 51 GBK bytes: the last character does not fit
    QString want = U("x");
    for (int i = 0; i < 9; ++i) want += U(",加蛋");
    want += U(",加");
    // Each ",加蛋" takes 5 bytes. After x and nine of them 46 are used, ",加" brings it to 49, and
    // the two bytes of 蛋 would make 51.
    EXPECT_EQ(Col("01", "sm"), want);
    EXPECT_EQ(gbk::Length(want), 49);
    // The surcharge comes from the notes themselves and not from the cut text: ten times 2 is 20,
    // and for 3 portions 60.
    EXPECT_EQ(Num("01", "jsdj"), 20);
    EXPECT_EQ(Num("01", "js"), 60);
}

TEST_F(NotesDialog, NotePages) {
    // Together with the five existing notes this makes 30: 24 fill the first page and 6 are left
    // for the second.
    for (int i = 6; i <= 30; ++i)
        Exec(U("insert into zfsm (id,bh,zfbm,zfmc,js) values (:id,:bh,'一般做法',:mc,0)"),
             {{"id", QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))},
              {"bh", QStringLiteral("%1").arg(9100 + i)},
              {"mc", U("做法") + QString::number(i)}});
    Drive(U("01"), [&](Tzf *w) {
        EXPECT_EQ(w->lzfmc[24]->text(), U("做法24"));
        w->previousPageButton->click();  // no page before the first
        EXPECT_EQ(w->lzfym->text(), U("1"));
        w->nextPageButton->click();
        EXPECT_EQ(w->lzfym->text(), U("2"));
        EXPECT_EQ(w->lzfmc[1]->text(), U("做法25"));
        EXPECT_EQ(w->lzfmc[6]->text(), U("做法30"));
        for (int n = 7; n <= 24; ++n) EXPECT_TRUE(w->lzfmc[n]->text().isEmpty()) << n;
        // Page 2 is the last one, so going forward again changes nothing.
        w->nextPageButton->click();
        EXPECT_EQ(w->lzfym->text(), U("2"));
        w->bzf[7]->click();  // an empty tile adds nothing
        EXPECT_EQ(Notes(U("01")), 0);
        w->close();
    });
}

}  // namespace
