// The dialogs that adding a product opens: the sold-out prompt, the set-meal
// choice and the variant-and-notes window of a multi-variant product.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dining/VariantAndNotesDialog.h"
#include "data/TillSession.h"
#include "dining/SoldOutPrompt.h"
#include "dining/SetMealChoice.h"
#include "till/OrderingScreen.h"
#include "order/CatalogueFixture.h"
#include "order/OrderApi.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"

namespace {

// Runs the dialogs that open while a product is added, and checks both what they show and what
// they leave in the database. A test stores products or meal rows, queues its steps in a
// ModalScript, and only then calls AddCpItem or ShowModal, because that call does not return until
// the dialog is closed. The steps work the dialog's buttons from inside that call. Afterwards the
// order line, its note rows and the total on the ordering screen are compared with worked figures.
// The last test saves a picture of each dialog and checks that its controls do not overlap.
class AddingDialogsTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // With this option adding the same product twice gives two lines, which the sold-out test
        // counts on when it expects 2 after the second roast goose.
        Option(QStringLiteral("xdsldj"), QStringLiteral("不叠加"));
        // The variant buttons show member prices as soon as a card number is set, so one left in
        // the session would turn 小杯 8元 into 7元.
        Session().MemberCardNo.clear();
    }
    // A coffee in two variants (小杯 8 / member 7, 大杯 12 / member 10; variant 2 unnamed)
    // with default notes.
    void Coffee(const QStringList &notes = {QStringLiteral("加蛋"), QStringLiteral("免冰")}) {
        // Variant 2 has a price but only blanks for a name, so its button must stay hidden and
        // leave a gap between the first and the third.
        Product(QStringLiteral("500001"), QStringLiteral("咖啡"), 15,
                {{"ggfs", QStringLiteral("多种规格")}, {"dgg1", QStringLiteral("小杯")}, {"djg1", 8}, {"djgv1", 7},
                 {"dgg2", QStringLiteral("  ")}, {"djg2", 9}, {"dgg3", QStringLiteral("大杯")}, {"djg3", 12},
                 {"djgv3", 10}});
        int id = 0;
        for (const QString &n : notes) {
            // The count runs from 1 and is padded to four digits, so the first note is stored as
            // 0001 and the notes keep the order of the list.
            ++id;
            Exec(QStringLiteral("insert into zfsm2 (id,bh,mc,zfmc) values (:id,'500001','咖啡',:n)"),
                 {{"id", QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'))}, {"n", n}});
        }
    }
    // Adds the coffee; `inDialog` works the variant window while it is open.
    void AddCoffee(ModalScript &script, const std::function<void(Tggzf *)> &inDialog) {
        // The step is queued before the product is added, since the window opens and closes inside
        // AddCpItem. The lambda returns an int, so an ASSERT macro cannot be used in it; the null
        // check keeps inDialog from running on a different dialog.
        script.Then([inDialog](QDialog *d) {
            auto *w = qobject_cast<Tggzf *>(d);
            EXPECT_NE(w, nullptr);
            if (w) inDialog(w);
            return 0;
        });
        AddCpItem(QStringLiteral("咖啡"));
    }
    int NoteRows() { return Count(QStringLiteral("select count(*) from cpzfsm where sx='01' and qr='未落单'")); }
};

// The button arrays are used from index 1, so buttons must hold count + 1 entries. A hidden button
// gives "-" instead of being left out, which lets a test check the position of each text as well.
QStringList Visible(QPushButton *const *buttons, int count) {
    QStringList out;
    for (int k = 1; k <= count; ++k) out << (buttons[k]->isVisible() ? buttons[k]->text() : QStringLiteral("-"));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- sold-out prompt

TEST_F(AddingDialogsTest, SoldOutPromptKeepsOrLiftsTheMark) {
    Product(QStringLiteral("500010"), QStringLiteral("烧鹅"), 48,
            {{"gq", 1}, {"gqsj", QDateTime(QDate(2026, 12, 12), QTime(10, 30, 5))}});
    // Filled from inside the step and compared after AddCpItem has returned.
    QString name, time;
    auto read = [&](QDialog *d) {
        auto *w = qobject_cast<Tgqts *>(d);
        name = w->productName->text();
        time = w->soldOutSince->text();
    };
    // keep the mark: by the button and by the close glyph
    for (const char *button : {"keepSoldOutButton", "closeButton"}) {
        // A new script for each button, so that Captions holds only the prompt of this round. The
        // second round also shows that keeping the mark once does not stop the prompt from coming
        // back.
        ModalScript script;
        script.Then([&](QDialog *d) {
            read(d);
            d->findChild<QPushButton *>(QLatin1String(button))->click();
            return 0;
        });
        AddCpItem(QStringLiteral("烧鹅"));
        EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("沽清提示")}) << button;
        EXPECT_EQ(name, QStringLiteral("烧鹅"));
        EXPECT_EQ(time, QStringLiteral("沽清时间：2026-12-12 10:30:05"));
        EXPECT_TRUE(Lines().isEmpty()) << button;
        EXPECT_EQ(Scalar(QStringLiteral("select gq from zcp where bh='500010'")), QStringLiteral("1")) << button;
    }

    // lift it: the product goes onto the order, and is no longer refused
    {
        // The block ends this script before the next one is made for the second add.
        ModalScript script;
        script.Then([&](QDialog *d) {
            qobject_cast<Tgqts *>(d)->clearSoldOutButton->click();
            return 0;
        });
        AddCpItem(QStringLiteral("烧鹅"));
    }
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("01 烧鹅")});
    // Lifting the mark has to clear the time along with the flag; the prompt would otherwise leave
    // an old sold-out time on a product that is for sale.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp where bh='500010' and gq=0 and gqsj is null")), 1);
    // No step is queued: the script is only there to record dialogs, and an empty Shown proves
    // that the second add opened none.
    ModalScript script;
    AddCpItem(QStringLiteral("烧鹅"));
    EXPECT_TRUE(script.Shown().isEmpty());
    EXPECT_EQ(Lines().size(), 2);
}

