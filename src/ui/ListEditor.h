#pragma once
// The list editors of the back office: a grid over an editable data set and
// an edit group with the fields of the current row, driven by the buttons
// "添加", "修改", "删除", "保存", "取消" (a double click on the grid is "修改").
//
// Browse state: grid, "添加", "修改", "删除" (and the browse-only controls)
// enabled; "保存", "取消" and the edit group disabled. Edit state: the reverse,
// focus on the first field. The editor connects the buttons itself (each click
// runs through the handler guard); a window gives only its fields (bound with
// ui/DbControls.h), its checks and its messages through the hooks below.
//
// TRowListEditor: the member-side editors (levels, bonus rules, tiers, print
// stations). TTableListEditor: the whole-table editors of the back office
// (users, payment methods, zones, tables, tills): Esc closes the window, the
// key and the name are remembered for the duplicate lookups, and rows can
// carry a display-order code moved up and down.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

#include "platform/ado/Ado.h"

class QAbstractButton;
class QTableView;
class QWidget;

struct ListEditorControls {
    QTableView *grid = nullptr;
    QWidget *editGroup = nullptr;
    QWidget *firstField = nullptr;  // focused on entering the edit state
    QAbstractButton *add = nullptr, *modify = nullptr, *remove = nullptr, *save = nullptr, *cancel = nullptr;
    // Further controls enabled only while browsing (order buttons, search...).
    QVector<QWidget *> browseOnly;
};

class TListEditor : public QObject {
    Q_OBJECT
public:
    // keyField: the row's key; an empty key means "no row" for 修改 and 删除.
    TListEditor(QWidget *window, TADOQuery *ds, const QString &keyField, const ListEditorControls &controls);

    // ---- hooks (all optional). A hook that refuses shows its own message
    // and returns false; a hook that throws ends the action like a refusal
    // would, with the error box of the handler guard unless said otherwise.
    std::function<bool()> canAdd;       // before the row is appended (limits, rights)
    std::function<void()> onAppend;     // fills the new row's defaults
    std::function<bool()> canModify;    // after the empty-key test (reserved rows, rights)
    std::function<bool()> canDelete;    // after the empty-key test
    std::function<QString()> deleteQuestion;  // default "您确定要删除吗？"
    std::function<void()> beforeDelete; // queue the change; a throw gives "删除失败"
    std::function<void()> deleteRow;    // deletes the row in place of the data set's own delete
    std::function<void()> afterDelete;
    std::function<bool()> validate;     // the window's own save checks, in its order
    std::function<void()> beforePost;   // after the duplicate lookups: new codes, queueing
    std::function<void()> afterPost;
    std::function<void(bool editing)> onStateChanged;
    // The user's right to write this list, asked where a write runs: by 保存
    // before its checks, by 删除 before its question and by the order moves.
    // Refused, it has said so and nothing is written.
    std::function<bool()> mayWrite;

    // A duplicate lookup run by 保存 only when the field's trimmed text differs
    // from the value remembered by 修改 (nothing is remembered by 添加, so a new
    // row is always looked up). exists(value) answers whether another row
    // holds it; then message (caption) is shown and the row stays in edit.
    // The first check also answers a unique-key refusal of the database.
    void AddUniqueCheck(const QString &field, std::function<bool(const QString &value)> exists, const QString &message,
                        const QString &caption = QStringLiteral("错误"));

    // When set, beforePost and the Post (beforeDelete and the Delete) run in
    // one transaction of the data set's connection: a queue row written by
    // the hook stands or falls with the row.
    bool writeInTransaction = false;

    // Message of a refused Post (caption "错误", warning icon).
    QString postFailedMessage = QStringLiteral("发生错误，请重新退出操作。");

    // The actions (the buttons call them; tests and windows may too).
    void Add();
    void Modify();
    void Delete();
    bool Save();  // true when posted
    void Cancel();
    // Back to browse (after the window reopened its list, at FormShow).
    void ShowBrowse();

    bool Editing() const { return m_editing; }
    bool Adding() const { return m_editing && m_ds->State() == dsInsert; }
    // The remembered value of a field (empty after 添加): OldKey() is the key.
    QString OldValue(const QString &field) const { return m_old.value(field.toLower()); }
    QString OldKey() const { return OldValue(m_key); }
    // The current row's trimmed text of a field.
    QString Text(const QString &field) const;
    TADOQuery *DataSet() const { return m_ds; }
    QWidget *Window() const { return m_window; }
    // Enter the edit state on the focus field after a refused save.
    void FocusFirstField();

protected:
    void Remember(const QString &field);
    virtual void RememberOnModify();
    void ApplyState(bool editing);
    bool Ask(const QString &text);
    void WriteTogether(const std::function<void()> &write);

    QPointer<QWidget> m_window;
    QPointer<TADOQuery> m_ds;
    QString m_key;
    ListEditorControls m_c;
    bool m_editing = false;
    QHash<QString, QString> m_old;
    struct Unique {
        QString field;
        std::function<bool(const QString &)> exists;
        QString message, caption;
    };
    QVector<Unique> m_unique;
};

// The member-side list editor (levels, bonus rules, tiers, print stations).
class TRowListEditor : public TListEditor {
    Q_OBJECT
public:
    using TListEditor::TListEditor;
};

// The back office's whole-table list editor.
class TTableListEditor : public TListEditor {
    Q_OBJECT
public:
    // nameField: the row's name, remembered with the key by 修改 (may be empty).
    TTableListEditor(QWidget *window, TADOQuery *ds, const QString &keyField, const QString &nameField,
                     const ListEditorControls &controls);
    QString OldName() const { return OldValue(m_name); }

    // Display-order codes: rows carry a code (zffs.id "01", "02"...) that the
    // lists sort on as text. MoveRow swaps the current row's code with its
    // neighbour's (up: the next smaller code) through the temporary code, in
    // one transaction, reopens the list on the current row and calls
    // afterMove(old code, neighbour's code). At an end it says "已经到顶了！"
    // or "已经到底了！". scope: an extra condition of the neighbour lookup
    // ("fdid=:fdid") with its parameters.
    void SetOrderCode(const QString &codeField, const QString &tempCode, QAbstractButton *up = nullptr,
                      QAbstractButton *down = nullptr);
    void SetOrderScope(const QString &condition, const QVariantMap &params);
    std::function<void(const QString &code, const QString &neighbour)> afterMove;
    void MoveRow(bool up);

protected:
    void RememberOnModify() override;

private:
    QString m_name;
    QString m_codeField, m_tempCode, m_scope;
    QVariantMap m_scopeParams;
};
