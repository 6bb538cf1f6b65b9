// The stock windows driven through their controls: the purchase window, the
// movement dialogs, the batch stocktake, the stock hub and the sold-out
// window, the sold-out order command, and their offscreen pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include "catalogue/StockFixture.h"
#include "catalogue/StockStore.h"
#include "catalogue/SoldOutWindow.h"
#include "catalogue/PurchaseWindow.h"
#include "catalogue/StockMovementDialogs.h"
#include "catalogue/BatchStocktake.h"
#include "catalogue/StockHub.h"
#include "order/OrderApi.h"
#include "order/OrderScreens.h"
#include "platform/System.h"
#include "support/ModalScript.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {
// The source holds its Chinese texts as UTF-8 bytes, so they are decoded here rather than by
// fromLatin1, which would turn each byte into a character of its own.
QString U(const char *s) { return QString::fromUtf8(s); }

// Windows run by a script leave an empty text, so dropping the empties leaves just the message
// boxes, in the order they appeared.
QStringList Messages(const ModalScript &s) {
    QStringList out;
    for (const QString &t : s.Texts())
        if (!t.isEmpty()) out << t;
    return out;
}

// The action pictures, laid down beside the test program as the run command does.
void LayDownPictures() {
    // Climbs from the program's folder until assets/img turns up. If cdUp fails first, the list of
    // pictures comes out empty and nothing is copied.
    QDir up(sys::ProgramDir());
    while (!up.exists(QStringLiteral("assets/img")) && up.cdUp()) {
    }
    const QDir from(up.filePath(QStringLiteral("assets/img")));
    QDir().mkpath(sys::ProgramFile(QStringLiteral("img")));
    // Pictures already there are kept, so a later run copies just the new names and a changed
    // picture under an old name is not refreshed.
    for (const QString &f : from.entryList({QStringLiteral("*.bmp")}))
        if (!QFile::exists(sys::ProgramFile(QStringLiteral("img/") + f)))
            QFile::copy(from.filePath(f), sys::ProgramFile(QStringLiteral("img/") + f));
}

// The window is drawn and checked on every run, but a file is written just when QUILLA_SCREEN_DIR
// is set.
void Save(QWidget *w, const char *name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
}

// Sends one key at a time, so that a box's own input rules act on each character; setText would
// put the whole text in at once. Nothing is cleared first, so callers empty a box that may already
// hold a value.
void Type(QLineEdit *e, const QString &text) {
    e->setFocus();
    for (QChar c : text) touch::InjectKey(e, c);
}

// Emits the grid's signal directly instead of moving a mouse, so the cell need not be in view. The
// current index is set first, as a real click would leave it, for handlers that read the current
// row.
void Click(QTableView *grid, int row, int column) {
    const QModelIndex i = grid->model()->index(row, column);
    grid->setCurrentIndex(i);
    emit grid->clicked(i);
}

// Gives null when the window under that name is of another class. Tests call it twice for one
// window and rely on getting the same object both times.
template <class W>
W *Window(const char *cls) {
    return qobject_cast<W *>(EnsureWindow(QString::fromLatin1(cls)));
}

// Gives each test the same six products, so the expected figures can be worked out from the stock
// in kc. The barcodes used in the tests are 69 followed by the product number, such as 69800002
// for 800002.
class StockWindows : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        LayDownPictures();
        const struct {
            const char *bh, *mc;
            double kc, jg;
        } items[] = {{"800001", "可口可乐", 24, 3}, {"800002", "雪碧", 5, 3}, {"800003", "农夫山泉", 48, 2},
                     {"800004", "康师傅红烧牛肉面", 12, 4.5}, {"800005", "乐事薯片", 3, 6.8}, {"800006", "伊利纯牛奶", 30, 3.5}};
        for (const auto &i : items)
            Product(QString::fromLatin1(i.bh), U(i.mc), i.kc, i.jg, {{"kbjs", 5}, {"kbzq", 180}, {"kscrq", "20261101"}});
        // Derived from jg, so a product with jg 3 gets 1.8.
        Exec("update zcp set Tjhj=jg*0.6");
        // the till fills the finder in; these tests choose with or without it
        StockHooks().findProduct = nullptr;
    }
    void TearDown() override {
        // The hook is shared by all tests, and one of them sets a lambda that refers to its own
        // locals. Clearing it here, even after a failed test, keeps a later search from calling
        // into variables that are gone.
        StockHooks().findProduct = nullptr;
        StockTest::TearDown();
    }
};

