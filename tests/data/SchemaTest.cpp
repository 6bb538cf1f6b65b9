#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <thread>

#include "platform/Application.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "data/Defaults.h"
#include "data/PasswordHash.h"
#include "data/Schema.h"
#include "data/SchemaSteps.h"
#include "access/Login.h"
#include "till/OrderingScreen.h"
#include "till/UpgradeWindow.h"
#include "ui/WindowRegistry.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/TableDigest.h"
#include "support/TestDb.h"

namespace {

// The tallies below count the steps up to 20261217; every recorded step made
// after it adds one to them, and the newest step is the version an upgrade
// leaves.
QStringList StepsAfter20261217() {
    QStringList ids;
    // The names are dates of eight digits, so comparing them as text gives their order in time.
    // Early steps are left out because they leave no record in uddata and the totals count them
    // separately.
    for (const schema::Step &step : schema::Steps())
        if (!step.early && QString::fromLatin1(step.name) > QLatin1String("20261217")) ids << QString::fromLatin1(step.name);
    return ids;
}
// Added to each total below. If two steps follow 20261217, "93 + Newer()" expects 95 records, so a
// new recorded step needs no change to the numbers here.
int Newer() { return int(StepsAfter20261217().size()); }
// Takes the last entry, so it relies on schema::Steps() being kept in version order with the
// newest step at the end.
QString Latest() { return QString::fromLatin1(schema::Steps().last().name); }

// Every table with its columns in table order: name, type (PostgreSQL form of
// the documented type), "pk" for key columns and "identity" for numbers the
// database gives.
struct TableColumns {
    const char *table;
    // Items are separated by a comma and a space. The comma in numeric(19,4) has no space after
    // it, which keeps such a type in one piece when ParseColumns splits the text.
    const char *columns;
};
// The base layer of the expectation. Wider types belong in kWidened and columns of later steps in
// kAdded; the column test lays both over this list. Mixed case such as kRh or DataUpload is
// harmless, because names are lowered before they are compared, as PostgreSQL lowers unquoted
// names. The order of the columns counts.
const TableColumns kDocumentedTables[] = {
    {"copyright",
     "id varchar(10), sjkbb varchar(10), ppmc varchar(20), fdid varchar(20), fd varchar(20), "
     "ppid varchar(20), yyrq varchar(8), xq varchar(6), pdm varchar(20), pdz varchar(50), "
     "pdh varchar(20)"},
    {"setall",
     "id varchar(1), fdid varchar(20), fd varchar(20), xdsldj varchar(10), tcdp2fa varchar(10), "
     "hyjzk varchar(20), zcpxs varchar(8), t9cx varchar(8), htdyms varchar(8), fjz varchar(10), "
     "dbjs numeric(19,4), yyms varchar(10), kbzqyj integer, zcms varchar(8), phonems varchar(16), "
     "hyksjk varchar(16), sjtbbf varchar(22), payid varchar(10), mlgz varchar(10), mljq varchar(2), "
     "zkfacz varchar(30), zkfagdj varchar(30), zkfayx varchar(20), zkfahyjz varchar(30), "
     "zktc varchar(20), zkmj varchar(20), xpmcms varchar(10), zcyzd varchar(12), htdy varchar(12), "
     "zcth varchar(20), xpzfq varchar(20), xpzfh varchar(20), zcpgqxs varchar(20), wpaywx smallint, "
     "wpayzfb smallint, kcts smallint, thms varchar(20), thmss varchar(1)"},
    {"setmy", "id varchar(4), fdid varchar(20), fd varchar(20), xdsldj varchar(10), tcdp2fa varchar(10)"},
    {"uddata", "id integer identity pk, okrqs varchar(8), sj timestamp(0), fdid varchar(20)"},
    {"pcname", "id integer identity pk, pcname varchar(30), xz varchar(6), fdid varchar(20)"},
    {"kcuser",
     "kh varchar(20), bh varchar(4) pk, username varchar(40), password varchar(50), ygjb varchar(20), "
     "fdid varchar(20), fd varchar(20), ssyjz smallint, sxgzk smallint, szkxx double precision, "
     "smtzke double precision, sxgdj smallint, szdcx smallint, sfjz smallint, sgdsc smallint, "
     "sdjsc smallint, srckzzf smallint, sgq smallint, jsjb smallint, jsrj smallint, jsxspx smallint, "
     "jssc smallint, byyfx smallint, bjzjhj smallint, bjzxsbb smallint, pxz smallint, pxg smallint, "
     "psc smallint, pdce smallint, pdre smallint, krk smallint, kpd smallint, kcl smallint, "
     "kth smallint, kkcql smallint, kdre smallint, hxz smallint, hxg smallint, hsc smallint, "
     "hgs smallint, hcz smallint, hzs smallint, hjfdh smallint, hhydj smallint, xdmsz smallint, "
     "xxtsz smallint, xyhsz smallint, xzfsz smallint, hszzs smallint, zkfa smallint, czyhmm smallint, "
     "yxmj smallint, yxgdtc smallint, yxdptc smallint, std smallint, szcfyj smallint, xgmm smallint"},
    {"zcp",
     "id varchar(6), bh varchar(6) pk, tm varchar(30), mc varchar(60), dw varchar(10), "
     "ggfs varchar(10), gg varchar(10), bm varchar(20), cpw varchar(10), jg numeric(19,4), "
     "jgv numeric(19,4), jgx numeric(19,4), jgxv numeric(19,4), jgd numeric(19,4), jgdv numeric(19,4), "
     "gqsj timestamp(0), fdid varchar(20), fd varchar(20), dbjs varchar(10), py varchar(20), "
     "qpy varchar(60), t9num varchar(50), tmt9num varchar(50), bqdy varchar(10), mrgg varchar(10), "
     "dgg1 varchar(10), djg1 numeric(19,4), djgv1 numeric(19,4), dgg2 varchar(10), djg2 numeric(19,4), "
     "djgv2 numeric(19,4), dgg3 varchar(10), djg3 numeric(19,4), djgv3 numeric(19,4), dgg4 varchar(10), "
     "djg4 numeric(19,4), djgv4 numeric(19,4), dgg5 varchar(10), djg5 numeric(19,4), "
     "djgv5 numeric(19,4), dgg6 varchar(10), djg6 numeric(19,4), djgv6 numeric(19,4), dgg7 varchar(10), "
     "djg7 numeric(19,4), djgv7 numeric(19,4), dgg8 varchar(10), djg8 numeric(19,4), "
     "djgv8 numeric(19,4), zkfa smallint, jffa smallint, taocan varchar(10), photo bytea, "
     "photobs varchar(6), gq smallint, kc double precision, kms smallint, kbjs double precision, "
     "kbzq integer, kscrq varchar(8), kgqrq varchar(8), Tjhj numeric(19,4), Tjhs double precision, "
     "Tzkfa varchar(1), Tjffa varchar(1), Tkms varchar(1), sel smallint, pdsl varchar(10), "
     "pdyy varchar(30), pdbz varchar(50), mrzk double precision, mc2 varchar(60), mc3 varchar(60), "
     "mc4 varchar(60), cpw2 varchar(10), cpw3 varchar(10), cpw4 varchar(10), tjbm1 varchar(20), "
     "tjbm2 varchar(20), tjbm3 varchar(20), tjbm4 varchar(20), yxmj smallint, yxdebj smallint, "
     "jxc smallint"},
    {"bm",
     "bh varchar(2) pk, bm varchar(20), sl numeric(18,0), je numeric(19,4), js numeric(19,4), "
     "fdid varchar(20), fd varchar(20), printer varchar(30), printerqd varchar(8)"},
    {"cpw", "bh varchar(2) pk, cpw varchar(20), fdid varchar(20), fd varchar(20)"},
    {"zfsm",
     "id varchar(4), bh varchar(4) pk, zfbm varchar(20), zfmc varchar(40), js numeric(19,4), "
     "fdid varchar(20), fd varchar(20)"},
    {"taocan",
     "fdid varchar(20), fd varchar(20), zbh varchar(6), zmc varchar(20), cbh varchar(6), "
     "cmc varchar(20), cgg varchar(10), xh varchar(2), sl integer, dj numeric(19,4)"},
    {"taocandp2",
     "fa varchar(2) pk, mca varchar(30), mcagg varchar(10), mcb varchar(30), mcbgg varchar(10), "
     "tcje numeric(19,4), jsje numeric(19,4), jrsj timestamp(0), fdid varchar(20), fd varchar(20)"},
    {"cp",
     "id varchar(50) pk, sx varchar(2), dh varchar(12), rqs varchar(8), nf varchar(4), yf varchar(2), "
     "rq varchar(2), sj timestamp(0), bh varchar(6), mc varchar(40), mcr varchar(40), dw varchar(10), "
     "bm varchar(20), cpw varchar(10), sl double precision, fs integer, dj numeric(19,4), "
     "dj2 numeric(19,4), dj3 numeric(19,4), jg numeric(19,4), jg2 numeric(19,4), jsdj numeric(19,4), "
     "js numeric(19,4), dbjsdj numeric(19,4), dbjs numeric(19,4), zk varchar(10), zke numeric(19,4), "
     "qr varchar(10), sm varchar(50), hyk varchar(20), hyj varchar(6), czr varchar(20), "
     "skr varchar(20), sksj timestamp(0), pcname varchar(20), th varchar(10), zkbs varchar(1), "
     "gg varchar(20), ggfs varchar(10), tm varchar(30), fdid varchar(20), fd varchar(20), "
     "zdjf double precision, gqsj timestamp(0), xsfs varchar(5), taocan varchar(2), tcsel smallint, "
     "tcsl double precision, tcje numeric(19,4), rqsj varchar(14), qjbs smallint, jsbs smallint, "
     "zcsc varchar(6), zkcz varchar(10), zkxgdj varchar(8), taocanmx varchar(100), tjbm varchar(20), "
     "dh2 varchar(20)"},
    {"cpzfsm",
     "dh varchar(12), sx varchar(2), bh varchar(6), mc varchar(40), zfsx varchar(2), zfbh varchar(4), "
     "zf varchar(20), zfdj numeric(19,4), zfsl integer, zfje numeric(19,4), rqs varchar(8), "
     "sj timestamp(0), pcname varchar(20), qr varchar(10), fdid varchar(20), gqsj timestamp(0)"},
    {"gd",
     "th varchar(10), gqsj timestamp(0), spmc varchar(1000), zdxms integer, zdje numeric(19,4), "
     "xz varchar(8), hyk varchar(20), rqs varchar(8), pcname varchar(20), czr varchar(10), "
     "fdid varchar(20), dh2 varchar(20)"},
    {"yy",
     "dh varchar(12) pk, rqs varchar(8), xq varchar(10), jzsj timestamp(0), pcname varchar(20), "
     "fdid varchar(20), fd varchar(20), zdje numeric(19,4), ssje numeric(19,4), zffs varchar(8), "
     "zfxs varchar(20), zfs1 varchar(10), zfm1 numeric(19,4), zfdh1 varchar(30), zfs2 varchar(10), "
     "zfm2 numeric(19,4), zfdh2 varchar(30), dbjs numeric(19,4), mle numeric(19,4), zk varchar(10), "
     "zke numeric(19,4), zsl double precision, zfs integer, skr varchar(10), bc varchar(5), "
     "th varchar(5), hyk varchar(20), hykdj varchar(20), zdjf double precision, xjtk numeric(19,4), "
     "sdje numeric(19,4), zsje numeric(19,4), xsfs varchar(4), wmdz varchar(50), wmlxr varchar(10), "
     "wmdh varchar(20), wmfk varchar(6), rqsj varchar(14), qjbs smallint, jsbs smallint, yxmj smallint, "
     "yxmjje numeric(19,4), tcce numeric(19,4), spmc varchar(1000), lirun numeric(19,4), "
     "scbh varchar(3), zdzt varchar(6), rs integer, wmyfk varchar(8), wmyq varchar(200), wmbz varchar(200)"},
    {"tc",
     "id varchar(50) pk, rqs varchar(8), cs integer, sx varchar(2), dh varchar(12), bh varchar(6), "
     "mc varchar(40), mcr varchar(40), dw varchar(10), bm varchar(20), cpw varchar(10), "
     "sl double precision, fs integer, tcsl double precision, tce numeric(19,4), tcfs integer, "
     "sj timestamp(0), tcr varchar(20), pcname varchar(20), th varchar(10), fdid varchar(20), "
     "fd varchar(20), xz varchar(10), yy varchar(60), dh2 varchar(20)"},
    {"tczd",
     "dh varchar(12), cs integer, rqs varchar(8), tkfs varchar(10), tcsl double precision, "
     "tcfs integer, tce numeric(19,4), zfs1 varchar(10), zfm1 numeric(19,4), zfs2 varchar(10), "
     "zfm2 numeric(19,4), xjtk numeric(19,4), tcce numeric(19,4), tcr varchar(20), sj timestamp(0), "
     "pcname varchar(20), th varchar(10), fdid varchar(20), fd varchar(20)"},
    {"zffs", "id varchar(2), zffs varchar(10) pk, xz varchar(10), fdid varchar(20), fd varchar(20)"},
    {"paylist",
     "xz varchar(10), payxz varchar(10), paybs varchar(4), rqs varchar(8), payid varchar(10), "
     "paydh varchar(30) pk, trade_state varchar(10), out_trade_no varchar(50), time_end varchar(20), "
     "pay_amount numeric(19,4), bill_amount numeric(19,4), bank_type varchar(20), fee_type varchar(10), "
     "trade_no varchar(30), buyer_user_id varchar(20), sel smallint, txdh varchar(20), "
     "txzt varchar(10), txje numeric(19,4), tcje numeric(19,4), fxje numeric(19,4), sqtxr varchar(10), "
     "sqtxsj timestamp(0), txr varchar(10), txsj timestamp(0), dh varchar(12), czr varchar(10), "
     "pcname varchar(20), sj timestamp(0), rqsj varchar(14), ppid varchar(20), ppmc varchar(20), "
     "fdid varchar(20), fd varchar(20)"},
    {"yxsz", "id varchar(2) pk, mj smallint, mje numeric(19,4), mjje numeric(19,4), fdid varchar(20)"},
    {"myzk", "id varchar(1) pk, zkmc varchar(20), zk double precision, zksx varchar(10), fdid varchar(20)"},
    {"hyk",
     "xz varchar(10), zt varchar(4), kh varchar(20) pk, name varchar(10), cw varchar(10), "
     "sex varchar(2), dh1 varchar(20), dh2 varchar(20), srcn varchar(4), sry varchar(2), "
     "srr varchar(2), bz varchar(50), address varchar(80), languages varchar(10), backlist varchar(6), "
     "jf double precision, jffa integer, je numeric(19,4), hydj varchar(10), xfrq timestamp(0), "
     "pjxf numeric(19,4), xfen numeric(19,4), xfey numeric(19,4), xfez numeric(19,4), "
     "xfex numeric(19,4), password varchar(50), drqs varchar(8), kkrq varchar(8), kkr varchar(10), "
     "fdid varchar(20), fd varchar(20), ppid varchar(20), kkfdid varchar(20), kkfd varchar(20)"},
    {"hykdj", "hykdj varchar(20) pk, zk double precision, fdid varchar(20), ppid varchar(20)"},
    {"hykjl",
     "xz varchar(4), rqs varchar(8), sj timestamp(0), kh varchar(20), name varchar(20), cw varchar(10), "
     "czkqe numeric(19,4), czkye numeric(19,4), czkxf numeric(19,4), zfs1 varchar(10), "
     "zfm1 numeric(19,4), zfs2 varchar(10), zfm2 numeric(19,4), zsm numeric(19,4), czr varchar(10), "
     "dgr varchar(20), dh varchar(12), pcname varchar(20), fdid varchar(20)"},
    {"jfdhjl",
     "xz varchar(10), rqs varchar(8), sj timestamp(0), kh varchar(20), qjf double precision, "
     "yjf double precision, djf double precision, dhsp varchar(60), czr varchar(10), "
     "pcname varchar(20), fdid varchar(20)"},
    {"kRh",
     "rqs varchar(8), bh varchar(6), tm varchar(30), mc varchar(40), rks double precision, "
     "rkdj numeric(19,4), rke numeric(19,4), kcq double precision, kcy double precision, "
     "bz varchar(50), sj timestamp(0), czr varchar(10), pcname varchar(20), fdid varchar(20), "
     "qr varchar(6)"},
    {"kTh",
     "rqs varchar(8), bh varchar(6), tm varchar(30), mc varchar(40), tks double precision, "
     "tkdj numeric(19,4), tke numeric(19,4), kcq double precision, kcy double precision, "
     "bz varchar(50), yy varchar(30), sj timestamp(0), czr varchar(10), pcname varchar(20), "
     "fdid varchar(20), qr varchar(6)"},
    {"kCl",
     "rqs varchar(8), bh varchar(6), tm varchar(30), mc varchar(40), cls double precision, "
     "cldj numeric(19,4), cle numeric(19,4), kcq double precision, kcy double precision, "
     "bz varchar(50), yy varchar(30), sj timestamp(0), czr varchar(10), pcname varchar(20), "
     "fdid varchar(20), qr varchar(6)"},
    {"kPd",
     "rqs varchar(8), bh varchar(6), tm varchar(30), mc varchar(40), kcq double precision, "
     "kcy double precision, pypk varchar(4), cs double precision, ce numeric(19,4), bz varchar(50), "
     "yy varchar(30), sj timestamp(0), czr varchar(10), pcname varchar(20), fdid varchar(20), "
     "qr varchar(6)"},
    {"gqjl",
     "cz varchar(10), rqs varchar(8), mc varchar(60), sj timestamp(0) pk, czr varchar(10), "
     "pcname varchar(20), fdid varchar(20)"},
    {"kclog",
     "rq varchar(8), xz varchar(10), cz varchar(20), no varchar(5), log varchar(100), bz varchar(50), "
     "sj timestamp(0), rqsj varchar(14), czr varchar(10), pcname varchar(20), fdid varchar(20)"},
    {"thqu", "id varchar(2) pk, qu varchar(10), fdid varchar(20)"},
    {"th",
     "bh varchar(3) pk, th varchar(20), qu varchar(10), rs integer, zt varchar(10), fdid varchar(20), "
     "ddzt varchar(50)"},
    {"dhxx",
     "dh varchar(20) pk, xm varchar(10), cw varchar(10), dz varchar(100), bz varchar(100), "
     "yz varchar(10), xz varchar(10), hyk varchar(10), backlist smallint, rqs varchar(8), "
     "jrsj timestamp(0), pcname varchar(20), fdid varchar(20)"},
    {"rcsz",
     "id integer identity pk, xm varchar(50), lb varchar(10), je numeric(19,4), rqs varchar(8), "
     "bz varchar(80), sj timestamp(0), czr varchar(10), pcname varchar(20), fdid varchar(20)"},
    {"DataUpload",
     "TableName varchar(20), cz varchar(20), dh varchar(50), bh varchar(50), mc varchar(50), "
     "rqs varchar(10), pcname varchar(50), sj timestamp(0), jrsj timestamp(0), scsj timestamp(0), "
     "qr varchar(8)"},
    {"TempDybq",
     "sx varchar(2), fdm varchar(20), mc1 varchar(20), mc2 varchar(20), sm1 varchar(20), "
     "sm2 varchar(20), dh varchar(20), dhs varchar(10), jg varchar(10), sj timestamp(0), "
     "pcname varchar(20)"},
    {"zfsmbm", "bh varchar(2) pk, zfbm varchar(20), fdid varchar(20), fd varchar(20)"},
    {"zfsm2",
     "id varchar(4), bh varchar(6), mc varchar(40), zfbh varchar(4), zfmc varchar(40), "
     "pcname varchar(20), fdid varchar(20), fd varchar(20), qr varchar(6)"},
    {"tjbm",
     "bh varchar(2) pk, tjbm varchar(20), sl numeric(18,0), je numeric(19,4), js numeric(19,4), "
     "fdid varchar(20), fd varchar(20)"},
    {"hykczgz", "czje numeric(19,4) pk, zsje numeric(19,4), czr varchar(10), fdid varchar(20)"},
    {"syqjjl",
     "rqs varchar(8), qjsj1 timestamp(0), qjsj2 timestamp(0), pcname1 varchar(20), pcname2 varchar(20), "
     "zyye numeric(19,4), zssje numeric(19,4), zzds integer, zxj numeric(19,4), zhycz numeric(19,4), "
     "zhyzs numeric(19,4), zsy varchar(30), sy varchar(10), yye numeric(19,4), ssje numeric(19,4), "
     "mle numeric(19,4), zds integer, tcds integer, tce numeric(19,4), zks integer, zke numeric(19,4), "
     "qds integer, qde numeric(19,4), hykcz numeric(19,4), hykzs numeric(19,4), zfs1 varchar(10), "
     "zfm1 numeric(19,4), zfs2 varchar(10), zfm2 numeric(19,4), zfs3 varchar(10), zfm3 numeric(19,4), "
     "zfs4 varchar(10), zfm4 numeric(19,4), zfs5 varchar(10), zfm5 numeric(19,4), zfs6 varchar(10), "
     "zfm6 numeric(19,4), zfs7 varchar(10), zfm7 numeric(19,4), zfs8 varchar(10), zfm8 numeric(19,4), "
     "zfs9 varchar(10), zfm9 numeric(19,4), zfs10 varchar(10), zfm10 numeric(19,4), zfs11 varchar(10), "
     "zfm11 numeric(19,4), zfs12 varchar(10), zfm12 numeric(19,4), zfs13 varchar(10), "
     "zfm13 numeric(19,4), zfs14 varchar(10), zfm14 numeric(19,4), zfs15 varchar(10), "
     "zfm15 numeric(19,4), zfs16 varchar(10), zfm16 numeric(19,4), zfs17 varchar(10), "
     "zfm17 numeric(19,4), zfs18 varchar(10), zfm18 numeric(19,4), zfs19 varchar(10), "
     "zfm19 numeric(19,4), zfs20 varchar(10), zfm20 numeric(19,4), rczc numeric(19,4), "
     "rcsr numeric(19,4), xjtk numeric(19,4), qjrq varchar(8), qjr varchar(10), fdid varchar(20), "
     "fd varchar(20), qr varchar(6)"},
    {"jsgz",
     "rqs varchar(8), gzsj1 timestamp(0), gzsj2 timestamp(0), sy varchar(30), yye numeric(19,4), "
     "ssje numeric(19,4), zds integer, xj numeric(19,4), hycz numeric(19,4), hyzs numeric(19,4), "
     "mle numeric(19,4), tcds integer, tce numeric(19,4), zks integer, zke numeric(19,4), qds integer, "
     "qde numeric(19,4), zfs1 varchar(10), zfm1 numeric(19,4), zfs2 varchar(10), zfm2 numeric(19,4), "
     "zfs3 varchar(10), zfm3 numeric(19,4), zfs4 varchar(10), zfm4 numeric(19,4), zfs5 varchar(10), "
     "zfm5 numeric(19,4), zfs6 varchar(10), zfm6 numeric(19,4), zfs7 varchar(10), zfm7 numeric(19,4), "
     "zfs8 varchar(10), zfm8 numeric(19,4), zfs9 varchar(10), zfm9 numeric(19,4), zfs10 varchar(10), "
     "zfm10 numeric(19,4), zfs11 varchar(10), zfm11 numeric(19,4), zfs12 varchar(10), "
     "zfm12 numeric(19,4), zfs13 varchar(10), zfm13 numeric(19,4), zfs14 varchar(10), "
     "zfm14 numeric(19,4), zfs15 varchar(10), zfm15 numeric(19,4), zfs16 varchar(10), "
     "zfm16 numeric(19,4), zfs17 varchar(10), zfm17 numeric(19,4), zfs18 varchar(10), "
     "zfm18 numeric(19,4), zfs19 varchar(10), zfm19 numeric(19,4), zfs20 varchar(10), "
     "zfm20 numeric(19,4), rczc numeric(19,4), rcsr numeric(19,4), xjtk numeric(19,4), gzrq varchar(8), "
     "gzr varchar(10), fdid varchar(20), fd varchar(20), pcname varchar(20), qr varchar(6), "
     "zlr numeric(19,4), zensong numeric(19,4)"},
    {"rjs",
     "rqs varchar(8), xq varchar(6), yye numeric(19,4), yyedx varchar(50), ssje numeric(19,4), "
     "zds integer, pjxf numeric(19,4), zsl double precision, zfs integer, pjjg numeric(19,4), "
     "mle numeric(19,4), tuican numeric(19,4), qde numeric(19,4), zkds integer, zke numeric(19,4), "
     "tce numeric(19,4), dbe numeric(19,4), wme numeric(19,4), tcds integer, dbds integer, "
     "wmds integer, tcp double precision, dbp double precision, wmp double precision, "
     "hykcz numeric(19,4), hykzs numeric(19,4), zlr numeric(19,4), dbjs numeric(19,4), "
     "zensong numeric(19,4), zaos numeric(19,4), wus numeric(19,4), wans numeric(19,4), "
     "yxs numeric(19,4), skr varchar(50), zfs1 varchar(10), zfm1 numeric(19,4), zfs2 varchar(10), "
     "zfm2 numeric(19,4), zfs3 varchar(10), zfm3 numeric(19,4), zfs4 varchar(10), zfm4 numeric(19,4), "
     "zfs5 varchar(10), zfm5 numeric(19,4), zfs6 varchar(10), zfm6 numeric(19,4), zfs7 varchar(10), "
     "zfm7 numeric(19,4), zfs8 varchar(10), zfm8 numeric(19,4), zfs9 varchar(10), zfm9 numeric(19,4), "
     "zfs10 varchar(10), zfm10 numeric(19,4), zfs11 varchar(10), zfm11 numeric(19,4), "
     "zfs12 varchar(10), zfm12 numeric(19,4), zfs13 varchar(10), zfm13 numeric(19,4), "
     "zfs14 varchar(10), zfm14 numeric(19,4), zfs15 varchar(10), zfm15 numeric(19,4), "
     "zfs16 varchar(10), zfm16 numeric(19,4), zfs17 varchar(10), zfm17 numeric(19,4), "
     "zfs18 varchar(10), zfm18 numeric(19,4), zfs19 varchar(10), zfm19 numeric(19,4), "
     "zfs20 varchar(10), zfm20 numeric(19,4), rczc numeric(19,4), rcsr numeric(19,4), "
     "xjtk numeric(19,4), jsrq timestamp(0), jsr varchar(10), fdid varchar(20), fd varchar(20)"},
    {"xspx",
     "rqs varchar(8), bh varchar(6), mc varchar(30), sl double precision, je numeric(19,4), "
     "dw varchar(10), bm varchar(10), tjrq timestamp(0), tjr varchar(10), fdid varchar(20), "
     "fd varchar(20)"},
    {"xspxlj",
     "rqs1 varchar(8), rqs2 varchar(8), bh varchar(6), mc varchar(30), sl double precision, "
     "je numeric(19,4), dw varchar(10), bm varchar(10), tjrq timestamp(0), tjr varchar(10), "
     "fdid varchar(20), pcname varchar(20)"},
    {"tchart1",
     "id integer pk, rqs1 varchar(8), rqs2 varchar(8), mc varchar(20), mc2 varchar(50), "
     "sl double precision, je numeric(19,4), fdid varchar(20), pcname varchar(20)"},
    {"kRhlj",
     "rqs1 varchar(8), rqs2 varchar(8), bh varchar(6), tm varchar(30), mc varchar(40), "
     "rks double precision, rke numeric(19,4), fdid varchar(20), pcname varchar(20)"},
    {"fxbm",
     "rqs varchar(8), bh varchar(2), bm varchar(20), sl double precision, fs integer, je numeric(19,4), "
     "js numeric(19,4), fdid varchar(20)"},
    {"fxbmlj",
     "rqs1 varchar(8), rqs2 varchar(8), bh varchar(2), bm varchar(20), sl double precision, fs integer, "
     "je numeric(19,4), js numeric(19,4), pcname varchar(20), fdid varchar(20)"},
    {"fxsd",
     "rqs varchar(8), xz varchar(10), t0 double precision, t1 double precision, t2 double precision, "
     "t3 double precision, t4 double precision, t5 double precision, t6 double precision, "
     "t7 double precision, t8 double precision, t9 double precision, t10 double precision, "
     "t11 double precision, t12 double precision, t13 double precision, t14 double precision, "
     "t15 double precision, t16 double precision, t17 double precision, t18 double precision, "
     "t19 double precision, t20 double precision, t21 double precision, t22 double precision, "
     "t23 double precision, fdid varchar(20)"},
    {"fxqu",
     "rqs varchar(8), xz varchar(10), A double precision, B double precision, C double precision, "
     "D double precision, E double precision, F double precision, G double precision, "
     "H double precision, I double precision, J double precision, K double precision, "
     "L double precision, M double precision, N double precision, fdid varchar(20)"},
    {"fxgl",
     "id integer, rqs varchar(8), mc varchar(20), mc2 varchar(20), sl double precision, "
     "je numeric(19,4), pcname varchar(20), fdid varchar(20)"},
};

// Columns deliberately wider than documented: each receives values of a wider
// source column or a composition of several (for example an order line's name
// is "配" + component name + "\" + the component's 规格 text).
const TableColumns kWidened[] = {
    {"zcp", "cpw varchar(20), cpw2 varchar(20), cpw3 varchar(20), cpw4 varchar(20)"},
    {"zfsm2", "mc varchar(60)"},
    {"taocan", "zmc varchar(60), cmc varchar(61)"},
    {"taocandp2", "mca varchar(61), mcb varchar(61)"},
    {"cp", "mc varchar(75), mcr varchar(60), cpw varchar(20), czr varchar(40), skr varchar(40), th varchar(20)"},
    {"cpzfsm", "mc varchar(75), zf varchar(40)"},
    {"gd", "th varchar(20), czr varchar(40)"},
    {"yy", "zfxs varchar(100), skr varchar(40), th varchar(20), wmdz varchar(100)"},
    {"tc", "mc varchar(75), mcr varchar(60), cpw varchar(20), tcr varchar(40), th varchar(20)"},
    {"tczd", "tcr varchar(40), th varchar(20)"},
    {"paylist", "sqtxr varchar(40), txr varchar(40), czr varchar(40)"},
    {"hyk", "hydj varchar(20), kkr varchar(40)"},
    {"hykjl", "czr varchar(40)"},
    {"jfdhjl", "czr varchar(40)"},
    {"hykczgz", "czr varchar(40)"},
    {"kRh", "mc varchar(60), czr varchar(40)"},
    {"kTh", "mc varchar(60), czr varchar(40)"},
    {"kCl", "mc varchar(60), czr varchar(40)"},
    {"kPd", "mc varchar(60), czr varchar(40)"},
    {"gqjl", "czr varchar(40)"},
    {"kclog", "czr varchar(40)"},
    {"dhxx", "hyk varchar(20)"},
    {"rcsz", "czr varchar(40)"},
    {"DataUpload", "mc varchar(75)"},
    {"syqjjl", "zsy varchar(1000), sy varchar(40), qjr varchar(40)"},
    {"jsgz", "sy varchar(1000), gzr varchar(40)"},
    {"rjs", "skr varchar(1000), jsr varchar(40)"},
    {"xspx", "mc varchar(75), bm varchar(20), tjr varchar(40)"},
    {"xspxlj", "mc varchar(75), bm varchar(20), tjr varchar(40)"},
    {"kRhlj", "mc varchar(60)"},
    {"fxgl", "mc2 varchar(50)"},
};

// Keys and numbers added to documented tables, and tables of our own.
const TableColumns kAdded[] = {
    {"gqjl", "id integer identity pk"},       // two sold-out changes in one second are two rows
    {"DataUpload", "id integer identity pk"}, // a queued change is marked by its own id
    {"yydhjs", "rqs varchar(8) pk, dhjs integer"},
    {"czjl", "id integer identity pk, xz varchar(20), nr varchar(400), th varchar(20), je numeric(19,4), czrbh varchar(4), "
             "czr varchar(40), sqrbh varchar(4), sqr varchar(40), pcname varchar(20), rqs varchar(8), sj timestamp(0), fdid varchar(20)"},
    {"hykcy", "id integer identity pk, kh varchar(30), je numeric(19,4), lx varchar(20), sm varchar(200), dh varchar(20), "
              "zt varchar(10), clsm varchar(100), pcname varchar(20), rqs varchar(8), czr varchar(40), sj timestamp(0), fdid varchar(20)"},
    {"hykls", "jkey varchar(40) pk, xz varchar(10), kh varchar(30), je numeric(19,4), jf numeric(19,4), dh varchar(20), zt varchar(10), "
              "pcname varchar(20), fdid varchar(20), sj timestamp(0), clsj timestamp(0)"},
    {"sccw", "id integer pk, cw varchar(400), sj timestamp(0), cs integer, xcsj timestamp(0)"},
    {"kRhlj", "wrks double precision, wrke numeric(19,4)"},  // the pending part of a barcode's purchases
    {"hykpp", "kh varchar(30), hyk jsonb, sj timestamp(0)"},
};

// The type text also carries the marks " identity" and " pk", in that order, so comparing two
// types compares key and identity as well.
struct Column {
    QString name, type;
    bool operator==(const Column &o) const { return name == o.name && type == o.type; }
};

// Cuts each item at its first space: "id integer identity pk" becomes the name "id" and the type
// "integer identity pk". Whatever follows the name stays together, so "double precision" needs no
// special case.
QVector<Column> ParseColumns(const char *text) {
    QVector<Column> cols;
    for (const QString &item : QString::fromUtf8(text).split(QStringLiteral(", "))) {
        const int space = item.indexOf(QLatin1Char(' '));
        cols.append({item.left(space).toLower(), item.mid(space + 1)});
    }
    return cols;
}

// Gives 60 for "varchar(60)" and also for "varchar(60) pk", since only the start of the text is
// matched. Any other type gives -1, so it cannot pass as the wider one.
int Width(const QString &type) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^varchar\\((\\d+)\\)")).match(type);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// name -> columns as the database reports them, in table order.
QMap<QString, QVector<Column>> ActualColumns(TADOConnection *conn) {
    TADOQuery q(conn);
    // Reads the catalog directly because it gives key, identity and full type in one pass. Dropped
    // columns keep their row in pg_attribute and system columns have numbers below 1, so both are
    // filtered out; relkind 'r' leaves ordinary tables only.
    q.SetSQL(QStringLiteral(
        "select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '', "
        "exists (select 1 from pg_index i where i.indrelid = c.oid and i.indisprimary and a.attnum = any(i.indkey)) "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
        "where n.nspname = 'public' and c.relkind = 'r' order by c.relname, a.attnum"));
    q.Open();
    QMap<QString, QVector<Column>> tables;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QString type = q.Value(r, 2).toString();
        // format_type spells types out in full: "character varying(20)" has to become
        // "varchar(20)" and "timestamp(0) without time zone" has to become "timestamp(0)" to match
        // the lists above.
        type.replace(QStringLiteral("character varying"), QStringLiteral("varchar"));
        type.replace(QStringLiteral(" without time zone"), QString());
        // Identity is added before pk, the same order the expected lists use; the other way round,
        // equal columns would compare as different.
        if (q.Value(r, 3).toBool()) type += QStringLiteral(" identity");
        if (q.Value(r, 4).toBool()) type += QStringLiteral(" pk");
        tables[q.Value(r, 0).toString()].append({q.Value(r, 1).toString(), type});
    }
    return tables;
}

