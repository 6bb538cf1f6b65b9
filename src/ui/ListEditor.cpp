/*
 * Drives the editing of one data set from a window's buttons and grid, switching between browsing
 * and editing one pending row. Add and Modify start the pending row, Save or Cancel ends it, and
 * ApplyState changes the flag and the enabled controls together. m_old carries the values read in
 * Modify over to the duplicate lookup in Save. Callbacks set by the window can veto or extend the
 * steps. The derived editor adds moving a row by swapping order codes with its neighbour.
 */
#include "ui/ListEditor.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTableView>
#include <QWidget>

#include "platform/Modal.h"
#include "ui/TForm.h"

namespace {

const QString kInfo = QStringLiteral("信息");
const QString kError = QStringLiteral("错误");

// Cancels a pending row when the window closes (Esc, close picture), so the
// shared data set is not left half-edited for the next window.
class CloseWatch : public QObject {
public:
    // Owned by the editor, so the filter goes away together with the m_editor it points to.
    CloseWatch(QWidget *window, TListEditor *editor) : QObject(editor), m_editor(editor) { window->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Hide && m_editor->Editing()) Guard([this] { m_editor->Cancel(); });
        return false;
    }

private:
    TListEditor *m_editor;
};

}  // namespace

TListEditor::TListEditor(QWidget *window, TADOQuery *ds, const QString &keyField, const ListEditorControls &controls)
    : QObject(window), m_window(window), m_ds(ds), m_key(keyField.toLower()), m_c(controls) {
    auto hook = [this](QAbstractButton *b, void (TListEditor::*action)()) {
        if (!b) return;
        connect(b, &QAbstractButton::clicked, this, [this, action] { Guard([this, action] { (this->*action)(); }, m_window); });
    };
    hook(m_c.add, &TListEditor::Add);
    hook(m_c.modify, &TListEditor::Modify);
    hook(m_c.remove, &TListEditor::Delete);
    hook(m_c.cancel, &TListEditor::Cancel);
    // Save returns bool and so does not fit hook's pointer to a void member.
    if (m_c.save)
        connect(m_c.save, &QAbstractButton::clicked, this, [this] { Guard([this] { Save(); }, m_window); });
    if (m_c.grid)
        connect(m_c.grid, &QAbstractItemView::doubleClicked, this, [this] {
            if (!m_editing) Guard([this] { Modify(); }, m_window);
        });
    new CloseWatch(window, this);
    ApplyState(false);
}

void TListEditor::AddUniqueCheck(const QString &field, std::function<bool(const QString &)> exists, const QString &message,
                                 const QString &caption) {
    m_unique.push_back({field.toLower(), std::move(exists), message, caption});
}

QString TListEditor::Text(const QString &field) const {
    // An empty list reads as empty text, which is how Modify, Delete and MoveRow notice that there
    // is no row.
    if (!m_ds || !m_ds->Active() || m_ds->Eof()) return QString();
    return m_ds->FieldByName(field).AsString().trimmed();
}

void TListEditor::ApplyState(bool editing) {
    m_editing = editing;
    auto set = [](QWidget *w, bool on) {
        if (w) w->setEnabled(on);
    };
    set(m_c.grid, !editing);
    set(m_c.add, !editing);
    set(m_c.modify, !editing);
    set(m_c.remove, !editing);
    for (QWidget *w : m_c.browseOnly) set(w, !editing);
    set(m_c.save, editing);
    set(m_c.cancel, editing);
    set(m_c.editGroup, editing);
    // This has to follow the enabling above, because a disabled widget does not take the focus.
    if (editing) FocusFirstField();
    if (onStateChanged) onStateChanged(editing);
}

void TListEditor::FocusFirstField() {
    if (m_c.firstField) m_c.firstField->setFocus();
}

void TListEditor::ShowBrowse() {
    if (m_ds && m_ds->State() != dsBrowse && m_ds->State() != dsInactive) m_ds->Cancel();
    ApplyState(false);
}

void TListEditor::WriteTogether(const std::function<void()> &write) {
    if (!writeInTransaction || !m_ds->Connection()) {
        write();
        return;
    }
    // An exception from write leaves before Commit and goes on to the caller, so nothing is
    // committed.
    DbTransaction tx(m_ds->Connection());
    write();
    tx.Commit();
}

