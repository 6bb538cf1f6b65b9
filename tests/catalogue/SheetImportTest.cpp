// The spreadsheet import's rules without the window: loading workbooks, both
// sheet checks (one small sheet per failing rule), rounding, and what the
// product and purchase imports write, queue and leave alone on a failure.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "catalogue/CatalogueFixture.h"
#include "catalogue/ProductCodes.h"
#include "catalogue/SheetImportStore.h"
#include "platform/SheetRead.h"
#include "platform/SheetWrite.h"
#include "shared/Clock.h"
#include "support/XlsxWriter.h"

using namespace sheetimport;

namespace {

// Checks the spreadsheet import from rounding and file loading through the two sheet checks to the
// rows written by the two imports. Cells is the form they share: row 0 holds the headers and
// column 0 the row number, so a Problem's row and col index it directly. Most rule cases start
// from a row that passes and change one cell. The imports repeat the check before they write, and
// the failure cases compare the tables before and after. The day is a fixed argument, so expiry
// limits and default dates do not move with the calendar.
const QDate kToday(2026, 12, 12);

// Grid rows of a product or purchase sheet: the headers, then each data row
// numbered in column 0.
Cells Sheet(const QStringList &headers, const QVector<QStringList> &rows) {
    // Data row r lands at index r + 1, below the headers. The second row of a sheet becomes "2"
    // followed by its cells, which puts the barcode in column 1.
    Cells cells{headers};
    for (int r = 0; r < rows.size(); ++r) cells << (QStringList{QString::number(r + 1)} + rows[r]);
    return cells;
}

// A product row that passes every check.
QStringList GoodProduct(const QString &tm = U("6901234567892"), const QString &mc = U("柠檬茶")) {
    // Cells in sheet order: barcode, name, category, unit, price, member price, stock, variant,
    // alarm count, the flags for no discount, no points and no overselling, and expiry date. The
    // rule cases address them by position, so a new column shifts their numbers.
    return {tm, mc, U("饮品"), U("瓶"), U("3.5"), U("3"), U("10"), U("500ml"), U("2"), U("N"), U("Y"), U(""), U("20271231")};
}

// A purchase row that passes every check: barcode, name, category, unit, price, cost, quantity.
QStringList GoodPurchase(const QString &tm = U("6901234567892"), const QString &mc = U("柠檬茶")) {
    return {tm, mc, U("饮品"), U("瓶"), U("3.5"), U("1.5"), U("3")};
}

class SheetImport : public CatalogueDb {
protected:
    Cells Products(const QVector<QStringList> &rows) { return Sheet(ProductHeaders(), rows); }
    Cells Purchases(const QVector<QStringList> &rows) { return Sheet(StockInHeaders(), rows); }
    // col is pasted into the SQL, so a caller can pass a whole expression such as bm||dw||gg; tm
    // is bound as a value. One null part makes such a joined result null.
    QString Col(const QString &col, const QString &tm) {
        return Scalar(QStringLiteral("select %1 from zcp where tm=:tm").arg(col), {{"tm", tm}});
    }
    // Also false when no product, or more than one, has the barcode, so a true result proves that
    // the row exists.
    bool IsNull(const QString &col, const QString &tm) {
        return Count(QStringLiteral("select count(*) from zcp where tm=:tm and %1 is null").arg(col), {{"tm", tm}}) == 1;
    }
    // The products and purchases as text, to show that nothing changed.
    QString Snapshot() {
        // Casting the whole row to text takes in every column, including ones added later. The
        // fixed order keeps two snapshots comparable, and coalesce gives an empty table an empty
        // text.
        return Scalar("select coalesce(string_agg(z::text, '|' order by bh), '') from zcp z") +
               Scalar("select coalesce(string_agg(k::text, '|' order by sj, bh), '') from kRh k");
    }
    // Every zcp insert of a product named `name` fails.
    void BreakProduct(const QString &name) {
        // The name is pasted between quotes in the function body, so it must not contain a single
        // quote. Only an exact match of mc raises the error.
        Exec(QStringLiteral("create or replace function quilla_fail() returns trigger language plpgsql as "
                            "$$ begin if new.mc = '%1' then raise exception 'broken on purpose'; end if; return new; end $$")
                 .arg(name));
        // A plain create trigger fails if the trigger already exists, so a second call in one test
        // needs it dropped first.
        Exec("create trigger quilla_fail before insert on zcp for each row execute function quilla_fail()");
    }
};

// One sheet and the Problem expected for it. An empty message means that the sheet passes, and row
// and col are -1 when no single cell is to blame.
struct CheckCase {
    const char *what;
    QVector<QStringList> rows;
    QString message;
    int row, col;
    // True in the tables below exactly for the cases of a required cell left empty.
    bool plain;
};

// Expectations rather than assertions, so one wrong field does not hide the others; the trace
// names the case.
void ExpectProblem(const Problem &p, const CheckCase &c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(p.text, c.message);
    EXPECT_EQ(p.row, c.row);
    EXPECT_EQ(p.col, c.col);
    EXPECT_EQ(p.plain, c.plain);
}

// Takes the row by value, so the shared base row stays as it was. sheetCol counts from 1 because
// the number column is not in the row yet: column 13 is index 12.
QStringList With(QStringList row, int sheetCol, const QString &value) {
    row[sheetCol - 1] = value;
    return row;
}

}  // namespace