// Every row of a query, fields joined by "|", rows by ";".
QString Rows(TADOConnection *conn, const QString &sql) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    QStringList rows;
    // A result such as "1|A;2|B" depends on the row order, so queries returning several rows need
    // an order by. Where a null has to be told from an empty text, the query itself turns it into
    // '-' with coalesce.
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < q.FieldCount(); ++c) fields << TField(q.Value(r, c)).AsString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

// Collects what a run reports.
struct Recorder : UpgradeSink {
    // The log keeps growing over all runs that use the same Recorder, while ClearLists empties the
    // three lists. Tests therefore take a new Recorder for each run whose log they count.
    QStringList log, applied, failed, skipped;
    void Log(const QString &line) override { log << line; }
    void ClearLists() override { applied.clear(), failed.clear(), skipped.clear(); }
    void Applied(const QString &s) override { applied << s; }
    void Failed(const QString &s) override { failed << s; }
    void Skipped(const QString &s) override { skipped << s; }
    // Counts lines in which the pattern is found anywhere, so a caller who means a whole line has
    // to anchor it with ^ and $.
    int Count(const QString &pattern) const { return log.filter(QRegularExpression(pattern)).size(); }
};

// The box shown after a run with failures; %1 is the number of failed steps. Tests compare the
// full text, line breaks included.
const QString kFailureMessage = QStringLiteral(
    "注意！更新新版数据库过程中有%1项失败！可能是电脑已经打开了其他该收银系统相关软件导致更新失败。\r\n"
    "您可以继续使用收银系统，但可能会有部分新功能无法使用。\r\n"
    "建议关闭所有收银系统相关软件，再重启该收银系统重试更新数据库。");

