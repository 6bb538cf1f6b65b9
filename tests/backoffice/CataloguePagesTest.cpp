// The product, category, statistics-category and cooking-note pages of both
// back offices: lists and filters, moves (also two tills at once), the
// reserved names and in-use refusals, deletions with their queue rows.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <QDialog>

#include "BackOfficeFixture.h"
#include "access/Rights.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/CatalogueListStore.h"
#include "backoffice/CategoryPages.h"
#include "backoffice/ProductPage.h"
#include "backoffice/RestaurantBackOffice.h"
#include "catalogue/ProductEditor.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "ui/GridExport.h"
#include "ui/WindowRegistry.h"

namespace {
// Decodes a literal as UTF-8. The Chinese texts need it, while codes and column names are plain
// ASCII and go through fromLatin1 or QStringLiteral.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
using cataloguelist::List;

// Fixture for the list pages of both back offices. Tests pick the shell with a bool, true for the
// console, and read the product and note lists through static DataSet() calls, whichever shell's
// page was shown.
class CataloguePages : public BackOfficeTest {
protected:
    // Empties products and set meals after the base set-up, so counts and orders in a test come
    // from its own inserts. The category table is left alone, and tests rely on 饭食 and 汤类 being in
    // it.
    void SetUp() override {
        BackOfficeTest::SetUp();
        Exec(QStringLiteral("delete from zcp"));
        Exec(QStringLiteral("delete from taocan"));
    }
    // Inserts one product straight into the table. The barcode tm repeats the code and the price
    // is 10 unless `extra` says otherwise: it is merged last, so a "tm" given there replaces the
    // default.
    void Product(const char *id, const char *bh, const char *mc, const char *bm, const QVariantMap &extra = {}) {
        QVariantMap c{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("bh"), QString::fromLatin1(bh)},
                      {QStringLiteral("mc"), S(mc)},                    {QStringLiteral("bm"), S(bm)},
                      {QStringLiteral("tm"), QString::fromLatin1(bh)},  {QStringLiteral("jg"), 10}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        Insert(QStringLiteral("zcp"), c);
    }
    // Four products: two categories interleaved.
    void FourProducts() {
        // 例汤 sits between 米饭 and 炒饭 in display order, so a move inside 饭食 has to skip a row that
        // belongs to another category.
        Product("000001", "000101", "米饭", "饭食");
        Product("000002", "000102", "例汤", "汤类");
        Product("000003", "000103", "炒饭", "饭食");
        Product("000004", "000104", "烩饭", "饭食");
    }
    // Opens the shell's window, finds the sheet and runs ShellShown on it. Calling it again is how
    // a test makes a page take up rows or rights changed behind its back. It returns null when the
    // window is not a shell or the sheet is not a P.
    template <class P>
    P *PageOf(bool console, const char *sheetTszz, const char *sheetConsole) {
        auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(console ? QStringLiteral("Tszzx") : QStringLiteral("Tszz")));
        if (!s) return nullptr;
        auto *p = qobject_cast<P *>(s->Page(QString::fromLatin1(console ? sheetConsole : sheetTszz)));
        if (p) p->ShellShown();
        return p;
    }
    ProductPage *Products(bool console) { return PageOf<ProductPage>(console, "productSheet", "TSspbj"); }
    CategoryListPage *Categories(bool console) { return PageOf<CategoryListPage>(console, "orderCategorySheet", "TSspfl"); }
    NotePage *Notes(bool console) { return PageOf<NotePage>(console, "noteSheet", "TSbzsz"); }

    // The listed column values, joined by ",".
    static QString Listed(TADOQuery *ds, const char *field) {
        // Rows are read by index, with no First or Next, and trimmed so that blank padding of a
        // column does not matter in the comparison.
        QStringList out;
        for (int i = 0; i < ds->RecordCount(); ++i) out << ds->Value(i, QString::fromLatin1(field)).toString().trimmed();
        return out.join(QLatin1Char(','));
    }
    // Reads the stored order with a query of its own, so it shows what a move wrote rather than
    // what the page displays. Each row gives its order value and name run together, as in
    // "000001炒饭". Table and column names are spliced into the SQL, so pass literals only.
    QString Order(const char *table, const char *order, const char *name) {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select %2, %3 from %1 order by %2").arg(QString::fromLatin1(table), QString::fromLatin1(order),
                                                                        QString::fromLatin1(name)));
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QString::fromLatin1(order)).AsString().trimmed() + q.FieldByName(QString::fromLatin1(name)).AsString().trimmed();
        return out.join(QLatin1Char(','));
    }
};
}  // namespace