// ---------------------------------------------------------------- rounding

TEST(SheetImportRounding, RoundsTheDecimalTextNotTheDouble) {
    // 1.005 has no exact double and is stored slightly below, so rounding the double would give
    // 1.00 where the text gives 1.01. Halves go upwards, not away from zero: 2.345 becomes 2.35
    // but -2.345 becomes -2.34. The exponent form 1.2345e1 is 12.345 and so 12.35. Text that is no
    // number, and empty text, count as 0.
    const struct {
        const char *text;
        double value;
    } cases[] = {{"2.345", 2.35}, {"2.344", 2.34}, {"2.346", 2.35}, {"1.005", 1.01}, {"0.005", 0.01},
                 {"4.5", 4.5},    {"12", 12},      {" 7.10 ", 7.1},  {"1e-2", 0.01},  {"1.2345e1", 12.35},
                 {"-2.345", -2.34}, {"abc", 0},   {"", 0}};
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(RoundMoney(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(SheetImportRounding, ADateCellCountsAsItsDigits) {
    // Blanks around the text and the dashes of a year-month-day date are dropped. The form with
    // slashes comes back unchanged and, at ten characters, cannot meet the sheet check's rule of
    // eight digits.
    EXPECT_EQ(ExpiryText(U("2027-03-01")), U("20270301"));
    EXPECT_EQ(ExpiryText(U(" 20270301 ")), U("20270301"));
    EXPECT_EQ(ExpiryText(U("2027/03/01")), U("2027/03/01"));
}

// ---------------------------------------------------------------- loading

TEST_F(SheetImport, LoadsXlsxUpToTheFirstEmptyBarcode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("goods.xlsx");
    using C = XlsxCell;
    // The numeric barcode has to come back as plain digits, with no exponent or decimal point. The
    // file has five columns where purchases expect seven, so the last two are filled with empty
    // text. The fourth row has no barcode and ends the reading, although the one after it has one.
    XlsxRows rows{
        {C::T(U("条码")), C::T(U("商品名称")), C::T(U("商品分类")), C::T(U("单位")), C::T(U("零售价"))},
        {C::N(6901234567892.0), C::T(U("柠檬茶")), C::T(U("饮品")), C{}, C::N(3.5)},
        {C::T(U("ab12")), C::I(U("薯片")), C{}, C::T(U("包")), C::N(12)},
        {C{}, C::T(U("after the gap")), C{}, C{}, C::N(1)},
        {C::T(U("x9")), C::T(U("not read")), C{}, C{}, C::N(1)},
    };
    WriteXlsx(path, {{U("Sheet1"), rows}});
    const Cells cells = LoadWorkbook(path, StockInHeaders());
    // The header and two data rows. An assertion, because the lines below index into the result.
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0], StockInHeaders());
    EXPECT_EQ(cells[1], (QStringList{"1", "6901234567892", U("柠檬茶"), U("饮品"), "", "3.5", "", ""}));
    EXPECT_EQ(cells[2], (QStringList{"2", "ab12", U("薯片"), "", U("包"), "12", "", ""}));
}

TEST_F(SheetImport, LoadsXlsWrittenByTheGridExport) {
    QTemporaryDir dir;
    const QString path = dir.filePath("goods.xls");
    ExportSource src;
    src.captions = {U("条码"), U("商品名称"), U("商品分类"), U("单位"), U("零售价"), U("进货价"), U("进货数")};
    src.rows = 2;
    // Called for one cell at a time, and valid only for the two rows and seven columns declared
    // above. A QVariant without a value stands for an empty cell.
    src.value = [](int r, int c) -> QVariant {
        const QVariant rows[2][7] = {{QVariant(6901234567892.0), U("柠檬茶"), U("饮品"), QVariant(), 3.5, 1.25, 2.346},
                                     {U("A-1"), U("薯片"), QVariant(), U("包"), 12, QVariant(), 5}};
        return rows[r][c];
    };
    WriteExport(path, ExportFormat::Xls, src);
    const Cells cells = LoadWorkbook(path, StockInHeaders());
    ASSERT_EQ(cells.size(), 3);
    // The quantity 2.346 arrives with all its decimals: loading does not round, that is left to
    // the import.
    EXPECT_EQ(cells[1], (QStringList{"1", "6901234567892", U("柠檬茶"), U("饮品"), "", "3.5", "1.25", "2.346"}));
    EXPECT_EQ(cells[2], (QStringList{"2", "A-1", U("薯片"), "", U("包"), "12", "", "5"}));
}

TEST_F(SheetImport, ADamagedWorkbookIsReported) {
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.xls");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xD0\xCF\x11\xE0 not really a workbook");
    // Closing writes out the buffered bytes before LoadWorkbook opens the same path.
    f.close();
    EXPECT_THROW(LoadWorkbook(path, ProductHeaders()), ESheetError);
    // A missing file raises the same exception type as a damaged one, so a caller needs only one
    // handler.
    EXPECT_THROW(LoadWorkbook(dir.filePath("missing.xlsx"), ProductHeaders()), ESheetError);
}

// ---------------------------------------------------------------- product check