// Works on a database that already has all steps applied and recorded. Tests either check it as it
// is or wind parts of it back before running the upgrade again.
class SchemaTemplateTest : public DbTest {};

// Works on a database without any tables, for the first start and for upgrades that build
// everything.
class EmptyDatabaseTest : public DbTest {
protected:
    void SetUp() override {
        // The flag has to be set before the base set-up runs; afterwards it would come too late
        // for the database that the test works on.
        emptyDatabase = true;
        DbTest::SetUp();
    }
    // The copyright row a first start leaves, without the program ending.
    void CreateVersionRow() {
        Exec(QStringLiteral("CREATE TABLE copyright (id varchar(10),sjkbb varchar(10),ppmc varchar(20),"
                            "fdid varchar(20),fd varchar(20),ppid varchar(20))"));
        // 20161117 is below the first step, 20161118, so the following upgrade runs all steps. The
        // row must exist beforehand, because without it RunUpgrade would take the first-start path
        // with its announcement and the end of the program.
        Exec(QStringLiteral("insert into copyright (id,sjkbb) values ('1','20161117')"));
    }
    // Runs as a till with a user in front of it: boxes are shown, so the calling test needs a
    // ModalScript in place first. Without a connection of its own the run uses dm->conn, and an
    // empty mode leaves the choice of steps to the version and the records.
    UpgradeResult Upgrade(Recorder *rec, const QString &mode = QString(), TADOConnection *conn = nullptr) {
        UpgradeOptions o;
        o.identity = Session();
        o.mode = mode;
        o.sink = rec;
        o.interactive = true;
        return RunUpgrade(conn ? conn : dm->conn, o);
    }
    // Two tills upgrading at once, each on a connection of its own (`prefix`
    // 0 and 1) without asking anything. False when either of them threw.
    bool UpgradeFromTwoTills(const QString &prefix, UpgradeResult results[2]) {
        // Session() is shared by the whole process, so the identity is copied once, before the
        // threads start. Both tills then only read the same constant copy.
        const TillSession identity = WithStoreDefaults(Session());
        // Each thread writes only the element of its own number, here and in `results`, so no lock
        // is needed.
        bool errors[2] = {false, false};
        auto till = [&](int i) {
            try {
                // Each till needs a database session of its own: the two have to meet inside
                // PostgreSQL, as two computers would, and a shared connection could not show that.
                TADOConnection conn(prefix + QString::number(i));
                conn.ConnectionString = testdb::ConnectionString(dbName);
                conn.Open();
                UpgradeOptions o;
                o.identity = identity;
                // Message boxes are widgets and belong to the main thread, so a run in a worker
                // thread must not ask anything.
                o.interactive = false;
                results[i] = RunUpgrade(&conn, o);
                conn.Close();
            } catch (const std::exception &) {
                // An exception that leaves a thread's function ends the whole program. It is
                // turned into a flag here, and the caller fails its test on that.
                errors[i] = true;
            }
        };
        std::thread a(till, 0), b(till, 1);
        // Both threads must have ended before `results` and `errors` are read.
        a.join();
        b.join();
        return !errors[0] && !errors[1];
    }
    // The name is lowered because PostgreSQL stores unquoted names that way: the table created as
    // kRh is found as krh.
    bool TableExists(const QString &name) {
        return Count(QStringLiteral("select count(*) from pg_class where relname=:n and relkind='r'"),
                     {{QStringLiteral("n"), name.toLower()}}) == 1;
    }
    bool ColumnExists(const QString &table, const QString &column) {
        return Count(QStringLiteral("select count(*) from information_schema.columns "
                                    "where table_name=:t and column_name=:c"),
                     {{QStringLiteral("t"), table.toLower()}, {QStringLiteral("c"), column.toLower()}}) == 1;
    }
};