// The purchase price column must go as soon as the page is shown again after the right changed,
// and must stay away through every way the list is reloaded.
TEST_F(CataloguePages, ProductListFiltersByCategoryAndHidesThePurchasePriceOfABarredUser) {
    FourProducts();
    Product("000005", "000105", "", "饭食");  // no name: never listed
    for (bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "Tszz");
        ProductPage *p = Products(console);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->categoryCombo->itemText(0), S("全部"));
        EXPECT_EQ(Listed(ProductPage::DataSet(), "mc"), S("米饭,例汤,炒饭,烩饭"));
        EXPECT_TRUE(p->ColumnCaptions().contains(S("进货价")));
        // The nameless 000105 is also in 饭食, so this checks that the category filter does not
        // bring it back.
        p->categoryCombo->setCurrentIndex(p->categoryCombo->findText(S("饭食")));
        EXPECT_EQ(Listed(ProductPage::DataSet(), "mc"), S("米饭,炒饭,烩饭"));
    }
    const RightDef *barred = FindRight(kHidePurchasePrice);
    ASSERT_NE(barred, nullptr);
    // This right works in reverse: setting its column to 1 takes the purchase price away from the
    // user. The column name cannot be a bound parameter, hence the arg().
    Exec(QStringLiteral("update kcuser set %1=1 where trim(bh)=:u").arg(barred->column), {{QStringLiteral("u"), Session().UserNo}});
    for (bool console : {false, true}) {
        ProductPage *p = Products(console);
        EXPECT_FALSE(p->ColumnCaptions().contains(S("进货价")));
        p->categoryCombo->setCurrentIndex(p->categoryCombo->findText(S("汤类")));
        EXPECT_EQ(Listed(ProductPage::DataSet(), "mc"), S("例汤"));
        EXPECT_FALSE(p->ColumnCaptions().contains(S("进货价"))) << "after a reload too";
        p->RefreshProductGrid();
        EXPECT_FALSE(p->ColumnCaptions().contains(S("进货价")));
        // Guards the checks above: an empty caption list would also contain no 进货价.
        EXPECT_TRUE(p->ColumnCaptions().contains(S("商品名称")));
    }
}

// A move swaps the display order `id` of two rows; the codes stay with their products. The
// neighbour is looked for within the category chosen in the box.
TEST_F(CataloguePages, ProductMovesSwapWithTheNeighbourOfTheCategoryAndStopAtTheEnds) {
    FourProducts();
    SetSyncMode(1);
    ProductPage *p = Products(false);
    p->categoryCombo->setCurrentIndex(p->categoryCombo->findText(S("饭食")));
    ModalScript script;
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000103"));
    p->MoveUpClick();  // 炒饭 past 例汤 of another category, onto 米饭's place
    // 炒饭 goes from 000003 to 000001 and 米饭 takes 000003, while 例汤 keeps 000002. The queue names
    // both by code, the moved product first.
    EXPECT_EQ(Order("zcp", "id", "mc"), S("000001炒饭,000002例汤,000003米饭,000004烩饭"));
    EXPECT_EQ(CurrentText(ProductPage::DataSet(), QStringLiteral("mc")), S("炒饭")) << "the moved product stays chosen";
    EXPECT_EQ(QueueRows(), (QStringList{S("zcp/修改/000103"), S("zcp/修改/000101")}));
    // 炒饭 is now the first of 饭食, so the same click gives only the message.
    p->MoveUpClick();
    EXPECT_EQ(script.Texts(), QStringList{S("已经到顶了！")});
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000104"));
    p->MoveDownClick();
    EXPECT_EQ(script.Texts().last(), S("已经到底了！"));
    EXPECT_EQ(script.Captions().last(), S("信息"));
    // "1" moves up and "2" moves down; "3" is neither and must leave the order as it is.
    p->MoveProduct(QStringLiteral("3"));
    EXPECT_EQ(Order("zcp", "id", "mc"), S("000001炒饭,000002例汤,000003米饭,000004烩饭")) << "nothing changed at the ends";
    // "全部": the neighbour is the next product of any category; mode 2 queues nothing
    SetSyncMode(2);
    // The two rows queued by the first move are still there and would fail the empty-queue check
    // below.
    Exec(QStringLiteral("delete from DataUpload"));
    p->categoryCombo->setCurrentIndex(0);
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000101"));
    // With 全部 chosen, 米饭 at 000003 changes places with 例汤 at 000002, although their categories
    // differ.
    p->MoveUpClick();
    EXPECT_EQ(Order("zcp", "id", "mc"), S("000001炒饭,000002米饭,000003例汤,000004烩饭"));
    EXPECT_TRUE(QueueRows().isEmpty());
}

