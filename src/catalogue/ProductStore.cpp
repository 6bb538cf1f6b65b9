/*
 * Save carries a product from the editor's values to the database, and the other functions are its
 * steps. CheckFields runs first and needs no connection; the rest happens inside one transaction
 * after the counter lock: CheckUnique, the codes, the queue rows, the default notes, CascadeRename
 * and finally the post of the row. A rule that fails comes back as a Refusal with messages,
 * caption and focus field, while database errors are caught in Save and turned into one as well.
 * Savepoints surround the steps that may fail without stopping the save.
 */
#include "catalogue/ProductStore.h"

#include "catalogue/DefaultNotes.h"
#include "catalogue/ProductCodes.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"

namespace productstore {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

Refusal Info(const QString &text, const QString &focus = QString()) { return Refusal{{text}, S("信息"), focus}; }
Refusal Error(const QString &text, const QString &focus = QString()) { return Refusal{{text}, S("错误"), focus}; }

// The statement has to name its parameter :v. One row is enough for a yes, hence the limit 1 in
// the callers' queries.
bool Exists(TADOConnection *conn, const QString &sql, const QString &value) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    q.Param(QStringLiteral("v"), value);
    q.Open();
    return !q.IsEmpty();
}

// The data set may have been opened without the picture columns; a missing field is passed over
// here, and Save writes the picture by its own statement.
void SetIfPresent(TADOQuery *ds, const QString &field, const QVariant &v) {
    if (ds->HasField(field)) ds->SetFieldValue(field, v);
}

// A queue row of sync modes 1 and 3 inside the save's transaction; a queue
// that cannot be written does not stop the save.
void Queue(TADOConnection *conn, const TillSession &s, const QString &table, const QString &cz, const QString &bh) {
    if (!dataqueue::ModeQueues(s.SyncMode, dataqueue::QueueKind::Settings)) return;
    // A failed statement makes PostgreSQL refuse all further ones in the transaction. The
    // savepoint confines that to the queue row; it is released only when the insert reports
    // success.
    DbSavepoint sp(conn);
    if (dataqueue::Insert(conn, s.TillName.trimmed(), table, cz, bh, QString(), qclock::Now())) sp.Release();
}

}  // namespace

bool IsWeightUnit(const QString &unit) {
    static const QStringList units{S("斤"), S("公斤"), S("两"), S("钱"), S("克"),  S("千克"),
                                   S("G"),  S("KG"),   S("升"), S("毫升")};
    // The comparison is exact after trimming, case included: " KG " passes, "kg" does not.
    return units.contains(unit.trimmed());
}

