// A till whose member cards live on the brand's database, a PostgreSQL
// server of its own, reached with its store's own login, beside a sibling
// store of the brand with its own login:
// - the card's history at the till (会员资料 › 消费充值纪录) after payments,
//   a refund and a reverse checkout at both stores: every change with its
//   store, each row adding up to the next and the last to the balance shown,
//   read by one statement;
// - a store's copy is in neither 会员充值 nor 积分兑换, and what the brand's
//   database refuses there is said in plain words, never its raw text;
// - the card password checked there, the stored value never read here;
// - a new brand's first card: with no level the editor says where one comes
//   from, and the set-up's levels let the first card be opened.
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include "backoffice/MemberAdminStore.h"
#include "backoffice/MemberCardEditor.h"
#include "backoffice/MemberPageStore.h"
#include "backoffice/PointsExchange.h"
#include "checkout/CheckoutFixture.h"
#include "checkout/CheckoutWindow.h"
#include "checkout/MemberCardViewer.h"
#include "checkout/MemberLookup.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "checkout/RefundStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/PasswordHash.h"
#include "data/TillSession.h"
#include "order/OrderFigures.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "support/BrandServer.h"
#include "support/DishLines.h"
#include "support/ModalScript.h"
#include "support/NewCardEditor.h"
#include "support/RefundRun.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"
#include "ui/TForm.h"
#include "ui/TouchBoxes.h"

namespace {
QString S(const char *u) { return QString::fromUtf8(u); }
void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
void Type(QLineEdit *e, const QString &text) {
    e->setFocus();
    e->clear();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
    }
}

const QString kSibling = QStringLiteral("900009");
const QString kCard = QStringLiteral("8001");    // the sibling's, opened empty
const QString kLocked = QStringLiteral("8002");  // the sibling's, with a password
const QString kCopy = QStringLiteral("8005");    // this store's copy of its own member table

QString Value(TADOConnection *conn, const QString &sql, const QVariantMap &p = {}) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
}

