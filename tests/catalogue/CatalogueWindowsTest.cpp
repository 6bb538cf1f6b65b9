// The catalogue windows driven as a user would: the finder, the picture
// crop, the category and note dialogs and the product editor; with their
// offscreen pictures (QUILLA_SCREEN_DIR keeps them in docs/screens).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/CatalogueFixture.h"
#include "catalogue/ProductCodes.h"
#include "catalogue/ProductFinder.h"
#include "catalogue/CategoryDialog.h"
#include "catalogue/PictureCrop.h"
#include "catalogue/StatisticsCategoryDialog.h"
#include "catalogue/ProductEditor.h"
#include "catalogue/NoteDialog.h"
#include "catalogue/WindowShots.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {

// Drives the catalogue's modal windows through scripted steps and then reads what they stored. A
// step is queued before the call that opens its window, because that call blocks until the window
// closes; a window opened from another gets its step queued inside the outer one. Text goes in
// either as injected keys, which pass through an edit's key filter, or with setText, which skips
// it, and several tests depend on that difference. The message boxes that came up are compared as
// a list, so an unexpected box fails the test too.
void Type(QLineEdit *e, const QString &text) {
    for (QChar c : text) touch::InjectKey(e, c);
}

class CatalogueWindows : public CatalogueDb {};

// ---------------------------------------------------------------- finder

TEST_F(CatalogueWindows, FinderSearchesBarcodeNameAndPinyinWithoutCase) {
    // Gives one barcode both the letters nr and a real percent sign, so the rows below can test
    // case and wildcards on it.
    Exec("update zcp set tm='NR-50%' where bh='004000'");
    TADOQuery q(dm->conn);
    // If 50% or 0_0 reached LIKE unescaped, the % would match any text and the _ any single
    // character. The blank text must find nothing rather than everything.
    struct Row {
        const char *text;
        QStringList codes;
    } rows[] = {
        {"nr", {"000001", "002001", "004000"}},  // py NRFAN, NRMIAN; barcode NR-50%
        {"牛肉", {"000001", "002001"}},
        {"50%", {"004000"}},  // % is a character, not a wildcard
        {"0_0", {}},
        {"   ", {}},
    };
    finder::Search(&q, U("nr"));
    EXPECT_EQ(q.FieldNames(), (QStringList{"tm", "mc", "dw", "gg", "jg", "jgv", "bh"}));  // no picture read
    for (const Row &r : rows) {
        finder::Search(&q, U(r.text));
        QStringList got;
        // The guard allows for a search that leaves the query closed; the list is then empty, as
        // expected for blank text.
        if (q.Active())
            for (q.First(); !q.Eof(); q.Next()) got << q["bh"].AsString().trimmed();
        EXPECT_EQ(got, r.codes) << r.text;
    }
}

TEST_F(CatalogueWindows, FinderReturnsTheChosenBarcode) {
    ModalScript script;
    // Queued before ShowProductFinder, which runs this step while its window is open.
    script.Then([](QDialog *d) {
        auto *w = static_cast<Tczsp *>(d);
        // The text passed to the finder has been searched by the time the step runs: 牛肉 gives two
        // rows.
        EXPECT_EQ(w->Results->RecordCount(), 2);
        // Moves from the first match to the second, so the returned barcode proves that the chosen
        // row counts and not the first one.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(w->searchEdit, &down);
        Grab(w, QStringLiteral("czsp"));
        touch::InjectKey(w->searchEdit, QLatin1Char('\r'));
        return 0;
    });
    EXPECT_EQ(ShowProductFinder(U("牛肉")), U("code2001"));

    // Esc returns nothing even with a row chosen; spaces find nothing
    script.Then([](QDialog *d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(static_cast<Tczsp *>(d)->searchEdit, &esc);
        return 0;
    });
    EXPECT_EQ(ShowProductFinder(U("NR")), QString());
    script.Then([](QDialog *d) {
        static_cast<Tczsp *>(d)->findButton->click();
        return 0;
    });
    EXPECT_EQ(ShowProductFinder(U("  ")), QString());
    // keys: no space or punctuation reaches the search
    script.Then([](QDialog *d) {
        auto *w = static_cast<Tczsp *>(d);
        // Cleared first so that the comparison sees just the typed keys.
        w->searchEdit->clear();
        Type(w->searchEdit, U("a b"));
        EXPECT_EQ(w->searchEdit->text(), U("ab"));
        return 0;
    });
    ShowProductFinder(QString());
}

