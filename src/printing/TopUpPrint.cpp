// The member top-up receipt, printed after a recharge from its movement row.
#include <QDateTime>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "shared/NumFmt.h"

using printing::PrintDoc;
using printing::PrintStatus;

namespace {
QString Text(const TADOQuery &q, const char *field) {
    return q.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}
// Money in its shortest form; an empty value reads as "0".
QString Amount(const TADOQuery &q, const char *field) {
    const TField f = q.FieldByName(QString::fromLatin1(field));
    return f.IsNull() ? QStringLiteral("0") : FloatToStr(f.AsFloat());
}
}  // namespace

PrintDoc Tprn::BuildTopUpReceipt(const QString &sjIn, const QString &tillIn) {
    PrintDoc doc;
    const QString sj = sjIn.trimmed(), till = tillIn.trimmed();
    // Without both keys the movement row cannot be found; the empty document returned here is what
    // PrintTopUpReceipt takes as nothing to print.
    if (sj.isEmpty() || till.isEmpty()) return doc;
    // The text has to follow this pattern, because the parsed time is compared for equality with
    // sj; text that does not parse ends in an empty document before the database is asked.
    const QDateTime at = QDateTime::fromString(sj, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!at.isValid()) return doc;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select rqs,kh,name,cw,czkqe,czkye,czkxf,zfs1,zfm1,zfs2,zfm2,zsm,czr from hykjl "
                            "where sj=:sj and pcname=:pcname and xz=:xz"));
    q.Param(QStringLiteral("sj"), at);
    q.Param(QStringLiteral("pcname"), till);
    // hykjl also holds spending movements, so the kind is part of the key and a purchase at the
    // same second and till is not printed as a top-up.
    q.Param(QStringLiteral("xz"), QStringLiteral("充值"));
    q.Open();
    if (q.IsEmpty()) return doc;

    doc.Add(QStringLiteral("   会员充值"), 18);
    doc.Size(10).Bold(false);
    doc.Add(QStringLiteral("充值日期：") + Text(q, "rqs"));
    doc.Add(QStringLiteral("会员卡：") + Text(q, "kh"));
    doc.Add(QStringLiteral("会员：") + Text(q, "name") + Text(q, "cw"));
    doc.Add(QStringLiteral("充值金额：") + Amount(q, "czkxf"), 10, true);
    doc.Bold(false);
    doc.Add(QStringLiteral("充值前余额：") + Amount(q, "czkqe"));
    doc.Add(QStringLiteral("充值后余额：") + Amount(q, "czkye"));
    doc.Add(QStringLiteral("支付方式："));
    // The amounts are compared as text: a null zfm2 comes back from Amount as "0", so the line for
    // an unused second payment is left out.
    const QString zfm1 = Amount(q, "zfm1"), zfm2 = Amount(q, "zfm2"), zsm = Amount(q, "zsm");
    if (zfm1 != QStringLiteral("0")) doc.Add(Text(q, "zfs1") + QStringLiteral(":") + zfm1 + QStringLiteral("元"));
    if (zfm2 != QStringLiteral("0")) doc.Add(Text(q, "zfs2") + QStringLiteral(":") + zfm2 + QStringLiteral("元"));
    if (zsm != QStringLiteral("0")) doc.Add(QStringLiteral("充值赠送金额:") + zsm + QStringLiteral("元"));
    doc.Add(QStringLiteral("操作人：") + Text(q, "czr"));
    doc.Add(QStringLiteral("时间：") + sj);
    doc.Separator();
    return doc;
}

PrintStatus Tprn::PrintTopUpReceipt(const QString &sj, const QString &till) {
    const PrintDoc doc = BuildTopUpReceipt(sj, till);
    // A blank key, an unreadable time or a missing row gives an empty document; that counts as
    // success, so the caller gets no error.
    if (doc.IsEmpty()) return PrintStatus::Ok();
    return PrintOnReceiptPrinter(Session().ReceiptPrinter, doc);
}