class BrandCardTill : public OnBrandServer<CheckoutTest> {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        ASSERT_TRUE(server->Ok()) << server->Error().toStdString();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        Session().SyncMode = 0;
        Session().BrandId = QStringLiteral("qv01");
        GrantSessionUserEveryRight();
        static int n = 0;
        const QString id = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        brandDb = QStringLiteral("brandh_") + id;
        login = QStringLiteral("storeh_") + id;
        siblingLogin = QStringLiteral("sibh_") + id;
        owner = server->CreateBrandDatabase(brandDb);
        server->AddStore(owner, login, Password(login), Session().StoreId, QStringLiteral("qv01"));
        server->AddStore(owner, siblingLogin, Password(siblingLogin), kSibling, QStringLiteral("qv01"));
        owner->Execute(
            QStringLiteral("insert into hyk (kh,name,cw,je,jf,jffa,zt,drqs,hydj,ppid,fdid,password,quilla_copy) values "
                           "(:card,'甲','先生',0,0,1,'正常','20301231','','qv01',:sib,'',false),"
                           "(:locked,'乙','女士',100,20,1,'正常','20301231','','qv01',:sib,:hash,false),"
                           "(:copy,'戊','女士',99,9,1,'正常','20301231','','qv01',:store,'',true)"),
            {{QStringLiteral("card"), kCard},
             {QStringLiteral("locked"), kLocked},
             {QStringLiteral("copy"), kCopy},
             {QStringLiteral("sib"), kSibling},
             {QStringLiteral("store"), Session().StoreId},
             {QStringLiteral("hash"), password::Hash(QStringLiteral("2468"))}});
        // the sibling has sent its settings (its name) up
        owner->Execute(QStringLiteral("insert into copyright (id,fdid,fd,ppid) values ('1',:sib,'江北店','qv01')"),
                       {{QStringLiteral("sib"), kSibling}});
        Product(QStringLiteral("800001"), S("牛肉饭"), 18.5, {{"jffa", 0}, {"jxc", 0}});
        Product(QStringLiteral("800002"), S("可口可乐"), 5, {{"jffa", 0}, {"jxc", 0}});
        dmi->connOS->ConnectionString = server->Text(login, Password(login), brandDb);
        dmi->connOS->Open();
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = memberdb::kInternetChoice;
        sibling = new TADOConnection(QStringLiteral("bct.sibling"));
        sibling->ConnectionString = server->Text(siblingLogin, Password(siblingLogin), brandDb);
        sibling->Open();
    }
    void TearDown() override {
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().MemberCardNo.clear();
        for (TADOConnection *c : {sibling, owner}) {
            if (!c) continue;
            c->Close();
            delete c;
        }
        CheckoutTest::TearDown();
    }
    static QString Password(const QString &who) { return QStringLiteral("pw-") + who; }
    QString Brand(const QString &sql, const QVariantMap &p = {}) { return Value(owner, sql, p); }

    // What the sibling's till does on the brand's database, with its login.
    void SiblingCall(const QString &sql, const QVariantMap &extra) {
        QVariantMap p{{QStringLiteral("f"), kSibling}, {QStringLiteral("kh"), kCard}};
        for (auto it = extra.begin(); it != extra.end(); ++it) p.insert(it.key(), it.value());
        Value(sibling, sql, p);
    }
    void SiblingRecharge(const QString &no, double amount) {
        sibling->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                        "(:k,'充值',:kh,:je,0,'','完成','POS1',:f,now())"),
                         {{QStringLiteral("k"), no},
                          {QStringLiteral("kh"), kCard},
                          {QStringLiteral("je"), amount},
                          {QStringLiteral("f"), kSibling}});
        SiblingCall(QStringLiteral("select quilla_card_recharge('qv01',:f,'POS1',:kh,:no,cast(:je as numeric))"),
                    {{QStringLiteral("no"), no}, {QStringLiteral("je"), amount}});
    }
    void SiblingPays(const QString &dh, double amount) {
        const QVariantMap p{{QStringLiteral("dh"), dh}, {QStringLiteral("je"), amount}};
        SiblingCall(QStringLiteral("select quilla_card_pay('qv01',:f,'POS1',:kh,:dh,'',cast(:je as numeric),"
                                   "cast(:je as numeric),'20291231')"),
                    p);
        SiblingCall(QStringLiteral("select quilla_card_earn('qv01',:f,'POS1',:kh,:dh,'',cast(:je as double precision),"
                                   "cast(:je as numeric))"),
                    p);
    }
    void SiblingRefunds(const QString &dh, const QString &key, double amount) {
        sibling->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                        "(:k,'退款',:kh,:je,-cast(:je as numeric),:dh,'完成','POS1',:f,now())"),
                         {{QStringLiteral("k"), key},
                          {QStringLiteral("kh"), kCard},
                          {QStringLiteral("je"), amount},
                          {QStringLiteral("dh"), dh},
                          {QStringLiteral("f"), kSibling}});
        const QVariantMap p{{QStringLiteral("dh"), dh}, {QStringLiteral("k"), key}, {QStringLiteral("je"), amount}};
        SiblingCall(QStringLiteral("select o_jf from quilla_card_points_back('qv01',:f,'POS1',:kh,:dh,:k,"
                                   "cast(:je as double precision),true)"),
                    p);
        SiblingCall(QStringLiteral("select quilla_card_refund('qv01',:f,'POS1',:kh,:dh,:k,cast(:je as numeric))"), p);
    }

    // 牛肉饭 18.5 and 可口可乐 5 for card `kh`, paid whole by it through the
    // checkout window, the password box answered `typed` in turn. The bill,
    // empty when none was written; the boxes in `texts`.
    QString PayByCard(const QString &kh, const QStringList &typed = {}, QStringList *texts = nullptr) {
        if (OpenLineCount() == 0) dishlines::Put(2, Session().TillName, QStringLiteral("20261212"));
        members::AttachCard(kh);
        RefreshOrderSummary();
        const int bills = Count("select count(*) from yy");
        ModalScript script;
        script.Then([](QDialog *d) {
            Tjz *w = qobject_cast<Tjz *>(d);
            if (!w) return 0;
            for (int i = 1; i <= 9; ++i)
                if (w->zf[i]->text() == S("会员卡")) Click(w->zf[i]);
            for (int i = 1; i <= 9; ++i)
                if (w->zf[i]->text() == S("现金")) Click(w->zf[i]);
            Click(w->bjz[18]);
            return 0;
        });
        for (const QString &t : typed)
            script.Then([t](QDialog *d) {
                auto *b = static_cast<TInputBox *>(d);
                QTest::keyClicks(b->textEdit, t);
                b->firstButton->click();
                return 0;
            });
        RunCheckoutCommand(S("结账"));
        if (texts) *texts = script.Texts();
        Session().MemberCardNo.clear();
        if (Count("select count(*) from yy") == bills) return QString();
        return Scalar(QStringLiteral("select max(dh) from yy"));
    }

    TADOConnection *owner = nullptr, *sibling = nullptr;
    QString brandDb, login, siblingLogin;
};

}  // namespace