TEST_F(SheetImport, ProductCheckRefusesEachRuleAtItsCell) {
    const QStringList g = GoodProduct();
    // Differs from g in barcode and name, so the pair does not trip the duplicate rules by itself.
    const QStringList g2 = GoodProduct(U("6901234567893"), U("冰红茶"));
    // Lengths count two bytes for a Chinese character, so the limit of 20 characters is 40 bytes.
    // These 20 just fit, and the x added in the name case makes 41.
    const QString c40 = QString(20, QChar(0x8336));  // 茶 x 20 = 40 bytes
    // The order of the rules matters as much as the rules. A rule group runs over all rows before
    // the next begins: an empty barcode in row 2 is reported ahead of an empty category in row 1,
    // and a long unit in row 2 ahead of a bad price in row 1. For a duplicate, the later row of
    // the pair is the one marked.
    const QVector<CheckCase> cases = {
        {"header only", {}, U("表格没有数据"), -1, -1, false},
        {"barcodes without case", {With(g, 1, "ab12"), With(g2, 1, "AB12")}, U("第1行条码和第2行条码重复"), 2, 1, false},
        {"names", {g, With(g2, 2, U("柠檬茶"))}, U("第1行名称和第2行名称重复"), 2, 2, false},
        {"required barcode before an earlier row's category",
         {With(g, 3, ""), With(g2, 1, "")}, U("第2行条码不能为空！"), 2, 1, true},
        {"required name", {With(g, 2, "")}, U("第1行商品名称不能为空！"), 1, 2, true},
        {"required category", {g, With(g2, 3, " ")}, U("第2行商品分类不能为空！"), 2, 3, true},
        {"required price", {With(g, 5, "")}, U("第1行零售价不能为空！"), 1, 5, true},
        {"quote in barcode", {With(g, 1, "69'01")}, U("第1行：商品条码：69'01含有非法字符:单引号，导入失败。"), 1, 1, false},
        {"quote in name", {With(g, 2, U("老'干妈"))}, U("第1行：商品名称：老'干妈含有非法字符:单引号，导入失败。"), 1, 2, false},
        {"known barcode, other case", {g, With(g2, 1, "CODE0001")},
         U("第2行：系统已经存在商品条码：CODE0001的信息，禁止导入。"), 2, 1, false},
        {"known name", {With(g, 2, U("牛肉饭"))}, U("第1行：系统已经存在商品名称：牛肉饭的信息，禁止导入。"), 1, 2, false},
        {"barcode length", {With(g, 1, QString(31, '1'))},
         U("第1行：商品条码：") + QString(31, '1') + U("必须30个字符以内，导入失败。"), 1, 1, false},
        {"name length", {With(g, 2, c40 + "x")}, U("第1行：商品名称：") + c40 + U("x必须20个汉字字符以内，导入失败。"), 1, 2, false},
        {"category length", {With(g, 3, U("一二三四五六七八九十一"))},
         U("第1行：商品分类：一二三四五六七八九十一必须10个汉字字符以内，导入失败。"), 1, 3, false},
        {"unit length", {With(g, 4, U("一二三四五六"))}, U("第1行：单位：一二三四五六必须5个汉字字符以内，导入失败。"), 1, 4, false},
        {"variant length", {With(g, 8, "12345678901")}, U("第1行：规格：12345678901必须5个汉字字符以内，导入失败。"), 1, 8, false},
        {"expiry length", {With(g, 13, "2027123")}, U("第1行：过期日期：2027123必须8个数字，导入失败。"), 1, 13, false},
        {"price", {With(g, 5, "3.5元")}, U("第1行：零售价：3.5元必须为数字格式，导入失败。"), 1, 5, false},
        {"member price", {With(g, 6, "x")}, U("第1行：会员价：x必须为数字格式，导入失败。"), 1, 6, false},
        {"stock", {With(g, 7, "1..2")}, U("第1行：库存数：1..2必须为数字格式，导入失败。"), 1, 7, false},
        {"alarm count", {With(g, 9, "two")}, U("第1行：报警数：two必须为数字格式，导入失败。"), 1, 9, false},
        {"expiry digits", {With(g, 13, "2027a231")}, U("第1行：过期日期：2027a231必须为纯数字格式，导入失败。"), 1, 13, false},
        {"discount flag is case sensitive", {With(g, 10, "y")}, U("第1行：不参与折扣字段：y必须为N或Y，不能为其他，导入失败。"), 1, 10, false},
        {"points flag", {With(g, 11, U("是"))}, U("第1行：不参与积分字段：是必须为N或Y，不能为其他，导入失败。"), 1, 11, false},
        {"oversell flag", {With(g, 12, "YES")}, U("第1行：禁止超库存销售字段：YES必须为N或Y，不能为其他，导入失败。"), 1, 12, false},
        {"year", {With(g, 13, "20091231")}, U("第1行：过期日期年份：2009只能在2010年到2150年之间，导入失败。"), 1, 13, false},
        {"month 13", {With(g, 13, "20271301")}, U("第1行：过期日期月份：13只能在1月到12月之间，导入失败。"), 1, 13, false},
        {"day 32", {With(g, 13, "20270132")}, U("第1行：过期日期日期：32只能在1日到31日之间，导入失败。"), 1, 13, false},
        {"yesterday", {g, With(g2, 13, "20261211")}, U("第2行：过期日期：20261211不能早于今天，导入失败。"), 2, 13, false},
        {"a number check after every length check",
         {With(g, 5, "x"), With(g2, 4, U("一二三四五六"))}, U("第2行：单位：一二三四五六必须5个汉字字符以内，导入失败。"), 2, 4, false},
    };
    for (const CheckCase &c : cases) ExpectProblem(CheckProductSheet(dm->conn, Products(c.rows), kToday), c);
}