// Builds the expectation in layers: the documented columns, then the wider types, then the added
// columns, then two corrections of keys. The order matters, since a column can be widened only
// once its documented form is there, and added columns stand at the end of their table.
TEST_F(SchemaTemplateTest, EveryTableHasItsDocumentedColumnsTypesAndKeys) {
    QMap<QString, QVector<Column>> expected;
    for (const TableColumns &t : kDocumentedTables) expected[QString::fromLatin1(t.table).toLower()] = ParseColumns(t.columns);
    for (const TableColumns &t : kWidened) {
        QVector<Column> &cols = expected[QString::fromLatin1(t.table).toLower()];
        for (const Column &w : ParseColumns(t.columns)) {
            // A widened column has to exist in the documented list already. A misspelt name in
            // kWidened stops the test here and does not silently add a column.
            auto it = std::find_if(cols.begin(), cols.end(), [&](const Column &c) { return c.name == w.name; });
            ASSERT_NE(it, cols.end()) << t.table << "." << w.name.toStdString();
            // Only wider, never narrower or of another kind.
            ASSERT_TRUE(it->type.startsWith(QStringLiteral("varchar("))) << t.table << "." << w.name.toStdString();
            ASSERT_GT(Width(w.type), Width(it->type)) << t.table << "." << w.name.toStdString();
            // Replaces only the width and keeps what follows the closing bracket, so a key column
            // "varchar(10) pk" widened to varchar(20) would become "varchar(20) pk".
            it->type = w.type + it->type.mid(it->type.indexOf(QLatin1Char(')')) + 1);
        }
    }
    // Appending fits the database, where alter table adds columns at the end. For a table that is
    // not documented, such as yydhjs, the map makes a new entry.
    for (const TableColumns &t : kAdded) expected[QString::fromLatin1(t.table).toLower()] += ParseColumns(t.columns);
    // tchart1 is keyed per till: each till numbers its own rows from 1.
    for (Column &c : expected[QStringLiteral("tchart1")])
        if (c.name == QLatin1String("pcname")) c.type += QStringLiteral(" pk");
    // gqjl keeps its time column, but the row id is the key.
    for (Column &c : expected[QStringLiteral("gqjl")])
        if (c.name == QLatin1String("sj")) c.type.remove(QStringLiteral(" pk"));

    const QMap<QString, QVector<Column>> actual = ActualColumns(dm->conn);
    // Compares the sets of table names first. The loop below goes through the expected tables
    // only, so an unexpected extra table shows up here and nowhere else.
    EXPECT_EQ(actual.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // value() gives an empty list for a missing table, so that table is reported as a
        // difference and the others are still checked.
        const QVector<Column> got = actual.value(it.key());
        QStringList want, have;
        for (const Column &c : it.value()) want << c.name + QLatin1Char(' ') + c.type;
        for (const Column &c : got) have << c.name + QLatin1Char(' ') + c.type;
        // Comparing the joined text checks order, type and marks at once, and a failure prints the
        // whole table side by side.
        EXPECT_EQ(have.join(QStringLiteral(", ")).toStdString(), want.join(QStringLiteral(", ")).toStdString())
            << "table " << it.key().toStdString();
    }
    // The one column made not null by an upgrade step.
    EXPECT_EQ(Scalar(QStringLiteral("select is_nullable from information_schema.columns "
                                    "where table_name='gd' and column_name='gqsj'")),
              QStringLiteral("NO"));
    // No column has a default of its own (identity columns aside).
    EXPECT_EQ(Count(QStringLiteral("select count(*) from information_schema.columns "
                                   "where table_schema='public' and column_default is not null")),
              0);
}

