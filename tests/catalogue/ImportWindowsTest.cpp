// The import window and the batch editor driven as a user would: a sheet
// loaded, refused at a highlighted cell, corrected in the grid and imported;
// a damaged or cancelled file leaving the grid as it was; the batch editor's
// panels, ticks, update and delete. With their offscreen pictures
// (QUILLA_SCREEN_DIR keeps them in docs/screens).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "catalogue/CatalogueFixture.h"
#include "catalogue/StockStore.h"
#include "catalogue/SheetImportWindow.h"
#include "catalogue/ProductEditor.h"
#include "catalogue/BatchProductEditor.h"
#include "catalogue/WindowShots.h"
#include "platform/Application.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/XlsxWriter.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {

// Builds the script step that answers the file chooser. The path is captured by value because the
// step runs long after this function has returned. Both returns are cast to int so that the lambda
// has one return type. A dialog of another class fails the test and is rejected.
ModalScript::Step Choose(const QString &path) {
    return [path](QDialog *d) {
        auto *dlg = qobject_cast<QFileDialog *>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return int(QDialog::Rejected);
        EXPECT_EQ(dlg->windowTitle(), U("xls選擇"));
        dlg->selectFile(path);
        return int(QDialog::Accepted);
    };
}

// Sends the text key by key, so the field's key handling runs as it would for a user, which
// setText would bypass. Keys add to what the field already holds, so clear it before typing a new
// value.
void Type(QLineEdit *e, const QString &text) {
    for (QChar c : text) touch::InjectKey(e, c);
}

using C = XlsxCell;

// The windows are modal, so a test queues its steps first and then makes the one call that opens
// the window. Steps are used up in the order dialogs need an answer, including dialogs opened by a
// click inside a step that is still running. Expectations on the window therefore sit inside a
// step, and those on message boxes and tables follow the call.
class ImportWindows : public CatalogueDb {
protected:
    void SetUp() override {
        CatalogueDb::SetUp();
        Session().UserNo = QStringLiteral("0000");  // the administrator the schema makes
    }
    QTemporaryDir dir;
};

}  // namespace

// Follows one bad cell from file to table: the sheet is loaded, the check stops at the cell, the
// grid is corrected, and the import takes its values from the grid.
TEST_F(ImportWindows, AProductSheetIsRefusedCorrectedInTheGridAndImported) {
    const QString path = dir.filePath("goods.xlsx");
    XlsxRows rows{{C::T(U("条码")), C::T(U("商品名称")), C::T(U("商品分类")), C::T(U("单位")), C::T(U("零售价")),
                   C::T(U("会员价")), C::T(U("库存数")), C::T(U("规格")), C::T(U("报警数")), C::T(U("不参与折扣")),
                   C::T(U("不参与积分")), C::T(U("禁止超库存销售")), C::T(U("商品过期日期"))}};
    const char *names[] = {"柠檬茶", "冰红茶", "矿泉水", "酸梅汤", "绿豆沙", "椰子汁"};
    // The barcode is written as a number, and the fourth row gets a lower-case y where only N or Y
    // is accepted. It is the one fault in the sheet.
    for (int i = 0; i < 6; ++i)
        rows.push_back({C::N(6901234567890.0 + i), C::T(U(names[i])), C::T(U("饮品")), C::T(U("瓶")), C::N(3.5 + i),
                        C{}, C::N(24), C::T("500ml"), C::N(5), C::T(i == 3 ? "y" : "N"), C::T("N"), C::T("N"),
                        C::N(20271231)});
    WriteXlsx(path, {{U("Sheet1"), rows}});

    int refreshed = 0;
    // The hook captures a local variable by reference, so it is reset at the end of the test; left
    // in place it would refer to a variable that no longer exists.
    CatalogueHooks().refreshConsoleProducts = [&] { ++refreshed; };
    ModalScript script;
    // The chooser's step is queued before the window's because the chooser opens first and must be
    // answered before the window's own step runs.
    script.Then(Choose(path));
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tlead *>(d);
        EXPECT_EQ(w->sheetKind->text(), U("商品资料表格"));
        // The file has 13 columns; the grid puts a row number in front, which makes the barcode
        // column 1 and the discount flag column 10.
        EXPECT_EQ(w->sheetGrid->columnCount(), 14);
        EXPECT_EQ(w->sheetGrid->rowCount(), 6);
        // A 13-digit numeric cell must arrive as plain digits, without an exponent or decimals.
        EXPECT_EQ(w->sheetGrid->item(0, 1)->text(), "6901234567890");
        EXPECT_EQ(w->sheetGrid->item(5, 0)->text(), "6");
        w->checkButton->click();
        // HighlightRow counts data rows from 1, as the message text does, while the grid counts
        // from 0. Row 4 here is therefore grid row 3.
        EXPECT_EQ(w->HighlightRow, 4);
        EXPECT_EQ(w->HighlightCol, 10);
        EXPECT_EQ(w->sheetGrid->currentRow(), 3);
        EXPECT_TRUE(w->importButton->isEnabled());
        Grab(w, "Tlead-highlight");
        // the progress panel as an import shows it
        w->progressPanel->show();
        w->progressPanel->raise();
        w->progressText->setText(U("正在导入商品资料：已经导入4条，总共6条。"));
        // Matches the text above: 4 of 6 is 66.7 percent, rounded to 67.
        w->progressBar->setValue(67);
        Grab(w, "Tlead-progress");
        w->progressPanel->hide();

        w->sheetGrid->item(3, 10)->setText("Y");
        w->checkButton->click();
        // A check that finds nothing wrong resets the highlight to -1.
        EXPECT_EQ(w->HighlightRow, -1);
        w->importButton->click();
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    EXPECT_TRUE(OpenProductSheetImport());
    EXPECT_EQ(Boxes(script), (QStringList{U("第4行：不参与折扣字段：y必须为N或Y，不能为其他，导入失败。"),
                                          U("检查完毕，所有数据合法，可以导入。"), U("本次成功导入6个新商品。")}));
    EXPECT_EQ(script.Captions().value(2), U("信息"));  // after the window and the file dialog
    EXPECT_EQ(Count("select count(*) from zcp where tm like '690123456789%'"), 6);
    // The file still holds the lower-case y, so this value can only have come from the corrected
    // grid.
    EXPECT_EQ(Scalar("select Tzkfa from zcp where mc='酸梅汤'"), "Y");
    EXPECT_EQ(refreshed, 1);
    // The window object outlives its closing, and its sheet kind has been cleared.
    EXPECT_EQ(lead->sheetKind->text(), "");
    CatalogueHooks().refreshConsoleProducts = nullptr;
}

