/*
 * Checks and writes category rows and cooking notes, each save in one transaction with its sync
 * queue entries and the updates of rows that hold the name as text. An empty old name marks a new
 * row, whose code is drawn under a counter lock before the checks. A refusal returns without
 * Commit and leaves the data set's row pending, so the caller can try again or cancel it. Database
 * errors become a refusal too, so callers deal with an Outcome and not with an EDatabaseError.
 */
#include "catalogue/CategoryStore.h"

#include "catalogue/ProductCodes.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

using categorystore::Outcome;

Outcome Refuse(const QString &text, const QString &caption = S("信息"), bool focusName = false) {
    Outcome o;
    o.state = Outcome::Refused;
    o.message = text;
    o.caption = caption;
    o.focusName = focusName;
    return o;
}

// The SQL must name its one parameter v; the value is bound, so quotes in a name do no harm to the
// statement.
bool Exists(TADOConnection *conn, const QString &sql, const QString &value) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    q.Param(QStringLiteral("v"), value);
    q.Open();
    return !q.IsEmpty();
}

void Queue(TADOConnection *conn, const TillSession &s, const QString &table, const QString &cz, const QString &bh) {
    if (!dataqueue::ModeQueues(s.SyncMode, dataqueue::QueueKind::Settings)) return;
    // The savepoint is released only when the insert reports success, which keeps a failed queue
    // entry apart from the save around it.
    DbSavepoint sp(conn);
    if (dataqueue::Insert(conn, s.TillName.trimmed(), table, cz, bh, QString(), qclock::Now())) sp.Release();
}

const QString kFailed = QStringLiteral("发生错误，请重新退出操作。");

}  // namespace

namespace categorystore {

Outcome Save(TADOQuery *ds, Kind kind, const QString &oldCode, const QString &oldName, const QString &name,
             const TillSession &session) {
    const bool stat = kind == Kind::StatCategory;
    const QString table = stat ? QStringLiteral("tjbm") : QStringLiteral("bm");
    const QString nameCol = table;  // bm.bm, tjbm.tjbm
    const bool adding = oldName.trimmed().isEmpty();
    TADOConnection *conn = ds->Connection();
    try {
        DbTransaction tx(conn);
        // Taken before the code is drawn, so two tills adding at once do not compute the same next
        // code. It is held for edits as well.
        catcodes::LockCounter(conn, table);
        // A retry after a refusal comes through here again and draws the code afresh over the
        // earlier one.
        if (adding) ds->SetFieldValue(QStringLiteral("bh"), catcodes::NextCategoryCode(conn, table));
        const QString code = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
        if (code.isEmpty()) return Refuse(S("必须填写编号。"));
        if (code.size() != 2) return Refuse(S("编号必须为两位数字。"));
        if (code == QLatin1String("00")) return Refuse(S("编号00是保留项，不能输入。"));
        const QString mc = name.trimmed();
        if (mc.isEmpty()) return Refuse(stat ? S("必须填写商品统计部门。") : S("必须填写商品部门。"), S("信息"), true);
        // An edited row that keeps its code would find itself, so the lookup runs only for a
        // changed code; a new row has no old code and is looked up.
        if (code != oldCode.trimmed() &&
            Exists(conn, QStringLiteral("select 1 from %1 where trim(bh)=:v").arg(table), code))
            return Refuse(S("此编号已经存在"), S("错误"));
        // Compared without case for the same reason: changing "tea" to "Tea" would otherwise
        // collide with the row being edited.
        if (mc.toUpper() != oldName.trimmed().toUpper() &&
            Exists(conn, QStringLiteral("select 1 from %1 where upper(trim(%2))=upper(:v)").arg(table, nameCol), mc))
            return Refuse(stat ? S("此商品统计部门分类已经存在") : S("此商品部门分类已经存在"), S("错误"), true);
        // Here the comparison is exact, so a change of case alone still counts as a change and is
        // saved.
        if (!adding && code == oldCode.trimmed() && mc == oldName.trimmed()) {
            ds->Cancel();
            Outcome o;
            o.state = Outcome::Unchanged;
            return o;
        }
        // Queued before the post but inside the same transaction, so the entry and the row are
        // committed together.
        Queue(conn, session, table, adding ? S("添加") : S("修改"), code);
        ds->SetFieldValue(nameCol, mc);
        ds->Post();
        Outcome o;
        o.state = Outcome::Saved;
        if (!adding && mc != oldName.trimmed()) {
            // Products store the category's name and not its code, so they are matched by the old
            // name.
            const QVariantMap p{{QStringLiteral("n"), mc}, {QStringLiteral("o"), oldName.trimmed()}};
            if (stat) {
                // every name of a product carries a statistics category
                for (int i = 1; i <= 4; ++i)
                    conn->Execute(QStringLiteral("update zcp set tjbm%1=:n where tjbm%1=:o").arg(i), p);
            } else {
                conn->Execute(QStringLiteral("update zcp set bm=:n where bm=:o"), p);
            }
            // the internet copy follows with the whole table even when the
            // direct rename cannot run
            Queue(conn, session, QStringLiteral("zcp"), S("全表更新"), QString());
            o.renamed = true;
        }
        tx.Commit();
        return o;
    } catch (const EDatabaseError &) {
        // The transaction object belongs to the try block and is already destroyed when this runs.
        // The outcome is a new one, so renamed is false even if Commit was what failed.
        return Refuse(kFailed, S("错误"));
    }
}

}  // namespace categorystore

