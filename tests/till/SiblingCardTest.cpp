// Two stores of one brand, each till a process of its own with its own
// database and its store's own login on the brand's database. Store A, a new
// store whose levels are the brand's (another store keeps them), opens a
// card with its card editor, recharges it and sells a bill with it; store C's
// till then reaches that card at every entry point a cashier or manager uses
// (the member window by number and by phone, the supermarket's 会员, the
// checkout's 会员卡 with no card attached, the recharge, the points
// exchange, the member list, the card's details and history, the refund) and
// no card of another brand nor a store's copy at any of them.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "backoffice/MemberAdminStore.h"
#include "backoffice/MemberCardEditor.h"
#include "backoffice/MemberPageStore.h"
#include "checkout/CheckoutWindow.h"
#include "checkout/MemberCardViewer.h"
#include "checkout/MemberLookup.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeStore.h"
#include "checkout/RefundStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "order/SettleOrder.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "support/ModalScript.h"
#include "support/NewCardEditor.h"
#include "support/DishLines.h"
#include "support/RefundRun.h"
#include "support/TestDb.h"
#include "support/TillRace.h"
#include "sync/StoreLogins.h"
#include "till/SupermarketScreen.h"

namespace {

void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
// Types into an edit as keys, through its key filter (Chinese text too).
void Type(QLineEdit *e, const QString &text) {
    e->setFocus();
    e->clear();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &release);
    }
}

const QString kCard = QStringLiteral("8101"), kPhone = QStringLiteral("13900000101");
const QString kOtherBrand = QStringLiteral("9101"), kOtherPhone = QStringLiteral("13900000901");  // store B, brand qv02
const QString kCopy = QStringLiteral("8105"), kCopyPhone = QStringLiteral("13900000105");         // a copy of store A's

// The till's member cards on the brand's database, through the link `connection`.
void LinkMembers(const QString &connection) {
    if (dmi->connOS->Connected()) dmi->connOS->Close();
    dmi->connOS->ConnectionString = connection;
    dmi->connOS->Open();
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = memberdb::kInternetChoice;
    Session().BrandId = QStringLiteral("qv01");
    Session().SyncMode = 0;
    Session().UserNo = QStringLiteral("0000");
}

void Products() {
    for (const auto &p : {std::pair{"800001", "牛肉饭"}, std::pair{"800002", "可口可乐"}})
        InsertInto(dm->conn, QStringLiteral("zcp"),
                   {{"id", QLatin1String(p.first)},
                    {"bh", QLatin1String(p.first)},
                    {"mc", QString::fromUtf8(p.second)},
                    {"jg", QString::fromLatin1(p.first) == QLatin1String("800001") ? 18.5 : 5.0},
                    {"dw", QString::fromUtf8("份")},
                    {"ggfs", QString::fromUtf8("常规规格")},
                    {"zkfa", 0}});
}

// Open lines of this till: 牛肉饭 18.5 and `cokes` 可口可乐 at 5.
double OpenOrder(int cokes) { return dishlines::Put(cokes + 1, Session().TillName, Session().BusinessDate); }

QString Figure(double v) { return FloatToStr(fen::Round(v)); }

}  // namespace

// ---------------------------------------------------------------- store C's till