TEST_F(ImportWindows, ARequiredCellUsesThePlainBoxAndEscCloses) {
    ModalScript script;
    // This answers the file chooser. Declining it does not close the window, so the next step
    // still finds it open.
    script.Answer(QDialog::Rejected);  // no file: the grid stays empty
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tlead *>(d);
        EXPECT_EQ(w->sheetGrid->rowCount(), 0);
        w->importButton->click();  // import on an empty grid
        // Puts the cells straight into the grid without a file. Unit and retail price are both
        // blank, yet the highlight lands on column 5, the price, so a blank unit is accepted.
        w->SetGridCells({sheetimport::ProductHeaders(),
                         {"1", "A1", U("甲"), U("饮品"), "", "", "", "", "", "", "", "", "", ""}});
        // The check button was not pressed, so this shows that the import validates the grid
        // itself and stays open on a refusal.
        w->importButton->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->HighlightRow, 1);
        EXPECT_EQ(w->HighlightCol, 5);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the grid, where the focus would be while editing, and must still close
        // the window. sendEvent delivers it at once, so the result can be tested on the next line.
        QApplication::sendEvent(w->sheetGrid, &esc);
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    OpenProductSheetImport();
    EXPECT_EQ(Boxes(script), (QStringList{U("表格没有数据"), U("第1行零售价不能为空！")}));
    // Captions are listed in the order the dialogs opened: window, chooser, empty-grid box, then
    // this one. It carries the application title.
    EXPECT_EQ(script.Captions().value(3), app::Title());
    EXPECT_EQ(Count("select count(*) from zcp where tm='A1'"), 0);
}

