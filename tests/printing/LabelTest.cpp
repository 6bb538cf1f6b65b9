// Item labels: the rows of TempDybq, the runs of 99, the printer jobs and the
// 40 x 30 mm page.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "printing/PrintFixture.h"
#include "shared/Gbk.h"
#include "support/ScreenDir.h"

namespace {
// The last four digits reach the label as the short bill number: 202612120012 gives 单号:0012 in
// dhs.
const QString kBill = QStringLiteral("202612120012");

// Picks one member out of each row through a pointer to member, keeping the row order, so that a
// whole label column can be compared in one check.
QStringList Column(const QVector<LabelRow> &rows, QString LabelRow::*field) {
    QStringList out;
    for (const LabelRow &r : rows) out << r.*field;
    return out;
}
}  // namespace

class LabelTest : public PrintTest {
protected:
    // The base SetUp has to run first: it prepares the database and clears LabelPrinter, so a
    // label printer chosen before it would be lost.
    void SetUp() override {
        PrintTest::SetUp();
        // Leaves only the 全部 row, so that the two categories inserted next decide alone which
        // lines get labels.
        Exec(QStringLiteral("delete from bm where bm<>'全部'"));
        // A category is routed to labels when its printer equals Session().LabelPrinter. Here 饮品
        // matches and 热菜, sent to 厨房1, does not.
        Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values ('01','饮品','标签机','不带切刀'),"
                            "('02','热菜','厨房1','不带切刀')"));
        Session().LabelPrinter = QStringLiteral("标签机");
        Session().ServiceMode = QStringLiteral("快餐模式");
    }
    // Adds a 饮品 line through Item, on kBill unless `extra` holds a true "open". Three portions at
    // jg 45 become sl 3, fs 3 and a unit price of 15. Keys in `extra` replace the defaults, bm and
    // sj included.
    void Drink(const QString &sx, const QString &mc, int portions, double jg, const QVariantMap &extra = {}) {
        QVariantMap c{{"bm", QStringLiteral("饮品")}, {"sj", QStringLiteral("2026-12-12 12:05:00")}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        // "open" is a switch of this helper and no column of cp, so take() removes it before Item
        // inserts each remaining key as a column. When it is absent, the invalid QVariant reads as
        // false and the line is settled.
        const bool open = c.take(QStringLiteral("open")).toBool();
        Item(open ? QString() : kBill, sx, mc, portions, jg, c);
    }
    // Each label is a print job with a PDF of its own, so the number of files is the number of
    // labels printed. The name filter keeps files of other printers out of the count.
    QStringList LabelJobs() const {
        return QDir(printers.path()).entryList({QStringLiteral("标签机-*.pdf")}, QDir::Files, QDir::Name);
    }
};

// The labels are numbered through the whole run, not per line: three portions take 01 to 03, and
// the next drink goes on with 04 and 05. The unrouted dish between them uses up no number.
TEST_F(LabelTest, OneLabelPerPortionNumberedAcrossTheRunOnlyForRoutedCategories) {
    Drink("01", QStringLiteral("珍珠奶茶"), 3, 45);
    Item(kBill, "02", QStringLiteral("宫保鸡丁"), 1, 28);  // 热菜: a kitchen ticket, no label
    Drink("03", QStringLiteral("橙汁"), 2, 20, {{"sm", QStringLiteral("少冰")}});

    const QVector<LabelRow> rows = prn->BuildLabels(kBill);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(Column(rows, &LabelRow::sx), (QStringList{"01", "02", "03", "04", "05"}));
    EXPECT_EQ(Column(rows, &LabelRow::mc1),
              (QStringList{QStringLiteral("珍珠奶茶"), QStringLiteral("珍珠奶茶"), QStringLiteral("珍珠奶茶"),
                           QStringLiteral("橙汁"), QStringLiteral("橙汁")}));
    // Index 3 is the first label of the second drink. Its jg shows the line amount of 20 for both
    // portions, not the unit price of 10.
    const LabelRow &juice = rows[3];
    EXPECT_EQ(juice.fdm, QStringLiteral("江南小馆"));
    EXPECT_EQ(juice.sm1, QStringLiteral("少冰"));
    EXPECT_EQ(juice.sm2, QString());
    EXPECT_EQ(juice.dh, kBill);
    EXPECT_EQ(juice.dhs, QStringLiteral("单号:0012"));
    EXPECT_EQ(juice.jg, QStringLiteral("￥20"));
    EXPECT_EQ(juice.sj, QDateTime(QDate(2026, 12, 12), QTime(12, 5)));
    EXPECT_EQ(juice.pcname, QStringLiteral("POS1"));

    ASSERT_TRUE(prn->PrintLabels(kBill));
    EXPECT_EQ(LabelJobs().size(), 5);
    // PrintLabels leaves the rows of its last run in TempDybq, so the table can be compared with
    // what was printed.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(sx||mc1, ',' order by sx) from TempDybq where pcname='POS1'")),
              QStringLiteral("01珍珠奶茶,02珍珠奶茶,03珍珠奶茶,04橙汁,05橙汁"));
}