// ---------------------------------------------------------------- set-meal choice

TEST_F(AddingDialogsTest, ChoicePagesByComponentCode) {
    // 12 alternatives whose names run against their codes, and a group of 4
    for (int i = 1; i <= 12; ++i)
        MealRow(QStringLiteral("600001"), QStringLiteral("全家桶"), QStringLiteral("6001%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("饮品%1").arg(QChar(u'Z' - i)), QStringLiteral("2"));
    // These codes start with 6002 and carry group 3, so they must not turn up among the twelve
    // alternatives of group 2.
    for (int i = 1; i <= 4; ++i)
        MealRow(QStringLiteral("600001"), QStringLiteral("全家桶"), QStringLiteral("6002%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("小食%1").arg(i), QStringLiteral("3"));

    taocan->SetMealName = QStringLiteral("全家桶");
    taocan->GroupNo = QStringLiteral("2");
    // A leftover choice, set so that the step below can see it cleared when the dialog opens.
    taocan->ChosenItem = QStringLiteral("旧的");
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<Ttaocan *>(d);
        EXPECT_TRUE(w->ChosenItem.isEmpty()) << "each showing starts without a choice";
        EXPECT_TRUE(w->previousPageButton->isVisible() && w->nextPageButton->isVisible());
        // Nine fit on a page. The names run from 饮品Y for code 600101 down to 饮品N for 600112, so
        // sorting by name would put 饮品N first.
        EXPECT_EQ(Visible(w->bmc, 9), (QStringList{"饮品Y", "饮品X", "饮品W", "饮品V", "饮品U", "饮品T", "饮品S",
                                                   "饮品R", "饮品Q"}));
        w->previousPageButton->click();  // no page before the first
        EXPECT_EQ(w->ltcym->text(), QStringLiteral("1"));
        w->nextPageButton->click();
        EXPECT_EQ(w->ltcym->text(), QStringLiteral("2"));
        // The second page holds the remaining 12 - 9 = 3, and the six buttons left over are hidden
        // instead of keeping the texts of page one.
        EXPECT_EQ(Visible(w->bmc, 9), (QStringList{"饮品P", "饮品O", "饮品N", "-", "-", "-", "-", "-", "-"}));
        w->nextPageButton->click();  // no page after the last
        EXPECT_EQ(w->ltcym->text(), QStringLiteral("2"));
        w->previousPageButton->click();
        EXPECT_EQ(w->bmc[1]->text(), QStringLiteral("饮品Y"));
        // Button 2 on page one is the second code, 饮品X. Having paged forward and back, the click
        // must use the page now shown.
        w->bmc[2]->click();
        return 0;
    });
    taocan->ShowModal();
    EXPECT_EQ(taocan->ChosenItem, QStringLiteral("饮品X"));

    // four: one page, no paging; giving up (also Esc) chooses nothing
    taocan->GroupNo = QStringLiteral("3");
    for (bool esc : {false, true}) {
        ModalScript s;
        s.Then([esc](QDialog *d) {
            auto *w = qobject_cast<Ttaocan *>(d);
            EXPECT_FALSE(w->previousPageButton->isVisible() || w->nextPageButton->isVisible());
            EXPECT_EQ(Visible(w->bmc, 9), (QStringList{"小食1", "小食2", "小食3", "小食4", "-", "-", "-", "-", "-"}));
            // The key goes to a choice button and not to the dialog, as it would when a button has
            // the focus.
            if (esc) QTest::keyClick(w->bmc[1], Qt::Key_Escape);
            else w->giveUpButton->click();
            EXPECT_FALSE(w->isVisible());
            return 0;
        });
        taocan->ShowModal();
        // ChosenItem still held 饮品X before the first round, so an empty text shows that the old
        // choice is gone too.
        EXPECT_TRUE(taocan->ChosenItem.isEmpty()) << esc;
    }
}

// ---------------------------------------------------------------- variant and notes

TEST_F(AddingDialogsTest, SpecButtonsAndChoosingASpec) {
    Coffee();
    ModalScript script;
    AddCoffee(script, [this](Tggzf *w) {
        EXPECT_EQ(w->productName->text(), QStringLiteral("咖啡"));
        EXPECT_EQ(Visible(w->bgg, 8), (QStringList{"小杯 8元", "-", "大杯 12元", "-", "-", "-", "-", "-"}));
        // The quantity is changed in the table while the window is open, so confirming has to work
        // out the amounts from the stored line: 2 x 12 = 24.
        Exec(QStringLiteral("update cp set sl=2 where sx='01'"));
        w->bgg[1]->click();
        w->bgg[3]->click();  // the second choice replaces the first
        EXPECT_EQ(w->variantEdit->text(), QStringLiteral("大杯"));
        w->confirmButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("mc")), QStringLiteral("咖啡\\大杯"));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("gg")), QStringLiteral("大杯"));
    // The line was added before the variant was known, so all three price columns must be moved to
    // the variant's 12, and both amounts below to 24.
    for (const char *c : {"dj", "dj2", "dj3"}) EXPECT_EQ(Num(QStringLiteral("01"), QLatin1String(c)), 12) << c;
    for (const char *c : {"jg", "jg2"}) EXPECT_EQ(Num(QStringLiteral("01"), QLatin1String(c)), 24) << c;
    EXPECT_EQ(qt->orderTotal->text(), QStringLiteral("24"));

    // with a member card on the order the buttons show the member prices
    Session().MemberCardNo = QStringLiteral("M001");
    ModalScript member;
    AddCoffee(member, [](Tggzf *w) {
        // The prices come from djgv1 and djgv3 instead of djg1 and djg3: 7 for 8 and 10 for 12.
        EXPECT_EQ(Visible(w->bgg, 8), (QStringList{"小杯 7元", "-", "大杯 10元", "-", "-", "-", "-", "-"}));
        w->bgg[1]->click();
    });
}