// The editor is modal, so its contents can only be looked at while AddClick or ModifyClick is
// still running. A scripted handler copies them out and closes the editor without saving.
TEST_F(CataloguePages, ProductAddAndModifyOpenTheEditorWithTheTwinsDefaults) {
    FourProducts();
    // The default dates are worked out from today, so the clock is fixed to make them comparable
    // with literals.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    Session().ShopMode = S("超市模式");
    // What the handler copies out of the open editor, to be checked after the click has returned.
    struct Seen {
        QVariantMap fields;
        QDate expiry, made;
        bool barcodeEditable = false;
        QString oldCode;
    };
    // Makes a handler that fills the given Seen, which must outlive the click. The handler returns
    // 0 in each case, so the editor closes with nothing saved.
    auto open = [](Seen *seen) {
        return [seen](QDialog *d) {
            auto *w = qobject_cast<Tszzcp *>(d);
            // Some other dialog leaves Seen untouched, and the expectations on the fields then
            // fail.
            if (!w) return 0;
            TADOQuery *ds = Tszzcp::DataSet();
            for (const char *f : {"bm", "tjbm1", "cpw", "cpw2", "dbjs", "mrgg", "dw", "mrzk", "jxc", "kgqrq", "kscrq", "fdid",
                                  "Tzkfa", "taocan", "ggfs", "bqdy", "kc"})
                seen->fields.insert(QString::fromLatin1(f), ds->FieldByName(QString::fromLatin1(f)).AsString().trimmed());
            seen->expiry = w->expiryDateEdit->date();
            seen->made = w->productionDateEdit->date();
            seen->barcodeEditable = w->barcodeEdit->isEnabled();
            seen->oldCode = w->OldCode;
            return 0;
        };
    };
    for (bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "Tszz");
        ProductPage *p = Products(console);
        Seen seen;
        ModalScript script;
        script.Then(open(&seen));
        p->AddClick();
        EXPECT_EQ(seen.fields.value(QStringLiteral("bm")).toString(), S("饭食"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("cpw")).toString(), S("不打印"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("dbjs")).toString(), S("打包不加收"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("mrgg")).toString(), S("中"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("dw")).toString(), S("份"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("Tzkfa")).toString(), QStringLiteral("N"));
        // 36,500 days are not a hundred years: 2026-12-12 to 2126-12-12 spans 24 leap days, so the
        // date falls 24 days short, on 2126-11-18.
        EXPECT_EQ(seen.fields.value(QStringLiteral("kgqrq")).toString(), QStringLiteral("21261118"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("kscrq")).toString(), QStringLiteral("20261212"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("fdid")).toString(), Session().StoreId.trimmed());
        // the restaurant back office alone fills its own fields
        EXPECT_EQ(seen.fields.value(QStringLiteral("cpw2")).toString(), console ? QString() : S("不打印"));
        EXPECT_EQ(seen.fields.value(QStringLiteral("jxc")).toString(), console ? QString() : QStringLiteral("1"));
        EXPECT_TRUE(seen.barcodeEditable);
        EXPECT_TRUE(seen.oldCode.isEmpty());
        EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp")), 4) << "the closed editor leaves nothing";
        // The dataset must be back in browse state; an insert left open would carry over into the
        // next action on the list.
        EXPECT_EQ(ProductPage::DataSet()->State(), dsBrowse);
    }
    // a stored date that is not eight digits opens with today and today + 36,500 days
    Exec(QStringLiteral("update zcp set kscrq='2026-1-1', kgqrq='' where bh='000103'"));
    ProductPage *p = Products(false);
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000103"));
    Seen seen;
    ModalScript script;
    script.Then(open(&seen));
    p->ModifyClick();
    // Modify hands the product's code to the editor as OldCode and locks the barcode, where Add
    // left OldCode empty and the barcode open.
    EXPECT_EQ(seen.oldCode, QStringLiteral("000103"));
    EXPECT_FALSE(seen.barcodeEditable);
    EXPECT_EQ(seen.made, QDate(2026, 12, 12));
    EXPECT_EQ(seen.expiry, QDate(2026, 12, 12).addDays(36500));
    // Puts the shop mode back, so the shared session does not keep 超市模式 after this test.
    Session().ShopMode = S("餐饮模式");
}

// SetUp emptied the products and none are inserted here, so Modify and Delete find no current row.
TEST_F(CataloguePages, ProductAddStopsAtTheLimitAndModifyWithoutAProduct) {
    ProductPage *p = Products(true);
    ModalScript script;
    p->ModifyClick();
    p->DeleteClick();
    EXPECT_EQ(script.Texts(), (QStringList{S("无内容可修改。"), S("无内容可删除。")}));
    // a table of this session in front of the products: a million rows without their indexes
    Exec(QStringLiteral("create temp table zcp (bh varchar(6))"));
    // PostgreSQL looks in the temporary schema first, so an unqualified zcp on this connection now
    // means this table. It holds exactly the 999999 rows of the limit, and Add has to refuse at
    // that count, not one above it. The numbers have six digits at most and fit varchar(6).
    Exec(QStringLiteral("insert into zcp select g::text from generate_series(1,999999) g"));
    p->AddClick();
    Exec(QStringLiteral("drop table pg_temp.zcp"));
    EXPECT_EQ(script.Texts().last(), S("最多只能输入999999个商品，超过数量无法输入。"));
    EXPECT_EQ(script.Captions().last(), S("信息"));
}