// Store C's till (its own process and database): QUILLA_MEMBER_LINK is its
// store login's link to the brand's database.
class SiblingStoreTill : public DbTest {
protected:
    void SetUp() override {
        link = qEnvironmentVariable("QUILLA_MEMBER_LINK");
        if (link.isEmpty()) GTEST_SKIP() << "runs as store C's till of SiblingCards";
        DbTest::SetUp();
        qputenv("QUILLA_PRINTER_DIR", printerDir.path().toUtf8());
        TIniFile ini(QDir(qEnvironmentVariable("QUILLA_PROGRAM_DIR")).filePath(QStringLiteral("set.ini")));
        ini.WriteString(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("false"));
        ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
        Session().StoreId = QStringLiteral("900003");
        Session().StoreName = QString::fromUtf8("江北店");
        Session().ReceiptPrinter = QStringLiteral("POS58");
        Session().ReceiptPort = QStringLiteral("USB");
        LinkMembers(link);
        GrantSessionUserEveryRight();
        prn.get();
        prn->ReadCutterMode();
        Products();
    }
    void TearDown() override {
        if (link.isEmpty()) return;
        Session().MemberCardNo.clear();
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        qunsetenv("QUILLA_PRINTER_DIR");
        DbTest::TearDown();
    }
    // The member window (会员) given `input`: the card it attached and what
    // its viewer showed (number, balance, level).
    static QString AttachByLookup(const QString &input) {
        members::DetachMemberCard();
        QString shown;
        ModalScript script;
        script.Then([&](QDialog *d) {
            if (auto *w = qobject_cast<Thyks *>(d)) {
                w->cardEdit->setText(input);
                Click(w->okButton);
            }
            return 0;
        });
        script.Then([&](QDialog *d) {
            if (auto *v = qobject_cast<Thyk *>(d))
                shown =
                    v->cardNumber->text() + QLatin1Char('|') + v->balance->text() + QLatin1Char('|') + v->level->text();
            return 0;
        });
        ExecOrderFunction(QString::fromUtf8("会员"));
        return Session().MemberCardNo + QLatin1Char(' ') + shown;
    }
    // The open order checked out by 会员卡 with no card attached: the
    // checkout's member window attaches `input`'s card. The bills written.
    int CheckoutByCard(const QString &input) {
        members::DetachMemberCard();
        OpenOrder(2);
        RefreshOrderSummary();
        ModalScript script;
        script.Then([](QDialog *d) {
            if (auto *w = qobject_cast<Tjz *>(d)) {
                for (int i = 1; i <= 9; ++i)
                    if (w->zf[i]->text() == QString::fromUtf8("会员卡")) Click(w->zf[i]);
                for (int i = 1; i <= 9; ++i)
                    if (w->zf[i]->text() == QString::fromUtf8("现金")) Click(w->zf[i]);
                Click(w->bjz[18]);
            }
            return 0;
        });
        script.Then([&](QDialog *d) {
            if (auto *l = qobject_cast<Thyks *>(d)) {
                l->cardEdit->setText(input);
                Click(l->okButton);
            }
            return 0;
        });
        RunCheckoutCommand(QString::fromUtf8("结账"));
        texts = script.Texts();
        return Count("select count(*) from yy");
    }
    // Line 01 (牛肉饭 18.5) of bill `dh` given back to the card, as the refund window does.
    static refund::RefundDone RefundFirstLine(const QString &dh) {
        return refundrun::Refund({dh, refundrun::FirstLines(dh, 1), QStringLiteral("18.5")});
    }
    // The card's movements today as the viewer lists them: kind, amount,
    // store (A or C) and how many lines the viewer shows beside the row. The
    // brand's history of the card goes by the brand's server's clock.
    static QString History(const QString &kh) {
        const QDate today = qclock::Now().date();
        const QDate server = QDate::currentDate();
        TADOQuery moves, lines;
        members::OpenMovements(moves, kh, server.addDays(-1), server);
        QStringList rows;
        for (int r = 0; r < moves.RecordCount(); ++r) {
            const QString fdid = moves.Value(r, QStringLiteral("fdid")).toString().trimmed();
            members::OpenPaymentLines(lines, moves.Value(r, QStringLiteral("xz")).toString(),
                                      moves.Value(r, QStringLiteral("dh")).toString(), fdid);
            rows << moves.Value(r, QStringLiteral("xz")).toString().trimmed() + QLatin1Char(':') +
                        Figure(moves.Value(r, QStringLiteral("czkxf")).toDouble()) + QLatin1Char(':') +
                        (fdid == Session().StoreId ? QStringLiteral("C") : QStringLiteral("A")) + QLatin1Char(':') +
                        QString::number(lines.Active() ? lines.RecordCount() : 0);
        }
        TADOQuery exchanges;
        members::OpenExchanges(exchanges, kh, today, today);
        for (int r = 0; r < exchanges.RecordCount(); ++r)
            rows << QString::fromUtf8("兑换:") + Figure(exchanges.Value(r, QStringLiteral("djf")).toDouble());
        return rows.join(QLatin1Char(','));
    }
    static QString Recharge(const QString &kh, double amount) {
        recharge::Request r;
        r.card = kh;
        r.method1 = QString::fromUtf8("现金");
        r.amount1 = r.total = amount;
        return Figure(recharge::Book(r).after);
    }
    static QString Exchange(const QString &kh, double points) {
        const memberadmin::Exchanged x = memberadmin::ExchangePoints({kh, QString::fromUtf8("毛巾"), points});
        return Figure(x.before) + QLatin1Char('>') + Figure(x.after);
    }
    static bool Listed(const QString &kh) {
        TADOQuery *ds = memberpage::Members();
        return ds->Locate(QStringLiteral("kh"), kh);
    }
    QString link;
    QTemporaryDir printerDir;
    QStringList texts;
};