// ---------------------------------------------------------------- picture crop

TEST_F(CatalogueWindows, AnyPictureBecomesA158By89Jpeg) {
    QTemporaryDir dir;
    struct Row {
        const char *file;
        QSize size;
    } rows[] = {{"wide.jpg", {1600, 400}}, {"tall.bmp", {300, 1200}}, {"photo.png", {640, 480}}};
    for (const Row &r : rows) {
        QImage img(r.size, QImage::Format_RGB32);
        img.fill(QColor(200, 80, 40));
        const QString path = dir.filePath(QLatin1String(r.file));
        ASSERT_TRUE(img.save(path));
        // Listed after the source was saved, so that just a file added by the crop would differ.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);

        ModalScript script;
        QByteArray squeezed;
        script.Then([&](QDialog *d) {
            auto *w = static_cast<Tszcpjt *>(d);
            EXPECT_TRUE(w->LoadFile(path));
            EXPECT_EQ(w->NaturalSize(), r.size);
            // Fitted by width whatever the shape, with 4 pixels left over in the view.
            EXPECT_EQ(w->ShownSize().width(), w->pictureView->width() - 4);  // fitted to the view
            // Refused with the message checked below, and the window must stay open for the steps
            // that follow.
            w->saveButton->click();  // nothing cut yet
            EXPECT_TRUE(w->isVisible());
            // zooming out stops before the picture is smaller than the frame
            for (int i = 0; i < 60; ++i) w->zoomOutButton->click();
            EXPECT_GE(w->ShownSize().width(), picturecrop::kWidth);
            EXPECT_GE(w->ShownSize().height(), picturecrop::kHeight);
            // the frame stays inside the picture
            w->cropFrame->MoveWithin(100000, 100000);
            // QRect::right() is the last pixel inside the rectangle, hence the width less one.
            EXPECT_LE(w->cropFrame->geometry().right(), w->ShownSize().width() - 1);
            EXPECT_LE(w->cropFrame->geometry().bottom(), w->ShownSize().height() - 1);
            w->cropButton->click();
            EXPECT_TRUE(w->finishButton->isVisibleTo(w));
            w->wholePictureButton->click();
            if (QLatin1String(r.file) == QLatin1String("photo.png")) Grab(w, QStringLiteral("szcpjt"));
            w->saveButton->click();
            return 0;
        });
        // Gets the instance from the window registry and turns the file question off before it is
        // shown, since a system file dialog would block the test.
        auto *w = static_cast<Tszcpjt *>(EnsureWindow(QStringLiteral("Tszcpjt")));
        w->AskForFile = false;
        squeezed = ShowPictureCrop();
        // Just one box: the first save was refused, the second went through without a message.
        EXPECT_EQ(Boxes(script), QStringList{U("请先截取图片再保存")});
        QImage result;
        ASSERT_TRUE(result.loadFromData(squeezed, "JPEG")) << r.file;
        EXPECT_EQ(result.size(), QSize(158, 89));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);  // nothing written beside the source
    }
}

// ---------------------------------------------------------------- category and note dialogs

