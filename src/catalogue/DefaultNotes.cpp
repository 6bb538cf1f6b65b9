/*
 * Runs the SQL that ties cooking notes to products in zfsm2, with the column qr as the state of a
 * link. Link inserts rows as 未确定, Confirm turns them into 已确认, and Discard deletes those still
 * 未确定. Staged rows are found by state and till name, so the functions for one editing session must
 * be given the same till. Link counts before it inserts and therefore works inside a transaction;
 * the other three send one statement per call.
 */
#include "catalogue/DefaultNotes.h"

#include "catalogue/ProductCodes.h"
#include "platform/ado/Ado.h"

namespace defaultnotes {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The links of one product at one till (a new product: its staged links).
QString Mine(const QString &productName) {
    // An unnamed product can't be told apart by mc, so its rows are found by the empty name plus
    // the staged state. The text names :mc or :qr depending on the branch; the caller has to
    // supply whichever one it uses.
    return productName.trimmed().isEmpty() ? QStringLiteral("coalesce(mc,'')='' and qr=:qr and pcname=:pc")
                                           : QStringLiteral("mc=:mc and pcname=:pc");
}

}  // namespace

QString Link(TADOConnection *conn, const QString &till, const QString &productName, const QString &productCode,
             const QString &noteName, const QString &storeId, const QString &storeName) {
    const QString note = noteName.trimmed();
    const QString mc = productName.trimmed();
    // One map serves both forms of Mine's condition and is then extended for the insert.
    const QVariantMap p{{QStringLiteral("mc"), mc},
                        {QStringLiteral("qr"), S("未确定")},
                        {QStringLiteral("pc"), till.trimmed()},
                        {QStringLiteral("zf"), note}};
    DbTransaction tx(conn);
    // Requested inside the transaction and ahead of the count, so the count, the new position and
    // the insert follow the lock. Its name contains the till, as the limit counts per till.
    catcodes::LockCounter(conn, QStringLiteral("zfsm2:") + till.trimmed());
    TADOQuery q(conn);
    // One pass yields both figures: n counts the product's links, same those that already carry
    // this note. With n = 9 and same = 0 the insert makes the tenth link; with n = 10 it is
    // refused.
    q.SetSQL(QStringLiteral("select count(*) as n, count(*) filter (where zfmc=:zf) as same from zfsm2 where ") +
             Mine(mc));
    for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    // Tested before the limit, so a note already among ten links is reported as a duplicate. Both
    // refusals leave before anything is inserted.
    if (q["same"].AsInteger() > 0) return note + S(" 已存在，请查核。");
    if (q["n"].AsInteger() >= kMaxLinks) return S("单个商品关联的做法备注上限是10个，不能再添加了。");

    QVariantMap ins = p;
    ins.insert(QStringLiteral("id"), catcodes::NextNoteLinkPosition(conn, mc, till.trimmed()));
    // While the product has no name its code is left out too, even if one was passed; Confirm
    // fills in both.
    ins.insert(QStringLiteral("bh"), mc.isEmpty() ? QString() : productCode.trimmed());
    ins.insert(QStringLiteral("fdid"), storeId);
    ins.insert(QStringLiteral("fd"), storeName);
    // The note's own code, zfbh, is read from zfsm within the insert, which is why the caller
    // passes just the note's name.
    conn->Execute(QStringLiteral("insert into zfsm2 (id,bh,mc,zfbh,zfmc,pcname,fdid,fd,qr) "
                                 "select :id,:bh,:mc,bh,zfmc,:pc,:fdid,:fd,:qr from zfsm where zfmc=:zf"),
                  ins);
    tx.Commit();
    return QString();
}

// When adding, the state, code and name change in one update, so a link leaves the staged state
// already named. When modifying, the rows carry their product name since Link, and qr alone is
// changed.
void Confirm(TADOConnection *conn, const QString &till, bool adding, const QString &code, const QString &name) {
    if (adding)
        conn->Execute(QStringLiteral("update zfsm2 set qr=:ok,bh=:bh,mc=:mc where coalesce(mc,'')='' and qr=:qr "
                                     "and pcname=:pc"),
                      {{QStringLiteral("ok"), S("已确认")},
                       {QStringLiteral("bh"), code.trimmed()},
                       {QStringLiteral("mc"), name.trimmed()},
                       {QStringLiteral("qr"), S("未确定")},
                       {QStringLiteral("pc"), till.trimmed()}});
    else
        conn->Execute(QStringLiteral("update zfsm2 set qr=:ok where qr=:qr and pcname=:pc"),
                      {{QStringLiteral("ok"), S("已确认")},
                       {QStringLiteral("qr"), S("未确定")},
                       {QStringLiteral("pc"), till.trimmed()}});
}

void Discard(TADOConnection *conn, const QString &till) {
    conn->Execute(QStringLiteral("delete from zfsm2 where qr=:qr and pcname=:pc"),
                  {{QStringLiteral("qr"), S("未确定")}, {QStringLiteral("pc"), till.trimmed()}});
}

// The coalesce calls let empty arguments match null columns, so an empty productName reaches the
// links of a product still being created. If several rows agree in all four values, one goes and
// the others stay.
void Remove(TADOConnection *conn, const QString &till, const QString &productName, const QString &position,
            const QString &noteCode) {
    // zfsm2 has no key: exactly one row of this product, till and position.
    conn->Execute(QStringLiteral("delete from zfsm2 where ctid=(select ctid from zfsm2 where coalesce(mc,'')=:mc "
                                 "and pcname=:pc and coalesce(id,'')=:id and coalesce(zfbh,'')=:zfbh limit 1)"),
                  {{QStringLiteral("mc"), productName.trimmed()},
                   {QStringLiteral("pc"), till.trimmed()},
                   {QStringLiteral("id"), position.trimmed()},
                   {QStringLiteral("zfbh"), noteCode.trimmed()}});
}

}  // namespace defaultnotes