TEST_F(StockWindows, PurchaseBoxesTakeAtMostTwoDecimals) {
    // ShowModal blocks until its dialog ends, so the steps are queued before it. The script hands
    // them out in turn as dialogs open: Then works on the dialog in code, Answer just gives a
    // result.
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tkrk *>(d);
        // The third decimal key is dropped, so 12.345 stays at 12.34. A leading point is refused
        // while the digit after it is taken, so .5 becomes 5; with a zero in front the point is
        // accepted.
        const struct {
            const char *typed, *shown;
        } cases[] = {{"12.34", "12.34"}, {"12.345", "12.34"}, {".5", "5"}, {"0.5", "0.5"}};
        for (QLineEdit *box : {w->lineQuantityEdit, w->linePriceEdit, w->addQuantityEdit, w->addPriceEdit})
            for (const auto &c : cases) {
                SCOPED_TRACE(c.typed);
                box->clear();
                Type(box, U(c.typed));
                EXPECT_EQ(box->text(), U(c.shown));
            }
        return 0;
    });
    Window<Tkrk>("Tkrk")->ShowModal();
}

// With the finder, a search by part puts the product the cashier chose on
// the list; closing the finder without a choice puts nothing there.
TEST_F(StockWindows, SearchByPartGoesThroughTheFinder) {
    QStringList asked;
    // This is the barcode of 乐事薯片, while the text searched for occurs only in 康师傅红烧牛肉面. The line
    // that results therefore proves that the finder's choice counts, not the first match.
    QString answer = QStringLiteral("69800005");
    StockHooks().findProduct = [&](const QString &text) {
        asked << text;
        return answer;
    };
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tkrk *>(d);
        Type(w->searchEdit, U("牛"));
        w->searchButton->click();
        EXPECT_EQ(w->List->RecordCount(), 1);
        // The lambda refers to this variable, so emptying it changes what the next search gets: a
        // finder closed without a choice. The count below then has to stay at 1.
        answer.clear();
        w->searchEdit->clear();
        Type(w->searchEdit, U("牛"));
        w->searchButton->click();
        EXPECT_EQ(w->List->RecordCount(), 1);
        w->close();
        return 0;
    });
    // The line is still unconfirmed when the window closes, which raises a question. No answer is
    // queued for that box, so the default serves it.
    script.SetDefault(0);
    Window<Tkrk>("Tkrk")->ShowModal();
    EXPECT_EQ(asked, (QStringList{U("牛"), U("牛")}));
    // The line is in the table before any confirmation, marked 未确认.
    EXPECT_EQ(Count("select count(*) from kRh where mc='乐事薯片' and qr='未确认'"), 1);
}

TEST_F(StockWindows, PurchaseFromSearchToConfirmation) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tkrk *>(d);
        EXPECT_EQ(w->addProductCombo->count(), 6);
        Type(w->searchEdit, U("69800002"));  // barcode
        w->searchButton->click();
        EXPECT_EQ(w->List->RecordCount(), 1);
        // Type would otherwise add its digits to the quantity the new line already shows.
        w->lineQuantityEdit->clear();
        Type(w->lineQuantityEdit, U("24"));
        touch::InjectKey(w->lineQuantityEdit, QLatin1Char('\r'));  // on to the price, the line takes the quantity
        Type(w->linePriceEdit, U("1.8"));
        touch::InjectKey(w->linePriceEdit, QLatin1Char('\r'));
        // 24 at 1.8 make 43.2; the count of kinds is the number of lines, not of pieces.
        EXPECT_EQ(w->listSummary->text(), U("商品种类：1，数量：24，总进货金额：43.2元"));
        Type(w->searchEdit, U("雪碧"));
        w->searchButton->click();  // already on the list
        w->searchEdit->clear();
        Type(w->searchEdit, U("牛肉"));
        w->searchButton->click();  // by part, without a finder: the first match
        EXPECT_EQ(w->List->RecordCount(), 2);
        Type(w->searchEdit, U("不存在"));
        w->searchButton->click();
        Save(w, "krk.png");
        w->confirmAllButton->click();  // question, then booked
        EXPECT_EQ(w->List->RecordCount(), 0);
        EXPECT_TRUE(w->listSummary->text().isEmpty());
        return 0;
    });
    // These are used while the step above is still running, because its clicks raise the boxes:
    // the duplicate, the unknown text, the question, then the success message. Moving a click
    // means moving its answer.
    script.Answer(0).Answer(0).Answer(IDYES).Answer(0);
    // The preset name selects a product on opening, so it is emptied to start this test from a
    // plain window.
    Window<Tkrk>("Tkrk")->presetName->clear();
    Window<Tkrk>("Tkrk")->ShowModal();
    EXPECT_EQ(Messages(script), (QStringList{U("表内已经有[雪碧]的进货项目，如果要修改，请先将表内该项目删除。"),
                                             U("没有找到属于该条码的商品信息。"), U("您确认表格中的项目进货吗？"),
                                             U("进货成功！")}));
    // The 5 in stock plus the 24 bought.
    EXPECT_EQ(Stock("800002"), 29);
    EXPECT_EQ(Stock("800004"), 12);  // quantity 0
    // The line with quantity 0 is confirmed along with the other, though it moves no stock.
    EXPECT_EQ(Count("select count(*) from kRh where qr='已确认'"), 2);
}