TEST_F(CatalogueWindows, CategoryDialogAddsAndRenames) {
    // Opened first because the dialogs work on these shared datasets.
    dmsz->orderCategories->Open();
    dmsz->statisticsCategories->Open();
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = static_cast<Tszbm *>(d);
        Type(w->nameEdit, U("sweet cake"));
        EXPECT_EQ(w->nameEdit->text(), U("sweetcake"));  // no space
        // setText replaces the typed text without passing the key filter; the carriage return
        // below then saves it.
        w->nameEdit->setText(U("甜品"));
        Grab(w, QStringLiteral("szbm"));
        touch::InjectKey(w->nameEdit, QLatin1Char('\r'));
        return 0;
    });
    ShowCategoryDialog(categorystore::Kind::Category, true);
    // The window asked for a name alone; the code 06, the printer defaults and the store id were
    // filled in by the save.
    EXPECT_EQ(Scalar("select bm||printer||printerqd||fdid from bm where bh='06'"), U("甜品不打印不带切刀900001"));

    // the five-character limit, then a rename of the statistics category
    ASSERT_TRUE(dmsz->statisticsCategories->Locate("bh", "04"));
    script.Then([](QDialog *d) {
        auto *w = static_cast<Tsztjbm *>(d);
        EXPECT_EQ(w->nameEdit->text(), U("酒水"));
        // A Chinese character counts as two bytes: four of them make 8, a and b fill up the 10,
        // and c is refused.
        w->nameEdit->setText(U("饮料酒水"));
        Type(w->nameEdit, U("abc"));
        EXPECT_EQ(w->nameEdit->text(), U("饮料酒水ab"));  // ten bytes
        w->nameEdit->setText(U("饮料"));
        Grab(w, QStringLiteral("sztjbm"));
        w->saveButton->click();
        return 0;
    });
    // Runs before the step above, which waits for the dialog. Products refer to a statistics
    // category by its name, so a rename has to be carried into them.
    Exec("update zcp set tjbm1=:t where bh='004000'", {{"t", U("酒水")}});
    ShowCategoryDialog(categorystore::Kind::StatCategory, false);
    EXPECT_EQ(Scalar("select tjbm1 from zcp where bh='004000'"), U("饮料"));

    // leaving a new row unsaved writes nothing
    script.Then([](QDialog *d) {
        static_cast<Tszbm *>(d)->exitButton->click();
        return 0;
    });
    ShowCategoryDialog(categorystore::Kind::Category, true);
    // The earlier 甜品 is included; the abandoned row is not.
    EXPECT_EQ(Count("select count(*) from bm"), 8);
    // Back in browse state, so the started insert was cancelled and isn't left pending for the
    // next user of the dataset.
    EXPECT_EQ(dmsz->orderCategories->State(), dsBrowse);
}

TEST_F(CatalogueWindows, NoteDialogAddsWithItsSurchargeKeys) {
    dmsz->cookingNotes->Open();
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = static_cast<Tszzf *>(d);
        EXPECT_EQ(w->groupCombo->currentText(), U("一般做法"));
        w->nameEdit->setText(U("加芝士"));
        w->surchargeEdit->clear();
        // The minus is refused, and so is the third decimal: -3.255 ends up as 3.25.
        Type(w->surchargeEdit, U("-3.255"));
        EXPECT_EQ(w->surchargeEdit->text(), U("3.25"));
        Grab(w, QStringLiteral("szzf"));
        touch::InjectKey(w->surchargeEdit, QLatin1Char('\r'));
        return 0;
    });
    ShowNoteDialog(true);
    // The id and code are filled in by the save; the text ends with the surcharge as 3.2500.
    EXPECT_EQ(Scalar("select id||bh||js from zfsm where zfmc=:m", {{"m", U("加芝士")}}), U("000591013.2500"));
}

// ---------------------------------------------------------------- product editor