// A set meal row links a main dish (zbh) to a component (cbh). Deleting a product removes the rows
// naming it on either side, and a failed deletion must keep them.
TEST_F(CataloguePages, DeletingAProductTakesItsSetMealsInBothRolesInOneTransaction) {
    FourProducts();
    auto meal = [this](const char *main, const char *part) {
        Insert(QStringLiteral("taocan"), {{QStringLiteral("zbh"), QString::fromLatin1(main)}, {QStringLiteral("cbh"), QString::fromLatin1(part)}});
    };
    meal("000101", "000102");  // 米饭 the main dish
    meal("000103", "000101");  // 米饭 a component
    meal("000103", "000104");
    // The passes build on each other: the first deletes 000101 and with it two of the three rows,
    // once as main dish and once as component; the second deletes 000104 and takes the remaining
    // row.
    for (unsigned mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        SetSyncMode(mode);
        Exec(QStringLiteral("delete from DataUpload"));
        ProductPage *p = Products(false);
        SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), mode == 1 ? QStringLiteral("000101") : QStringLiteral("000104"));
        ModalScript script;
        // Two questions come up, the deletion itself and then the warning about set meals, and
        // both need a Yes.
        script.Answer(IDYES).Answer(IDYES);
        p->DeleteClick();
        const QString name = mode == 1 ? S("米饭") : S("烩饭");
        EXPECT_EQ(script.Texts(), (QStringList{S("您确定要删除商品<") + name + S(">吗？"),
                                              name + S(" 属于组合套餐项目的一个商品，如果删除，系统会将所有和此商品有关的套餐项目一同删除，您是否确认删除？")}));
        EXPECT_EQ(script.Captions().first(), S("敬告"));
        // In mode 1 the product is queued by its code, but the set meals as one whole-table update
        // with an empty key, since several rows may have gone. Mode 2 queues nothing.
        EXPECT_EQ(QueueRows(), mode == 1 ? (QStringList{S("zcp/删除/000101"), S("taocan/全表更新/")}) : QStringList());
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from taocan")), 0);
    EXPECT_EQ(Listed(ProductPage::DataSet(), "mc"), S("例汤,炒饭"));

    // a product the database refuses to delete keeps its set meals
    meal("000103", "000102");
    Exec(QStringLiteral("create function no_delete() returns trigger language plpgsql as $$ begin raise exception 'kept'; end $$"));
    // The trigger raises an exception on each row deleted, so the failure comes from the database
    // after the user has confirmed both questions.
    Exec(QStringLiteral("create trigger keep_zcp before delete on zcp for each row execute function no_delete()"));
    ProductPage *p = Products(true);
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000103"));
    ModalScript script;
    script.Answer(IDYES).Answer(IDYES);
    p->DeleteClick();
    EXPECT_EQ(script.Texts().first(), S("您确定要删除吗？"));
    EXPECT_EQ(script.Texts().last(), S("删除失败"));
    // The set meal row survives the failed product deletion, which shows that both deletions stand
    // or fall together.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from taocan")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp where bh='000103'")), 1);
}

// ---------------------------------------------------------------- categories