TEST_F(StockWindows, PurchaseClosingAsksWhileLinesArePending) {
    // Added through the store, so the line is already pending when the window first opens.
    ASSERT_EQ(stock::AddPurchaseLine(U("雪碧"), 2, 1, QString()), QString());
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tkrk *>(d);
        w->titleCloseButton->click();
        EXPECT_TRUE(w->isVisible());  // No keeps it open
        w->titleCloseButton->click();
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    script.Answer(IDNO).Answer(IDYES);
    Window<Tkrk>("Tkrk")->ShowModal();
    script.Then([&](QDialog *d) {
        // Esc closes without asking: the messages checked below are still just the two from the
        // title button, although the line is still pending.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(static_cast<Tkrk *>(d)->searchEdit, &esc);
        EXPECT_FALSE(d->isVisible());
        return 0;
    });
    Window<Tkrk>("Tkrk")->ShowModal();
    EXPECT_EQ(Messages(script), (QStringList{U("还有商品未确认进货，是否现在退出？"), U("还有商品未确认进货，是否现在退出？")}));
    // Leaving the window discards nothing; the line waits for the next opening.
    EXPECT_TRUE(stock::HasPendingLines());
}

TEST_F(StockWindows, OutOfStockProductOpensThePurchaseWindowOnIt) {
    Exec("update zcp set kc=0 where bh='800005'");
    ModalScript script;
    // Queued ahead of the window's step because the question comes first, and Yes is what opens
    // the window.
    script.Answer(IDYES);  // "马上进货"
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tkrk *>(d);
        EXPECT_EQ(w->addProductCombo->currentText(), U("乐事薯片"));
        EXPECT_TRUE(w->addQuantityEdit->isVisible());
        Type(w->addQuantityEdit, U("10"));
        Type(w->addPriceEdit, U("4"));
        touch::InjectKey(w->addPriceEdit, QLatin1Char('\r'));  // "添加"
        EXPECT_EQ(w->List->RecordCount(), 1);
        return 0;
    });
    AddCpItem(U("乐事薯片"));
    // 10 at 4 make 40, and the last two figures are the stock before and after, 0 and 10.
    EXPECT_EQ(Scalar("select concat_ws('|',rks,rkdj,rke,kcq,kcy) from kRh"), U("10|4.0000|40.0000|0|10"));
}