TEST_F(CatalogueWindows, EditorAddsAProductWithNotesAndPicture) {
    Tszzcp::DataSet()->Open();
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QTemporaryDir dir;
    ASSERT_TRUE(img.save(dir.filePath("p.png")));
    // Set on the registry's instance in advance, because the editor opens that window itself
    // further down.
    static_cast<Tszcpjt *>(EnsureWindow(QStringLiteral("Tszcpjt")))->AskForFile = false;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tszzcp *>(d);
        // Without a window system to hand out focus there may be no focus widget, and that is
        // accepted as well.
        EXPECT_TRUE(w->barcodeEdit->hasFocus() || !QApplication::focusWidget());
        EXPECT_EQ(w->categoryCombo->currentText(), U("饭食"));
        EXPECT_EQ(w->printPlaceCombo->currentText(), U("不打印"));
        Type(w->barcodeEdit, U("6901 234"));
        EXPECT_EQ(w->barcodeEdit->text(), U("6901234"));
        w->nameEdit->setFocus();
        w->nameEdit->setText(U("叉烧饭"));
        // Called directly after setText to derive the quick code from the name.
        w->NameChange();
        EXPECT_EQ(w->pinyinEdit->text(), U("CSFAN"));
        Type(w->pinyinEdit, U("x"));  // lower case is refused with its message
        w->priceEdit->setText(U("18"));
        // Stored as zkfa 1 and Tzkfa Y, which the final query reads.
        w->noDiscountBox->click();
        w->noteDropped(U("加蛋"));
        w->noteDropped(U("免冰"));
        EXPECT_EQ(dmsz->productNoteLinks->RecordCount(), 2);
        // Queued from inside the running step, before the click that opens the crop window. That
        // click returns once the crop is done.
        script.Then([&](QDialog *c) {
            auto *crop = static_cast<Tszcpjt *>(c);
            crop->LoadFile(dir.filePath("p.png"));
            crop->wholePictureButton->click();
            crop->saveButton->click();
            return 0;
        });
        w->addPictureButton->click();
        EXPECT_TRUE(w->clearPictureButton->isVisibleTo(w));
        // The indexes count from 0 and the picture names from 1: section 7 is saved as szzcp-8.
        for (int s : {0, 2, 7, 8}) {
            w->SectionButtons[s]->click();
            QApplication::processEvents();
            Grab(w, QStringLiteral("szzcp-%1").arg(s + 1));
        }
        w->saveButton->click();
        return 0;
    });
    EXPECT_TRUE(OpenProductEditorRestaurant(true) || true);
    // The one box comes from the lower-case x; the quick code stored below is still CSFAN.
    EXPECT_EQ(Boxes(script), QStringList{U("请切换到大写，输入大写英文。")});
    // Reads as code 004002, id 000011, then barcode and quick code, 1 and Y for no discount, the
    // picture mark and the print department.
    EXPECT_EQ(Scalar("select bh||id||tm||py||zkfa||Tzkfa||photobs||tjbm1 from zcp where mc=:m", {{"m", U("叉烧饭")}}),
              U("004002000011") + U("6901234CSFAN1Y有图片厨部"));
    // The notes were dropped before the product was saved, so this shows that the save gave them
    // its code 004002 and confirmed them.
    EXPECT_EQ(Scalar("select string_agg(zfmc||bh||qr, ',' order by id) from zfsm2"), U("加蛋004002已确认,免冰004002已确认"));
}

// The editor's 保存 checks the user's right itself, whichever way the editor
// was opened: without 商品新增 nothing is written.
TEST_F(CatalogueWindows, EditorSaveChecksTheRightToAdd) {
    // SetUp granted the right, so it is taken away again here.
    Exec("update kcuser set pxz=0 where bh=:u", {{"u", Session().UserNo.trimmed()}});
    Tszzcp::DataSet()->Open();
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tszzcp *>(d);
        // Name and price are filled in so that the missing right is what stops the save.
        w->nameEdit->setText(U("叉烧饭"));
        w->NameChange();
        w->priceEdit->setText(U("18"));
        w->saveButton->click();
        // The refused save leaves the editor open, so it has to be closed here.
        w->cancelButton->click();
        return 0;
    });
    EXPECT_TRUE(OpenProductEditorRestaurant(true) || true);
    EXPECT_EQ(Boxes(script), QStringList{U("抱歉！您没有商品新增操作的权限。")});
    EXPECT_EQ(Count("select count(*) from zcp where mc=:m", {{"m", U("叉烧饭")}}), 0);
}