TEST_F(SheetImport, ProductCheckPassesTheEdgesThatAreAllowed) {
    // Four rows that lie just inside the rules. The expiry check refuses only days before today
    // and tests month and day by range alone, so today passes and so does 20270231.
    const QVector<QStringList> rows = {
        With(GoodProduct(), 13, "20261212"),                                  // today
        With(GoodProduct(U("6901234567893"), U("冰红茶")), 13, "20270231"),  // 31 February: digits only
        With(GoodProduct(U("6901234567894"), SampleName()), 13, "2027-01-31"),  // a date cell
        {U("6901234567895"), U("纯净水"), U("饮品"), "", "2", "", "", "", "", "", "", "", ""},  // optional cells empty
    };
    const Problem p = CheckProductSheet(dm->conn, Products(rows), kToday);
    EXPECT_FALSE(p.Failed()) << p.text.toStdString();
    // A passing check must return the marker for no highlight, so that no cell gets marked.
    EXPECT_EQ(p.highlightText, NoHighlight());
}

TEST_F(SheetImport, TheDuplicateHighlightsEveryCellHoldingTheBarcode) {
    // Only the barcode repeats; the names differ, so the duplicate-name rule has no part in the
    // result.
    const Problem p = CheckProductSheet(
        dm->conn, Products({GoodProduct("X1", U("甲")), GoodProduct("X2", U("乙")), GoodProduct("X1", U("丙"))}), kToday);
    EXPECT_EQ(p.text, U("第1行条码和第3行条码重复"));
    // The text lets a caller mark row 1 as well as row 3, where a single row and column could name
    // only one of the two cells.
    EXPECT_EQ(p.highlightText, "X1");
}

// Capacity: a view in front of zcp makes the table look nearly full.
TEST_F(SheetImport, CapacityCountsEveryRowSamplesIncluded) {
    // Counted before the view exists, since an unqualified zcp means the view once the search path
    // changes.
    const int products = Count("select count(*) from zcp");
    Exec("create schema nearlyfull");
    // Filler rows bring the total to 999990, nine below the limit of 999999. With 10 real products
    // the filler is 999980. The view offers only tm and mc, so a check that reads another column
    // of zcp would fail here. The filler's nulls equal no barcode or name.
    Exec(QStringLiteral("create view nearlyfull.zcp as select tm, mc from public.zcp union all "
                        "select null::varchar, null::varchar from generate_series(1, %1)")
             .arg(999999 - 9 - products));
    // Unqualified names are looked up in nearlyfull first and then in public, so only zcp is
    // replaced. The setting belongs to the database session, so it reaches only checks that run on
    // the same connection.
    Exec("set search_path to nearlyfull, public");
    QVector<QStringList> rows;
    for (int i = 0; i < 9; ++i) rows << GoodProduct(QStringLiteral("CAP%1").arg(i), U("容量") + QString::number(i));
    // Nine rows with a sample among them fill the space exactly. The tenth is then refused, with
    // the sample counted in the message's 10.
    rows[4][1] = SampleName();
    EXPECT_FALSE(CheckProductSheet(dm->conn, Products(rows), kToday).Failed());
    EXPECT_FALSE(CheckStockInSheet(dm->conn, Purchases({GoodPurchase()})).Failed());
    rows << GoodProduct("CAP9", U("容量9"));
    const QString refusal = U("系统还可以导入9条数据；但现在EXCEL表需要导入的数据达到10条；导入失败。请删除部分数据再进行导入操作。");
    Problem p = CheckProductSheet(dm->conn, Products(rows), kToday);
    EXPECT_EQ(p.text, refusal);
    // The refusal concerns the sheet as a whole, so it points to no cell.
    EXPECT_EQ(p.row, -1);
    QVector<QStringList> purchases;
    for (int i = 0; i < 10; ++i) purchases << GoodPurchase(QStringLiteral("CAP%1").arg(i), U("容量") + QString::number(i));
    purchases[0] = GoodPurchase("code0001", U("牛肉饭"));  // known products count as well
    p = CheckStockInSheet(dm->conn, Purchases(purchases));
    EXPECT_EQ(p.text, refusal);
}

// ---------------------------------------------------------------- purchase check

