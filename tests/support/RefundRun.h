#pragma once
// One refund as the refund window runs it, for the tests: the bill chosen,
// lines ticked with their refund quantities, the amounts and the money
// checks, then the write.
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "checkout/RefundStore.h"

namespace refundrun {

struct Run {
    QString dh;
    QMap<QString, double> lines;  // cp id -> refund quantity
    // given back on the first (or only) leg and on the second
    QString r1 = QStringLiteral("0"), r2 = QStringLiteral("0");
    bool wholeOnFirstLeg = false;       // the first leg gives back the whole refund total (r1 unused)
    bool cashBox = false;
    bool answerYes = true;              // the answer to the money checks' question
    QMap<QString, bool> stockBack;      // sx -> back to stock
    std::function<void()> beforeWrite;  // runs between the checks and the write
};

// The refund's request as the window hands it to the write, not written (a
// guard then counts the write alone); its `checked.ok` false when the money
// checks refuse it. `total` gets the refund total, `checkMessage` what the
// money checks said.
refund::RefundRequest Request(const Run &run, double *total = nullptr, QString *checkMessage = nullptr);

// The refund written; a refusal of the money checks writes nothing and
// returns not ok with their message.
refund::RefundDone Refund(const Run &run, double *total = nullptr, QString *checkMessage = nullptr);

// Lines of bill `dh` given back (sx -> quantity), the whole refund on the
// first leg, with the money checks answered yes: part of a bill given back
// in cash. `checkMessage` gets what the money checks said.
refund::RefundDone GiveBack(const QString &dh, const QMap<QString, double> &quantities, QString *checkMessage = nullptr);

// Lines `sx` of bill `dh`, each given back whole (one of each).
QMap<QString, double> Whole(const QString &dh, const QStringList &sx);
// The first `n` lines of bill `dh` ("01", "02", ...), each given back whole.
QMap<QString, double> FirstLines(const QString &dh, int n);

}  // namespace refundrun