TEST_F(AddingDialogsTest, ConfirmNeedsASpecAndCancelTakesTheLineOff) {
    Coffee();
    ModalScript script;
    AddCoffee(script, [](Tggzf *w) {
        // Confirming too early only raises a message. The note chosen next gives the cancel
        // something to remove besides the line.
        w->confirmButton->click();
        EXPECT_TRUE(w->isVisible()) << "stays open without a spec";
        w->bzf[1]->click();
        w->cancelButton->click();
    });
    // The first text belongs to the variant window itself, so mid(1) leaves just the message that
    // was raised from it.
    EXPECT_EQ(script.Texts().mid(1), QStringList{QStringLiteral("必须选择规格。")});
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(NoteRows(), 0);

    ModalScript esc;
    AddCoffee(esc, [](Tggzf *w) {
        w->bgg[1]->click();
        w->bzf[2]->click();
        // Esc must do the same as the cancel button, even with both a variant and a note already
        // chosen.
        QTest::keyClick(w->bgg[1], Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(NoteRows(), 0);
}

TEST_F(AddingDialogsTest, NotesAndTheirSurcharges) {
    QStringList notes{QStringLiteral("加蛋"), QStringLiteral("免冰")};
    // Two notes and ten more make twelve, two more than the window has buttons for.
    for (int i = 3; i <= 12; ++i) notes << QStringLiteral("做法%1").arg(i);
    Coffee(notes);
    ModalScript script;
    AddCoffee(script, [this](Tggzf *w) {
        // the first ten default notes, a surcharge shown with its amount
        EXPECT_EQ(Visible(w->bzf, 10), (QStringList{"加蛋 2元", "免冰", "做法3", "做法4", "做法5", "做法6", "做法7",
                                                    "做法8", "做法9", "做法10"}));
        // The tooltip carries the bare note name, without the amount that the button text adds.
        EXPECT_EQ(w->bzf[1]->toolTip(), QStringLiteral("加蛋"));
        Exec(QStringLiteral("update cp set sl=3 where sx='01'"));
        w->bgg[1]->click();
        w->bzf[1]->click();
        // A second click adds the note again instead of taking it back, so its surcharge counts
        // twice.
        w->bzf[1]->click();
        w->bzf[2]->click();
        EXPECT_EQ(w->notesEdit->text(), QStringLiteral("加蛋,加蛋,免冰"));
        w->confirmButton->click();
    });
    EXPECT_EQ(NoteRows(), 3);
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("sm")), QStringLiteral("加蛋,加蛋,免冰"));
    // Surcharge for one piece: 2 + 2 + 0 = 4. The column checked next holds it for the whole line,
    // 4 x 3 = 12.
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("jsdj")), 4);
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("js")), 12);
    EXPECT_EQ(qt->orderTotal->text(), QStringLiteral("36")) << "3 x 8 + 12";
}