TEST_F(BrandCardTill, TheHistoryOfBothStoresAddsUpToTheBalanceAfterARefundAndAReverse) {
    SiblingRecharge(QStringLiteral("R-SIB-1"), 200);
    SiblingPays(QStringLiteral("202612120001"), 30);
    // at this store: a bill, 牛肉饭 of it given back; a second bill, reopened
    const QString first = PayByCard(kCard);
    ASSERT_FALSE(first.isEmpty());
    const refund::RefundDone back = refundrun::Refund({first, refundrun::FirstLines(first, 1), QStringLiteral("18.5")});
    ASSERT_TRUE(back.ok) << back.message.toStdString();
    const QString second = PayByCard(kCard);
    ASSERT_FALSE(second.isEmpty());
    const refund::ReverseDone reversed = refund::WriteReverse(second);
    ASSERT_TRUE(reversed.ok) << reversed.message.toStdString();
    // the sibling gives 10 of its own bill back
    SiblingRefunds(QStringLiteral("202612120001"), QStringLiteral("K-SIB-2"), 10);
    ASSERT_EQ(Brand(QStringLiteral("select je::float8||'/'||jf::float8 from hyk where kh=:kh"),
                    {{QStringLiteral("kh"), kCard}}),
              QStringLiteral("175/25"));

    // 会员资料 › 消费充值纪录 of the card at this till
    QStringList rows;
    QString balance, points;
    qint64 statements = -1;
    QStringList texts;
    Session().MemberCardNo = kCard;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *v = qobject_cast<Thyk *>(d);
        if (!v) return 0;
        balance = v->balance->text();
        points = v->points->text();
        Click(v->movementsTab);
        // the brand's server stamps the changes with its own clock
        v->movementsFrom->setDate(QDate::currentDate().addDays(-1));
        v->movementsTo->setDate(QDate::currentDate());
        {
            DbStatementCounter counter(true);
            Click(v->movementsSearchButton);
            statements = counter.Statements();
            texts = counter.Texts();
        }
        for (int r = 0; r < v->movementsGrid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 7; ++c) cells << v->movementsGrid->item(r, c)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        v->movementsGridClicked(3);  // this store's first payment: its lines are today's here
        texts << QString::number(v->paymentLinesGrid->rowCount());
        v->close();
        return 0;
    });
    ShowMemberViewer();
    Session().MemberCardNo.clear();
    EXPECT_EQ(statements, 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.value(0).contains(QStringLiteral("quilla_card_history"))) << texts.join('\n').toStdString();
    EXPECT_EQ(texts.value(texts.size() - 1), QStringLiteral("2"));
    EXPECT_EQ(balance + QLatin1Char('/') + points, QStringLiteral("175/25"));

    // every change, each with its store, in the order they were made
    const QStringList kinds{S("江北店 充值"), S("江北店 消费"),         S("江北店 积分"),   S("江南店 消费"),
                            S("江南店 积分"), S("江南店 退积分"),       S("江南店 退款"),   S("江南店 消费"),
                            S("江南店 积分"), S("江南店 反结账退积分"), S("江南店 反结账"), S("江北店 退积分"),
                            S("江北店 退款")};
    QStringList got;
    for (const QString &r : rows)
        got << r.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ') + r.section(QLatin1Char('|'), 1, 1);
    EXPECT_EQ(got, kinds);
    // each row adds up, and takes over where the one before ended: from the
    // empty card to the balance and points shown
    auto num = [](const QString &row, int col) { return row.section(QLatin1Char('|'), col, col).toDouble(); };
    double je = 0, jf = 0;
    for (const QString &r : rows) {
        EXPECT_DOUBLE_EQ(num(r, 2), je) << r.toStdString();
        EXPECT_DOUBLE_EQ(fen::Round(num(r, 2) + num(r, 3)), num(r, 4)) << r.toStdString();
        EXPECT_DOUBLE_EQ(num(r, 6) - num(r, 5), jf) << r.toStdString();
        je = num(r, 4);
        jf = num(r, 6);
    }
    EXPECT_DOUBLE_EQ(je, 175);
    EXPECT_DOUBLE_EQ(jf, 25);
    // the refund and the reverse at this store, as they moved the card
    EXPECT_EQ(rows.value(6).section(QLatin1Char('|'), 3, 3), QStringLiteral("+18.5"));
    EXPECT_EQ(rows.value(10).section(QLatin1Char('|'), 3, 3), QStringLiteral("+23.5"));
}