TEST_F(SchemaTemplateTest, SeedRows) {
    struct Case {
        const char *sql;
        // Expected result in the form Rows() gives. The word LATEST is replaced by the newest
        // step's name before comparing, so the text does not change with each new step.
        const char *rows;
    };
    // The business date depends on the day the database was built, so the first case checks only
    // its length, 8. Two cases near the end belong together: one counts 47 rights columns, the
    // other 45 that are set, which leaves exactly the two excluded ones.
    const Case cases[] = {
        {"select id,sjkbb,ppmc,fdid,fd,ppid,pdm,pdz,pdh,length(yyrq) from copyright",
         "1|LATEST|Quilla收银|900001|江南店|qv01|Quilla收银|江南大道中188号|020-88886666|8"},
        {"select bh,bm,sl,je,js,fdid,fd,printer,printerqd from bm order by bh",
         "00|全部|0|0|0|900001|江南店|不打印|不带切刀;01|饭食|0|0|0|900001|江南店|不打印|不带切刀;"
         "02|汤类|0|0|0|900001|江南店|不打印|不带切刀;03|粉面|0|0|0|900001|江南店|不打印|不带切刀;"
         "04|小食|0|0|0|900001|江南店|不打印|不带切刀;05|饮品|0|0|0|900001|江南店|不打印|不带切刀;"
         "90|其它|0|0|0|900001|江南店|不打印|不带切刀"},
        {"select id,bh,mc,dw,bm,cpw,jg,py,qpy,t9num,tm,tmt9num from zcp order by id",
         "000001|000001|牛肉饭|份|饭食|厨房|20|NRFAN|NIUROUFAN|67326|code0001|26330001;"
         "000002|000002|鸡腿饭|份|饭食|厨房|22|JTFAN|JITUIFAN|58326|code0002|26330002;"
         "000003|000003|培根炒饭|份|饭食|厨房|25|PGCFAN|PEIGENCHAOFAN|742326|code0003|26330003;"
         "000004|001000|瑶柱炖汤|份|汤类|厨房|18|YZDTANG|YAOZHUDUNTANG|9938264|code1000|26331000;"
         "000005|001001|花旗参竹丝鸡炖汤|份|汤类|厨房|20|HQCZSJDTANG|HUAQICANZHUSIJIDUNTANG|47297538264|code1001|26331001;"
         "000006|002000|牛腩粉|碗|粉面|厨房|20|NNFEN|NIUNANFEN|66336|code2000|26332000;"
         "000007|002001|牛肉面|碗|粉面|厨房|25|NRMIAN|NIUROUMIAN|676426|code2001|26332001;"
         "000008|003000|饺子|碗|小食|厨房|20|JZI|JIAOZI|594|code3000|26333000;"
         "000009|004000|可口可乐|杯|饮品|不打印|5|KKKLE|KEKOUKELE|55553|code4000|26334000;"
         "000010|004001|雪碧|杯|饮品|不打印|6|XBI|XUEBI|924|code4001|26334001"},
        // What every sample product shares, the defaults of the later steps included.
        {"select distinct coalesce(jgv::text,'-'),coalesce(gqsj::text,'-'),dbjs,bqdy,mrgg,gg,ggfs,zkfa,jffa,fdid,fd,"
         "taocan,photobs,gq,kc,kms,kbjs,kbzq,kscrq,kgqrq,tjhj,tjhs,tzkfa,tjffa,tkms,sel,mrzk,tjbm1,yxmj,yxdebj,jxc "
         "from zcp",
         "-|-|打包不加收|不打贴纸|中||常规规格|0|0|900001|江南店|单品|无图片|0|0|0|0|0|20170101|21170101|0|0|N|N|N|0|100|"
         "厨部|0|0|0"},
        {"select bh,cpw,fdid,fd from cpw order by bh", "01|厨房|900001|江南店;02|水吧|900001|江南店"},
        {"select id,bh,zfbm,zfmc,js,fdid from zfsm order by id",
         "0001|9001|一般做法|免冰|0|900001;0002|9002|一般做法|少冰|0|900001;0003|9003|一般做法|加冰|0|900001;"
         "0004|9100|一般做法|加蛋|2|900001"},
        {"select bh,zfbm,fdid,fd from zfsmbm", "01|一般做法|900001|江南店"},
        {"select bh,tjbm,sl,je,js,fdid from tjbm order by bh",
         "01|厨部|0|0|0|900001;02|味部|0|0|0|900001;03|粉面|0|0|0|900001;04|酒水|0|0|0|900001;10|楼杂|0|0|0|900001"},
        {"select id,zffs,xz,fdid,fd from zffs order by id",
         "01|现金|现金支付|900001|江南店;02|会员卡|储值卡|900001|江南店;03|银联卡|支付平台|900001|江南店;"
         "04|支付宝|支付平台|900001|江南店;05|微信|支付平台|900001|江南店;06|百度|外卖平台|900001|江南店;"
         "07|美团|外卖平台|900001|江南店;08|饿了么|外卖平台|900001|江南店"},
        {"select hykdj,zk,fdid,ppid from hykdj order by zk", "钻石卡|8|900001|qv01;黄金卡|9|900001|qv01"},
        {"select id,mj,mje,mjje,fdid from yxsz order by id",
         "01|0|100|10|900001;02|0|500|50|900001;03|0|1000|100|900001"},
        {"select id,zkmc,coalesce(zk::text,'-'),zksx,fdid from myzk order by id",
         "1|全单9折|90|全单折扣|900001;2|单品8折|80|单品折扣|900001;3||-|单品折扣|900001;4||-|单品折扣|900001;"
         "5||-|单品折扣|900001;6||-|单品折扣|900001;7||-|单品折扣|900001;8||-|单品折扣|900001"},
        {"select string_agg(id||qu, ',' order by id), min(fdid) from thqu",
         "01A,02B,03C,04D,05E,06F,07G,08H,09I,10J,11K,12L,13M,14N|900001"},
        {"select bh,th,qu,rs,zt,ddzt,fdid from th order by bh",
         "001|1号台|A|0|空闲|空闲|900001;002|2号台|A|0|空闲|空闲|900001;003|3号台|A|0|空闲|空闲|900001;"
         "004|4号台|B|0|空闲|空闲|900001;005|5号台|B|0|空闲|空闲|900001;006|6号台|C|0|空闲|空闲|900001;"
         "007|7号台|C|0|空闲|空闲|900001;008|8号台|C|0|空闲|空闲|900001"},
        {"select pcname,xz,fdid from pcname", "POS1|主机|900001"},
        {"select id,fdid,fd,coalesce(xdsldj,'-'),coalesce(tcdp2fa,'-') from setmy", "aaaa|900001|江南店|-|-"},
        {"select id,fdid,fd,xdsldj,tcdp2fa,hyjzk,zcpxs,t9cx,htdyms,fjz,dbjs,yyms,kbzqyj,zcms,phonems,hyksjk,sjtbbf,"
         "coalesce(payid,'-'),mlgz,mljq,zkfacz,zkfagdj,zkfayx,zkfahyjz,zktc,zkmj,xpmcms,zcyzd,htdy,zcth,xpzfq,xpzfh,"
         "zcpgqxs,wpaywx,wpayzfb,kcts,thms,thmss from setall",
         "1|900001|江南店|叠加数量|套餐优先|会员价不参与其他折扣|有图片版|模糊查询|分单打印|可反结账|0.5|餐饮模式|20|"
         "快餐模式|关闭电话查找|使用本地数据库|数据不同步备份到互联网|-|不抹零|分|智能折扣方案|修改单价后不参与其他折扣|"
         "按折扣率低的优先|会员价后不再使用会员折扣|套餐不参与折扣|折扣商品不参与满减|一行显示|打印压桌单|后台简易打印|"
         "可选择输入台号|小票做法备注前加空格|小票做法备注一行显示|菜单显示已沽清的商品|0|0|1|自动流水号模式|2"},
        {"select kh,bh,username,ygjb,fdid,fd,szkxx,smtzke,bjzjhj,bjzxsbb from kcuser",
         "00010001|0000|管理员|总经理|900001|江南店|0|0|0|0"},
        // The administrator holds every one of the 47 rights but the two prohibitions.
        {"select count(*) from kcuser, jsonb_each(to_jsonb(kcuser)) e where e.value::text='1' and e.key in "
         "(select column_name from information_schema.columns where table_name='kcuser' and data_type='smallint' and column_name<>'xgmm' "
         "and column_name not in ('bjzjhj','bjzxsbb'))",
         "45"},
        {"select count(*) from information_schema.columns where table_name='kcuser' and data_type='smallint' and column_name<>'xgmm'", "47"},
        // the seeded administrator is marked to set a password of its own at the first login
        {"select xgmm from kcuser", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rows(dm->conn, QString::fromUtf8(c.sql)),
                  QString::fromUtf8(c.rows).replace(QLatin1String("LATEST"), Latest()))
            << c.sql;
    // the seeded administrator's default password is stored hashed, as every other
    const QString stored = Scalar(QStringLiteral("select password from kcuser where bh='0000'"));
    // Two separate conditions: the stored text is a hash, and that hash is still recognised as the
    // one of the default password.
    EXPECT_TRUE(password::IsHashed(stored)) << qPrintable(stored);
    EXPECT_TRUE(password::StoresDefault(stored));
    // One record for each recorded step. The 15 early steps write none, which is why this is 93
    // and not 108.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from uddata where fdid='900001'")), 93 + Newer());
}

// The data sets of the data modules open with their design-time texts on the
// schema the upgrade builds (the one reporting text with placeholders aside).
TEST_F(SchemaTemplateTest, DataModuleDataSetsOpenOnTheSchema) {
    QList<TADODataSet *> sets;
    // Collects the data sets that hang directly below the three modules, so one added to a module
    // later is tested without a change here.
    for (QObject *module : {static_cast<QObject *>(dm), static_cast<QObject *>(dmsz), static_cast<QObject *>(dmi)})
        sets << module->findChildren<TADODataSet *>(Qt::FindDirectChildrenOnly);
    // Guards the loop: if the search found nothing, the test would otherwise pass without having
    // opened a single data set.
    ASSERT_GT(sets.size(), 50);
    for (TADODataSet *d : sets) {
        // The program may put another query into a data set while it runs. Setting the design text
        // again makes the result independent of tests that ran before.
        d->SetSQL(d->DesignCommandText);
        // Opening sends the query to the database, so a table or column the schema lacks shows up
        // as an exception, reported with its text.
        EXPECT_NO_THROW(d->Open()) << d->DesignCommandText.toStdString();
        d->Close();
    }
}

// Names composed from the longest product name, size mark and variant fit every
// column that receives them.
TEST_F(SchemaTemplateTest, LongestComposedNamesFit) {
    // PostgreSQL counts characters and not bytes for varchar(n), so 60 Chinese characters fill a
    // varchar(60) exactly. The size mark makes the component 61 long, which is the width of
    // taocan.cmc. The order line has 1 + 61 + 1 + 10 = 73 characters and has to fit a varchar(75).
    const QString name(60, QChar(u'鸡'));  // as long as zcp.mc takes
    const QString spec(10, QChar(u'杯'));  // as long as a variant (zcp.dgg1, taocan.cgg)
    const QString component = QStringLiteral("大") + name;                        // a component or plan item with its size
    const QString line = QStringLiteral("配") + component + QStringLiteral("\\") + spec;  // its order line
    struct Case {
        const char *table, *key, *column;  // key: the primary key column to fill, if any
        QString value;
    };
    const Case cases[] = {
        {"zcp", "bh", "mc", name},          {"taocan", nullptr, "cmc", component}, {"taocandp2", "fa", "mca", component},
        {"taocandp2", "fa", "mcb", component}, {"cp", "id", "mc", line},            {"cpzfsm", nullptr, "mc", line},
        {"tc", "id", "mc", line},           {"xspx", nullptr, "mc", line},         {"xspxlj", nullptr, "mc", line},
        {"DataUpload", nullptr, "mc", line},
    };
    // Supplies a different key for each row. taocandp2 is filled twice and would otherwise fail on
    // its key and not on a width; the numbers stay short enough for its two-character key.
    int n = 0;
    for (const Case &c : cases) {
        QString columns = QString::fromLatin1(c.column), values = QStringLiteral(":v");
        QVariantMap params{{QStringLiteral("v"), c.value}};
        if (c.key) {
            columns += QLatin1Char(',') + QString::fromLatin1(c.key), values += QStringLiteral(",:k");
            params.insert(QStringLiteral("k"), QString::number(++n));
        }
        // PostgreSQL refuses a text that is too long and does not cut it, so a column that is too
        // narrow throws here.
        EXPECT_NO_THROW(Exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(QString::fromLatin1(c.table), columns, values),
                             params))
            << c.table << "." << c.column;
    }
}

// The keys added to the documented tables do what they are for.
TEST_F(SchemaTemplateTest, AddedKeys) {
    // Two sold-out changes in the same second are both kept.
    for (int i = 0; i < 2; ++i)
        Exec(QStringLiteral("insert into gqjl (cz,rqs,mc,sj) values ('沽清','20261212','牛肉饭','2026-12-12 12:00:00')"));
    // The time column holds whole seconds, so both rows carry the same sj. With sj as the key the
    // second insert would already have failed.
    EXPECT_EQ(Count(QStringLiteral("select count(distinct id) from gqjl")), 2);
    // Chart rows: each till numbers from 1; one till cannot use a number twice.
    Exec(QStringLiteral("insert into tchart1 (id,pcname) values (1,'POS1'),(1,'POS2')"));
    // The key is made of id and pcname together, so number 1 is free for each till but taken once
    // that till has used it.
    EXPECT_THROW(Exec(QStringLiteral("insert into tchart1 (id,pcname) values (1,'POS1')")), EDatabaseError);
    // Queued changes of one second are told apart by their id.
    Exec(QStringLiteral("insert into DataUpload (TableName,cz,jrsj,qr) values ('yy','添加','2026-12-12 12:00:00','未上传'),"
                        "('yy','添加','2026-12-12 12:00:00','未上传')"));
    EXPECT_EQ(Count(QStringLiteral("select count(distinct id) from DataUpload")), 2);
    // One bill counter per business date.
    Exec(QStringLiteral("insert into yydhjs (rqs,dhjs) values ('20261212',1)"));
    EXPECT_THROW(Exec(QStringLiteral("insert into yydhjs (rqs,dhjs) values ('20261212',2)")), EDatabaseError);
}

