#pragma once
// A brand's internet database with three store logins (A and C of brand
// qv01, B of qv02), reached as a till reaches it: each store's own login over
// the link.
#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "sync/DataUp.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace {

inline QString S(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kStoreA = QStringLiteral("900001");
const QString kStoreB = QStringLiteral("900002");
const QString kStoreC = QStringLiteral("900003");

inline QString LoginName(const char *which) {
    return QStringLiteral("qs_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(which));
}

// Every replayed table and the queue, as quilla-inetdb makes them.
inline QStringList SecuredTables() {
    QStringList t;
    for (const QString &n : ReplayEngine::Tables()) t << n.toLower();
    // and the journal of the card changes the tills make there
    t << QStringLiteral("dataupload") << QStringLiteral("hykls");
    return t;
}

class StoreLogins : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        static int n = 0;
        m_inetName = QStringLiteral("inetsl_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        testdb::Admin(QStringLiteral("create database %1").arg(m_inetName));
        owner = Open(QStringLiteral("sl.owner"), testdb::ConnectionString(m_inetName));
        inetdb::CreateTables(owner);
        Login("a", kStoreA, QStringLiteral("qv01"));
        Login("b", kStoreB, QStringLiteral("qv02"));
        Login("c", kStoreC, QStringLiteral("qv01"));
        Exec(QStringLiteral("delete from DataUpload"));
    }
    void TearDown() override {
        for (TADOConnection *c : m_conns) {
            c->Close();
            delete c;
        }
        for (const QString &db : m_dbs) testdb::DropDatabase(db);
        testdb::DropDatabase(m_inetName);
        for (const char *w : {"a", "b", "c", "d"})
            testdb::Admin(QStringLiteral("drop role if exists %1").arg(LoginName(w)));
        DbTest::TearDown();
    }
    TADOConnection *Open(const QString &name, const QString &text) {
        auto *c = new TADOConnection(name);
        m_conns << c;
        c->ConnectionString = text;
        c->Open();
        return c;
    }
    void Login(const char *which, const QString &store, const QString &brand) {
        const QString login = LoginName(which);
        TADOConnection admin(QStringLiteral("sl.admin"));
        admin.ConnectionString = testdb::ConnectionString(QStringLiteral("postgres"));
        admin.Open();
        inetdb::CreateStoreLogin(&admin, login, QStringLiteral("pw-") + login);
        admin.Close();
        inetdb::AddStore(owner, login, store, brand);
    }
    // A connection as a store's login, as the till makes it.
    TADOConnection *As(const char *which) {
        const QString login = LoginName(which);
        return Open(QStringLiteral("sl.") + QLatin1String(which),
                    InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), login,
                                             QStringLiteral("pw-") + login, m_inetName));
    }
    static int CountOn(TADOConnection *c, const QString &sql, const QVariantMap &p = {}) {
        TADOQuery q(c);
        q.SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        return q.Value(0, 0).toInt();
    }
    static bool Fails(TADOConnection *c, const QString &sql, const QVariantMap &p = {}) {
        try {
            c->Execute(sql, p);
            return false;
        } catch (const std::exception &) {
            return true;
        }
    }
    // The key columns of `table` and a literal each can take.
    QStringList KeyColumns(const QString &table) {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral(
            "select a.attname, format_type(a.atttypid,a.atttypmod) from pg_index i join pg_class c on c.oid=i.indrelid "
            "join pg_attribute a on a.attrelid=c.oid and a.attnum=any(i.indkey) where i.indisprimary and c.relname=:t "
            "and a.attname<>'fdid' order by a.attnum"));
        q.Param(QStringLiteral("t"), table);
        q.Open();
        QStringList cols;
        for (int i = 0; i < q.RecordCount(); ++i)
            cols << q.Value(i, 0).toString() + QLatin1Char('|') + q.Value(i, 1).toString();
        return cols;
    }
    // Inserts one row of `store` into `table` on `c`, keyed `key` (cards and
    // levels under the store's brand).
    void Seed(TADOConnection *c, const QString &table, const QString &store, int key) {
        QStringList names{QStringLiteral("fdid")}, values{QStringLiteral(":f")};
        QVariantMap p{{QStringLiteral("f"), store}};
        if (table == QLatin1String("hyk") || table == QLatin1String("hykdj")) {
            names << QStringLiteral("ppid");
            values << QStringLiteral(":ppid");
            p.insert(QStringLiteral("ppid"), store == kStoreB ? QStringLiteral("qv02") : QStringLiteral("qv01"));
        }
        int i = 0;
        for (const QString &kc : KeyColumns(table)) {
            const QString name = kc.section(QLatin1Char('|'), 0, 0), type = kc.section(QLatin1Char('|'), 1);
            const QString v = type.startsWith(QLatin1String("timestamp")) || type == QLatin1String("date")
                                  ? QStringLiteral("2026-12-%1 10:00:00").arg(10 + key)
                                  : QString::number(key);
            names << QLatin1Char('"') + name + QLatin1Char('"');
            values << QStringLiteral("cast(:k%1 as %2)").arg(i).arg(type);
            p.insert(QStringLiteral("k%1").arg(i++), v);
        }
        c->Execute(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
                   p);
    }
    // The journal row a till writes, as store `store`'s login `as`, before it
    // recharges card `kh` by `je` under recharge number `key`.
    static void RechargeRow(TADOConnection *as, const QString &store, const QString &key, const QString &kh,
                            double je) {
        as->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                   "(:k,'充值',:kh,:je,0,'','待定','POS1',:f,now())"),
                    {{QStringLiteral("k"), key},
                     {QStringLiteral("kh"), kh},
                     {QStringLiteral("je"), je},
                     {QStringLiteral("f"), store}});
    }
    // Store A's replay, on its login `as`, of the cards `cards` of its own
    // member table (its cards kept in its own database), queued as changed.
    ReplayResult ReplayCardsOfA(TADOConnection *as, const QStringList &cards) {
        Exec(QStringLiteral("delete from DataUpload"));
        for (const QString &kh : cards)
            EXPECT_TRUE(dataqueue::Insert(dm->conn, QStringLiteral("POS1"), QStringLiteral("hyk"),
                                          QStringLiteral("修改"), kh, QString(), qclock::Now()));
        ReplayEngine e(dm->conn, as);
        ReplayOptions o;
        o.storeId = kStoreA;
        o.memberDbChoice = QStringLiteral("使用本地数据库");
        return e.Run(o);
    }
    TADOConnection *owner = nullptr;
    QString m_inetName;
    QStringList m_dbs;
    QVector<TADOConnection *> m_conns;
};

}  // namespace