TEST_F(CataloguePages, ReservedNamesPerTwin) {
    // One call of ReservedText and the text expected. `modify` chooses between the wording for
    // changing and for deleting; `console` chooses the back office, whose reserved names differ.
    struct Case {
        const char *name;
        bool console, modify;
        const char *text;  // empty: not reserved
    };
    const Case cases[] = {
        {"全部", false, true, "名称为 全部 的是系统保留项，不能修改。"},
        {"其他", false, false, "名称为 其他 的是系统保留项，不能删除。"},
        {"其他", true, true, "名称为 其他 的是系统保留项，不能修改。"},
        {"其它", true, true, "名称为 其它 的是系统保留项，不能修改。"},
        {"其它", true, false, "名称为 其它 的是系统保留项，不能删除。"},
        {"其它", false, true, ""},
        {"其它", false, false, ""},
        {"饭食", true, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cataloguelist::ReservedText(List::Categories, S(c.name), c.modify, c.console), S(c.text))
            << c.name << c.console << c.modify;
    // the statistics page has no console twin: "其它" is free there
    EXPECT_EQ(cataloguelist::ReservedText(List::StatCategories, S("其它"), false, true), QString());

    // through the pages: the seeded "其它" is refused on the console only
    ModalScript script;  // the question is left at its default, No
    // The order of the passes fixes the order of the texts checked below: the console refuses
    // outright, then the other back office only asks. The default No keeps the category there.
    for (bool console : {true, false}) {
        CategoryListPage *p = Categories(console);
        EXPECT_FALSE(Listed(p->DataSet(), "bm").contains(S("全部")));
        SelectRow(p->DataSet(), QStringLiteral("bm"), S("其它"));
        p->DeleteClick();
    }
    EXPECT_EQ(script.Texts(), (QStringList{S("名称为 其它 的是系统保留项，不能删除。"), S("您确定要删除分类<其它>吗？")}));
}

// The refusal names one product as an example, and the first statistics category is the only one
// of a product's four that blocks a deletion.
TEST_F(CataloguePages, CategoriesInUseAreRefusedNamingTheFirstProduct) {
    FourProducts();
    // Last in display order (000005) but lowest in code (000099). The refusals below name it, so
    // "first" goes by code.
    Product("000005", "000099", "蒸饭", "饭食");
    Exec(QStringLiteral("delete from tjbm"));
    Exec(QStringLiteral("insert into tjbm (bh,tjbm) values ('01','主食'),('02','饮料')"));
    Exec(QStringLiteral("update zcp set tjbm1=:a where bh='000102'"), {{QStringLiteral("a"), S("主食")}});
    // 饮料 is used in the second and fourth slot only, the case that must not block its deletion
    // further down.
    Exec(QStringLiteral("update zcp set tjbm2=:a, tjbm4=:a where bh='000103'"), {{QStringLiteral("a"), S("饮料")}});
    SetSyncMode(3);
    ModalScript script;
    // A default of Yes keeps a missing refusal from going unnoticed: the category would be deleted
    // and the question would turn up among the texts.
    script.SetDefault(IDYES);
    for (bool console : {false, true}) {
        CategoryListPage *p = Categories(console);
        SelectRow(p->DataSet(), QStringLiteral("bm"), S("饭食"));
        p->DeleteClick();
    }
    // The statistics page is opened in the restaurant back office only. The console sheet name is
    // left empty because `console` is false and it is not looked at.
    auto *stat = PageOf<CategoryListPage>(false, "statCategorySheet", "");
    ASSERT_NE(stat, nullptr);
    SelectRow(stat->DataSet(), QStringLiteral("tjbm"), S("主食"));
    stat->DeleteClick();
    const QStringList texts = script.Texts();
    // Must be an ASSERT, since the lines below index the list.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], S("有此商品部门分类的商品存在(比如编号：000099；名称：蒸饭)，\r\n现在不能删除，请先把所有关于此商品部门的商品修改或删除。"));
    EXPECT_EQ(texts[1], S("有此出品部门分类的出品存在(比如编号：000099；名称：蒸饭)，\r\n现在不能删除，请先把所有关于此出品部门的出品修改或删除。"));
    EXPECT_EQ(texts[2], S("有此统计部门分类的商品存在(比如编号：000102；名称：例汤)，\r\n现在不能删除，请先把所有关于此商品部门的商品修改或删除。"));
    EXPECT_EQ(script.Captions(), (QStringList{S("错误"), S("错误"), S("错误")}));
    // Mode 3 does queue the deletion further down, so an empty queue here means the three refusals
    // wrote nothing.
    EXPECT_TRUE(QueueRows().isEmpty());
    // used only as a second to fourth statistics category: deleted, and queued
    SelectRow(stat->DataSet(), QStringLiteral("tjbm"), S("饮料"));
    stat->DeleteClick();
    EXPECT_EQ(script.Texts().last(), S("您确定要删除统计分类<饮料>吗？"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjbm where bh='02'")), 0);
    EXPECT_EQ(QueueRows(), QStringList{S("tjbm/删除/02")});
    EXPECT_EQ(Listed(stat->DataSet(), "tjbm"), S("主食"));
}

// For categories the code `bh` is itself the display order, so a move exchanges the codes of two
// rows, unlike products, which keep theirs.
TEST_F(CataloguePages, CategoryMovesSwapCodesAndQueueBoth) {
    SetSyncMode(1);
    const QString before = Order("bm", "bh", "bm");
    // The moves below depend on these seeded rows, so the test stops here if the seed differs.
    ASSERT_TRUE(before.startsWith(S("00全部,01饭食,02汤类"))) << qPrintable(before);
    CategoryListPage *p = Categories(true);
    ModalScript script;
    // 饭食 has code 01 and only 全部 with 00 stands above it. As that row does not count as a
    // neighbour, 饭食 is already at the top.
    SelectRow(p->DataSet(), QStringLiteral("bm"), S("饭食"));
    p->MoveCategory(QStringLiteral("1"));
    EXPECT_EQ(script.Texts(), QStringList{S("已经到顶了！")}) << "全部 takes no part in moves";
    SelectRow(p->DataSet(), QStringLiteral("bm"), S("汤类"));
    p->MoveCategory(QStringLiteral("1"));
    EXPECT_TRUE(Order("bm", "bh", "bm").startsWith(S("00全部,01汤类,02饭食")));
    EXPECT_EQ(CurrentText(p->DataSet(), QStringLiteral("bm")), S("汤类"));
    // 汤类 went from 02 to 01 and 饭食 from 01 to 02, so both codes now mean another category and both
    // have to be queued.
    EXPECT_EQ(QueueRows(), (QStringList{S("bm/修改/02"), S("bm/修改/01")}));
    p->DataSet()->Last();
    p->MoveCategory(QStringLiteral("2"));
    EXPECT_EQ(script.Texts().last(), S("已经到底了！"));
}

TEST_F(CataloguePages, NotesFilterByGroupAndMoveWithinIt) {
    Exec(QStringLiteral("delete from zfsm"));
    Exec(QStringLiteral("insert into zfsmbm (bh,zfbm) values ('02','口味')"));
    // Inserts a cooking note with its display order, code, name and group; the surcharge-like
    // column js is zero for each.
    auto note = [this](const char *id, const char *bh, const char *name, const char *group) {
        Insert(QStringLiteral("zfsm"), {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("bh"), QString::fromLatin1(bh)},
                                        {QStringLiteral("zfmc"), S(name)}, {QStringLiteral("zfbm"), S(group)}, {QStringLiteral("js"), 0}});
    };
    note("0001", "9001", "免冰", "一般做法");
    note("0002", "9002", "微辣", "口味");
    note("0003", "9003", "少冰", "一般做法");
    SetSyncMode(3);
    NotePage *p = Notes(false);
    EXPECT_EQ(p->noteKindCombo->itemText(0), S("全部"));
    EXPECT_EQ(Listed(NotePage::DataSet(), "zfmc"), S("免冰,微辣,少冰"));
    p->noteKindCombo->setCurrentIndex(p->noteKindCombo->findText(S("一般做法")));
    EXPECT_EQ(Listed(NotePage::DataSet(), "zfmc"), S("免冰,少冰"));
    SelectRow(NotePage::DataSet(), QStringLiteral("bh"), QStringLiteral("9003"));
    // Within 一般做法 the row above 少冰 is 免冰, so 0003 and 0001 are exchanged and 微辣 of the other group
    // keeps 0002.
    p->MoveCookingNote(QStringLiteral("1"));
    EXPECT_EQ(Order("zfsm", "id", "zfmc"), S("0001少冰,0002微辣,0003免冰"));
    EXPECT_EQ(QueueRows(), (QStringList{S("zfsm/修改/9003"), S("zfsm/修改/9001")}));
    EXPECT_EQ(CurrentText(NotePage::DataSet(), QStringLiteral("zfmc")), S("少冰"));
    // the console hides the box and lists every note
    NotePage *c = Notes(true);
    // isVisibleTo asks whether the box would show if its page did. isVisible would also be false
    // for a box merely sitting on a page that is not on screen.
    EXPECT_FALSE(c->noteKindCombo->isVisibleTo(c));
    // The group chosen in the other back office does not carry over: all three notes are listed,
    // in the order the move left.
    EXPECT_EQ(Listed(NotePage::DataSet(), "zfmc"), S("少冰,微辣,免冰"));
    ModalScript script;
    script.Answer(IDYES);
    SelectRow(NotePage::DataSet(), QStringLiteral("bh"), QStringLiteral("9002"));
    c->DeleteClick();
    EXPECT_EQ(script.Texts(), QStringList{S("你确定要删除吗？")});
    // The two rows of the earlier move are still in the queue, so only the last one is compared.
    EXPECT_EQ(QueueRows().last(), S("zfsm/删除/9002"));
    EXPECT_EQ(Listed(NotePage::DataSet(), "zfmc"), S("少冰,免冰"));
}

// Two tills moving products and categories at the same time leave every
// order distinct and no placeholder behind.
TEST_F(CataloguePages, TwoTillsMovingAtOnceKeepDistinctOrders) {
    // Codes run from 000101 to 000112 with the categories alternating, so a move in 饭食 swaps rows
    // two places apart while a move in 全部 swaps adjacent ones.
    for (int i = 1; i <= 12; ++i)
        Product(qPrintable(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))),
                qPrintable(QStringLiteral("%1").arg(100 + i, 6, 10, QLatin1Char('0'))), "菜", i % 2 ? "饭食" : "汤类");
    SetSyncMode(1);
    const QString conn = SecondConnection()->ConnectionString;
    std::string failures;
    std::mutex m;
    // The work of one till, on a connection of its own opened inside its thread. The seed shifts
    // products, directions and categories, so that the two tills overlap without doing the same
    // thing at the same step.
    auto till = [&](int seed) {
        TADOConnection c(QStringLiteral("mover%1").arg(seed));
        c.ConnectionString = conn;
        try {
            c.Open();
            for (int n = 0; n < 30; ++n) {
                // Steps of 5 around 12 products reach each of them in 12 rounds. Seed 1 starts at
                // 000102 and goes on to 000107, seed 2 starts at 000103.
                const QString product = QStringLiteral("%1").arg(101 + (n * 5 + seed) % 12, 6, 10, QLatin1Char('0'));
                const QString dir = (n + seed) % 2 ? QStringLiteral("1") : QStringLiteral("2");
                // Every third round asks for 饭食 whatever the product's category. With seed 1,
                // round 0 asks it for 000102, which is in 汤类.
                cataloguelist::Move(&c, List::Products, product, dir, n % 3 ? S("全部") : S("饭食"), 1);
                const QString category = (n + seed) % 3 == 0 ? S("饭食") : (n + seed) % 3 == 1 ? S("汤类") : S("粉面");
                cataloguelist::Move(&c, List::Categories, category, dir, QString(), 1);
            }
        } catch (const std::exception &e) {
            // An exception leaving a thread would end the whole program, so its text is kept for
            // the main thread to check. Both tills may get here at once, hence the lock.
            std::lock_guard<std::mutex> lock(m);
            failures += e.what();
        }
        c.Close();
    };
    std::thread a(till, 1), b(till, 2);
    // Both threads use locals of this test by reference, so they must have ended before the
    // results are read and the test returns.
    a.join();
    b.join();
    EXPECT_EQ(failures, std::string());
    // count(distinct) skips nulls, so 12 rules out both a shared order number and a lost one.
    EXPECT_EQ(Count(QStringLiteral("select count(distinct id) from zcp")), 12);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp where id='aaaa'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from bm where bh='aa'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(distinct bh) from bm")), Count(QStringLiteral("select count(*) from bm")));
    EXPECT_EQ(Scalar(QStringLiteral("select bh from bm where bm=:a"), {{QStringLiteral("a"), S("全部")}}), QStringLiteral("00"));
}