TEST_F(StockWindows, SingleDialogsFollowTheirOwnRules) {
    // the stocktake refuses a count equal to the stock and books another
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<TksSingle *>(d);
        EXPECT_EQ(w->productName->text(), U("雪碧"));
        // The stock is 5, so this count is refused and the dialog stays open for another. A count
        // of 0 is a valid one and takes the stock to 0.
        Type(w->quantityEdit, U("5"));
        w->confirmButton->click();
        EXPECT_TRUE(w->isVisible());
        w->quantityEdit->clear();
        Type(w->quantityEdit, U("0"));
        Save(w, "kspd.png");
        touch::InjectKey(w->quantityEdit, QLatin1Char('\r'));
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    // The call returns after the dialog has ended, so the product is set in the callback, which
    // runs before the dialog is shown.
    OpenStockWindow(QStringLiteral("TksPd"), U("商品盘点"), [](QWidget *w) { static_cast<TksSingle *>(w)->PresetName = U("雪碧"); });
    EXPECT_EQ(Messages(script), (QStringList{U("实盘点数和原库存一样，不需盘点。"), U("盘点成功！")}));
    EXPECT_EQ(Stock("800002"), 0);

    // the write-off asks about the product by name; the return refuses without its right
    ModalScript script2;
    // Each part has a script of its own, so its messages can be checked apart from those before.
    // Here the product comes from the barcode, as the preset name is cleared.
    script2.Then([&](QDialog *d) {
        auto *w = static_cast<TksSingle *>(d);
        Type(w->Barcode, U("69800001"));
        touch::InjectKey(w->Barcode, QLatin1Char('\r'));
        EXPECT_EQ(w->productName->text(), U("可口可乐"));
        Type(w->quantityEdit, U("2"));
        Type(w->priceEdit, U("3"));
        Save(w, "kscl.png");
        w->confirmButton->click();
        return 0;
    });
    script2.Answer(IDYES).Answer(0);
    OpenStockWindow(QStringLiteral("TksCl"), U("商品报损"), [](QWidget *w) { static_cast<TksSingle *>(w)->PresetName.clear(); });
    EXPECT_EQ(Messages(script2), (QStringList{U("确认处理/报损<可口可乐>吗？"), U("处理/报损成功！")}));
    // 2 at 3 make 6, and the stock goes from 24 to 22.
    EXPECT_EQ(Scalar("select concat_ws('|',cls,cldj,cle,kcq,kcy) from kCl"), U("2|3.0000|6.0000|24|22"));

    Exec("update kcuser set kth=0 where bh='0000'");
    ModalScript script3;
    script3.Then([&](QDialog *d) {
        auto *w = static_cast<TksSingle *>(d);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w->quantityEdit, &esc);
        EXPECT_TRUE(w->isVisible());  // no Esc on the return dialog
        Save(w, "ksth.png");
        Type(w->quantityEdit, U("1"));
        w->confirmButton->click();
        return 0;
    });
    // The same class serves the stocktake, the write-off and the return; the name it is fetched
    // under decides which rules apply.
    auto *th = Window<TksSingle>("TksTh");
    th->PresetName = U("农夫山泉");
    th->ShowModal();
    EXPECT_EQ(Messages(script3), (QStringList{U("抱歉！您没有商品退货操作的权限。"), U("您没有该操作的权限。")}));
    EXPECT_EQ(Count("select count(*) from kTh"), 0);
}

TEST_F(StockWindows, BatchStocktakeKeepsItsCountsInTheWindow) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<TksPds *>(d);
        // Finds a row by product name, so the test doesn't depend on the grid's order; -1 when the
        // name is absent.
        auto row = [&](const QString &name) {
            for (int r = 0; r < w->Products->RecordCount(); ++r)
                if (w->Products->Value(r, QStringLiteral("mc")).toString() == name) return r;
            return -1;
        };
        Click(w->productGrid, row(U("雪碧")), 0);  // tick
        Type(w->countEdit, U("8"));
        w->reasonCombo->setEditText(U("过期"));
        Click(w->productGrid, row(U("雪碧")), 0);  // untick: the count goes
        EXPECT_TRUE(w->CountList().isEmpty());
        // A click on another column selects the row too, and the count typed next belongs to it.
        Click(w->productGrid, row(U("雪碧")), 2);
        Type(w->countEdit, U("7.5"));
        Click(w->productGrid, row(U("乐事薯片")), 2);
        Type(w->countEdit, U("3"));  // equal: skipped
        Click(w->productGrid, row(U("农夫山泉")), 0);
        Type(w->countEdit, U("50"));
        // The note goes to the row selected last, 农夫山泉; the record of 雪碧 below ends with an empty
        // note.
        w->noteEdit->setText(U("仓库多一箱"));
        EXPECT_EQ(w->Products->Value(row(U("雪碧")), QStringLiteral("pdsl")).toString(), U("7.5"));
        Save(w, "kspds.png");
        w->confirmAllButton->click();
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    script.Answer(IDYES).Answer(0);
    OpenStockWindow(QStringLiteral("TksPds"), U("商品盘点"));
    EXPECT_EQ(Messages(script), (QStringList{U("确认盘点吗？"), U("批量盘点成功！")}));
    EXPECT_EQ(Stock("800002"), 7.5);
    EXPECT_EQ(Stock("800003"), 50);
    // The differences are 7.5 - 5 = 2.5 and 50 - 48 = 2. 乐事薯片 was counted at 3, equal to its
    // stock, so it has no record.
    EXPECT_EQ(Scalar("select string_agg(mc||' '||pypk||' '||cs||' '||bz,',' order by mc) from kPd"),
              U("农夫山泉 盘盈 2 仓库多一箱,雪碧 盘盈 2.5 "));
    // nothing of it stays on the shared product rows
    EXPECT_EQ(Count("select count(*) from zcp where coalesce(pdsl,'')<>''"), 0);
}

