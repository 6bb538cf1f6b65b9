#pragma once
// A refund of a settled bill's lines as the refund window makes it: the
// lines ticked with their quantities, the amounts typed for the bill's
// payment legs, every question answered yes, then the refund written.
#include <QMap>
#include <QString>

#include "checkout/RefundStore.h"

namespace refundlines {

// Refunds lines `quantities` (line id -> quantity) of bill `dh`, giving back
// `r1` on the first (or only) leg and `r2` on the second.
refund::RefundDone Refund(const QString &dh, const QMap<QString, double> &quantities, const QString &r1,
                          const QString &r2 = QString());

}  // namespace refundlines