namespace notestore {

Outcome Save(TADOQuery *ds, const QString &oldCode, const QString &oldName, const QString &name, const QString &group,
             const QString &surcharge, const TillSession &session) {
    const bool adding = oldName.trimmed().isEmpty();
    TADOConnection *conn = ds->Connection();
    try {
        DbTransaction tx(conn);
        catcodes::LockCounter(conn, QStringLiteral("zfsm"));
        if (adding) ds->SetFieldValue(QStringLiteral("bh"), catcodes::NextNoteCode(conn));
        const QString code = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
        if (code.isEmpty()) return Refuse(S("必须填写编号。"));
        if (code.size() != 4) return Refuse(S("编号必须为4位数字。"));
        bool isInt = false;
        const int n = code.toInt(&isInt);
        if (!isInt) return Refuse(S("编号必须为数字。"));
        // Length and range are both needed: "0950" has four characters but reads as 950 and is
        // refused here.
        if (n < 9000 || n > 9999) return Refuse(S("编号必须在9000到9999以内。"));
        const QString mc = name.trimmed();
        if (mc.isEmpty()) return Refuse(S("必须填写做法备注。"), S("信息"), true);
        const QString js = surcharge.trimmed();
        // Marks the surcharge box for the focus, where the name refusals mark the name box.
        auto surchargeRefused = [](const QString &text) {
            Outcome o = Refuse(text);
            o.focusSurcharge = true;
            return o;
        };
        if (js.isEmpty()) return surchargeRefused(S("必须填写加收价格。如不用加收请填0。"));
        bool isNum = false;
        const double amount = js.toDouble(&isNum);
        if (!isNum) return surchargeRefused(S("加收价格必须为数字。"));
        if (amount < 0) return surchargeRefused(S("加收价格必须大于零。"));
        if (code != oldCode.trimmed() && Exists(conn, QStringLiteral("select 1 from zfsm where trim(bh)=:v"), code))
            return Refuse(S("此点菜说明编号已经存在，请重新输入。"), S("错误"));
        if (mc.toUpper() != oldName.trimmed().toUpper() &&
            Exists(conn, QStringLiteral("select 1 from zfsm where upper(trim(zfmc))=upper(:v)"), mc))
            return Refuse(S("此做法备注名称已经存在，请重新输入。"), S("错误"), true);

        Queue(conn, session, QStringLiteral("zfsm"), adding ? S("添加") : S("修改"), code);
        ds->SetFieldValue(QStringLiteral("zfmc"), mc);
        ds->SetFieldValue(QStringLiteral("zfbm"), group.trimmed());
        // Stores the parsed number and not the text of the box.
        ds->SetFieldValue(QStringLiteral("js"), amount);
        if (adding) {
            // The id has a counter and lock of its own, taken after the checks so that a refused
            // note draws no id.
            catcodes::LockCounter(conn, QStringLiteral("zfsm.id"));
            ds->SetFieldValue(QStringLiteral("id"), catcodes::NextNoteOrder(conn));
        }
        ds->Post();
        Outcome o;
        o.state = Outcome::Saved;
        if (!adding && mc != oldName.trimmed()) {
            // zfsm2 repeats the note's name as text, so a rename has to reach it; the queue entry
            // then asks for that whole table.
            conn->Execute(QStringLiteral("update zfsm2 set zfmc=:n where zfmc=:o"),
                          {{QStringLiteral("n"), mc}, {QStringLiteral("o"), oldName.trimmed()}});
            Queue(conn, session, QStringLiteral("zfsm2"), S("全表更新"), QString());
            o.renamed = true;
        }
        tx.Commit();
        return o;
    } catch (const EDatabaseError &) {
        return Refuse(kFailed, S("错误"));
    }
}

}  // namespace notestore