TEST_F(BrandCardTill, ACopyIsInNeitherWindowAndARefusalIsSaidInPlainWords) {
    Brand(QStringLiteral("update hyk set je=50,jf=20 where kh=:kh returning 1"), {{QStringLiteral("kh"), kCard}});
    const auto plain = [](const QString &text) {
        for (const char *raw : {"ERROR", "CONTEXT", "quilla_", "QC001", "42501", "permission", "PL/pgSQL"})
            if (text.contains(QLatin1String(raw))) return false;
        return true;
    };
    const QString rechargeFn = QStringLiteral("quilla_card_recharge(text,text,text,text,text,numeric)");
    const QString exchangeFn = QStringLiteral("quilla_card_exchange(text,text,text,text,text,double precision)");
    auto revoke = [&](const QString &fn, bool on) {
        owner->Execute(QStringLiteral("%1 execute on function %2 %3 %4")
                           .arg(on ? QStringLiteral("revoke") : QStringLiteral("grant"), fn,
                                on ? QStringLiteral("from") : QStringLiteral("to"), login));
    };
    // the card becomes a store's copy after it was looked up (the owner's doing)
    auto makeCopy = [&] { owner->Execute(QStringLiteral("update hyk set quilla_copy=true where kh='8001'")); };

    // 会员充值: the copy is not found; a refusal of the card function in plain words
    QStringList shown;
    {
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = qobject_cast<Tszhykcz *>(d);
            if (!w) return 0;
            for (const QString &kh : {kCopy, kCard}) {
                w->cardEdit->setText(kh);
                Click(w->lookUpButton);
                shown << w->cardNumber->text() + QLatin1Char('|') + w->balance->text();
            }
            w->singleAmountEdit->setText(QStringLiteral("40"));
            revoke(rechargeFn, true);
            Click(w->bjz[18]);  // the question, then the refusal
            revoke(rechargeFn, false);
            makeCopy();
            Click(w->bjz[18]);
            w->close();
            return 0;
        });
        for (int id : {IDOK, IDYES, IDOK, IDYES, IDOK}) script.Answer(id);
        ShowRecharge(QString());
        QStringList texts = script.Texts();
        texts.removeAll(QString());
        EXPECT_EQ(shown, (QStringList{QStringLiteral("|"), S("8001|50元")}));
        ASSERT_EQ(texts.size(), 5) << texts.join('|').toStdString();
        EXPECT_EQ(texts[0], S("没有找到相关会员卡信息。"));
        EXPECT_TRUE(texts[2].contains(S("充值时发生错误！")) && texts[2].contains(S("本店没有权限")) && plain(texts[2]))
            << texts[2].toStdString();
        EXPECT_TRUE(texts[4].contains(S("只是副本")) && plain(texts[4])) << texts[4].toStdString();
    }
    owner->Execute(QStringLiteral("update hyk set quilla_copy=false where kh='8001'"));

    // 积分兑换: the same
    shown.clear();
    {
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = qobject_cast<Tszjfdh *>(d);
            if (!w) return 0;
            for (const QString &kh : {kCopy, kCard}) {
                w->cardNumberEdit->setText(kh);
                Click(w->findButton);
                shown << w->cardNumber->text() + QLatin1Char('|') + w->currentPoints->text();
            }
            w->pointsEdit->setText(QStringLiteral("5"));
            w->giftMemo->setPlainText(S("毛巾"));
            revoke(exchangeFn, true);
            Click(w->confirmButton);
            revoke(exchangeFn, false);
            makeCopy();
            Click(w->confirmButton);
            w->close();
            return 0;
        });
        for (int id : {IDOK, IDOK, IDOK}) script.Answer(id);
        ShowPointsExchange(QString());
        QStringList texts = script.Texts();
        texts.removeAll(QString());
        EXPECT_EQ(shown, (QStringList{QStringLiteral("|"), QStringLiteral("8001|20")}));
        ASSERT_EQ(texts.size(), 3) << texts.join('|').toStdString();
        EXPECT_EQ(texts[0], S("没有找到相关会员卡信息。"));
        EXPECT_TRUE(texts[1].contains(S("本店没有权限")) && plain(texts[1])) << texts[1].toStdString();
        EXPECT_TRUE(texts[2].contains(S("只是副本")) && plain(texts[2])) << texts[2].toStdString();
    }
    // nothing changed on either card
    EXPECT_EQ(Brand(QStringLiteral("select string_agg(kh||':'||je::float8||'/'||jf::float8, ',' order by kh) from hyk "
                                   "where kh in ('8001','8005')")),
              QStringLiteral("8001:50/20,8005:99/9"));
}