// Follows one database through three starts. The first makes only the version row and asks the
// program to end, the second runs all steps, and the third finds the current version and does
// nothing.
TEST_F(EmptyDatabaseTest, FirstSecondAndThirdStart) {
    // First start: nothing can be read, so no identity either.
    Session().StoreId.clear(), Session().StoreName.clear(), Session().BrandId.clear(), Session().BrandName.clear();
    // Has to exist before the run, because the announcement is a modal box that would otherwise
    // wait for a click. It also collects the texts over all three starts, so the later size of 1
    // means that no further box came.
    ModalScript script;
    Recorder first;
    UpgradeResult r = Upgrade(&first);
    EXPECT_TRUE(r.newDatabase);
    // The run only sets the mark to end. The test clears it before the second start, or the check
    // there would still see this one.
    EXPECT_TRUE(app::Terminated());
    EXPECT_EQ(app::ExitCode(), 0) << "the database made as announced: a planned end";
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("感谢使用Quilla收银系统，系统未发现数据库，现在将自动建立数据库并"
                                                         "初始化。\r\n完成后请重新启动收银系统使用。谢谢！")});
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    // No step is reached on a first start, not even its heading is logged.
    EXPECT_TRUE(first.log.isEmpty());
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select id,sjkbb,ppmc,fdid,fd,ppid from copyright")),
              QStringLiteral("1|20161117||||"));
    // The version table is the only one so far; the others come at the next start.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pg_tables where schemaname='public'")), 1);

    // Second start: the start sequence has filled the identity with its defaults.
    app::ResetTerminate();
    Session().StoreId = QStringLiteral("900001"), Session().StoreName = QStringLiteral("江南店");
    Session().BrandId = QStringLiteral("qv01"), Session().BrandName = QStringLiteral("Quilla收银");
    // Fixes both the weekday, as 2026-12-13 is a Sunday, and the time that must turn up in the
    // step records below.
    qclock::SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 15)));
    Recorder second;
    r = Upgrade(&second);
    EXPECT_FALSE(r.newDatabase);
    EXPECT_FALSE(app::Terminated());
    EXPECT_EQ(r.failed, 0);
    // Succeeded counts results and not steps: 15 early and 93 recorded steps make 108, and the
    // step for the two cooking notes tables reports two successes, which gives 109.
    EXPECT_EQ(r.succeeded, 109 + Newer());  // 108 steps up to 20261217, the cooking notes step counts twice
    EXPECT_EQ(second.Count(QStringLiteral("^【\\d{8}】版本更新：$")), 108 + Newer());
    EXPECT_EQ(second.Count(QStringLiteral("^成功更新【\\d{8}】版本$")), 93 + Newer());
    // Ten of the early steps report success without a table name, which leaves just a space in the
    // text.
    EXPECT_EQ(second.log.count(QStringLiteral("成功更新 表...")), 10);
    EXPECT_EQ(second.log.count(QStringLiteral("成功更新zfsm表...")), 2);
    // First and last log line together show that the steps ran in order of their dates, from the
    // first early one to the newest.
    EXPECT_EQ(second.log.first(), QStringLiteral("【20161118】版本更新："));
    EXPECT_EQ(second.log.at(1), QStringLiteral("成功更新bm表..."));
    EXPECT_EQ(second.log.last(), QStringLiteral("成功更新【%1】版本").arg(Latest()));
    EXPECT_EQ(second.applied.size(), 93 + Newer());
    EXPECT_TRUE(second.failed.isEmpty());
    EXPECT_TRUE(second.skipped.isEmpty());
    EXPECT_EQ(script.Texts().size(), 1);  // no failure message
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), Latest());
    // Identity written by the identity step, business date and weekday of today (a Sunday).
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select ppmc,fdid,fd,ppid,yyrq,xq from copyright")),
              QStringLiteral("Quilla收银|900001|江南店|qv01|20261213|星期天"));
    // The time comes from the test clock, which stands still, so the earliest and the latest
    // record are equal. The number of different names shows that no step was recorded twice.
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select min(sj)::text,max(sj)::text,count(distinct okrqs) from uddata")),
              QStringLiteral("2026-12-13 09:30:15|2026-12-13 09:30:15|%1").arg(93 + Newer()));
    // The first record is 20170105, the first step after the early ones.
    EXPECT_EQ(Scalar(QStringLiteral("select okrqs from uddata order by id limit 1")), QStringLiteral("20170105"));

    // Third start: every step is passed by the version.
    Recorder third;
    r = Upgrade(&third);
    // Neither a success nor a failure is counted for a step that the version has already passed.
    EXPECT_EQ(r.succeeded + r.failed, 0);
    // The heading is still logged for each step. As the log holds nothing else, the steps were
    // passed by the version before their records were looked at; a look at the records would have
    // logged a skip line for each.
    EXPECT_EQ(third.log.size(), 108 + Newer());
    EXPECT_EQ(third.Count(QStringLiteral("^【\\d{8}】版本更新：$")), 108 + Newer());
    EXPECT_TRUE(third.applied.isEmpty() && third.failed.isEmpty() && third.skipped.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from uddata")), 93 + Newer());
    EXPECT_EQ(script.Texts().size(), 1);
}

// Runs the step 20170110 alone on several dates, to check the weekday it writes, the change from
// Saturday to Sunday included.
TEST_F(SchemaTemplateTest, BusinessDateStepWritesTodaysWeekday) {
    // 2027-03-02 is a Tuesday, the days around it are not.
    const std::pair<QDate, const char *> cases[] = {
        {QDate(2027, 3, 1), "星期一"}, {QDate(2027, 3, 2), "星期二"}, {QDate(2027, 3, 6), "星期六"},
        {QDate(2027, 3, 7), "星期天"}};
    // Each round takes away what the step makes, its record and the version above it. The other
    // steps lie above the lowered version too but still have their records, so they are skipped.
    // The drops have no "if exists": a later round works only because the round before it made the
    // tables and columns again.
    for (const auto &[date, weekday] : cases) {
        // Undo the bill table step, so that it alone runs again.
        Exec(QStringLiteral("drop table yy; drop table yydhjs; alter table copyright drop column yyrq, drop column xq; "
                            "delete from uddata where okrqs='20170110'; update copyright set sjkbb='20170108'"));
        // Has to be set before the run, because the step writes the date and weekday of the clock
        // into the version row.
        qclock::SetNow(QDateTime(date, QTime(8, 0)));
        Recorder rec;
        UpgradeOptions o;
        o.identity = Session();
        o.sink = &rec;
        o.interactive = false;
        RunUpgrade(dm->conn, o);
        // Makes sure that this step and no other produced the row checked next. If something else
        // ran as well, the test ends here.
        ASSERT_EQ(rec.applied, QStringList{QStringLiteral("20170110")});
        // For the first case the row must read "20270301|星期一".
        EXPECT_EQ(Rows(dm->conn, QStringLiteral("select yyrq,xq from copyright")),
                  date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('|') + QString::fromUtf8(weekday));
    }
}

// The start-up sequence on a new database: the first start creates the version
// table and ends before the business day and the login; the second start
// upgrades in the hidden upgrade window and goes on to the login.
TEST_F(EmptyDatabaseTest, StartUpOnANewDatabase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // From here on the start-up works in the temporary folder, as till POS1 and offline, so the
    // settings of the computer running the test have no influence.
    qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
    qputenv("QUILLA_DATA_ROOT", (dir.path() + QStringLiteral("/D")).toUtf8());
    qputenv("QUILLA_COMPUTERNAME", "POS1");
    qputenv("QUILLA_ONLINE", "0");
    // Runs at any way out of the test, a failed ASSERT included. Timers, window, environment and
    // the mark to end belong to the whole process and would disturb the tests that follow.
    const auto cleanUp = qScopeGuard([] {
        qt->exitTimer->stop();
        qt->modeSwitchTimer->stop();
        qt->hide();
        for (const char *v : {"QUILLA_PROGRAM_DIR", "QUILLA_DATA_ROOT", "QUILLA_COMPUTERNAME", "QUILLA_ONLINE"})
            qunsetenv(v);
        app::ResetTerminate();
    });
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    EnsureWindow(QStringLiteral("Tdl"));
    Session().StoreId.clear(), Session().StoreName.clear(), Session().BrandId.clear(), Session().BrandName.clear();
    // Emptied so that the check after the first start means something: a date still standing from
    // the fixture could not show whether the business-day check had run.
    Session().BusinessDate.clear();
    if (uddata) uddata->hide();  // an earlier test may have opened it
    app::ResetTerminate();
    // Class names of the dialogs shown, in order. The tests look for "Tdl" among them to see
    // whether the start-up got that far.
    auto classes = [](const QVector<modal::Shown> &shown) {
        QStringList c;
        for (const modal::Shown &s : shown) c << s.className;
        return c;
    };

    ModalScript first;
    qt->StartUp();
    EXPECT_TRUE(app::Terminated());
    EXPECT_EQ(app::ExitCode(), 0);
    EXPECT_EQ(first.Texts(), QStringList{QStringLiteral("感谢使用Quilla收银系统，系统未发现数据库，现在将自动建立数据库并"
                                                        "初始化。\r\n完成后请重新启动收银系统使用。谢谢！")});
    // The announcement was the only text, and the sequence stopped before this dialog was opened.
    EXPECT_FALSE(classes(first.Shown()).contains(QStringLiteral("Tdl")));
    EXPECT_TRUE(Session().BusinessDate.isEmpty());  // no business-day check
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select id,sjkbb from copyright")), QStringLiteral("1|20161117"));
    // The first start made the version table and ran no step, although it went through the whole
    // start-up.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pg_tables where schemaname='public'")), 1);

    app::ResetTerminate();
    // Stopped together with the mark to end, so that nothing started by the first start can fire
    // during the second one.
    qt->exitTimer->stop();
    ModalScript second;
    // Answers the dialogs of the second start. For any other than `dl` it returns 0; for `dl` it
    // fills in the user the rest of the start-up needs and returns 1.
    second.Then([](QDialog *d) {
        if (d != dl) return 0;
        Session().UserNo = QStringLiteral("0000");
        Session().UserName = QStringLiteral("管理员");
        Session().UserRole = QStringLiteral("总经理");
        return 1;
    });
    qt->StartUp();
    EXPECT_FALSE(app::Terminated());
    EXPECT_TRUE(classes(second.Shown()).contains(QStringLiteral("Tdl")));
    // The failure message begins with this word, so an empty result means that no step failed,
    // whatever other boxes were shown.
    EXPECT_TRUE(second.Texts().filter(QStringLiteral("注意！")).isEmpty());
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), Latest());
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select ppmc,fdid,fd,ppid from copyright")),
              QStringLiteral("Quilla收银|900001|江南店|qv01"));
    EXPECT_EQ(Session().BusinessDate, QStringLiteral("20261212"));
    // The window must have been made by the start-up, since the lines below read its log, but it
    // stays hidden from the user.
    ASSERT_NE(uddata, nullptr);
    EXPECT_FALSE(uddata->isVisible());
    const QStringList log = uddata->log->toPlainText().split(QLatin1Char('\n'));
    // The same totals as for a direct run: the window receives all 108 headings and lists the 93
    // recorded steps, one to a line.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^【\\d{8}】版本更新：$"))).size(), 108 + Newer());
    EXPECT_EQ(uddata->appliedList->toPlainText().split(QLatin1Char('\n')).size(), 93 + Newer());
}