TEST_F(AddingDialogsTest, ClearingNotesTakesTheirSurchargeAway) {
    Coffee();
    ModalScript script;
    AddCoffee(script, [this](Tggzf *w) {
        w->bgg[3]->click();
        w->bzf[1]->click();
        // as if the notes had been summed already
        Exec(QStringLiteral("update cp set sm='加蛋',jsdj=2,js=2 where sx='01'"));
        // Clearing has to undo three things: the note rows, the text on the line and both
        // surcharge columns. Leaving out the last would charge for notes that are no longer there.
        w->clearNotesButton->click();
        EXPECT_TRUE(w->notesEdit->text().isEmpty());
        w->confirmButton->click();
    });
    EXPECT_EQ(NoteRows(), 0);
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("sm")), QString());
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("jsdj")), 0);
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("js")), 0);
}

TEST_F(AddingDialogsTest, LongNoteListsAreCutNotLost) {
    Coffee({QStringLiteral("加蛋"), QStringLiteral("特别特别特别特别辣")});
    ModalScript script;
    AddCoffee(script, [](Tggzf *w) {
        w->bgg[1]->click();
        // Three long notes fill the column before 加蛋 is added, so the only note with a surcharge
        // is the one whose name is cut off.
        for (int i = 0; i < 3; ++i) w->bzf[2]->click();
        w->bzf[1]->click();
        w->confirmButton->click();
    });
    // 18 + 1 + 18 + 1 + 18 bytes fit no more than 50: cut on a character
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("sm")),
              QStringLiteral("特别特别特别特别辣,特别特别特别特别辣,特别特别特别"));
    // The sum is taken from the notes themselves. Working it out from the shortened text would
    // give 0, because 加蛋 no longer appears in it.
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("jsdj")), 2) << "the surcharge of every note counts";
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("js")), 2);
}

