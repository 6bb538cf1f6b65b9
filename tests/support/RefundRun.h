#pragma once
// One refund as the refund window runs it, for the tests: the bill chosen,
// lines ticked with their refund quantities, the amounts and the money
// checks, then the write.
#include <QMap>
#include <QString>
#include <functional>

#include "checkout/RefundStore.h"

namespace refundrun {

struct Run {
    QString dh;
    QMap<QString, double> lines;  // cp id -> refund quantity
    QString r1 = QStringLiteral("0"), r2 = QStringLiteral("0");
    bool cashBox = false;
    bool answerYes = true;              // the answer to the money checks' question
    QMap<QString, bool> stockBack;      // sx -> back to stock
    std::function<void()> beforeWrite;  // runs between the checks and the write
};

// The refund; `total` gets the refund total, `checkMessage` what the money
// checks said (a refusal there writes nothing and returns not ok, no message).
refund::RefundDone Refund(const Run &run, double *total = nullptr, QString *checkMessage = nullptr);

// The cp id of line `sx` of bill `dh`.
QString LineId(const QString &dh, const QString &sx);

}  // namespace refundrun