TEST_F(SiblingStoreTill, ReachesTheSiblingsCardAtEveryEntryPoint) {
    struct Entry {
        const char *what;
        std::function<QString()> reach;
        QString want;
    };
    QString dh;
    const Entry entries[] = {
        {"会员: the card number", [&] { return AttachByLookup(kCard); }, QString::fromUtf8("8101 8101|176.5|普卡")},
        {"会员: the phone", [&] { return AttachByLookup(kPhone); }, QString::fromUtf8("8101 8101|176.5|普卡")},
        {"超市 会员 (F12): the member bar",
         [&] {
             Session().ShopMode = QString::fromUtf8("超市模式");
             const QString attached = AttachByLookup(kCard).section(QLatin1Char(' '), 0, 0);
             Session().ShopMode = QString::fromUtf8("餐饮模式");
             return attached + QLatin1Char(' ') + supermarket::ReadMemberBar(Session().MemberCardNo).balance;
         },
         QString::fromUtf8("8101 余额：176.5元  折扣：10折")},
        {"结账 会员卡 with no card attached: paid, its points earned",
         [&] {
             const int bills = CheckoutByCard(kCard);
             dh = Scalar(QStringLiteral("select max(dh) from yy"));
             const memberdb::Card c = memberdb::ReadCard(kCard);
             return QString::number(bills) + QLatin1Char('|') + c.jeText + QLatin1Char('|') + c.jfText;
         },
         QStringLiteral("1|148|51")},
        {"会员充值", [&] { return Recharge(kCard, 50); }, QStringLiteral("198")},
        {"积分兑换", [&] { return Exchange(kCard, 5); }, QStringLiteral("51>46")},
        {"会员管理: 连锁会员 and the phone search",
         [&] {
             TADOQuery *ds = memberpage::Members();
             const QString total = memberpage::RefreshList(ds, memberpage::kChainCards);
             const int rows = ds->RecordCount();
             QString found;
             if (Listed(kCard))
                 found = ds->FieldByName(QStringLiteral("fdid")).AsString().trimmed() + QLatin1Char('|') +
                         ds->FieldByName(QStringLiteral("hydj")).AsString().trimmed() +
                         // read here, changed and deleted only at its own store
                         (memberpage::AnotherStoresCard(ds) ? QStringLiteral("|theirs") : QStringLiteral("|ours"));
             memberpage::Search(ds, QString(), QString(), kPhone);
             return QString::number(rows) + QLatin1Char('|') + found + QLatin1Char('|') + total + QLatin1Char('|') +
                    QString::number(ds->RecordCount());
         },
         QString::fromUtf8("1|900001|普卡|theirs|会员卡当前总余额：198元|1")},
        {"会员资料: the details and the history of both stores",
         [&] {
             const members::Profile p = members::ReadProfile(kCard);
             return p.je + QLatin1Char('|') + p.jf + QLatin1Char('|') + p.rate + QLatin1Char('|') + History(kCard);
         },
         // every change of the card at both stores, from the brand's record of
         // them; A's bill has the number of C's, yet only C's own shows lines
         // (its two 可口可乐 folded into one at the checkout)
         QString::fromUtf8("198|46|10|充值:200:A:0,消费:-23.5:A:0,积分:0:A:0,消费:-28.5:C:2,积分:0:C:2,"
                           "充值:50:C:0,兑换:0:C:0,兑换:5")},
        {"退单: 牛肉饭 back to the card",
         [&] {
             const refund::RefundDone d = RefundFirstLine(dh);
             const memberdb::Card c = memberdb::ReadCard(kCard);
             return (d.ok ? QStringLiteral("ok") : d.message) + QLatin1Char('|') + d.warnings.join(QLatin1Char(';')) +
                    QLatin1Char('|') + c.jeText + QLatin1Char('|') + c.jfText;
         },
         QStringLiteral("ok||216.5|28")},
    };
    int minute = 0;
    for (const Entry &e : entries) {
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(13, minute++, 0)));
        QString got;
        try {
            got = e.reach();
        } catch (const std::exception &ex) {
            got = QStringLiteral("error: ") + QString::fromUtf8(ex.what());
        }
        EXPECT_EQ(got, e.want) << e.what << (texts.isEmpty() ? "" : " / ") << texts.join('|').toStdString();
        texts.clear();
    }

    // a card of another brand and a sibling's copy: no entry point reaches them
    const struct {
        const char *what;
        QString kh, phone;
    } outOfReach[] = {{"a card of brand qv02", kOtherBrand, kOtherPhone}, {"store A's copy", kCopy, kCopyPhone}};
    auto attempt = [](const std::function<void()> &f) {
        try {
            f();
            return QStringLiteral("done");
        } catch (const std::exception &) {
            return QStringLiteral("refused");
        }
    };
    for (const auto &o : outOfReach) {
        QStringList got;
        for (const QString &input : {o.kh, o.phone}) {
            const members::LookupResult r = members::Lookup(input, qclock::Now().date());
            got << (r.kind == members::Found::None ? QStringLiteral("none") : QStringLiteral("found ") + r.kh);
        }
        memberpage::RefreshList(memberpage::Members(), QString());
        got << (Listed(o.kh) ? QStringLiteral("listed") : QStringLiteral("not listed"));
        got << attempt([&] { Recharge(o.kh, 10); }) << attempt([&] { Exchange(o.kh, 1); });
        got << QStringLiteral("history:") + History(o.kh);
        EXPECT_EQ(got.join(QLatin1Char(',')), QStringLiteral("none,none,not listed,refused,refused,history:"))
            << o.what;
    }
    // no brand card was written to the till's own member table
    EXPECT_EQ(Count("select count(*) from hyk where kh in ('8101','8105','9101')"), 0);
}