TEST_F(SheetImport, PurchaseCheckRefusesEachRuleAtItsCell) {
    const QStringList g = GoodPurchase();
    const QStringList g2 = GoodPurchase(U("6901234567893"), U("冰红茶"));
    // Rules and wording differ slightly from the product check: the quantity is required, and the
    // message about a quote has a blank after the value. A known barcode is accepted whatever its
    // name, because the row then adds stock to that product. A new barcode with a known name is
    // refused, as it would create a second product of that name.
    const QVector<CheckCase> cases = {
        {"header only", {}, U("表格没有数据"), -1, -1, false},
        {"barcodes without case", {With(g, 1, "ab12"), With(g2, 1, "AB12")}, U("第1行条码和第2行条码重复"), 2, 1, false},
        {"names", {g, With(g2, 2, U("柠檬茶"))}, U("第1行名称和第2行名称重复"), 2, 2, false},
        {"required name", {g, With(g2, 2, "")}, U("第2行商品名称不能为空！"), 2, 2, true},
        {"required price", {With(g, 5, "")}, U("第1行零售价不能为空！"), 1, 5, true},
        {"required quantity", {With(g, 7, "")}, U("第1行进货数不能为空！"), 1, 7, true},
        {"quote, suffix with a blank", {With(g, 1, "A'1")}, U("第1行：商品条码：A'1 含有非法字符:单引号，导入失败。"), 1, 1, false},
        {"name length", {With(g, 2, QString(41, 'n'))},
         U("第1行：商品名称：") + QString(41, 'n') + U("必须20个汉字字符以内，导入失败。"), 1, 2, false},
        {"category length", {With(g, 3, QString(21, 'c'))},
         U("第1行：商品分类：") + QString(21, 'c') + U("必须10个汉字字符以内，导入失败。"), 1, 3, false},
        {"unit length", {With(g, 4, "kilograms!")}, QString(), -1, -1, false},  // exactly 10 bytes pass
        {"unit length", {With(g, 4, "kilograms!!")}, U("第1行：单位：kilograms!!必须5个汉字字符以内，导入失败。"), 1, 4, false},
        {"price", {With(g, 5, "abc")}, U("第1行：零售价：abc必须为数字格式，导入失败。"), 1, 5, false},
        {"cost", {With(g, 6, "1.5.0")}, U("第1行：进货价：1.5.0必须为数字格式，导入失败。"), 1, 6, false},
        {"quantity", {With(g, 7, U("三"))}, U("第1行：进货数：三必须为数字格式，导入失败。"), 1, 7, false},
        {"new barcode with a known name", {g, With(g2, 2, U("牛肉饭"))},
         U("第2行：系统已经存在商品名称：牛肉饭的信息，导入失败。"), 2, 2, false},
        {"known barcode with its own or another name", {GoodPurchase("code0001", U("牛肉饭")), GoodPurchase("CODE0002", U("别名"))},
         QString(), -1, -1, false},
    };
    // Cases with an empty message go through the same comparison, so a passing sheet must also
    // return -1, -1 and false.
    for (const CheckCase &c : cases) ExpectProblem(CheckStockInSheet(dm->conn, Purchases(c.rows)), c);
}

// ---------------------------------------------------------------- product import

TEST_F(SheetImport, ProductImportWritesEachRowAsTheTableSays) {
    // Mode 1 is one of the two in which this import queues, so the queue can be checked at the
    // end.
    Session().SyncMode = 1;
    // Four kinds of row: all cells but the unit filled, optional cells empty with the category 全部,
    // the sample, and a category that does not exist.
    const QVector<QStringList> rows = {
        {U("6901234567892"), U("柠檬茶"), U("饮品"), U(""), U("2.346"), U("2.344"), U("10.5"), U("500ml"), U("2"), U("Y"), U("N"), U("Y"), U("20271231")},
        {U("6901234567893"), U("冰红茶"), U("全部"), U("瓶"), U("3"), U(""), U(""), U(""), U(""), U(""), U(""), U(""), U("")},
        {U("SAMPLE1"), SampleName(), U("饮品"), U("瓶"), U("1"), U(""), U(""), U(""), U(""), U(""), U(""), U(""), U("")},
        {U("ab-3"), U("麻辣烫"), U("火锅"), U("碗"), U("18"), U(""), U(""), U(""), U(""), U("N"), U("Y"), U("N"), U("")},
    };
    int calls = 0;
    // Progress is reported for the sample row too: four calls for three products added. The row
    // number starts at 1.
    const ImportResult res = ImportProducts(dm->conn, Products(rows), Session(), kToday, [&](int r, int total) {
        EXPECT_EQ(r, ++calls);
        EXPECT_EQ(total, 4);
    });
    // Prints both texts because a failure can come from either side: problem when the check
    // refuses the sheet, error when the writing fails.
    ASSERT_TRUE(res.Done()) << res.error.toStdString() << res.problem.text.toStdString();
    EXPECT_EQ(res.added, 3);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Count("select count(*) from zcp where tm='SAMPLE1'"), 0);

    const QString a = "6901234567892", b = "6901234567893", c = "ab-3";
    // codes and positions follow the highest ones, in sheet order
    EXPECT_EQ(Col("bh", a), "004002");
    EXPECT_EQ(Col("bh", b), "004003");
    // Fourth row of the sheet but third product: the skipped sample uses up neither a code nor a
    // position.
    EXPECT_EQ(Col("bh", c), "004004");
    EXPECT_EQ(Col("id", a), "000011");
    EXPECT_EQ(Col("id", c), "000013");
    EXPECT_EQ(Col("bm", a), U("饮品"));
    EXPECT_EQ(Col("bm", b), U("其它"));  // "全部"
    EXPECT_EQ(Col("bm", c), U("其它"));  // unknown
    // An empty unit becomes 份.
    EXPECT_EQ(Col("dw", a), U("份"));
    EXPECT_EQ(Col("jg", a).toDouble(), 2.35);
    EXPECT_EQ(Col("jgv", a).toDouble(), 2.34);
    // An empty member price stays null, while empty stock and alarm count become 0.
    EXPECT_TRUE(IsNull("jgv", b));
    EXPECT_EQ(Col("kc", a).toDouble(), 10.5);
    EXPECT_EQ(Col("kc", b).toDouble(), 0);
    EXPECT_EQ(Col("kbjs", b).toDouble(), 0);
    EXPECT_EQ(Col("gg", a), "500ml");
    EXPECT_EQ(Col("gg", b), "");
    // A flag is stored twice, as 1 or 0 and as the letter: Y, N, Y in the sheet give 1Y, 0N, 1Y,
    // and an empty cell counts as N. The leading empty text makes the chain a text concatenation.
    EXPECT_EQ(Col("''||zkfa||Tzkfa||jffa||Tjffa||kms||Tkms", a), "1Y0N1Y");
    EXPECT_EQ(Col("''||zkfa||Tzkfa||jffa||Tjffa||kms||Tkms", b), "0N0N0N");
    EXPECT_EQ(Col("''||zkfa||Tzkfa||jffa||Tjffa||kms||Tkms", c), "0N1Y0N");
    EXPECT_EQ(Col("kscrq", a), "20261212");
    EXPECT_EQ(Col("kgqrq", a), "20271231");
    // Without an expiry date the product gets one 36500 days after the import day, roughly a
    // hundred years.
    EXPECT_EQ(Col("kgqrq", b), kToday.addDays(36500).toString("yyyyMMdd"));
    // Values for which the sheet has no column. Joining them checks for nulls as well, since one
    // null would empty the whole result.
    EXPECT_EQ(Col("ggfs||cpw||dbjs||bqdy||mrgg||taocan||photobs", a), U("常规规格不打印打包不加收不打贴纸中单品无图片"));
    EXPECT_EQ(Col("''||gq||kbzq||Tjhj||Tjhs||sel||mrzk||yxmj||yxdebj||jxc", a), "000.000000100000");
    EXPECT_EQ(Col("fdid||fd", a), U("900001江南店"));
    EXPECT_TRUE(IsNull("tjbm1", a));
    EXPECT_TRUE(IsNull("photo", a));
    // The expected codes come from the shared function, so what is tested is that the import
    // stores its result, not how the codes are formed.
    const catcodes::QuickCodes qc = catcodes::DeriveQuickCodes(U("柠檬茶"), a);
    EXPECT_EQ(Col("py||'/'||qpy||'/'||t9num||'/'||tmt9num", a), qc.py + "/" + qc.qpy + "/" + qc.t9num + "/" + qc.tmt9num);
    // Three products make one whole-table entry, and the count after it shows that nothing else
    // was queued.
    EXPECT_EQ(QueueRows("zcp", U("全表更新")), 1);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 1);
}