TEST_F(BrandCardTill, ThePasswordIsCheckedWhereItIsKept) {
    // the till reads only that the card has one
    const memberdb::Card c = memberdb::ReadCard(kLocked);
    EXPECT_EQ(c.password, QStringLiteral("*"));
    EXPECT_FALSE(members::CardPasswordMatches(c, QStringLiteral("2469")));
    EXPECT_TRUE(members::CardPasswordMatches(c, QStringLiteral("2468")));
    // at the checkout: a wrong answer refuses, the right one pays
    QStringList texts;
    EXPECT_TRUE(PayByCard(kLocked, {QStringLiteral("1111")}, &texts).isEmpty());
    EXPECT_TRUE(texts.contains(S("密码错误！请重新输入！"))) << texts.join('|').toStdString();
    EXPECT_FALSE(PayByCard(kLocked, {QStringLiteral("2468")}, &texts).isEmpty()) << texts.join('|').toStdString();
    EXPECT_EQ(Brand(QStringLiteral("select je::float8 from hyk where kh=:kh"), {{QStringLiteral("kh"), kLocked}}),
              QStringLiteral("76.5"));
}

// The brand's database bounds the wrong answers to a card's password at
// each store: the sibling's five refuse it at the sibling only. Four at this
// store's other till, the fifth at this checkout says the password is wrong;
// then the card's right password is refused here in plain words for the
// pause, and no bill is written; once the pause has ended it pays, while the
// sibling is still refused. 会员资料 › 消费充值纪录 shows each wrong answer
// with its store and till.
TEST_F(BrandCardTill, TooManyWrongAnswersRefuseTheCardsPasswordForAWhile) {
    owner->Execute(QStringLiteral("update quilla_card_limits set password_pause='1 hour', password_pause_max='1 hour'"));
    // a try of `conn`'s store at `till`; false when refused
    auto tryAt = [&](TADOConnection *conn, const QString &till, const QString &plain) {
        return !Value(conn,
                      QStringLiteral("select coalesce(o_try::text,'') "
                                     "from quilla_card_password_try('qv01','',:till,:kh,:pw)"),
                      {{QStringLiteral("till"), till}, {QStringLiteral("kh"), kLocked}, {QStringLiteral("pw"), plain}})
                    .isEmpty();
    };
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(tryAt(sibling, S("江北1号机"), QStringLiteral("0000"))) << i;
    EXPECT_FALSE(tryAt(sibling, S("江北1号机"), QStringLiteral("2468")));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tryAt(dmi->connOS, S("3号机"), QStringLiteral("0000"))) << i;
    QStringList texts;
    EXPECT_TRUE(PayByCard(kLocked, {QStringLiteral("1111")}, &texts).isEmpty());
    EXPECT_TRUE(texts.contains(S("密码错误！请重新输入！"))) << texts.join('|').toStdString();
    texts.clear();
    EXPECT_TRUE(PayByCard(kLocked, {QStringLiteral("2468")}, &texts).isEmpty());
    EXPECT_TRUE(texts.contains(S("密码错误次数过多，请60分钟后再试。"))) << texts.join('|').toStdString();
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    // this store's pause over, as if its hour had passed
    owner->Execute(QStringLiteral("update quilla_card_guess set refused_until=now() where kh=:kh and fdid=:f"),
                   {{QStringLiteral("kh"), kLocked}, {QStringLiteral("f"), Session().StoreId}});
    EXPECT_FALSE(PayByCard(kLocked, {QStringLiteral("2468")}, &texts).isEmpty()) << texts.join('|').toStdString();
    EXPECT_FALSE(tryAt(sibling, S("江北1号机"), QStringLiteral("2468")));

    // the card's history at this till: the five wrong answers, each with its store and till
    QStringList wrong;
    Session().MemberCardNo = kLocked;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *v = qobject_cast<Thyk *>(d);
        if (!v) return 0;
        Click(v->movementsTab);
        v->movementsFrom->setDate(QDate::currentDate().addDays(-1));
        v->movementsTo->setDate(QDate::currentDate());
        Click(v->movementsSearchButton);
        for (int r = 0; r < v->movementsGrid->rowCount(); ++r)
            if (v->movementsGrid->item(r, 1)->text() == S("密码错误"))
                wrong << v->movementsGrid->item(r, 0)->text() + QLatin1Char('|') + v->movementsGrid->item(r, 9)->text() +
                             QLatin1Char('|') + v->movementsGrid->item(r, 3)->text();
        v->close();
        return 0;
    });
    ShowMemberViewer();
    Session().MemberCardNo.clear();
    const QString here = Session().StoreName.trimmed().isEmpty() ? Session().StoreId : Session().StoreName.trimmed();
    const QString change = wrong.value(0).section(QLatin1Char('|'), 2);
    EXPECT_EQ(wrong, QStringList(5, S("江北店|江北1号机|") + change) +
                         QStringList(4, here + S("|3号机|") + change) +
                         QStringList{here + QLatin1Char('|') + Session().TillName + QLatin1Char('|') + change});
    EXPECT_EQ(fen::Of(change.toDouble()), 0);
}