// ---------------------------------------------------------------- store A's till

class SiblingCards : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        // the brand's levels are those of store 900009; store A has none of its own
        owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('普卡',10,'qv01','900009'),"
                                      "('金卡',9,'qv01','900009'),('铂金卡',7,'qv02',:b)"),
                       {{QStringLiteral("b"), kStoreB}});
        owner->Execute(
            QStringLiteral("insert into hyk (kh,name,dh1,je,jf,jffa,zt,drqs,hydj,ppid,fdid,quilla_copy) values "
                           "(:other,'乙',:otherPhone,100,10,1,'正常','20991231','铂金卡','qv02',:b,false),"
                           "(:copy,'戊',:copyPhone,80,10,1,'正常','20991231','金卡','qv01',:a,true)"),
            {{QStringLiteral("other"), kOtherBrand},
             {QStringLiteral("otherPhone"), kOtherPhone},
             {QStringLiteral("copy"), kCopy},
             {QStringLiteral("copyPhone"), kCopyPhone},
             {QStringLiteral("a"), kStoreA},
             {QStringLiteral("b"), kStoreB}});
        LinkMembers(Link("a"));
        GrantSessionUserEveryRight();
        Products();
    }
    void TearDown() override {
        Session().MemberCardNo.clear();
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        StoreLogins::TearDown();
    }
    QString Link(const char *which) const {
        const QString login = LoginName(which);
        return InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), login,
                                        QStringLiteral("pw-") + login, m_inetName);
    }
    QString Inet(const QString &sql, const QVariantMap &p = {}) {
        TADOQuery q(owner);
        q.SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
    }
};