// The limits count GBK bytes, two for a Chinese character and one for an ASCII one. The shop name
// of 22 bytes loses its last character to fit 20. A text is split at 18 bytes, or at 17 when a
// character would be cut in half.
TEST_F(LabelTest, LongTextsAreCutToTheirColumnsAndLaterLinesStillGetLabels) {
    Exec(QStringLiteral("update copyright set pdm=:pdm where id='1'"), {{"pdm", QStringLiteral("江南小馆解放路旗舰总店")}});  // 22 bytes
    // The two inputs come first, then the four columns expected from them.
    struct Case {
        const char *mc, *sm;
        const char *mc1, *mc2, *sm1, *sm2;
    } const cases[] = {
        // 20 bytes: 18 to the label, 2 kept
        {"一二三四五六七八九十", "", "一二三四五六七八九", "十", "", ""},
        // 40 bytes: the rest is cut to its 20-byte column
        {"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸", "", "一二三四五六七八九", "十甲乙丙丁戊己庚辛壬", "", ""},
        // a Chinese character starting at byte 18: 17 bytes to the label
        {"A一二三四五六七八九", "", "A一二三四五六七八", "九", "", ""},
        // a long note
        {"冰咖啡", "少冰少糖加奶去渣热饮常温打包外带快送多加柠檬片", "冰咖啡", "", "少冰少糖加奶去渣热", "饮常温打包外带快送多"},
    };
    // The lines get sx 01 to 04, so rows[i] belongs to cases[i]; the weighed line added as 09
    // comes after them as rows[4].
    int sx = 1;
    for (const Case &c : cases)
        Drink(QStringLiteral("%1").arg(sx++, 2, 10, QLatin1Char('0')), QString::fromUtf8(c.mc), 1, 10,
              {{"sm", QString::fromUtf8(c.sm)}});
    // The sl in `extra` replaces the portion count in cp, while Item has already set fs to 1. So
    // 1.5 kg gives a single label, with the weight and unit added to the name.
    Drink("09", QStringLiteral("散装咖啡豆"), 1, 60, {{"ggfs", QStringLiteral("称重")}, {"sl", 1.5}, {"dw", QStringLiteral("kg")}});

    ASSERT_TRUE(prn->PrintLabels(kBill));
    // Reads the stored rows back instead of calling BuildLabels, since the cut has to hold for
    // what the table columns accept.
    const QVector<LabelRow> rows = labels::ReadLabelTable(dm->conn, QStringLiteral("POS1"));
    ASSERT_EQ(rows.size(), 5);  // every line printed, none lost to a too-long value
    for (int i = 0; i < 4; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.mc);
        EXPECT_EQ(rows[i].mc1, QString::fromUtf8(c.mc1));
        EXPECT_EQ(rows[i].mc2, QString::fromUtf8(c.mc2));
        EXPECT_EQ(rows[i].sm1, QString::fromUtf8(c.sm1));
        EXPECT_EQ(rows[i].sm2, QString::fromUtf8(c.sm2));
        EXPECT_EQ(rows[i].fdm, QStringLiteral("江南小馆解放路旗舰总"));
    }
    EXPECT_EQ(rows[4].mc1, QStringLiteral("散装咖啡豆 1.5kg"));
    EXPECT_EQ(LabelJobs().size(), 5);
}

