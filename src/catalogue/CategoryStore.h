#pragma once
// The saves of the category, statistics-category and cooking-note dialogs,
// callable without the windows. Each works on the caller's row of a data set
// left in insert or edit state: it draws the code of a new row under a lock,
// checks, posts the row and carries a new name into the rows that store it,
// all in one transaction; the remote rename is the caller's, after it.
#include <QString>
#include <QStringList>

class TADOQuery;
struct TillSession;

namespace categorystore {

enum class Kind { Category, StatCategory };

struct Outcome {
    enum State { Saved, Unchanged, Refused } state = Refused;
    QString message;  // the refusal
    QString caption;  // "信息" or "错误"
    bool focusName = false;
    bool focusSurcharge = false;
    bool renamed = false;  // saved under a new name: rename on the internet database too
};

// `ds` on bm (Category) or tjbm (StatCategory); `name` the name box's text.
// An edit that changes nothing cancels the row (Unchanged).
Outcome Save(TADOQuery *ds, Kind kind, const QString &oldCode, const QString &oldName, const QString &name,
             const TillSession &session);

}  // namespace categorystore

namespace notestore {

using Outcome = categorystore::Outcome;

// `ds` on zfsm; `name`, `surcharge` as the boxes show them, `group` the
// group list's entry.
Outcome Save(TADOQuery *ds, const QString &oldCode, const QString &oldName, const QString &name,
             const QString &group, const QString &surcharge, const TillSession &session);

}  // namespace notestore