// A phone that a card of this store and the sibling's card share: 会员 shows
// both, this store's first, each with its number, name, store and balance;
// the cashier taps the sibling's, and that card is the order's. Leaving the
// choice attaches none. A phone of one card is that card, as before.
TEST_F(BrandCardTill, APhoneOfTwoStoresIsTheCashiersChoice) {
    const QString phone = QStringLiteral("13900009631");
    owner->Execute(QStringLiteral("update hyk set dh1=:p, je=800 where kh=:kh"),
                   {{QStringLiteral("p"), phone}, {QStringLiteral("kh"), kCard}});
    owner->Execute(QStringLiteral("insert into hyk (kh,name,cw,dh1,je,jf,jffa,zt,drqs,hydj,ppid,fdid,password) values "
                                  "('0009631','甲','先生',:p,0,0,1,'正常','20301231','','qv01',:store,'')"),
                   {{QStringLiteral("p"), phone}, {QStringLiteral("store"), Session().StoreId}});
    const members::LookupResult r = members::Lookup(phone, QDate(2026, 12, 12));
    ASSERT_EQ(r.kind, members::Found::Choose);
    ASSERT_EQ(r.matches.size(), 2);
    EXPECT_TRUE(r.matches[0].own);
    EXPECT_EQ(r.matches[0].kh, QStringLiteral("0009631"));
    EXPECT_EQ(CardChoiceCaption(r.matches[1]), S("8001    甲先生\n江北店    余额：800元"));

    // at the member window: the choice left, then the sibling's card chosen
    QStringList offered;
    for (int chosen : {-1, 1}) {
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = qobject_cast<Thyks *>(d);
            if (!w) return 0;
            Type(w->cardEdit, phone);
            Click(w->okButton);
            if (w->isVisible()) w->close();
            return 0;
        });
        script.Then([&, chosen](QDialog *d) {
            auto *w = qobject_cast<TCardChoice *>(d);
            if (!w) return 0;
            offered.clear();
            for (QPushButton *b : w->cardButtons) offered << b->text();
            Click(chosen < 0 ? w->cancelButton : w->cardButtons[chosen]);
            return 0;
        });
        if (chosen >= 0) script.Then([](QDialog *d) {  // the card's 会员资料
            d->close();
            return 0;
        });
        const QString attached = ShowMemberLookup();
        EXPECT_EQ(offered, (QStringList{S("0009631    甲先生\n") + Session().StoreName.trimmed() + S("（本店）    余额：0元"),
                                        S("8001    甲先生\n江北店    余额：800元")}))
            << chosen;
        EXPECT_EQ(attached, chosen < 0 ? QString() : kCard) << chosen;
        EXPECT_EQ(Session().MemberCardNo, chosen < 0 ? QString() : kCard) << chosen;
    }
    Session().MemberCardNo.clear();
    // a phone of one store's card: that card, no choice
    owner->Execute(QStringLiteral("update hyk set dh1='13900009632' where kh='0009631'"));
    const members::LookupResult one = members::Lookup(phone, QDate(2026, 12, 12));
    EXPECT_EQ(one.kind, members::Found::Card);
    EXPECT_EQ(one.kh, kCard);
}