// Checks the text of the grid cells as well as the order. The rows are inserted out of order, so
// the list has to sort them itself.
TEST_F(CataloguePages, ProductListShowsEachProductsFiguresInDisplayOrder) {
    Product("000002", "000102", "例汤", "汤类",
            {{QStringLiteral("dw"), S("碗")}, {QStringLiteral("jg"), 12.5}, {QStringLiteral("jgv"), 11}, {QStringLiteral("kc"), -3},
             {QStringLiteral("gg"), S("大碗")}, {QStringLiteral("kbjs"), 5}, {QStringLiteral("Tzkfa"), QStringLiteral("Y")},
             {QStringLiteral("Tjffa"), QStringLiteral("N")}, {QStringLiteral("Tkms"), QStringLiteral("Y")},
             {QStringLiteral("kgqrq"), QStringLiteral("20270101")}, {QStringLiteral("Tjhj"), 6.35}});
    Product("000001", "000101", "米饭", "饭食", {{QStringLiteral("jg"), 2}, {QStringLiteral("kc"), 0.5}});
    Product("000003", "000103", "炒饭", "饭食", {{QStringLiteral("tm"), QStringLiteral("6901234567890")}, {QStringLiteral("jg"), 9.99}});
    // PostgreSQL puts nulls last in an ascending sort, which is where 炒饭 is expected.
    Exec(QStringLiteral("update zcp set id=null where bh='000103'"));  // no display order: last
    ProductPage *p = Products(true);
    ASSERT_NE(p, nullptr);
    QStringList rows;
    // Goes through the grid's model rather than the dataset, to compare the text the user sees.
    const QAbstractItemModel *m = p->productGrid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) cells << m->data(m->index(r, c), Qt::DisplayRole).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(p->ColumnCaptions(), (QStringList{S("条码"), S("商品名称"), S("商品分类"), S("单位"), S("零售价"), S("会员价"), S("库存数"),
                                                S("规格"), S("报警数"), S("不参与折扣"), S("不参与积分"), S("禁止超库存销售"),
                                                S("商品过期时间"), S("进货价")}));
    // Figures that were never set show as empty cells, not as 0, and numbers carry no padding
    // zeros: 12.5, 0.5, -3.
    EXPECT_EQ(rows, (QStringList{S("000101|米饭|饭食||2||0.5|||||||"), S("000102|例汤|汤类|碗|12.5|11|-3|大碗|5|Y|N|Y|20270101|6.35"),
                                 S("6901234567890|炒饭|饭食||9.99|||||||||")}));
    // the current row follows the grid
    p->productGrid->selectRow(1);
    EXPECT_EQ(CurrentText(ProductPage::DataSet(), QStringLiteral("bh")), QStringLiteral("000102"));
}