// When no category names the label printer, routing is off and the 热菜 line gets labels too: one
// for 可乐 and two for 宫保鸡丁.
TEST_F(LabelTest, WithNoCategoryRoutedEveryLineIsLabelled) {
    Exec(QStringLiteral("update bm set printer='厨房1'"));
    Drink("01", QStringLiteral("可乐"), 1, 5);
    Item(kBill, "02", QStringLiteral("宫保鸡丁"), 2, 56);
    EXPECT_EQ(Column(prn->BuildLabels(kBill), &LabelRow::mc1),
              (QStringList{QStringLiteral("可乐"), QStringLiteral("宫保鸡丁"), QStringLiteral("宫保鸡丁")}));
}

// A new run deletes the rows with this till's pcname before it writes its own, so the row of POS2
// survives both runs. The printed files are not replaced: two from the first run and one from the
// second make three.
TEST_F(LabelTest, ARunReplacesThisTillsRowsOnly) {
    Insert(QStringLiteral("TempDybq"), {{"sx", "01"}, {"mc1", QStringLiteral("别的收银台")}, {"pcname", QStringLiteral("POS2")}});
    Drink("01", QStringLiteral("可乐"), 2, 10);
    ASSERT_TRUE(prn->PrintLabels(kBill));
    // Both drinks get the same id, kBill followed by 01, so the first line is removed before the
    // second is added and the second run sees 雪碧 alone.
    Exec(QStringLiteral("delete from cp"));
    Drink("01", QStringLiteral("雪碧"), 1, 5);
    ASSERT_TRUE(prn->PrintLabels(kBill));
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(pcname||sx||mc1, ',' order by pcname, sx) from TempDybq")),
              QStringLiteral("POS101雪碧,POS201别的收银台"));
    EXPECT_EQ(LabelJobs().size(), 3);
}

// The number is index % 99 + 1, which keeps sx at two digits: index 98 gives 99, index 99 starts
// again at 01, and index 119 gives 21.
TEST_F(LabelTest, MoreThan99LabelsPrintInRunsOf99) {
    Drink("01", QStringLiteral("矿泉水"), 100, 200);
    Drink("02", QStringLiteral("可乐"), 20, 100);
    const QVector<LabelRow> rows = prn->BuildLabels(kBill);
    ASSERT_EQ(rows.size(), 120);
    EXPECT_EQ(rows[98].sx, QStringLiteral("99"));
    EXPECT_EQ(rows[99].sx, QStringLiteral("01"));
    EXPECT_EQ(rows[119].sx, QStringLiteral("21"));

    ASSERT_TRUE(prn->PrintLabels(kBill));
    EXPECT_EQ(LabelJobs().size(), 120);
    // the second run stays in the table
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TempDybq where pcname='POS1'")), 21);
    // The numbers are padded to two digits, so min and max order them correctly as text: 01 and 21
    // join to 0121.
    EXPECT_EQ(Scalar(QStringLiteral("select min(sx)||max(sx) from TempDybq")), QStringLiteral("0121"));
}

// In this mode "zcdy" asks for the open order of this till. 雪碧 is left out because its zcsc says
// it was sent, and 豆浆 because it belongs to a bill.
TEST_F(LabelTest, ChineseModeLabelsTheLinesNotYetSent) {
    Session().ServiceMode = QStringLiteral("中餐模式");
    Drink("01", QStringLiteral("可乐"), 1, 5, {{"open", true}});
    Drink("02", QStringLiteral("雪碧"), 2, 10, {{"open", true}, {"zcsc", QStringLiteral("已送厨")}});
    Drink("03", QStringLiteral("橙汁"), 2, 10, {{"open", true}});
    Drink("04", QStringLiteral("豆浆"), 1, 5);  // settled on a bill
    EXPECT_EQ(Column(prn->BuildLabels(QStringLiteral("zcdy")), &LabelRow::mc1),
              (QStringList{QStringLiteral("可乐"), QStringLiteral("橙汁"), QStringLiteral("橙汁")}));
    // with a bill number: the bill's lines not yet sent
    EXPECT_EQ(Column(prn->BuildLabels(kBill), &LabelRow::mc1), QStringList{QStringLiteral("豆浆")});
}