// ---------------------------------------------------------------- screens

namespace {
// No two visible controls of the window overlap.
void ExpectNoOverlap(QWidget *w) {
    QVector<QWidget *> shown;
    // Only direct children are compared, because their geometry is given in the window's own
    // coordinates; a nested widget's is relative to its parent.
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (c->isVisible()) shown << c;
    // Starting j at i + 1 checks each pair once and never a control against itself. Controls that
    // merely sit side by side do not count as overlapping.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
}

// Has to be called while the dialog is open, since hidden controls are left out of the overlap
// check. Pending events are handled first so that the picture shows the result of the last clicks.
void Grab(QWidget *w, const QString &name) {
    QApplication::processEvents();
    ExpectNoOverlap(w);
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}
}  // namespace

TEST_F(AddingDialogsTest, Screens) {
    Coffee({QStringLiteral("加蛋"), QStringLiteral("免冰"), QStringLiteral("少冰"), QStringLiteral("加冰"),
            QStringLiteral("少糖")});
    // Fills the blank second variant and adds a fourth, so the picture shows four variant buttons
    // without a gap.
    Exec(QStringLiteral("update zcp set dgg2='中杯',djg2=10,dgg4='冰美式',djg4=16 where bh='500001'"));
    {
        ModalScript script;
        AddCoffee(script, [](Tggzf *w) {
            w->bgg[3]->click();
            w->bzf[1]->click();
            w->bzf[3]->click();
            Grab(w, QStringLiteral("ggzf"));
            w->confirmButton->click();
        });
    }

    for (int i = 1; i <= 12; ++i)
        MealRow(QStringLiteral("600001"), QStringLiteral("超值全家桶"), QStringLiteral("6001%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringList{"可口可乐", "雪碧", "橙汁", "柠檬茶", "奶茶", "咖啡", "豆浆", "酸梅汤", "绿茶", "矿泉水",
                            "椰汁", "热巧克力"}[i - 1],
                QStringLiteral("2"));
    taocan->SetMealName = QStringLiteral("超值全家桶");
    taocan->GroupNo = QStringLiteral("2");
    // The dialog is opened directly and not by adding a product, so the test writes the title
    // label itself.
    taocan->setMealName->setText(QStringLiteral("超值全家桶"));
    {
        ModalScript script;
        script.Then([](QDialog *d) {
            Grab(d, QStringLiteral("taocan"));
            return 0;
        });
        taocan->ShowModal();
    }

    // The prompt is filled by hand as well, so no sold-out product has to exist for this picture.
    gqts->productName->setText(QStringLiteral("脆皮烧鹅"));
    gqts->soldOutSince->setText(QStringLiteral("沽清时间：2026-12-12 10:30:05"));
    ModalScript script;
    script.Then([](QDialog *d) {
        Grab(d, QStringLiteral("gqts"));
        return 0;
    });
    gqts->ShowModal();
}
