#pragma once
// Settled bills written with SQL for the refund and reverse-checkout tests:
// a bill row, its settled lines, member cards, products that keep stock, and
// one refund run the way the refund window runs it.
#include <QMap>
#include <QVariantMap>
#include <functional>

#include "checkout/CheckoutFixture.h"
#include "checkout/RefundStore.h"

class RefundTest : public CheckoutTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Bill `dh` of POS1 (20261212), cashier 管理员; `cols` overrides.
    void SoldBill(const QString &dh, const QVariantMap &cols);
    // A settled line of bill `dh` (id dh + sx), `sl` x `dj`.
    void SoldLine(const QString &dh, const QString &sx, const QString &bh, double sl, double dj, const QVariantMap &extra = {});
    void Card(const QString &kh, double je, double jf, int jffa = 1);
    // The card payment movement of a bill.
    void SpendRow(const QString &dh, const QString &kh, double czkxf, const QString &zfs1, double zfm1,
                  const QString &zfs2 = QString(), double zfm2 = 0);
    double Num(const QString &sql, const QVariantMap &params = {});

    // One refund as the window runs it: the bill chosen, lines ticked (sx ->
    // refund quantity), the amounts and the money checks, the stock answers.
    struct Run {
        QString dh;
        QMap<QString, double> lines;       // sx -> refund quantity
        QString r1 = QStringLiteral("0"), r2 = QStringLiteral("0");
        bool cashBox = false;
        bool answerYes = true;
        QMap<QString, bool> stockBack;     // sx -> back to stock
        std::function<void()> beforeWrite; // runs between the checks and the write
    };
    refund::RefundDone Refund(const Run &run, double *total = nullptr);
    QString lastCheckMessage;
};
