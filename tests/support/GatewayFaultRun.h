#pragma once
// WeChat sales through the real payment windows against a fake gateway on
// 127.0.0.1 that misbehaves as networks do: the answer to a payment or to a
// query comes late (after the till stopped waiting, or just in time), never
// comes, or is lost with the connection reset; a success may be delivered
// twice. The fake charges the customer once for each trade number it is asked
// to pay (or not, when the customer's phone refuses). The cashier presses
// "确认支付失败" when their patience runs out and, asked whether the customer
// really has not paid, answers by the customer's phone.
//
// The windows' waits are shrunk by `scale` (1/100: the 60 s of an uncertain
// payment become 0.6 s). Needs the data modules on a database with the shop
// schema and a running event loop (the test program's or the bench's).
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "checkout/PayGateway.h"

class FakeHttp;

struct GatewayFaultFigures {
    int sales = 0, paid = 0, notPaid = 0;
    int queried = 0;              // sales that went to the query window
    int cashierAsked = 0;         // times the cashier was told the payment may be paid
    int doubleCharges = 0;        // a sale that asked the gateway to pay more than one trade number
    int repeatedPosts = 0;        // one trade number posted again (the network layer resends after a reset;
                                  // the gateway charges a trade number once)
    int unverifiedSuccesses = 0;  // paid at the till without the gateway's charge, or without its success row
    int failedButCharged = 0;     // not paid at the till although the customer was charged
    int unsettledAfter60s = 0;    // uncertain payments no verified answer settled in the uncertain wait
    int extraRows = 0;            // success rows beyond the paid sales, or a success delivered again recorded
    qint64 elapsedMs = 0;
    QStringList problems;  // the first few faults found, for the report
    QString Line() const;
};

class GatewayFaultRun {
public:
    explicit GatewayFaultRun(double scale = 0.01);
    ~GatewayFaultRun();
    GatewayFaultFigures Run(int sales, quint32 seed);

private:
    enum class Fault { None, StillPaying, Dropped, Silent, Late, JustInTime };
    QByteArray Answer(const QString &target);
    void Note(GatewayFaultFigures &f, const QString &problem);

    FakeHttp *m_http;
    paygw::Waits m_saved;
    Fault m_payFault = Fault::None;
    bool m_customerPays = true;
    QList<Fault> m_queryPlan;
    QHash<QString, int> m_asked;  // pay requests of each trade number in this sale
    QSet<QString> m_charged;
    int m_wait = 0;  // the shrunk answer wait of a query
};