// The first rule that fails ends the check, so the order of the tests decides which message the
// user sees and where the focus goes.
Refusal CheckFields(ProductValues &v) {
    if (v.tm.trimmed().isEmpty()) return Info(S("必须填写商品条码。"), QStringLiteral("tm"));
    const QString mc = v.mc.trimmed();
    if (mc.isEmpty()) return Info(S("必须填写商品名称。"), QStringLiteral("mc"));
    if (mc.startsWith(S("配"))) return Info(S("商品名称的第一个字不能是配字，请修改。"), QStringLiteral("mc"));
    if (v.py.trimmed().isEmpty())
        return Info(S("必须填写商品名称拼音以便快速查询，请尽量使用系统自动生成的拼音。"), QStringLiteral("py"));
    if (v.dw.trimmed().isEmpty()) return Info(S("必须填写商品单位。"), QStringLiteral("dw"));
    if (v.bm.trimmed().isEmpty()) return Info(S("必须选择商品点单分类。"), QStringLiteral("bm"));
    if (v.tjbm1.trimmed().isEmpty()) return Info(S("必须选择商品统计分类。"), QStringLiteral("tjbm1"));

    const QString mode = v.ggfs.trimmed();
    // The mode is stored under two spellings and both mean the same. Only the price of the default
    // size is required here; the other two may stay empty.
    if (mode == S("大中小规格") || mode == S("大中小")) {
        const QString size = v.mrgg.trimmed();
        if (size == S("大")) {
            if (v.jgd.isEmpty()) return Info(S("您选择默认规格是大，必须填写价格大。"), QStringLiteral("jgd"));
        } else if (size == S("小")) {
            if (v.jgx.isEmpty()) return Info(S("您选择默认规格是小，必须填写价格小。"), QStringLiteral("jgx"));
        } else if (v.jg.isEmpty()) {  // 中, and a product without a default size is offered 中
            return Info(S("您选择默认规格是中，必须填写中价格。"), QStringLiteral("jg"));
        }
    } else if (mode == S("多种规格")) {
        // Only the first description and price pair is required, and the plain price jg is not
        // asked for in this mode.
        if (v.dgg1.isEmpty()) return Info(S("必须至少填写一个规格描述。"), QStringLiteral("dgg1"));
        if (v.djg1.isEmpty()) return Info(S("必须至少填写一个零售价。"), QStringLiteral("djg1"));
    } else if (v.jg.isEmpty()) {
        return Info(S("必须填写零售价格。"), QStringLiteral("jg"));
    }
    // A weighed product has already passed the plain price test above; here its unit must be one
    // IsWeightUnit knows.
    if (mode == S("称重") && !IsWeightUnit(v.dw))
        return Info(S("您选择称重规格，商品单位必须是斤、公斤等重量单位，请重新选择商品单位。"), QStringLiteral("dw"));

    const QString mc2 = v.mc2.trimmed(), mc3 = v.mc3.trimmed(), mc4 = v.mc4.trimmed();
    // Gaps are looked for from the back. With only name 4 filled the user is sent to name 3, and
    // once that is filled the next check sends him to name 2.
    if (!mc4.isEmpty() && mc3.isEmpty()) return Info(S("请先填写了商品名称3再填写商品名称4。"), QStringLiteral("mc3"));
    if (!mc3.isEmpty() && mc2.isEmpty()) return Info(S("请先填写了商品名称2再填写商品名称3。"), QStringLiteral("mc2"));
    // The entries hold references to the trimmed names above and to fields of v, so the table must
    // not outlive them. The digit completes the focus field, as in "tjbm" + "2".
    const struct {
        const QString &name, &tjbm, &cpw;
        const char *n;
    } extra[] = {{mc2, v.tjbm2, v.cpw2, "2"}, {mc3, v.tjbm3, v.cpw3, "3"}, {mc4, v.tjbm4, v.cpw4, "4"}};
    for (const auto &e : extra) {
        if (e.name.isEmpty()) continue;
        const QString n = QString::fromLatin1(e.n);
        if (e.tjbm.trimmed().isEmpty())
            return Info(S("您填写了商品多名称") + n + S("的名称就必须选择其统计分类。"), QStringLiteral("tjbm") + n);
        if (e.cpw.trimmed().isEmpty())
            return Info(S("您填写了商品多名称") + n + S("的名称就必须选择其后台打印位。"), QStringLiteral("cpw") + n);
    }

    // The default is written back into v because Save converts the same field again later. An
    // empty box becomes "100", passes the range test, and 100 is stored; both 0 and 100 are
    // allowed.
    if (v.mrzk.trimmed().isEmpty()) v.mrzk = QStringLiteral("100");
    bool ok = false;
    const double zk = v.mrzk.trimmed().toDouble(&ok);
    if (!ok || zk < 0 || zk > 100) return Info(S("默认折扣必须在0到100之间。"), QStringLiteral("mrzk"));
    return {};
}