// One row matches an existing product and the other does not, so a single import both raises a
// stock figure and creates a product.
TEST_F(ImportWindows, APurchaseSheetThroughThePurchaseWindowsHook) {
    Exec("update zcp set kc=10 where bh='000001'");
    const QString path = dir.filePath("delivery.xlsx"), broken = dir.filePath("broken.xlsx");
    WriteXlsx(path, {{U("进货"),
                      {{C::T(U("条码")), C::T(U("商品名称")), C::T(U("商品分类")), C::T(U("单位")), C::T(U("零售价")),
                        C::T(U("进货价")), C::T(U("进货数"))},
                       {C::T("code0001"), C::T(U("牛肉饭")), C{}, C{}, C::N(20), C::N(8.5), C::N(5)},
                       {C::N(6901234567892.0), C::T(U("柠檬茶")), C::T(U("饮品")), C{}, C::N(3.5), C::N(1.5), C::N(2.346)}}}});
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes begin like a zip archive, which is what an xlsx file is, but nothing readable
    // follows.
    f.write("PK\x03\x04 damaged");
    f.close();

    ModalScript script;
    script.Then(Choose(path));
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tlead *>(d);
        EXPECT_EQ(w->sheetKind->text(), U("商品进货表格"));
        EXPECT_EQ(w->sheetGrid->rowCount(), 2);
        // This copy is compared after a damaged file and again after a cancelled choice; neither
        // may disturb the sheet already loaded.
        const sheetimport::Cells before = w->GridCells();
        w->chooseSheetButton->click();  // a damaged file
        EXPECT_EQ(w->GridCells(), before);
        w->chooseSheetButton->click();  // cancelled
        EXPECT_EQ(w->GridCells(), before);
        w->checkButton->click();
        w->importButton->click();
        return 0;
    });
    // These three answers are queued last but are used while the window's step is still running:
    // the broken file and its error box belong to the first click, the rejected chooser to the
    // second.
    script.Then(Choose(broken));
    script.Answer(IDOK);
    script.Answer(QDialog::Rejected);
    ASSERT_TRUE(StockHooks().openPurchaseSheet);
    StockHooks().openPurchaseSheet();
    const QStringList boxes = Boxes(script);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(script.Captions().value(3), U("错误"));  // the reader's own text
    EXPECT_EQ(boxes[1], U("检查完毕，所有进货数据合法，可以导入。"));
    EXPECT_EQ(boxes[2], U("本次成功更新1个商品进货信息；导入1个新商品。"));
    // 10 in stock plus 5 delivered.
    EXPECT_EQ(Scalar("select kc from zcp where bh='000001'").toDouble(), 15);
    // The product is new, so its stock is just the delivered 2.346, rounded to two decimals.
    EXPECT_EQ(Scalar("select kc from zcp where tm='6901234567892'").toDouble(), 2.35);
    EXPECT_EQ(Count("select count(*) from kRh where qr='已确认'"), 2);
}

// ---------------------------------------------------------------- batch editor