TEST_F(SiblingCards, ACardOpenedAtOneStoreIsReachedAtTheOtherByEveryEntryPoint) {
    // store A, new to the brand, opens the card with its card editor: the levels offered are the brand's
    QStringList levels;
    Tszhyk *w = NewCardEditor(&levels);
    EXPECT_EQ(levels, (QStringList{QString::fromUtf8("普卡"), QString::fromUtf8("金卡")}));
    {
        ModalScript script;
        script.Then([&](QDialog *) {
            Type(w->cardNumberEdit, kCard);
            Type(w->memberNameEdit, QString::fromUtf8("王芳"));
            Type(w->phone1Edit, kPhone);
            w->pointsPerYuanSpin->setValue(1);
            Click(w->saveButton);
            return 0;
        });
        script.Answer(0);  // "添加成功！是否马上充值？": 返回
        w->ShowModal();
        QStringList boxes = script.Texts();
        boxes.removeAll(QString());  // the editor itself shows no text
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8("添加成功！是否马上充值？")});
    }
    EXPECT_EQ(Inet(QStringLiteral("select fdid||'|'||ppid||'|'||hydj||'|'||dh1||'|'||je::float8||'|'||jffa from hyk "
                                  "where kh=:kh"),
                   {{QStringLiteral("kh"), kCard}}),
              QString::fromUtf8("900001|qv01|普卡|13900000101|0|1"));
    // a recharge of 200 and a bill of 23.5 paid with it at store A
    recharge::Request top;
    top.card = kCard;
    top.method1 = QString::fromUtf8("现金");
    top.amount1 = top.total = 200;
    EXPECT_DOUBLE_EQ(recharge::Book(top).after, 200);
    SaleFacts f;
    f.method1 = QString::fromUtf8("会员卡");
    f.amount1 = f.due = f.orderTotal = Figure(OpenOrder(1));
    Session().MemberCardNo = kCard;
    members::CardBooking booking(kCard, f);
    f.step = &booking;
    QString dh;
    ASSERT_TRUE(SettleOrder(f, dh));
    Session().MemberCardNo.clear();
    ASSERT_EQ(dh, QStringLiteral("202612120001"));
    ASSERT_EQ(Inet(QStringLiteral("select je::float8||'/'||jf::float8 from hyk where kh=:kh"),
                   {{QStringLiteral("kh"), kCard}}),
              QStringLiteral("176.5/23"));

    // store C's till, a process of its own on a database of its own
    QTemporaryDir programDir;
    tillrace::WaitForTills(
        {tillrace::StartTill(QString(), programDir.path(), QStringLiteral("POS1"),
                             QStringLiteral("SiblingStoreTill.ReachesTheSiblingsCardAtEveryEntryPoint"),
                             {{QStringLiteral("QUILLA_MEMBER_LINK"), Link("c")}})});

    // on the brand's database: the card's figures, each change of store C written down under C
    EXPECT_EQ(Inet(QStringLiteral("select je::float8||'/'||jf::float8 from hyk where kh=:kh"),
                   {{QStringLiteral("kh"), kCard}}),
              QStringLiteral("216.5/28"));
    EXPECT_EQ(
        Inet(QStringLiteral("select string_agg(xz, ',' order by xz) from quilla_card_move where kh=:kh and fdid=:c"),
             {{QStringLiteral("kh"), kCard}, {QStringLiteral("c"), kStoreC}}),
        Inet(QStringLiteral("select string_agg(x, ',' order by x) from unnest(array['消费','积分','充值','兑换',"
                            "'退款','退积分']) x")));
    // the other brand's card and the copy as they were
    EXPECT_EQ(Inet(QStringLiteral("select string_agg(kh||':'||je::float8||'/'||jf::float8, ',' order by kh) from hyk "
                                  "where kh in (:o,:c)"),
                   {{QStringLiteral("o"), kOtherBrand}, {QStringLiteral("c"), kCopy}}),
              QStringLiteral("8105:80/10,9101:100/10"));
}