Refusal CheckUnique(TADOConnection *conn, const ProductValues &v, const QString &oldCode, const QString &oldBarcode,
                    const QString &oldName) {
    const QString bh = v.bh.trimmed(), tm = v.tm.trimmed(), mc = v.mc.trimmed();
    // Each value is compared with the table only when it differs from the old one, apart from case
    // and outer blanks. Otherwise an edited product would collide with its own row: "ab1" changed
    // to "AB1" runs no query. When adding, the old values are empty, so barcode and name are
    // looked up.
    if (!bh.isEmpty() && bh.toUpper() != oldCode.trimmed().toUpper() &&
        Exists(conn, QStringLiteral("select 1 from zcp where upper(trim(bh))=upper(:v) limit 1"), bh))
        return Error(S("此商品编号已经存在，请重新输入。"));
    if (tm.toUpper() != oldBarcode.trimmed().toUpper() &&
        Exists(conn, QStringLiteral("select 1 from zcp where upper(trim(tm))=upper(:v) limit 1"), tm))
        return Error(S("此商品条码已经存在，请重新输入。"), QStringLiteral("tm"));
    if (mc.toUpper() != oldName.trimmed().toUpper()) {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select tm from zcp where upper(trim(mc))=upper(:v) order by bh"));
        q.Param(QStringLiteral("v"), mc);
        q.Open();
        // The caption and focus are filled in beforehand, but without messages this is not a
        // refusal. Each product with the same name adds one message with its own barcode, in code
        // order.
        Refusal r{{}, S("错误"), QStringLiteral("mc")};
        for (q.First(); !q.Eof(); q.Next())
            r.messages << S("此商品名称已经存在，请重新输入。该存在商品的条码：") + q["tm"].AsString().trimmed();
        if (r.Refused()) return r;
    }
    return {};
}

void CascadeRename(TADOConnection *conn, const QString &oldCode, const QString &newCode, const QString &oldName,
                   const QString &newName) {
    const QVariantMap names{{QStringLiteral("o"), oldName.trimmed()}, {QStringLiteral("n"), newName.trimmed()}};
    if (oldName.trimmed() != newName.trimmed()) {
        // Plans and set-meal components may carry a size letter before the name.
        static const QString sized = QStringLiteral("in (:o, '大'||:o, '中'||:o, '小'||:o)");
        // Each entry is table and column in one: "taocandp2.mca" splits into taocandp2 and mca.
        for (const QString &col : {QStringLiteral("taocandp2.mca"), QStringLiteral("taocandp2.mcb"),
                                   QStringLiteral("taocan.cmc")}) {
            const QString table = col.section(QLatin1Char('.'), 0, 0), c = col.section(QLatin1Char('.'), 1);
            // Cutting the old name off the end keeps a size letter in front. With 可乐 renamed to
            // 雪碧, 大可乐 keeps its first character and becomes 大雪碧; a plain 可乐 keeps none and becomes
            // 雪碧.
            conn->Execute(QStringLiteral("update %1 set %2=left(%2, length(%2)-length(:o))||:n where %2 %3")
                              .arg(table, c, sized),
                          names);
        }
        conn->Execute(QStringLiteral("update taocan set zmc=:n where zmc=:o"), names);
        conn->Execute(QStringLiteral("update zfsm2 set mc=:n where mc=:o"), names);
    }
    // Save passes the same code on both sides for an edited product, so from there only names are
    // carried over.
    if (oldCode.trimmed() != newCode.trimmed()) {
        const QVariantMap codes{{QStringLiteral("o"), oldCode.trimmed()}, {QStringLiteral("n"), newCode.trimmed()}};
        conn->Execute(QStringLiteral("update taocan set zbh=:n where zbh=:o"), codes);
        conn->Execute(QStringLiteral("update taocan set cbh=:n where cbh=:o"), codes);
    }
}