// A catalogue longer than the grid reads at once: the first page is shown
// and the rest read as the grid scrolls, in order number and then code with
// products without a number last; choosing, moving and exporting reach
// products not read yet.
TEST_F(CataloguePages, ALongProductListIsReadAsItScrolls) {
    // More than two pages, so that reading the list to its end takes more than one further fetch.
    const int products = 2 * TADOQuery::kPageRows + 100;
    // order numbers shared by two products; every 50th product has none
    Exec(QStringLiteral("insert into zcp (id,bh,tm,mc,bm,jg) select case when g%50=0 then null else lpad((g/2)::text,6,'0') end, "
                        "lpad((900000-g)::text,6,'0'), 'T'||g, '商品'||g, '饭食', 1 from generate_series(1,:n) g"),
         {{QStringLiteral("n"), products}});
    // Queries the order afresh on each call, because a move changes the stored order numbers. Ties
    // go by code: rows 2 and 3 share 000001, and row 3 comes first with code 899997 before 899998.
    auto expected = [this] {
        TADOQuery all(dm->conn);
        all.SetSQL(QStringLiteral("select bh from zcp order by id, bh"));
        all.Open();
        QStringList out;
        for (int i = 0; i < all.RecordCount(); ++i) out << all.Value(i, 0).toString().trimmed();
        return out;
    };
    const QStringList want = expected();
    ProductPage *p = Products(false);
    ASSERT_NE(p, nullptr);
    QAbstractItemModel *m = p->productGrid->model();
    EXPECT_EQ(m->rowCount(), TADOQuery::kPageRows);

    // a product far down chosen and moved down: it stays chosen in the reopened list
    const QString far = want[products - 30];
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), far);
    EXPECT_EQ(CurrentText(ProductPage::DataSet(), QStringLiteral("bh")), far);
    EXPECT_EQ(p->productGrid->currentIndex().row(), products - 30);
    ModalScript script;
    p->MoveDownClick();
    EXPECT_EQ(CurrentText(ProductPage::DataSet(), QStringLiteral("bh")), far) << "the moved product stays chosen";
    // The place is taken from a fresh query, since `want` still holds the order from before the
    // move.
    EXPECT_EQ(p->productGrid->currentIndex().row(), expected().indexOf(far));

    // Starts again from a freshly opened list, so the loop below has to fetch the remaining pages
    // itself.
    p->RefreshProductGrid();
    while (m->canFetchMore(QModelIndex())) m->fetchMore(QModelIndex());
    QStringList shown;
    // Column 0 is the barcode. Its leading T is cut off here, as substr(tm,2) does in the query it
    // is compared with.
    for (int r = 0; r < m->rowCount(); ++r) shown << m->data(m->index(r, 0), Qt::DisplayRole).toString().mid(1);
    QStringList wantCodes;
    TADOQuery codes(dm->conn);
    codes.SetSQL(QStringLiteral("select substr(tm,2) from zcp order by id, bh"));
    codes.Open();
    for (int i = 0; i < codes.RecordCount(); ++i) wantCodes << codes.Value(i, 0).toString();
    EXPECT_EQ(shown, wantCodes) << "the grid shows every product in the list's order";

    // Reopened once more, so that the export does not simply find the rows fetched by the loop
    // above.
    p->RefreshProductGrid();
    EXPECT_EQ(GridExportSource(p->productGrid).rows, products) << "the export takes every product";
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// The list is only a snapshot without all columns. Modify therefore reads the product again by the
// time the editor opens, and has to cope with a row that has changed or gone.
TEST_F(CataloguePages, ModifyReadsTheWholeStoredRowAndRefusesAProductGoneMeanwhile) {
    FourProducts();
    ProductPage *p = Products(false);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(ProductPage::DataSet()->HasField(QStringLiteral("photo"))) << "the list reads no pictures";
    // another till renamed 炒饭 since the list was read: the editor shows the stored row
    Exec(QStringLiteral("update zcp set mc='蛋炒饭', py='DCF' where bh='000103'"));
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000103"));
    QString seenName, seenPy;
    ModalScript script;
    script.Then([&](QDialog *d) {
        if (!qobject_cast<Tszzcp *>(d)) return 0;
        seenName = Tszzcp::DataSet()->FieldByName(QStringLiteral("mc")).AsString().trimmed();
        seenPy = Tszzcp::DataSet()->FieldByName(QStringLiteral("py")).AsString().trimmed();
        return 0;
    });
    p->ModifyClick();
    EXPECT_EQ(seenName, S("蛋炒饭"));
    EXPECT_EQ(seenPy, QStringLiteral("DCF"));
    // another till deleted 烩饭
    SelectRow(ProductPage::DataSet(), QStringLiteral("bh"), QStringLiteral("000104"));
    // Deleted after it was chosen, so the page still holds a current row and only the new read can
    // find it missing.
    Exec(QStringLiteral("delete from zcp where bh='000104'"));
    // A second script while the first is still alive: the message of this click is collected here,
    // apart from the earlier ones.
    ModalScript gone;
    p->ModifyClick();
    EXPECT_EQ(gone.Texts(), QStringList{S("无内容可修改。")});
    // The refusal also leaves the list up to date: 烩饭 is gone and 炒饭 shows its new name.
    EXPECT_EQ(Listed(ProductPage::DataSet(), "mc"), S("米饭,例汤,蛋炒饭"));
}