TEST_F(StockWindows, HubFiltersAndActionCells) {
    // With these two at 5 and 乐事薯片 at 3, the warning finds three products; the others hold 48, 12
    // and 30.
    Exec("update zcp set kc=5 where bh in ('800001','800002')");
    // With this set for the user, the grid hides the purchase price column.
    Exec("update kcuser set bjzjhj=1 where bh='0000'");
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tszjxc *>(d);
        EXPECT_EQ(w->Products->RecordCount(), 6);
        EXPECT_TRUE(w->productGrid->isColumnHidden(8));  // 进货价
        w->lowStockButton->click();
        EXPECT_EQ(w->Products->RecordCount(), 3);
        w->categoryCombo->setCurrentIndex(0);
        Save(w, "szjxc.png");
        Click(w->productGrid, 0, 11);  // 盘点 on the first product
        return 0;
    });
    script.Answer(0);
    // The stocktake dialog opens from the click in the hub's step, so this runs inside that one,
    // after the warning's message has been answered.
    script.Then([&](QDialog *d) {
        EXPECT_EQ(static_cast<TksSingle *>(d)->productName->text(), U("可口可乐"));
        return 0;
    });
    Window<Tszjxc>("Tszjxc")->ShowModal();
    EXPECT_EQ(Messages(script), QStringList{U("超库存下限预警找到3条符合条件的商品，在表格中显示。")});
}

TEST_F(StockWindows, SoldOutWindowTogglesAndReloadsOnlyOnClose) {
    int reloads = 0;
    // The hook is shared and the lambda refers to a local counter, so the test takes it out again
    // at its end.
    OrderScreens().reloadProductPage = [&](int mode) {
        EXPECT_EQ(mode, 3);
        ++reloads;
    };
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tgq *>(d);
        EXPECT_EQ(w->Products->RecordCount(), 6);
        // A click on either column toggles the row, so 雪碧 and 康师傅红烧牛肉面 are marked. RecNo counts
        // from 1, which makes row 3 record 4.
        Click(w->productGrid, 1, 1);
        Click(w->productGrid, 3, 0);
        EXPECT_EQ(w->Products->RecNo(), 4);
        EXPECT_EQ(w->Products->FieldByName(QStringLiteral("gq")).AsString(), U("1"));
        w->searchButton->click();  // no keyword
        Save(w, "gq.png");
        Type(w->keywordEdit, U("牛肉"));
        w->searchButton->click();
        EXPECT_EQ(w->Products->RecordCount(), 1);
        w->closeButton->click();
        return 0;
    });
    script.Answer(0);  // the keyword message
    script.Then([&](QDialog *d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Leaving by Esc reloads nothing; the one reload counted below comes from the close button
        // in the first showing.
        QApplication::sendEvent(static_cast<Tgq *>(d)->keywordEdit, &esc);
        EXPECT_FALSE(d->isVisible());
        return 0;
    });
    ExecOrderFunction(U("沽清"));
    ExecOrderFunction(U("取消停售"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(Messages(script), QStringList{U("请输入商品关键字模糊查询")});
    EXPECT_EQ(Scalar("select string_agg(mc,',' order by mc) from zcp where gq=1"), U("康师傅红烧牛肉面,雪碧"));
    OrderScreens().reloadProductPage = nullptr;
}

TEST_F(StockWindows, SoldOutCommandsAskTheSoldOutRight) {
    Exec("update kcuser set sgq=0 where bh='0000'");
    for (const char *caption : {"取消沽清", "沽清停售", "停售"}) {
        SCOPED_TRACE(caption);
        // A new script for each caption, so the count of 1 shows that the refusal was the sole
        // dialog and the window did not open.
        ModalScript script;
        ExecOrderFunction(U(caption));
        EXPECT_EQ(Messages(script), QStringList{U("抱歉！您没有沽清操作的权限。")});
        EXPECT_EQ(script.Shown().size(), 1);
    }
}

}  // namespace