// A step that breaks in its middle leaves nothing behind, is counted and
// listed, and succeeds at the next start once the cause is gone.
TEST_F(EmptyDatabaseTest, FailedStepIsUndoneAndRetried) {
    // The version row is made by hand so that the run goes straight to the steps.
    CreateVersionRow();
    // In the way of the third of the four stock tables.
    Exec(QStringLiteral("create table kCl (x int)"));
    ModalScript script;
    Recorder first;
    UpgradeResult r = Upgrade(&first);
    EXPECT_EQ(r.failed, 1);
    // One less than the 109 of a complete run. The steps after the failed one still run, a failure
    // does not stop the upgrade.
    EXPECT_EQ(r.succeeded, 108 + Newer());
    EXPECT_EQ(first.failed, QStringList{QStringLiteral("20170131")});
    EXPECT_EQ(first.applied.size(), 92 + Newer());
    // The database's message can go over several lines; (?s) lets the dot match line breaks so
    // that the pattern reaches the closing bracket.
    EXPECT_EQ(first.Count(QStringLiteral("(?s)^更新【20170131】版本失败！错误原因:<.*\"kcl\" already exists.*>$")), 1);
    EXPECT_EQ(script.Texts(), QStringList{kFailureMessage.arg(1)});
    // Neither the tables created before the failing statement nor the column after it.
    EXPECT_FALSE(TableExists(QStringLiteral("kRh")));
    EXPECT_FALSE(TableExists(QStringLiteral("kTh")));
    // The column would have come after the failing statement. Together with the two missing tables
    // this shows that the step ran in one transaction and was taken back as a whole.
    EXPECT_FALSE(ColumnExists(QStringLiteral("setall"), QStringLiteral("kbzqyj")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from uddata where okrqs='20170131'")), 0);
    // 93 recorded steps less the failed one. A record for it would make the next start skip it for
    // good.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from uddata")), 92 + Newer());
    // Not the current version; but the early steps all passed and are not run again.
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), QStringLiteral("20161228"));

    // The cause removed, the next start applies the one step and raises the version.
    Exec(QStringLiteral("drop table kCl"));
    Recorder second;
    // The version stands at 20161228, the last early step, so all 93 recorded steps lie above it.
    // 92 of them are skipped because of their records, and the one without a record runs.
    r = Upgrade(&second);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.succeeded, 1);
    EXPECT_EQ(second.applied, QStringList{QStringLiteral("20170131")});
    EXPECT_EQ(second.skipped.size(), 92 + Newer());
    // Each skipped step is put in the list and logs a line with its reason.
    EXPECT_EQ(second.log.count(QStringLiteral("跳过【20170105】版本的更新，因该版本已更新过了。")), 1);
    EXPECT_EQ(script.Texts().size(), 1);
    // The version rises only now that no step is open any more.
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), Latest());
    EXPECT_TRUE(TableExists(QStringLiteral("kRh")) && TableExists(QStringLiteral("kCl")));
    // The value shows that the step ran to its end, past the tables and on to the column and its
    // content.
    EXPECT_EQ(Scalar(QStringLiteral("select kbzqyj from setall")), QStringLiteral("20"));
}

// An early step is decided by the version alone: one that fails is undone and
// counted, and at the next start it runs again together with every early step
// that already succeeded, which now fail on their own tables.
TEST_F(EmptyDatabaseTest, FailedEarlyStepIsUndone) {
    // An early step has no record in uddata, so a failure can be remembered only by keeping the
    // version low. This test shows what that means for the next start.
    CreateVersionRow();
    Exec(QStringLiteral("create table zfsmbm (x int)"));  // the second table of the cooking notes step
    ModalScript script;
    Recorder first;
    UpgradeResult r = Upgrade(&first);
    EXPECT_EQ(r.failed, 1);
    // 109 less the two successes that this step would have reported.
    EXPECT_EQ(r.succeeded, 107 + Newer());  // the cooking notes step would have counted two
    EXPECT_EQ(first.log.count(QStringLiteral("更新zfsm表失败！")), 1);
    // The step's first table could be created, yet no success is logged for it, because the step
    // counts only as a whole.
    EXPECT_EQ(first.log.count(QStringLiteral("成功更新zfsm表...")), 0);
    EXPECT_FALSE(TableExists(QStringLiteral("zfsm")));
    // The recorded steps all run and are recorded even though an early step before them failed.
    EXPECT_EQ(first.applied.size(), 93 + Newer());
    EXPECT_EQ(script.Texts(), QStringList{kFailureMessage.arg(1)});
    // Unlike a failed recorded step, a failed early one leaves the version where it was. Raised to
    // 20161228, it would pass over the failed step at the next start.
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), QStringLiteral("20161117"));

    Exec(QStringLiteral("drop table zfsmbm"));
    Recorder second;
    r = Upgrade(&second);
    EXPECT_EQ(second.log.count(QStringLiteral("成功更新zfsm表...")), 2);
    EXPECT_EQ(second.log.count(QStringLiteral("成功更新 表...")), 1);  // the step without statements
    // The two cooking notes tables and the one step without statements.
    EXPECT_EQ(r.succeeded, 3);
    // Of the 15 early steps one now succeeds with its two tables and one has nothing to do; the
    // other 13 try to make what already exists.
    EXPECT_EQ(r.failed, 13);
    // The recorded steps are protected by their records, although the version is below all of
    // them.
    EXPECT_EQ(second.skipped.size(), 93 + Newer());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zfsm")), 4);
    // The script has collected two boxes by now, so the last one is checked.
    EXPECT_EQ(script.Texts().last(), kFailureMessage.arg(13));
}

// "全部更新" on a database whose version lies below recorded steps: each step
// that creates a table or adds a column fails on what exists, the steps made of
// updates succeed again, and the version stays.
TEST_F(SchemaTemplateTest, UpgradeAllRunsRecordedStepsAgain) {
    // Only the version is wound back, the records stay. In the mode "全部更新" the records do not
    // count, so all steps above 20170206 run again.
    Exec(QStringLiteral("update copyright set sjkbb='20170206'"));
    // A name that differs from the session's: the identity step runs again and must not write the
    // session's name over it.
    Exec(QStringLiteral("update copyright set fd='旧店名'"));
    ModalScript script;
    Recorder rec;
    // `interactive` is left at its default, under which the box with the number of failures
    // appears; the script above takes it.
    UpgradeOptions o;
    o.identity = Session();
    o.mode = QStringLiteral("全部更新");
    o.sink = &rec;
    const UpgradeResult r = RunUpgrade(dm->conn, o);
    // 62 recorded steps up to 20261217 (and every later one) lie above the version; the identity, payment-name
    // and promotion tiers steps leave what they once wrote as the shop has it
    // now, making gd.gqsj not null holds again, and the indexes and takeaway
    // columns are made only where they are missing.
    EXPECT_EQ(rec.applied, (QStringList{QStringLiteral("20170207"), QStringLiteral("20170226"), QStringLiteral("20170316"),
                                        QStringLiteral("20170329"),
                                        QStringLiteral("20261212"), QStringLiteral("20261213"), QStringLiteral("20261214"),
                                        QStringLiteral("20261215"), QStringLiteral("20261216"),
                                        QStringLiteral("20261217")} + StepsAfter20261217()));
    // 10 successes and 53 failures make 63 steps, the same number that the second run below skips.
    EXPECT_EQ(r.succeeded, 10 + Newer());
    EXPECT_EQ(r.failed, 53);
    EXPECT_EQ(rec.failed.size(), 53);
    EXPECT_TRUE(rec.skipped.isEmpty());
    EXPECT_EQ(script.Texts(), QStringList{kFailureMessage.arg(53)});
    // The failures keep the version from rising, even though the newest step succeeded.
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), QStringLiteral("20170206"));
    EXPECT_EQ(Scalar(QStringLiteral("select fd from copyright")), QStringLiteral("旧店名"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from uddata")), 93 + Newer());  // nothing recorded twice
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yxsz")), 3);

    // Any other mode skips what uddata holds: nothing runs, the version stays.
    Recorder skip;
    // The same options are used again with another mode and sink, so the two runs differ in
    // nothing else.
    o.mode = QStringLiteral("忽略已成功更新的内容");
    o.sink = &skip;
    const UpgradeResult r2 = RunUpgrade(dm->conn, o);
    EXPECT_EQ(r2.succeeded + r2.failed, 0);
    // Each step above the version has its record and is skipped. The early steps lie below the
    // version and do not appear.
    EXPECT_EQ(skip.skipped.size(), 63 + Newer());
    EXPECT_EQ(skip.Count(QStringLiteral("^跳过【\\d{8}】版本的更新，因该版本已更新过了。$")), 63 + Newer());
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), QStringLiteral("20170206"));
}

// A bill of one settled line that a refund before the profit correction gave
// back in part: made `made`, `back` given back.
void RefundedBefore(TADOConnection *conn, const QString &dh, double made, double back) {
    // For made 32 and back 24 the bill stands at 8, while its profit is still the full 32. The
    // cost fields of the line are 0, so the corrected profit must equal what is left of the price.
    conn->Execute(QStringLiteral("insert into yy (dh,rqs,zdje,ssje,lirun) values (:dh,'20261211',:z,:z,:l)"),
                  {{QStringLiteral("dh"), dh}, {QStringLiteral("z"), made - back}, {QStringLiteral("l"), made}});
    conn->Execute(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,sl,jg,jsdj,dbjsdj,qr) "
                                 "values (:id,:dh,'20261211','000001','牛肉饭',1,:j,0,0,'已落单')"),
                  {{QStringLiteral("id"), dh + QStringLiteral("L")}, {QStringLiteral("dh"), dh}, {QStringLiteral("j"), made - back}});
    // The refund row carries the line's id with "/1" added and the amount given back, from which
    // the correction can work out the difference.
    conn->Execute(QStringLiteral("insert into tc (id,rqs,cs,dh,bh,mc,sl,tcsl,tce,xz) "
                                 "values (:id,'20261211',1,:dh,'000001','牛肉饭',1,1,:b,'结账后退单')"),
                  {{QStringLiteral("id"), dh + QStringLiteral("L/1")}, {QStringLiteral("dh"), dh}, {QStringLiteral("b"), back}});
}

// The profit correction of bills refunded before a refund lowered it runs
// once at the upgrade; every step run again ("全部更新", the early steps
// too) leaves every table as it found it: the corrected profits, and what
// the shop changed since in rows that steps once seeded or marked.
TEST_F(SchemaTemplateTest, EveryStepRunAgainLeavesTheDataAsItFoundIt) {
    // Expected after the correction: 32 - 24 = 8 for B1 and 12 - 8 = 4 for B2. Lowering the profit
    // a second time would give -16 and -4, so a repeated correction cannot go unnoticed.
    RefundedBefore(dm->conn, QStringLiteral("B1"), 32, 24);
    RefundedBefore(dm->conn, QStringLiteral("B2"), 12, 8);
    // a database the correction has not reached yet
    Exec(QStringLiteral("delete from uddata where okrqs>='20261221'; update copyright set sjkbb='20261220'"));
    UpgradeOptions o;
    o.identity = Session();
    o.interactive = false;
    Recorder first;
    o.sink = &first;
    // Must succeed completely, because the state reached here is what the later runs are compared
    // with.
    ASSERT_EQ(RunUpgrade(dm->conn, o).failed, 0);
    ASSERT_TRUE(first.applied.contains(QStringLiteral("20261221")));
    const QString corrected = QStringLiteral("B1|8;B2|4");
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select dh,lirun from yy order by dh")), corrected);

    // what the shop did since: sample products and a department deleted, a
    // promotion tier deleted, a payment method named 储值卡, a user on the
    // default password whom the upgrade did not mark and who lacks rights the
    // steps once gave every user, the brand renamed in the console (this
    // till's session still holds the old name); options, a product, a
    // department and a table other than the steps once wrote into them
    Exec(QStringLiteral("delete from zcp; delete from bm where bh='90'; delete from yxsz where id='02'; "
                        "insert into zffs (id,zffs,xz) values ('09','储值卡','储值卡'); update copyright set ppmc='新品牌'"));
    // This user has the default password but no mark to change it, and lacks several rights. Steps
    // that once set marks or rights for all users would show up here if they did so again.
    Exec(QStringLiteral("insert into kcuser (bh,username,password,xgmm,hszzs,zkfa,yxmj,std) values ('0009','新员工',:pw,0,0,0,0,0)"),
         {{QStringLiteral("pw"), QString::fromLatin1(kDefaultPassword)}});
    Exec(QStringLiteral("update setall set yyms='超市模式',zcms='中餐模式',dbjs=1,mlgz='抹零到角',kcts=0,kbzqyj=5; "
                        "insert into zcp (id,bh,mc,taocan,photobs,gq,kc,jxc,mrzk,tjbm1,sel,yxmj) "
                        "values ('000100','000100','啤酒','套餐','有图片',1,5,1,90,'酒水',1,1); "
                        "update bm set printer='厨房打印机' where bh='01'; update th set ddzt='已预订' where bh='001'"));
    // Kept so that it can be put back after each run; the version row is part of the comparison.
    const QString version = Scalar(QStringLiteral("select sjkbb from copyright"));
    // Taken after all of the shop's changes, so any later difference comes from the repeated
    // steps.
    const auto before = tabledigest::Digests(dm->conn);

    // From 20161228 all recorded steps run again. The empty version sorts below every name, so the
    // early steps run again as well.
    for (const char *from : {"20161228", ""}) {
        Exec(QStringLiteral("update copyright set sjkbb=:v"), {{QStringLiteral("v"), QString::fromLatin1(from)}});
        Recorder again;
        o.sink = &again;
        o.mode = QStringLiteral("全部更新");
        const UpgradeResult r = RunUpgrade(dm->conn, o);
        // Makes sure the correction really ran again; otherwise unchanged profits would prove
        // nothing.
        EXPECT_TRUE(again.applied.contains(QStringLiteral("20261221"))) << from;
        EXPECT_GT(r.failed, 0) << from;  // the steps that make tables and columns fail on them, undone
        // The test lowered the version itself, so it restores it before comparing. What is then
        // left as a difference was made by a step.
        Exec(QStringLiteral("update copyright set sjkbb=:v"), {{QStringLiteral("v"), version}});
        // An empty list means that no table changed. If one did, the failure names it.
        EXPECT_EQ(tabledigest::Differences(before, tabledigest::Digests(dm->conn)), QStringList()) << from;
    }
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select dh,lirun from yy order by dh")), corrected);
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select bh from zcp")), QStringLiteral("000100"));  // no sample product back
    // Seven departments are seeded and the shop deleted one. A step that seeded again would bring
    // back the seventh.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from bm")), 6);
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select id from yxsz order by id")), QStringLiteral("01;03"));
    // The method the shop added under this name was neither renamed nor doubled.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs where zffs='储值卡'")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select xgmm from kcuser where bh='0009'")), QStringLiteral("0"));
    EXPECT_EQ(Scalar(QStringLiteral("select ppmc from copyright")), QStringLiteral("新品牌"));
}