TEST_F(LabelTest, NoLabelPrinterOrNoArgumentPrintsNothing) {
    Drink("01", QStringLiteral("可乐"), 1, 5);
    // An empty name, 不打印 and a blank each mean that there is no label printer. Printing then
    // counts as done, not as failed.
    for (const QString &printer : {QString(), QStringLiteral("不打印"), QStringLiteral(" ")}) {
        Session().LabelPrinter = printer;
        EXPECT_TRUE(prn->BuildLabels(kBill).isEmpty());
        EXPECT_TRUE(prn->PrintLabels(kBill));
    }
    Session().LabelPrinter = QStringLiteral("标签机");
    EXPECT_TRUE(prn->PrintLabels(QStringLiteral("  ")));
    // Nothing is cleaned up between the calls, so these two checks cover the three printer
    // settings and the blank argument together.
    EXPECT_TRUE(QDir(printers.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TempDybq")), 0);
}

// Every field is painted inside its rectangle of the 40 x 30 mm page, with
// its alignment.
TEST(LabelPage, FieldsPaintInsideTheirRectangles) {
    // Rectangles are in millimetres from the top left corner of the page.
    struct Expect {
        const char *field;
        double left, top, width, height;
        Qt::Alignment align;
    } const table[] = {
        {"fdm", 0.529, 0, 38.894, 4.763, Qt::AlignHCenter},     {"mc1", 0.529, 5.292, 38.894, 4.880, Qt::AlignLeft},
        {"sm1", 0.529, 10.319, 38.894, 4.880, Qt::AlignRight},  {"sm2", 0.529, 15.346, 38.894, 4.880, Qt::AlignRight},
        {"jg", 0.529, 20.373, 16.933, 4.763, Qt::AlignHCenter}, {"dhs", 17.727, 20.373, 21.696, 4.763, Qt::AlignHCenter},
        {"sj", 0.529, 25.665, 38.894, 4.004, Qt::AlignHCenter},
    };
    LabelRow row;
    row.fdm = QStringLiteral("江南小馆");
    row.mc1 = QStringLiteral("珍珠奶茶(大杯)");
    row.sm1 = QStringLiteral("少冰少糖");
    row.sm2 = QStringLiteral("加椰果");
    row.jg = QStringLiteral("￥15");
    row.dhs = QStringLiteral("单号:0012");
    row.sj = QDateTime(QDate(2026, 12, 12), QTime(12, 5));

    // At 20 pixels per millimetre the page is 800 x 600 pixels, and one pixel stands for 0.05 mm.
    const double pxPerMm = 20;
    // Paints one label on a white page. The painter is ended by hand because it is still in scope
    // when the image is returned.
    const auto render = [&](const LabelRow &r) {
        QImage img(int(40 * pxPerMm), int(30 * pxPerMm), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        labels::PaintLabel(p, r, pxPerMm);
        p.end();
        return img;
    };
    const QImage full = render(row);
    full.save(ScreenDir() + QStringLiteral("/label-40x30.png"));

    // Each field is painted alone, so that all the ink found belongs to it and can be measured
    // against its rectangle.
    for (const Expect &e : table) {
        SCOPED_TRACE(e.field);
        // only this field filled
        LabelRow one;
        // An invalid time keeps the date line off the page; its ink would otherwise count towards
        // the field under test.
        one.sj = QDateTime();
        const QString f = QString::fromLatin1(e.field);
        if (f == "fdm") one.fdm = row.fdm;
        if (f == "mc1") one.mc1 = row.mc1;
        if (f == "sm1") one.sm1 = row.sm1;
        if (f == "sm2") one.sm2 = row.sm2;
        if (f == "jg") one.jg = row.jg;
        if (f == "dhs") one.dhs = row.dhs;
        if (f == "sj") one.sj = row.sj;
        const QImage img = render(one);
        // Grows into the smallest rectangle around the dark pixels. Grey values of 128 and above,
        // such as faint smoothed edges, are ignored.
        QRect ink;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // The millimetres rarely fall on whole pixels (0.529 mm is 10.58), so the check below
        // allows one pixel on each side.
        const QRectF box(e.left * pxPerMm, e.top * pxPerMm, e.width * pxPerMm, e.height * pxPerMm);
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        // The alignment is judged by the free space beside the ink: under 10 pixels at the aligned
        // edge, or, for centred text, two gaps that differ by at most 12.
        const double leftGap = ink.left() - box.left(), rightGap = box.right() - ink.right();
        if (e.align == Qt::AlignLeft) {
            EXPECT_LT(leftGap, 0.5 * pxPerMm);
        } else if (e.align == Qt::AlignRight) {
            EXPECT_LT(rightGap, 0.5 * pxPerMm);
        } else {
            EXPECT_NEAR(leftGap, rightGap, 0.6 * pxPerMm);
        }
    }
}