bool TListEditor::Ask(const QString &text) {
    return MessageBox(m_window, text, QStringLiteral("敬告"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void TListEditor::Remember(const QString &field) {
    if (!field.isEmpty()) m_old.insert(field.toLower(), Text(field));
}

void TListEditor::RememberOnModify() {
    Remember(m_key);
    for (const Unique &u : m_unique) Remember(u.field);
}

void TListEditor::Add() {
    if (m_editing) return;
    if (canAdd && !canAdd()) return;
    if (!m_ds->CanModify()) {
        MessageBox(m_window, QStringLiteral("当前数据库不能被修改。"), kError, MB_OK | MB_ICONWARNING);
        return;
    }
    m_ds->Append();
    // With no old values left, Save looks up each non-empty unique field of the new row.
    m_old.clear();
    try {
        if (onAppend) onAppend();
    } catch (...) {
        // The controls are still in browse state here, so the appended row is withdrawn before the
        // exception goes on; otherwise it would stay pending with 'save' and 'cancel' disabled.
        m_ds->Cancel();
        throw;
    }
    ApplyState(true);
}

void TListEditor::Modify() {
    if (m_editing) return;
    if (Text(m_key).isEmpty()) {
        MessageBox(m_window, QStringLiteral("无内容可修改。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (canModify && !canModify()) return;
    if (!m_ds->CanModify()) {
        MessageBox(m_window, QStringLiteral("当前数据库不能被修改。"), kError, MB_OK | MB_ICONWARNING);
        return;
    }
    // Old values are taken before Edit, while the row still holds what was loaded, and entries
    // from an earlier row are cleared first.
    m_old.clear();
    RememberOnModify();
    m_ds->Edit();
    ApplyState(true);
}

void TListEditor::Delete() {
    if (m_editing) return;
    if (Text(m_key).isEmpty()) {
        MessageBox(m_window, QStringLiteral("无内容可删除。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (canDelete && !canDelete()) return;
    if (mayWrite && !mayWrite()) return;
    if (!Ask(deleteQuestion ? deleteQuestion() : QStringLiteral("您确定要删除吗？"))) return;
    try {
        WriteTogether([this] {
            if (beforeDelete) beforeDelete();
            if (deleteRow) deleteRow();
            else m_ds->Delete();
        });
    } catch (const std::exception &) {
        MessageBox(m_window, QStringLiteral("删除失败"), kError, MB_OK | MB_ICONWARNING);
        return;
    }
    // Outside the try, so that a failure in the callback is not reported as a failed deletion.
    if (afterDelete) afterDelete();
}

// Once editing, a refusal or a caught failure returns false with m_editing still set, so the user
// can correct the input and save again.
bool TListEditor::Save() {
    if (!m_editing) return false;
    if (mayWrite && !mayWrite()) return false;
    if (validate && !validate()) {
        FocusFirstField();
        return false;
    }
    for (const Unique &u : m_unique) {
        const QString value = Text(u.field);
        // Without this a modified row could be taken for its own duplicate: code 05 saved
        // unchanged would match the stored 05.
        if (value == m_old.value(u.field)) continue;  // unchanged: no lookup
        if (u.exists(value)) {
            MessageBox(m_window, u.message, u.caption, MB_OK | MB_ICONWARNING);
            FocusFirstField();
            return false;
        }
    }
    // Lookup and Post are separate steps, so a duplicate can still turn up here. The handler does
    // not learn which field clashed and shows the first check's message.
    try {
        WriteTogether([this] {
            if (beforePost) beforePost();
            m_ds->Post();
        });
    } catch (const EDuplicateKey &) {
        // Another till saved the same key since the lookup.
        if (!m_unique.isEmpty()) MessageBox(m_window, m_unique.first().message, m_unique.first().caption, MB_OK | MB_ICONWARNING);
        else MessageBox(m_window, postFailedMessage, kError, MB_OK | MB_ICONWARNING);
        FocusFirstField();
        return false;
    } catch (const std::exception &) {
        MessageBox(m_window, postFailedMessage, kError, MB_OK | MB_ICONWARNING);
        FocusFirstField();
        return false;
    }
    // Browse state is restored before afterPost, so the callback can call Add or Modify, which
    // return at once while m_editing is set.
    ApplyState(false);
    if (afterPost) afterPost();
    return true;
}

void TListEditor::Cancel() {
    if (m_ds && (m_ds->State() == dsInsert || m_ds->State() == dsEdit)) m_ds->Cancel();
    ApplyState(false);
}

// ---------------------------------------------------------------- whole-table editor

TTableListEditor::TTableListEditor(QWidget *window, TADOQuery *ds, const QString &keyField, const QString &nameField,
                                   const ListEditorControls &controls)
    : TListEditor(window, ds, keyField, controls), m_name(nameField.toLower()) {
    if (auto *form = qobject_cast<TForm *>(window)) form->closeOnEsc = true;
}

void TTableListEditor::RememberOnModify() {
    TListEditor::RememberOnModify();
    Remember(m_name);
}

void TTableListEditor::SetOrderCode(const QString &codeField, const QString &tempCode, QAbstractButton *up,
                                    QAbstractButton *down) {
    m_codeField = codeField.toLower();
    m_tempCode = tempCode;
    if (up) {
        connect(up, &QAbstractButton::clicked, this, [this] { Guard([this] { MoveRow(true); }, m_window); });
        m_c.browseOnly.push_back(up);
    }
    if (down) {
        connect(down, &QAbstractButton::clicked, this, [this] { Guard([this] { MoveRow(false); }, m_window); });
        m_c.browseOnly.push_back(down);
    }
    // Run again so that the buttons just added take the enabled state of the current mode.
    ApplyState(m_editing);
}

// The condition goes into the SQL text as it stands, so values belong in params, under names other
// than "code".
void TTableListEditor::SetOrderScope(const QString &condition, const QVariantMap &params) {
    m_scope = condition;
    m_scopeParams = params;
}

void TTableListEditor::MoveRow(bool up) {
    if (m_editing || m_codeField.isEmpty()) return;
    const QString code = Text(m_codeField);
    const QString key = Text(m_key);
    if (key.isEmpty()) return;
    if (mayWrite && !mayWrite()) return;
    const QString table = m_ds->UpdateTable();
    TADOConnection *conn = m_ds->Connection();
    // Moving up from 03 among 01, 02 and 03 takes the largest code below it, 02. The parentheses
    // around the scope keep an "or" inside it from bypassing the comparison with the code.
    TADOQuery q(conn);
    // The neighbour in the list's text order: one statement, not a walk.
    q.SetSQL(QStringLiteral("select %1(%2) from %3 where %2 %4 :code%5")
                 .arg(up ? QStringLiteral("max") : QStringLiteral("min"), m_codeField, table,
                      up ? QStringLiteral("<") : QStringLiteral(">"),
                      m_scope.isEmpty() ? QString() : QStringLiteral(" and (") + m_scope + QLatin1Char(')')));
    q.Param(QStringLiteral("code"), code);
    for (auto it = m_scopeParams.begin(); it != m_scopeParams.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    const QVariant found = q.Value(0, 0);
    const QString neighbour = TField(found).AsString().trimmed();
    // max or min over no rows still returns one row holding null, which means the row is already
    // first or last.
    if (found.isNull() || neighbour.isEmpty()) {
        MessageBox(m_window, up ? QStringLiteral("已经到顶了！") : QStringLiteral("已经到底了！"), QStringLiteral("信息"),
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    {
        DbTransaction tx(conn);
        // The swap goes through the temporary code: moving 03 up past 02 sets 03 to temp, 02 to
        // 03, then temp to 02. Without it two rows would share a code after the first update and
        // the next one would hit both. No row may already use m_tempCode.
        const QString sql = QStringLiteral("update %1 set %2=:id1 where %2=:id2").arg(table, m_codeField);
        conn->Execute(sql, {{QStringLiteral("id1"), m_tempCode}, {QStringLiteral("id2"), code}});
        conn->Execute(sql, {{QStringLiteral("id1"), code}, {QStringLiteral("id2"), neighbour}});
        conn->Execute(sql, {{QStringLiteral("id1"), neighbour}, {QStringLiteral("id2"), m_tempCode}});
        tx.Commit();
    }
    // The list is read again for the new order, and the key noted before the swap brings the
    // cursor back to the moved row.
    m_ds->Open();
    m_ds->Locate(m_key, key);
    if (afterMove) afterMove(code, neighbour);
}