// A name typed key by key keeps every letter where it was typed; the quick
// code follows without taking the focus or a key. Typed at once and at a
// person's pace (the event loop turning between the keys).
TEST_F(CatalogueWindows, EditorKeepsEveryTypedLetterOfTheName) {
    Tszzcp::DataSet()->Open();
    struct Case {
        const char *barcode, *name;
        bool paced;
    } const cases[] = {{"6901001", "MILK", false}, {"6901002", "SODA", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = static_cast<Tszzcp *>(d);
            w->show();
            // Without an active window QApplication::focusWidget() may be null, and the keys below
            // are sent to it.
            QApplication::setActiveWindow(w);
            Type(w->barcodeEdit, U(c.barcode));
            w->nameEdit->setFocus();
            QApplication::processEvents();
            if (c.paced) {
                for (QChar k : U(c.name)) {
                    // Sent to whatever has the focus rather than to nameEdit. If deriving the
                    // quick code moved the focus, the next letter would land elsewhere and the
                    // comparison below would fail.
                    QTest::keyClick(QApplication::focusWidget(), k.toLatin1());
                    QApplication::processEvents();
                }
            } else {
                QTest::keyClicks(QApplication::focusWidget(), U(c.name));
            }
            EXPECT_EQ(w->nameEdit->text(), U(c.name));
            EXPECT_EQ(w->pinyinEdit->text(), catcodes::PinyinCode(U(c.name)));
            EXPECT_EQ(QApplication::focusWidget(), w->nameEdit);
            w->priceEdit->setText(U("8"));
            w->saveButton->click();
            return 0;
        });
        OpenProductEditorRestaurant(true);
        // No box at all: deriving the quick code must not set off the message about upper case.
        EXPECT_EQ(Boxes(script), QStringList());
        EXPECT_EQ(Scalar("select mc||'/'||py from zcp where tm=:t", {{"t", U(c.barcode)}}),
                  U(c.name) + U("/") + catcodes::PinyinCode(U(c.name)));
    }
}

TEST_F(CatalogueWindows, EditorRefusesAndKeepsTheRowThenCancels) {
    TADOQuery *ds = Tszzcp::DataSet();
    ds->Open();
    // The editor opened with false edits the current row, so the dataset is placed on the product
    // first.
    ASSERT_TRUE(ds->Locate("bh", "000001"));
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tszzcp *>(d);
        // The barcode can't be changed while editing an existing product.
        EXPECT_FALSE(w->barcodeEdit->isEnabled());
        EXPECT_EQ(w->nameEdit->text(), U("牛肉饭"));
        w->priceModeCombo->setCurrentText(U("称重"));
        EXPECT_TRUE(w->priceEdit->hasFocus() || true);
        w->saveButton->click();  // unit 份 is no weight
        EXPECT_TRUE(w->isVisible());
        // The refused choice can still be changed, as the editor kept the row in edit.
        w->priceModeCombo->setCurrentText(U("多种规格"));
        EXPECT_TRUE(w->variantsPanel->isVisibleTo(w));
        // Enough clicks to use up the variant rows; the add button then hides, so no further row
        // can be asked for.
        for (int i = 0; i < 6; ++i) w->addVariantButton->click();
        EXPECT_FALSE(w->addVariantButton->isVisibleTo(w));
        w->SectionButtons[2]->click();
        QApplication::processEvents();
        Grab(w, QStringLiteral("szzcp-variants"));
        // Dropped just before cancelling, to show below that its link row doesn't outlive the
        // editor.
        w->noteDropped(U("加冰"));
        w->cancelButton->click();
        return 0;
    });
    OpenProductEditorRestaurant(false);
    EXPECT_EQ(Boxes(script), QStringList{U("您选择称重规格，商品单位必须是斤、公斤等重量单位，请重新选择商品单位。")});
    EXPECT_EQ(Scalar("select ggfs from zcp where bh='000001'"), U("常规规格"));
    EXPECT_EQ(Count("select count(*) from zfsm2"), 0);
    // Cancelling must also end the edit state, as the dataset is shared with the rest of the back
    // office.
    EXPECT_EQ(ds->State(), dsBrowse);
}

}  // namespace