TEST_F(BrandCardTill, ANewBrandsStoreOpensItsFirstCard) {
    // the card editor on a new card, as the member page opens it
    auto open = [&](const QString &kh, QStringList *offered, const QString &password = QString()) {
        Tszhyk *w = NewCardEditor();
        ModalScript script;
        script.Then([&](QDialog *) {
            for (int i = 0; i < w->levelCombo->count(); ++i) *offered << w->levelCombo->itemText(i);
            Type(w->cardNumberEdit, kh);
            Type(w->memberNameEdit, S("王芳"));
            if (!password.isEmpty()) {
                Type(w->passwordEdit, password);
                Type(w->passwordAgainEdit, password);
            }
            Click(w->saveButton);
            if (w->isVisible()) w->close();
            return 0;
        });
        script.Answer(0);  // "添加成功！是否马上充值？": 返回
        w->ShowModal();
        QStringList boxes = script.Texts();
        boxes.removeAll(QString());
        return boxes;
    };
    QStringList offered;
    // the brand has no level yet: the editor says where one comes from
    EXPECT_EQ(open(QStringLiteral("8101"), &offered), QStringList{memberadmin::NoLevelText()});
    EXPECT_EQ(offered, QStringList());
    EXPECT_TRUE(memberadmin::NoLevelText().contains(S("等级")));
    // the set-up gives the brand its levels: the first card is opened with one
    offered.clear();
    inetdb::GiveBrandLevels(owner, Session().StoreId, QStringLiteral("qv01"));
    EXPECT_EQ(open(QStringLiteral("8102"), &offered, QStringLiteral("1357")),
              QStringList{S("添加成功！是否马上充值？")});
    EXPECT_EQ(offered, (QStringList{S("黄金卡"), S("钻石卡")}));
    EXPECT_EQ(Brand(QStringLiteral("select fdid||'|'||hydj from hyk where kh='8102'")),
              Session().StoreId + S("|黄金卡"));
    // its password set by this store's own editor, checked where it is kept
    const memberdb::Card card = memberdb::ReadCard(QStringLiteral("8102"));
    EXPECT_EQ(card.password, QStringLiteral("*"));
    EXPECT_TRUE(members::CardPasswordMatches(card, QStringLiteral("1357")));
    EXPECT_FALSE(members::CardPasswordMatches(card, QStringLiteral("1358")));
}
