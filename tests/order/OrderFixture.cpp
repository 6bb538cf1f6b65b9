/*
 * Seeds the database rows of one open order and reads them back for the tests. Product and Line
 * each start from a map of default columns, lay the caller's extra over it and insert the result,
 * so a test names just what matters to it. Col, Num and OpenLineCount filter on the open status,
 * till and date that Line writes by default, so a line given another value for one of these is not
 * seen by them.
 */
#include "order/OrderFixture.h"
#include "data/TillSession.h"


#include "till/OrderingScreen.h"

void OrderTest::SetUp() {
    DbTest::SetUp();
    Session().MemberCardNo.clear();
    Session().ComboMatchText.clear();
    Session().DisplayPort = QStringLiteral("无顾显屏");
    Session().SecondScreenOn = false;
    Session().CurrentTable.clear();
    Session().OrderFlow.clear();
}

void OrderTest::Product(const QString &bh, const QString &mc, double jg, const QVariantMap &extra) {
    QVariantMap c{{"id", bh}, {"bh", bh}, {"mc", mc}, {"jg", jg}, {"ggfs", QStringLiteral("常规规格")}, {"zkfa", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    Insert(QStringLiteral("zcp"), c);
}

void OrderTest::Line(const QString &sx, const QString &bh, const QString &mc, double price, const QVariantMap &extra) {
    QVariantMap c{{"id", QStringLiteral("20261212120000") + sx + bh + QStringLiteral("POS1")},
                  {"sx", sx}, {"bh", bh}, {"mc", mc}, {"mcr", mc}, {"sl", 1.0}, {"fs", 1}, {"dj", price},
                  {"dj3", price}, {"jg", price}, {"jg2", price}, {"js", 0}, {"dbjs", 0}, {"zk", QString()},
                  {"zke", 0}, {"qr", QStringLiteral("未落单")}, {"pcname", QStringLiteral("POS1")},
                  {"rqs", QStringLiteral("20261212")}, {"hyj", QStringLiteral("零售价")},
                  {"zkxgdj", QStringLiteral("未改单价")}, {"zkcz", QStringLiteral("零售价")}, {"taocan", QString()},
                  {"ggfs", QStringLiteral("常规规格")}, {"gg", QString()}, {"xsfs", QStringLiteral("堂食")},
                  {"sm", QString()}, {"zcsc", QStringLiteral("未送厨")}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    // Worked out after the overrides, so a changed sl or dj counts: sl 2 at price 10 gives jg 20,
    // and jg2 follows unless given.
    if (!extra.contains("jg")) c["jg"] = c["sl"].toDouble() * c["dj"].toDouble();
    if (!extra.contains("jg2")) c["jg2"] = c["jg"];
    Insert(QStringLiteral("cp"), c);
}

void OrderTest::Option(const QString &column, const QString &value) {
    // The column name is pasted into the statement because a bound parameter can stand for a value
    // but not for an identifier.
    Exec(QStringLiteral("update setall set %1=:v where id='1'").arg(column), {{"v", value}});
}

void OrderTest::Card(const QString &kh, const QString &level, double rate) {
    // Deleting first replaces an existing level, so the rate passed here holds for other cards of
    // that level too.
    Exec(QStringLiteral("delete from hykdj where hykdj=:l"), {{"l", level}});
    Exec(QStringLiteral("insert into hykdj (hykdj,zk,ppid) values (:l,:zk,'qv01')"), {{"l", level}, {"zk", rate}});
    Exec(QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,ppid) values (:kh,'张三','先生',50,188,:l,'qv01')"),
         {{"kh", kh}, {"l", level}});
}

QString OrderTest::Col(const QString &sx, const QString &column) {
    return Scalar(QStringLiteral("select %1 from cp where sx=:sx and qr='未落单' and pcname='POS1' and rqs='20261212'")
                      .arg(column),
                  {{"sx", sx}});
}

// Text that is no number converts to 0, so an empty column and a real 0 look alike here.
double OrderTest::Num(const QString &sx, const QString &column) { return Col(sx, column).toDouble(); }

int OrderTest::OpenLineCount() {
    return Count(QStringLiteral("select count(*) from cp where qr='未落单' and pcname='POS1' and rqs='20261212'"));
}
