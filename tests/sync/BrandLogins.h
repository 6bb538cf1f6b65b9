#pragma once
// A brand's database on a server of its own (one for the suite, TLS on the
// chain's CA) with a login for each of stores A and C of brand qv01 and B of
// qv02, for the tests of what a store's login, as a stolen one would try it,
// can hold there: the fixture `Base` (a plain test, or one with the till's
// own database) with the brand's side added.
#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/ado/Ado.h"
#include "support/BrandServer.h"
#include "support/Wait.h"

namespace {

const QString kStoreA = QStringLiteral("900001");
const QString kStoreB = QStringLiteral("900002");
const QString kStoreC = QStringLiteral("900003");

template <class Base>
class BrandLogins : public OnBrandServer<Base> {
protected:
    using OnBrandServer<Base>::server;
    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(server->Ok()) << server->Error().toStdString();
        static int n = 0;
        m_id = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        m_db = QStringLiteral("brand_") + m_id;
        owner = server->CreateBrandDatabase(m_db);
        m_conns << owner;
        for (const auto &[w, store, brand] : {std::tuple{"a", kStoreA, "qv01"}, std::tuple{"c", kStoreC, "qv01"},
                                             std::tuple{"b", kStoreB, "qv02"}})
            server->AddStore(owner, Login(w), Password(w), store, QLatin1String(brand));
    }
    void TearDown() override {
        for (TADOConnection *c : m_conns) {
            c->Close();
            delete c;
        }
        m_conns.clear();
        Base::TearDown();
    }
    QString Login(const char *which) const { return QStringLiteral("bl_%1_%2").arg(m_id, QLatin1String(which)); }
    QString Password(const char *which) const { return QStringLiteral("pw-") + Login(which); }
    // A store's login over TLS, as its till connects; "owner" the owner's.
    QString Text(const char *which) const {
        return QLatin1String(which) == QLatin1String("owner") ? owner->ConnectionString
                                                              : server->Text(Login(which), Password(which), m_db);
    }
    TADOConnection *As(const char *which) {
        static std::atomic<int> n{0};
        auto *c = new TADOConnection(QStringLiteral("brand.%1.%2").arg(QLatin1String(which)).arg(++n));
        m_conns << c;
        c->ConnectionString = Text(which);
        c->Open();
        return c;
    }
    // A session that no timeout of its own ends.
    TADOConnection *Unbounded(const char *which) {
        TADOConnection *c = As(which);
        for (const char *t : {"idle_in_transaction_session_timeout", "statement_timeout", "lock_timeout"})
            c->Execute(QStringLiteral("set %1 = 0").arg(QLatin1String(t)));
        return c;
    }
    static QVariant ValueOn(TADOConnection *c, const QString &sql, const QVariantMap &p) {
        TADOQuery q(c);
        q.SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        return q.Value(0, 0);
    }
    static int CountOn(TADOConnection *c, const QString &sql, const QVariantMap &p = {}) {
        return ValueOn(c, sql, p).toInt();
    }
    static QString TextOn(TADOConnection *c, const QString &sql, const QVariantMap &p = {}) {
        return ValueOn(c, sql, p).toString();
    }
    static int Pid(TADOConnection *c) { return CountOn(c, QStringLiteral("select pg_backend_pid()")); }
    bool Alive(int pid) {
        return CountOn(owner, QStringLiteral("select count(*) from pg_stat_activity where pid = :p"),
                       {{QStringLiteral("p"), pid}}) > 0;
    }
    // Runs `sql` on `c`: empty when it went through, else the error.
    static QString Try(TADOConnection *c, const QString &sql) {
        try {
            c->Execute(sql);
            return QString();
        } catch (const EDatabaseError &e) {
            return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
        }
    }

    TADOConnection *owner = nullptr;
    QString m_id, m_db;
    QVector<TADOConnection *> m_conns;
};

}  // namespace
