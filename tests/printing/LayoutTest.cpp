/*
 * Checks how item lines, cooking notes, kitchen lines and the shop name are laid out as text, by
 * calling the layout functions directly, with no database or printer. Widths are counted in GBK
 * bytes, so a Chinese character takes two columns and must never be split. Expected lines are put
 * together with S for UTF-8 text, Sp for padding and L for lists.
 */
#include <gtest/gtest.h>

#include "printing/PrintLayout.h"
#include "shared/Gbk.h"

using namespace layout;

namespace {
QString S(const char *s) { return QString::fromUtf8(s); }
QString Sp(int n) { return QString(n, QLatin1Char(' ')); }
QStringList L(std::initializer_list<QString> l) { return QStringList(l); }
}  // namespace

// A receipt line has 14 bytes for the name, 5 for the quantity and 8 for the amount. With oneLine
// set, a longer name first fills lines of its own, here up to 26 bytes, and the figures join the
// last piece only if it fits in 14.
TEST(ItemLayout, NamesWrapByGbkBytes) {
    const QString qa = S("    1   28.00");  // quantity 5 + amount 8
    struct Case {
        const char *what;
        const char *name;
        bool oneLine;
        QStringList lines;
    } cases[] = {
        {"14 bytes share the line", "宫保鸡丁饭套餐", false, L({S("宫保鸡丁饭套餐") + qa})},
        {"15 bytes wrap", "ABCDEFGHIJKLMNO", false, L({S("ABCDEFGHIJKLMN"), S("O") + Sp(13) + qa})},
        {"14th byte starts a Chinese character", "A宫保鸡丁饭套餐", false, L({S("A宫保鸡丁饭套 "), S("餐") + Sp(12) + qa})},
        {"packed suffix makes 20 bytes", "宫保鸡丁盖浇饭(打包)", false, L({S("宫保鸡丁盖浇饭"), S("(打包)") + Sp(8) + qa})},
        {"30 bytes take three lines", "宫保鸡丁盖浇饭配例汤加大份米饭", false,
         L({S("宫保鸡丁盖浇饭"), S("配例汤加大份米"), S("饭") + Sp(12) + qa})},
        {"one-line: short name", "可乐", true, L({S("可乐") + Sp(10) + qa})},
        {"one-line: 20 bytes fill their own line", "宫保鸡丁盖浇饭加大份", true, L({S("宫保鸡丁盖浇饭加大份"), Sp(14) + qa})},
        {"one-line: 40 bytes", "一二三四五六七八九十一二三四五六七八九十", true,
         L({S("一二三四五六七八九十一二三"), S("四五六七八九十") + qa})},
        {"one-line: 50 bytes", "一二三四五六七八九十一二三四五六七八九十一二三四五", true,
         L({S("一二三四五六七八九十一二三"), S("四五六七八九十一二三四五"), Sp(14) + qa})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList got = ItemLines(S(c.name), S("1"), S("28.00"), c.oneLine);
        EXPECT_EQ(got, c.lines) << got.join(QLatin1Char('|')).toStdString();
        // Whatever the wrapping, the line with the figures fills all 27 columns.
        EXPECT_EQ(gbk::Length(got.last()), 27);
    }
}

// Amounts are multiplied by the item quantity: 1.5 for two portions gives 3. A free note has no
// amount in the one-line style but shows 0.00 in columns.
TEST(ItemLayout, CookingNotesInBothStyles) {
    const QVector<NoteRow> notes{{S("加辣"), 1, 0}, {S("加蛋"), 1, 1.5}};
    ReceiptStyle oneLine{S("两行显示"), S("小票做法备注前加空格"), S("小票做法备注一行显示")};
    EXPECT_EQ(NoteLines(notes, 2, oneLine, S("餐饮模式")), L({S("做法：加辣;加蛋 3元")}));
    EXPECT_EQ(NoteLines(notes, 2, oneLine, S("超市模式")), L({S("备注：加辣;加蛋 3元")}));
    EXPECT_TRUE(NoteLines({}, 2, oneLine, S("餐饮模式")).isEmpty());

    ReceiptStyle columns{S("两行显示"), S("小票做法备注前加空格"), S("小票做法备注分列显示")};
    EXPECT_EQ(NoteLines(notes, 2, columns, S("餐饮模式")),
              L({S("  加辣") + Sp(8) + S("    2    0.00"), S("  加蛋") + Sp(8) + S("    2    3.00")}));
    columns.notePrefix = S("小票做法备注前加配字");
    // The quantity is note times item, 2 x 3 = 6, while the amount is 1.5 x 3 = 4.50 and leaves
    // the note's own quantity out.
    EXPECT_EQ(NoteLines({{S("加蛋"), 2, 1.5}}, 3, columns, S("餐饮模式")), L({S("配加蛋") + Sp(8) + S("    6    4.50")}));

    // With the note arrangement empty, notes are dropped even though there are some.
    ReceiptStyle none{S("一行显示"), S("小票做法备注前加空格"), QString()};
    EXPECT_TRUE(NoteLines(notes, 2, none, S("餐饮模式")).isEmpty());
}

TEST(ItemLayout, KitchenLinesCutAtTwelveBytes) {
    EXPECT_EQ(KitchenItemLines(S("宫保鸡丁"), S("1份")), L({S("宫保鸡丁     1份")}));
    EXPECT_EQ(KitchenItemLines(S("宫保鸡丁盖浇饭(打包)"), S("1份")), L({S("宫保鸡丁盖浇"), S("饭(打包)     1份")}));
    EXPECT_EQ(KitchenItemLines(S("A宫保鸡丁盖浇"), S("2.5斤")), L({S("A宫保鸡丁盖"), S("浇") + Sp(10) + S("2.5斤")}));
}

// Even lengths from 2 to 12 bytes get (14 - bytes) / 2 spaces, so 8 bytes get 3. The odd, 14-byte
// and empty names here get none.
TEST(ItemLayout, ShopNameIsCentredByItsByteLength) {
    struct {
        const char *name;
        int indent;
    } cases[] = {{"店", 6}, {"江南", 5}, {"江南店", 4}, {"江南小馆", 3}, {"江南小馆本", 2}, {"江南小馆总店", 1},
                 {"ABCDE", 0}, {"江南小馆总店二", 0}, {"", 0}};
    for (const auto &c : cases) EXPECT_EQ(ShopNameIndent(S(c.name)), c.indent) << c.name;
}