// Texts that need escaping on their way to the server arrive as typed.
TEST_F(SheetImport, ProductTextsArriveAsTyped) {
    const QString names[] = {U("他说\"好\"\\路"), U("🍋柠檬\t茶"), U("a/b\u0001c"), U("</x>&%")};
    QVector<QStringList> rows;
    int n = 0;
    // The counter is padded to two digits, giving 13-digit barcodes from 6907700000001 on. The
    // second loop restarts n at 0 to build the same ones.
    for (const QString &name : names)
        rows.push_back({U("69077000000%1").arg(++n, 2, 10, QLatin1Char('0')), name, U("饮品"), U("瓶"), U("1.5"), U(""), U(""), U("\"\t\\"),
                        U(""), U(""), U(""), U(""), U("")});
    const ImportResult res = ImportProducts(dm->conn, Products(rows), Session(), kToday);
    ASSERT_TRUE(res.Done()) << res.error.toStdString() << res.problem.text.toStdString();
    n = 0;
    for (const QString &name : names) {
        const QString tm = U("69077000000%1").arg(++n, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(Col("mc", tm), name) << n;
        EXPECT_EQ(Col("gg", tm), U("\"\t\\")) << n;
        EXPECT_EQ(Col("jg", tm).toDouble(), 1.5) << n;
    }
}

TEST_F(SheetImport, ProductImportQueuesOnlyInModesOneAndThree) {
    // Products from earlier passes stay in the table, so each mode has its own barcode and name;
    // otherwise the second pass would be refused as a duplicate.
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        Exec("delete from DataUpload");
        Session().SyncMode = mode;
        const QString tm = QStringLiteral("M%1").arg(mode);
        ASSERT_TRUE(ImportProducts(dm->conn, Products({GoodProduct(tm, U("模式") + tm)}), Session(), kToday).Done());
        EXPECT_EQ(Count("select count(*) from DataUpload"), mode == 1 || mode == 3 ? 1 : 0);
    }
    // In this shop mode jxc is stored as 1. The fuller import test above, which leaves the shop
    // mode alone, expects 0 as the last digit of its joined defaults.
    Session().ShopMode = U("超市模式");
    ASSERT_TRUE(ImportProducts(dm->conn, Products({GoodProduct("SM", U("超市品"))}), Session(), kToday).Done());
    EXPECT_EQ(Col("jxc", "SM"), "1");
}