TEST_F(ImportWindows, BatchEditorPanelsTicksAndUpdate) {
    Session().SyncMode = 1;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tszzcp2 *>(d);
        EXPECT_EQ(w->categoryFilter->currentText(), U("全部"));
        EXPECT_EQ(w->productGrid->rowCount(), 10);
        // No price panel shows until a price mode is picked; after that the combo switches between
        // them. The single-price mode is tried last so that it is the active one when the update
        // runs.
        EXPECT_FALSE(w->singlePricePanel->isVisible() || w->sizesPanel->isVisible() || w->variantsPanel->isVisible());
        Grab(w, "Tszzcp2");
        w->priceModeCombo->setCurrentText(U("大中小规格"));
        EXPECT_TRUE(w->sizesPanel->isVisible());
        EXPECT_FALSE(w->singlePricePanel->isVisible());
        Grab(w, "Tszzcp2-sizes");
        w->priceModeCombo->setCurrentText(U("多种规格"));
        EXPECT_TRUE(w->variantsPanel->isVisible());
        w->addVariantButton->click();
        w->addVariantButton->click();
        Grab(w, "Tszzcp2-variants");
        w->priceModeCombo->setCurrentText(U("常规规格"));
        EXPECT_TRUE(w->singlePricePanel->isVisible());
        Grab(w, "Tszzcp2-single");

        // the filter shows one category; 全选 ticks every product
        w->categoryFilter->setCurrentText(U("汤类"));
        EXPECT_EQ(w->productGrid->rowCount(), 2);
        w->selectAllBox->click();
        // Ticks belong to products and not to visible rows: ten are ticked though the filter shows
        // two. The untick below goes to row 0 of the filtered grid, product 001000, which
        // therefore keeps its old price.
        EXPECT_EQ(w->Ticked.size(), 10);
        w->productGridClicked(0);  // untick 瑶柱炖汤
        EXPECT_EQ(w->productGrid->item(0, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(w->Ticked.size(), 9);

        // yesterday is refused; an untouched picker changes no expiry date
        w->expiryDateEdit->setDate(QDate(2026, 12, 11));
        EXPECT_EQ(w->expiryDateEdit->date(), QDate(2026, 12, 12));
        EXPECT_EQ(w->fieldEdit[37]->text(), "20261212");
        w->fieldEdit[37]->clear();

        Type(w->fieldEdit[2], "15.5");
        Type(w->fieldEdit[38], "101");
        touch::InjectKey(w->fieldEdit[38], QLatin1Char('\r'));  // Enter updates: refused
        EXPECT_EQ(Count("select count(*) from zcp where jg=15.5"), 0);
        // Typing adds to the field, so without this clear the value would become 10185.
        w->fieldEdit[38]->clear();
        Type(w->fieldEdit[38], "85");
        // Enter updates from this field too. After a successful update both the ticks and the
        // entered values are gone, so a second Enter could not repeat it.
        touch::InjectKey(w->fieldEdit[2], QLatin1Char('\r'));  // question answered Yes
        EXPECT_TRUE(w->Ticked.isEmpty());
        EXPECT_TRUE(w->fieldEdit[2]->text().isEmpty());
        w->exitButton->click();
        return 0;
    });
    // Used while the step above is still running: the date box, the discount box, then Yes to the
    // update question.
    script.Answer(IDOK).Answer(IDOK).Answer(IDYES);
    OpenBatchProductEdit(false);
    EXPECT_EQ(Boxes(script), (QStringList{U("日期不能早于今天。"), U("默认折扣必须0到100之间。"), U("是否确认更新全部所选商品？"),
                                          U("更新成功！")}));
    EXPECT_EQ(Count("select count(*) from zcp where jg=15.5 and mrzk=85"), 9);
    EXPECT_EQ(Scalar("select jg from zcp where bh='001000'").toDouble(), 18);
    // A ticked product and the unticked one still share the same expiry date, so the update left
    // that column alone.
    EXPECT_EQ(Scalar("select kgqrq from zcp where bh='000001'"), Scalar("select kgqrq from zcp where bh='001000'"));
    // Nine products changed, but the upload queue gets one whole-table entry.
    EXPECT_EQ(QueueRows("zcp", U("全表更新")), 1);
    EXPECT_EQ(Count("select count(*) from zcp where sel=1"), 0);
}

// Deleting a product that is part of a set meal asks a second question. Answering No spares just
// that product: the other ticked one is still deleted, and the success message still appears.
TEST_F(ImportWindows, ADeclinedSetMealQuestionKeepsThatProductTicked) {
    Insert("taocan", {{"zbh", "000003"}, {"zmc", U("培根炒饭")}, {"cbh", "000002"}, {"cmc", U("鸡腿饭")}});
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tszzcp2 *>(d);
        w->deleteButton->click();  // nothing ticked
        w->productGridClicked(0);  // 牛肉饭
        w->productGridClicked(1);  // 鸡腿饭, in a set meal
        w->deleteButton->click();
        // The spared product keeps its tick and moves up to row 0, because 牛肉饭 above it is gone.
        EXPECT_EQ(w->Ticked, QSet<QString>{"000002"});
        EXPECT_EQ(w->productGrid->rowCount(), 9);
        EXPECT_EQ(w->productGrid->item(0, 1)->text(), U("鸡腿饭"));
        EXPECT_EQ(w->productGrid->item(0, 0)->checkState(), Qt::Checked);
        w->close();
        return 0;
    });
    // OK for the empty selection, Yes to the deletion as a whole, No to the set-meal question.
    script.Answer(IDOK).Answer(IDYES).Answer(IDNO);
    OpenBatchProductEdit(false);
    EXPECT_EQ(Boxes(script),
              (QStringList{U("未选择任何需要删除的商品，请先选择！"), U("是否确认删除全部所选商品？"),
                           U("鸡腿饭 属于组合套餐项目的一个商品，如果删除，系统会将所有和此商品有关的套餐项目一同删除，您是否确认删除？"),
                           U("删除成功！")}));
    EXPECT_EQ(script.Captions().value(3), U("敬告"));
    EXPECT_EQ(Count("select count(*) from zcp where bh in ('000001','000002')"), 1);
    EXPECT_EQ(Count("select count(*) from taocan"), 1);
}