SaveResult Save(TADOQuery *ds, const SaveInput &in, const TillSession &session) {
    SaveResult result;
    // The checks work on a copy because CheckFields may fill in the discount; from here on v is
    // used, not in.values.
    ProductValues v = in.values;
    result.refusal = CheckFields(v);
    if (result.refusal.Refused()) return result;

    // The old name alone decides between adding and editing, so the caller has to fill it for an
    // existing product.
    const bool adding = in.oldName.trimmed().isEmpty();
    TADOConnection *conn = ds->Connection();
    try {
        DbTransaction tx(conn);
        // The lock comes before the uniqueness checks and the new code. Two tills saving at once
        // would otherwise both find a barcode free or work out the same next code.
        catcodes::LockCounter(conn, QStringLiteral("zcp"));
        result.refusal = CheckUnique(conn, v, in.oldCode, in.oldBarcode, in.oldName);
        if (result.refusal.Refused()) return result;

        const catcodes::QuickCodes qc = catcodes::DeriveQuickCodes(v.mc, v.tm, v.py);
        const QString code = adding ? catcodes::NextProductCode(conn) : in.oldCode.trimmed();
        const QString name = v.mc.trimmed();
        // The queue row belongs to the same transaction, so a save that fails later leaves no
        // change announced.
        Queue(conn, session, QStringLiteral("zcp"), adding ? S("添加") : S("修改"), code);

        // The product row is posted last, so that a failure before it leaves
        // the row pending with nothing written.
        if (adding) {
            // The position has a counter lock of its own, taken after the product lock; keep that
            // order wherever both are needed, or two savers could wait for each other.
            catcodes::LockCounter(conn, QStringLiteral("zcp.id"));
            ds->SetFieldValue(QStringLiteral("bh"), code);
            ds->SetFieldValue(QStringLiteral("id"), catcodes::NextProductId(conn));
        }
        ds->SetFieldValue(QStringLiteral("mrzk"), v.mrzk.trimmed().toDouble());  // an empty one became 100
        ds->SetFieldValue(QStringLiteral("tm"), v.tm.trimmed());
        ds->SetFieldValue(QStringLiteral("mc"), name);
        ds->SetFieldValue(QStringLiteral("py"), qc.py);
        ds->SetFieldValue(QStringLiteral("qpy"), qc.qpy);
        ds->SetFieldValue(QStringLiteral("t9num"), qc.t9num);
        ds->SetFieldValue(QStringLiteral("tmt9num"), qc.tmt9num);
        SetIfPresent(ds, QStringLiteral("photobs"), in.hasPicture ? S("有图片") : S("无图片"));
        // Without a picture a null is written, which clears one stored earlier.
        SetIfPresent(ds, QStringLiteral("photo"), in.hasPicture ? QVariant(in.jpeg) : QVariant());

        {  // staged default notes: a failure here is ignored
            DbSavepoint sp(conn);
            try {
                defaultnotes::Confirm(conn, session.TillName, adding, code, name);
                sp.Release();
            } catch (const EDatabaseError &e) {
                qWarning("product %s saved without its staged default notes (%s)", qPrintable(code), e.what());
            }
        }
        if (!adding) {
            CascadeRename(conn, in.oldCode, code, in.oldName, name);
            // The notes are queued under the product's code. The set meal tables are queued as
            // whole tables with an empty code, since a rename can touch rows of many meals.
            Queue(conn, session, QStringLiteral("zfsm2"), S("修改"), code);
            Queue(conn, session, QStringLiteral("taocandp2"), S("全表更新"), QString());
            Queue(conn, session, QStringLiteral("taocan"), S("全表更新"), QString());
        }
        ds->Post();
        // The row must exist before this update can find it by bh, so for a new product it has to
        // follow the Post.
        if (!ds->HasField(QStringLiteral("photo")))
            conn->Execute(QStringLiteral("update zcp set photo=:p, photobs=:b where bh=:bh"),
                          {{QStringLiteral("p"), in.hasPicture ? QVariant(in.jpeg) : QVariant()},
                           {QStringLiteral("b"), in.hasPicture ? S("有图片") : S("无图片")},
                           {QStringLiteral("bh"), code}});
        tx.Commit();
        // Set only after the commit, so saved never stands for a transaction that could still
        // fail.
        result.saved = true;
        result.code = code;
    } catch (const catcodes::ECodesExhausted &e) {
        result.refusal = Error(e.Message());
    } catch (const EDatabaseError &) {
        result.refusal = Error(S("发生错误，请重新退出操作。"));
    }
    return result;
}

}  // namespace productstore