TEST_F(SheetImport, AFailureMidwayWritesNothingAndARerunSucceeds) {
    // In a mode that queues, an empty DataUpload after the failure shows that the entry is dropped
    // along with the products.
    Session().SyncMode = 3;
    // The failing product is in the middle, so the first row has already been reached when the
    // error comes, and an unchanged snapshot proves that it was undone.
    const Cells sheet = Products({GoodProduct("F1", U("第一")), GoodProduct("F2", U("坏")), GoodProduct("F3", U("第三"))});
    const QString before = Snapshot();
    BreakProduct(U("坏"));
    const ImportResult res = ImportProducts(dm->conn, sheet, Session(), kToday);
    EXPECT_FALSE(res.Done());
    EXPECT_TRUE(res.error.startsWith(U("发生错误！请重新操作...\r\n错误原因:"))) << res.error.toStdString();
    EXPECT_TRUE(res.error.contains("broken on purpose"));
    EXPECT_EQ(res.added, 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
    // Dropping the trigger is enough; the function stays behind but nothing calls it.
    Exec("drop trigger quilla_fail on zcp");
    // The same sheet can pass only if F1 was really undone, since a leftover would be refused as a
    // known barcode.
    const ImportResult again = ImportProducts(dm->conn, sheet, Session(), kToday);
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(again.added, 3);
}

TEST_F(SheetImport, TheImportChecksAgainUnderTheLock) {
    // another till saved the barcode after this one's check
    const Cells sheet = Products({GoodProduct("LATE", U("迟到"))});
    // Asserted because the case makes sense only if the sheet was acceptable before the other
    // product was saved.
    ASSERT_FALSE(CheckProductSheet(dm->conn, sheet, kToday).Failed());
    TADOQuery *ds = dmsz->products;
    ds->SetSQL(QStringLiteral("select * from zcp order by bh"));
    EXPECT_TRUE(AddProduct(ds, Plain("LATE", U("别的"))).saved);
    const ImportResult res = ImportProducts(dm->conn, sheet, Session(), kToday);
    // The refusal arrives in problem, not in error: the import's own check stopped it before
    // anything was written.
    EXPECT_EQ(res.problem.text, U("第1行：系统已经存在商品条码：LATE的信息，禁止导入。"));
    EXPECT_EQ(Count("select count(*) from zcp where tm='LATE'"), 1);
}

// ---------------------------------------------------------------- purchase import

class PurchaseImport : public SheetImport {
protected:
    // The products must exist before they can be changed, so the base runs first. One gets known
    // stock and cost, the other a null stock, to show how a purchase treats each.
    void SetUp() override {
        SheetImport::SetUp();
        Exec("update zcp set kc=10, Tjhj=2 where bh='000001'");  // code0001 牛肉饭
        Exec("update zcp set kc=null, Tjhj=1.2 where bh='000002'");  // code0002 鸡腿饭
    }
    // cols is pasted into the SQL so that several columns can be joined. It expects a single
    // purchase row for the barcode.
    QString Purchase(const QString &cols, const QString &tm) {
        return Scalar(QStringLiteral("select %1 from kRh where tm=:tm").arg(cols), {{"tm", tm}});
    }
};

TEST_F(PurchaseImport, KnownProductsGainStockAndNewOnesAreCreated) {
    Session().SyncMode = 3;
    // The price 99 on the known products is a decoy: a purchase must leave the selling price
    // alone, which the jg check below confirms.
    const QVector<QStringList> rows = {
        {U("code0001"), U("别的名字"), U(""), U(""), U("99"), U("1.5"), U("5")},      // known: name ignored
        {U("CODE0002"), U("鸡腿饭"), U(""), U(""), U("99"), U(""), U("2.344")},        // known, empty cost
        {U("6901234567892"), U("柠檬茶"), U("饮品"), U(""), U("3.456"), U("1.5"), U("2.346")},  // new
        {U("SAMPLE"), SampleName(), U(""), U(""), U("1"), U(""), U("1")},
    };
    const ImportResult res = ImportStockIn(dm->conn, Purchases(rows), Session(), kToday);
    ASSERT_TRUE(res.Done()) << res.error.toStdString() << res.problem.text.toStdString();
    // The sample row is counted neither as updated nor as added.
    EXPECT_EQ(res.updated, 2);
    EXPECT_EQ(res.added, 1);
    EXPECT_TRUE(res.rowMessages.isEmpty());

    // Stock 10 plus the 5 bought gives 15, while the cost is replaced, not averaged: 2 becomes
    // 1.5.
    EXPECT_EQ(Col("kc", "code0001").toDouble(), 15);
    EXPECT_EQ(Col("Tjhj", "code0001").toDouble(), 1.5);
    EXPECT_EQ(Col("mc", "code0001"), U("牛肉饭"));
    EXPECT_EQ(Col("jg", "code0001").toDouble(), 20);
    // After the code and name come quantity, cost, amount, stock before and stock after: 5 x 1.5 =
    // 7.5, and 10 + 5 = 15. The name is the stored one, not the sheet's.
    EXPECT_EQ(Purchase("bh||'/'||mc||'/'||rks||'/'||rkdj||'/'||rke||'/'||kcq||'/'||kcy", "code0001"),
              U("000001/牛肉饭/5/1.5000/7.5000/10/15"));
    EXPECT_EQ(Purchase("rqs||bz||czr||pcname||fdid||qr", "code0001"), U("20261212EXCEL导入入库管理员POS1900001已确认"));
    EXPECT_EQ(Purchase("to_char(sj,'YYYY-MM-DD HH24:MI:SS')", "code0001"), "2026-12-12 12:00:00");

    // The null stock counts as 0, and 2.344 is rounded to 2.34 before it is added.
    EXPECT_EQ(Col("kc", "code0002").toDouble(), 2.34);
    EXPECT_EQ(Col("Tjhj", "code0002").toDouble(), 1.2);  // empty cost keeps it
    // The purchase records an empty cost as 0, and so the amount too, although the product keeps
    // its cost of 1.2.
    EXPECT_EQ(Purchase("rks||'/'||rkdj||'/'||rke||'/'||kcq||'/'||kcy", "code0002"), "2.34/0.0000/0.0000/0/2.34");

    const QString n = "6901234567892";
    EXPECT_EQ(Col("kc", n).toDouble(), 2.35);
    EXPECT_EQ(Col("Tjhs", n).toDouble(), 2.35);
    EXPECT_EQ(Col("Tjhj", n).toDouble(), 1.5);
    EXPECT_EQ(Col("jg", n).toDouble(), 3.46);
    // gg has to be empty text and not null, or the whole joined value would be null.
    EXPECT_EQ(Col("bm||dw||gg", n), U("饮品份"));
    EXPECT_TRUE(IsNull("jgv", n));
    EXPECT_EQ(Col("''||zkfa||Tzkfa||jffa||Tjffa||kms||Tkms||kbjs", n), "0N0N0N0");
    EXPECT_EQ(Col("kgqrq", n), kToday.addDays(36500).toString("yyyyMMdd"));
    // A new product starts from stock 0. The amount 3.52 is 2.346 x 1.5 = 3.519 rounded once;
    // starting from the rounded quantity, 2.35 x 1.5 = 3.525 would round up to 3.53.
    EXPECT_EQ(Purchase("bh||'/'||rks||'/'||rke||'/'||kcq||'/'||kcy", n), Col("bh", n) + "/2.35/3.5200/0/2.35");
    EXPECT_EQ(Count("select count(*) from kRh where tm='SAMPLE'") + Count("select count(*) from zcp where tm='SAMPLE'"), 0);

    EXPECT_EQ(Count("select count(*) from DataUpload"), 2);
    // The purchase entry is queued before the product one and carries the import day in bh, where
    // the product table gets a whole-table entry.
    EXPECT_EQ(Scalar("select TableName||cz||bh from DataUpload order by id limit 1"), U("kRh修改20261212"));
    EXPECT_EQ(QueueRows("zcp", U("全表更新")), 1);
}

TEST_F(PurchaseImport, AmountIsQuantityTimesCost) {
    // GoodPurchase has quantity 3 and cost 1.5, hence the amount 4.5.
    ASSERT_TRUE(ImportStockIn(dm->conn, Purchases({GoodPurchase("code0003", U("培根炒饭"))}), Session(), kToday).Done());
    EXPECT_EQ(Purchase("rke", "code0003").toDouble(), 4.5);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);  // sync mode 0
}