// A data step whose record in uddata cannot be written is undone with it:
// applied but not recorded, it would run as new at the next start.
TEST_F(SchemaTemplateTest, AStepNotRecordedIsUndone) {
    RefundedBefore(dm->conn, QStringLiteral("B1"), 32, 24);
    // The old records are deleted before the constraint is added, since PostgreSQL checks existing
    // rows when it adds one. From then on just the record of 20261221 is refused, while the step's
    // own update would succeed.
    Exec(QStringLiteral("delete from uddata where okrqs>='20261221'; update copyright set sjkbb='20261220'; "
                        "alter table uddata add constraint no_correction check (okrqs<>'20261221')"));
    Recorder rec;
    UpgradeOptions o;
    o.identity = Session();
    o.interactive = false;
    o.sink = &rec;
    const UpgradeResult r = RunUpgrade(dm->conn, o);
    EXPECT_EQ(rec.failed, QStringList{QStringLiteral("20261221")});
    EXPECT_EQ(r.failed, 1);
    // Still the uncorrected 32: the update was taken back together with the refused record.
    EXPECT_EQ(Scalar(QStringLiteral("select lirun from yy where dh='B1'")), QStringLiteral("32"));

    Exec(QStringLiteral("alter table uddata drop constraint no_correction"));
    // Assigned and not declared anew, because o.sink keeps pointing at this object.
    rec = Recorder();
    EXPECT_EQ(RunUpgrade(dm->conn, o).failed, 0);
    // Only this step is left to run. Any step after it was recorded in the first run, despite the
    // failure before it.
    EXPECT_EQ(rec.applied, QStringList{QStringLiteral("20261221")});
    EXPECT_EQ(Scalar(QStringLiteral("select lirun from yy where dh='B1'")), QStringLiteral("8"));
}

// The version is compared character by character. "2017" is the beginning of "20170105" and so
// sorts below it, but above "20161228": all recorded steps run and no early one does. "20161227"
// lets exactly one early step through.
TEST_F(SchemaTemplateTest, VersionComparedAsText) {
    struct Case {
        const char *version;
        int applied;  // recorded steps that run (none is in uddata any more)
        int early;    // early steps that run
    };
    const Case cases[] = {
        {"20170228", 42 + Newer(), 0},  // 20170229, 20170230 and every later step
        {"2017", 93 + Newer(), 0},      // shorter text: below every 2017 step
        {"20161227", 93 + Newer(), 1},
    };
    for (const Case &c : cases) {
        // Without records nothing is skipped, so the number of steps that run depends on the
        // version alone.
        Exec(QStringLiteral("delete from uddata"));
        Exec(QStringLiteral("update copyright set sjkbb=:v"), {{QStringLiteral("v"), QString::fromLatin1(c.version)}});
        Recorder rec;
        UpgradeOptions o;
        o.identity = Session();
        o.sink = &rec;
        o.interactive = false;
        RunUpgrade(dm->conn, o);
        // The tables already exist, so many steps fail. Success and failure both mean that the
        // step was tried, and that is what is counted here.
        const int ran = rec.applied.size() + rec.failed.size();
        EXPECT_EQ(ran, c.applied) << c.version;
        // Early steps log a line ending in "表..." or "表失败！", which recorded steps do not, so the
        // pattern counts the early ones whatever their outcome.
        EXPECT_EQ(rec.Count(QStringLiteral("表(\\.\\.\\.|失败！)$")), c.early) << c.version;
    }
}

// Two tills starting on one new database at once: one upgrades, the other
// waits for it and then finds the current version.
TEST_F(EmptyDatabaseTest, ConcurrentUpgradesLeaveOneSchema) {
    // With the version row in place both tills go straight to the steps, where they compete for
    // the same tables.
    CreateVersionRow();
    UpgradeResult results[2];
    ASSERT_TRUE(UpgradeFromTwoTills(QStringLiteral("concurrent"), results));
    EXPECT_EQ(results[0].failed + results[1].failed, 0);
    // Which till gets there first is open, so the sum is checked: together they report exactly one
    // complete upgrade.
    EXPECT_EQ(results[0].succeeded + results[1].succeeded, 109 + Newer());
    // The till that waited did nothing at all. Without this line, an upgrade shared out between
    // the two would also give the right sum.
    EXPECT_TRUE(results[0].succeeded == 0 || results[1].succeeded == 0);
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")), Latest());
    // Both numbers in the text are filled from the one argument, so the count of records and the
    // count of different steps must be the same.
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select count(*),count(distinct okrqs) from uddata")), QStringLiteral("%1|%1").arg(93 + Newer()));
    // The number of seeded payment methods; steps run twice would have doubled them or failed on
    // their key.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zffs")), 8);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pcname")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kcuser")), 1);
}

// Two tills on one empty database: one creates the version table, the other
// finds it instead of failing on it.
TEST_F(EmptyDatabaseTest, ConcurrentFirstStartsCreateOneVersionRow) {
    // No version row this time, so the tills already compete for making the table.
    UpgradeResult results[2];
    ASSERT_TRUE(UpgradeFromTwoTills(QStringLiteral("first"), results));
    // Exactly one till reports a new database, never both and never neither.
    EXPECT_NE(results[0].newDatabase, results[1].newDatabase);
    // The till that found the row went on and ran the upgrade in the same call, which is why the
    // version is already the newest one after a single start of each.
    EXPECT_EQ(Rows(dm->conn, QStringLiteral("select count(*),max(sjkbb) from copyright")), QStringLiteral("1|") + Latest());
}

TEST_F(SchemaTemplateTest, UpgradeWindow) {
    // The test makes the window itself, and the button on the main window has to show this very
    // object and not another one.
    auto *w = new Tuddata;
    // Opened without waiting by the main window's "数据库更新".
    ASSERT_NE(qt->databaseUpdateButton, nullptr);
    EXPECT_EQ(qt->databaseUpdateButton->text(), QStringLiteral("数据库更新"));
    qt->databaseUpdateButton->click();
    EXPECT_TRUE(w->isVisible());
    // A modal window would hold up the click until it was closed, and the test could not go on.
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("更新数据库"));
    EXPECT_EQ(w->UpgradeMode, QStringLiteral("忽略已成功更新的内容"));
    EXPECT_EQ(w->modeBox->currentText(), QStringLiteral("忽略已成功更新的内容"));
    EXPECT_TRUE(w->log->toPlainText().isEmpty());
    QStringList items;
    for (int i = 0; i < w->fromVersionBox->count(); ++i) items << w->fromVersionBox->itemText(i);
    // 15 early versions, a separator line and 87 entries after it.
    ASSERT_EQ(items.size(), 15 + 1 + 87);
    EXPECT_EQ(items.first(), QStringLiteral("20161118"));
    EXPECT_EQ(items.at(14), QStringLiteral("20161228"));
    EXPECT_EQ(items.at(15), QStringLiteral("--------"));
    EXPECT_EQ(items.at(16), QStringLiteral("20170105"));
    EXPECT_EQ(items.last(), QStringLiteral("20170402"));
    EXPECT_EQ(items.indexOf(QStringLiteral("20170221")), items.indexOf(QStringLiteral("20170220")) + 1);
    EXPECT_FALSE(items.contains(QStringLiteral("20170403")));

    // The button runs the upgrade in the mode of the list.
    Exec(QStringLiteral("update copyright set sjkbb='20170402'"));
    // Stays in place for both clicks. The first run only skips and must show no box, so the single
    // text found at the end belongs to the second run.
    ModalScript script;
    w->upgradeButton->click();
    // Version 20170402 leaves the steps from 20170403 on, and all of them have their records. The
    // list shows one name to a line, so the first seven are written with their line breaks and the
    // newer ones joined on.
    EXPECT_EQ(w->skippedList->toPlainText(), (QStringList{QStringLiteral("20170403\n20261212\n20261213\n20261214\n20261215\n20261216\n20261217")} + StepsAfter20261217()).join(QLatin1Char('\n')));
    EXPECT_TRUE(w->appliedList->toPlainText().isEmpty());
    EXPECT_TRUE(w->log->toPlainText().endsWith(QStringLiteral("【%1】版本更新：\n跳过【%1】版本的更新，因该版本已更新过了。").arg(Latest())));

    // Choosing another entry has to change UpgradeMode at once, since the button starts the run in
    // that mode.
    w->modeBox->setCurrentIndex(1);
    EXPECT_EQ(w->UpgradeMode, QStringLiteral("全部更新"));
    w->upgradeButton->click();
    // Emptied at the start of the run; the names skipped by the first click must not remain next
    // to the new results.
    EXPECT_TRUE(w->skippedList->toPlainText().isEmpty());
    // Only 20170403 fails on what exists. The later steps make things only where they are missing
    // or can be repeated, so they succeed.
    EXPECT_EQ(w->failedList->toPlainText(), QStringLiteral("20170403"));
    EXPECT_EQ(script.Texts(), QStringList{kFailureMessage.arg(1)});
    const QString log = w->log->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("更新【20170403】版本失败！错误原因:<"))) << log.toStdString();
    // A picture of the window after a run, kept when QUILLA_SCREEN_DIR names a folder.
    const QString screens = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    if (!screens.isEmpty()) {
        // Lets waiting layout and paint events finish, so that the picture shows the lists as they
        // are after the run.
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(screens + QStringLiteral("/uddata.png")));
    }

    // Showing again clears the log and restores the mode; the lists keep the last run.
    w->FormShow();
    // The mode goes back to the harmless choice each time the window is shown, so "全部更新" has to be
    // chosen anew for every visit.
    EXPECT_EQ(w->UpgradeMode, QStringLiteral("忽略已成功更新的内容"));
    EXPECT_TRUE(w->log->toPlainText().isEmpty());
    EXPECT_EQ(w->failedList->toPlainText(), QStringLiteral("20170403"));
    w->hide();
    // The test made the window and has to delete it; it is hidden first so that no open window is
    // left to the tests after it.
    delete w;
}

}  // namespace