TEST_F(PurchaseImport, AStoppingFailureRollsEverythingBack) {
    Session().SyncMode = 1;
    const QString before = Snapshot();
    // Only the purchase record of the third row fails. By then row 1 has added stock and row 2 has
    // created a product, and both must be undone.
    Exec("create or replace function quilla_fail() returns trigger language plpgsql as "
         "$$ begin if new.tm = 'code0002' then raise exception 'broken on purpose'; end if; return new; end $$");
    // BreakProduct uses the same function name, so using both in one test would replace this body.
    Exec("create trigger quilla_fail before insert on kRh for each row execute function quilla_fail()");
    const ImportResult res = ImportStockIn(
        dm->conn, Purchases({GoodPurchase("code0001", U("牛肉饭")), GoodPurchase("NEW1", U("新品")),
                             GoodPurchase("code0002", U("鸡腿饭"))}),
        Session(), kToday);
    EXPECT_TRUE(res.error.startsWith(U("发生错误！请重新操作...\r\n错误原因:"))) << res.error.toStdString();
    // The counters must not report rows that were rolled back.
    EXPECT_EQ(res.updated + res.added, 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
}

TEST_F(PurchaseImport, ANewProductThatFailsIsSkippedAndTheRestStands) {
    // Here it is the creation of a new product that fails. Unlike a failing purchase record, that
    // costs only its own row.
    BreakProduct(U("坏"));
    const ImportResult res = ImportStockIn(
        dm->conn, Purchases({GoodPurchase("code0001", U("牛肉饭")), GoodPurchase("NEW1", U("坏")), GoodPurchase("NEW2", U("好"))}),
        Session(), kToday);
    ASSERT_TRUE(res.Done()) << res.error.toStdString();
    EXPECT_EQ(res.updated, 1);
    EXPECT_EQ(res.added, 1);
    // An assertion, as the next lines read the first message.
    ASSERT_EQ(res.rowMessages.size(), 1);
    // The message gives the row as numbered in the sheet. PostgreSQL refuses further statements in
    // a transaction after an error, so going on with row 3 requires the failed row to be undone by
    // itself first.
    EXPECT_TRUE(res.rowMessages[0].startsWith(U("发生错误！第2行导入失败；\r\n错误原因:"))) << res.rowMessages[0].toStdString();
    EXPECT_TRUE(res.rowMessages[0].endsWith(U("系统将继续导入其他内容，请尝试再单独导入该行。无法解决的话请联系开发商并提供无法导入的EXCEL表格。")));
    EXPECT_EQ(Count("select count(*) from zcp where tm='NEW1'"), 0);
    EXPECT_EQ(Count("select count(*) from kRh where tm in ('code0001','NEW2')"), 2);
    // Stock 10 plus 3 bought: the known product's purchase is kept although the row after it
    // failed.
    EXPECT_EQ(Col("kc", "code0001").toDouble(), 13);
}
