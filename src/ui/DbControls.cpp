/*
 * Ties plain Qt controls to one field of a data set, in both directions. Each Bind function first
 * removes the control's old link, then creates a DbLink with a function that shows the field, and
 * finally connects the control's change signal to Write. Signals of the data set lead to Read. Two
 * flags keep the directions apart, so a value being shown is not written back and a value being
 * written is not read back into its own control. Grids go through a model instead and are not
 * editable.
 */
#include "ui/DbControls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>

namespace {

// One binding: reads the field into the control and writes the control's
// value back while the data set is editing. Owned by the control.
class DbLink : public QObject {
public:
    // Shows the field once at the end of construction, before the Bind function connects the
    // control's signals. The control must therefore be ready to display a value when the link is
    // made.
    DbLink(QWidget *control, TADOQuery *ds, const QString &field, std::function<void(const TField &)> show)
        : QObject(control), m_ds(ds), m_field(field), m_show(std::move(show)) {
        setObjectName(QStringLiteral("quilla_dblink"));
        connect(ds, &TADOQuery::CurrentChanged, this, [this] { Read(); });
        connect(ds, &TADOQuery::Reloaded, this, [this] { Read(); });
        connect(ds, &TADOQuery::StateChanged, this, [this] { Read(); });
        connect(ds, &TADOQuery::RowChanged, this, [this](int row) {
            // The signal's row counts from 0 and RecNo from 1: row 4 is the current one when RecNo
            // is 5. Changes in other rows are ignored.
            if (m_ds && row == m_ds->RecNo() - 1) Read();
        });
        Read();
    }

    void Read() {
        if (m_writing || !m_ds) return;
        m_reading = true;
        // With a closed set, an unknown field or no current record, an empty TField is shown, so
        // the control does not keep the value of an earlier record.
        if (!m_ds->Active() || !m_ds->HasField(m_field) || m_ds->Eof()) m_show(TField());
        else m_show(m_ds->FieldByName(m_field));
        m_reading = false;
    }

    // Ignored while Read is filling the control, as setting its text or state fires the same
    // signal as the user does.
    void Write(const QVariant &v) {
        if (m_reading || !m_ds) return;
        const TDataSetState s = m_ds->State();
        // Outside insert and edit the change stays in the control and the next Read replaces it.
        if (s != dsInsert && s != dsEdit) return;
        m_writing = true;
        try {
            m_ds->SetFieldValue(m_field, v);
        } catch (...) {
            // Without this reset a rejected value would leave the flag set, and Read would never
            // update the control again.
            m_writing = false;
            throw;
        }
        m_writing = false;
    }

private:
    QPointer<TADOQuery> m_ds;
    QString m_field;
    std::function<void(const TField &)> m_show;
    bool m_reading = false;
    bool m_writing = false;
};

// Finds earlier links by the object name set in the DbLink constructor. If they stayed, a control
// bound again would still write to its former field too.
void DropOldLink(QWidget *control) {
    const auto links = control->findChildren<QObject *>(QStringLiteral("quilla_dblink"), Qt::FindDirectChildrenOnly);
    for (QObject *o : links) delete o;
}

}  // namespace

void BindDbEdit(QLineEdit *edit, TADOQuery *ds, const QString &field) {
    DropOldLink(edit);
    auto *link = new DbLink(edit, ds, field, [edit](const TField &f) {
        const QString text = f.AsString();
        // Setting equal text is avoided because setText moves the cursor to the end.
        if (edit->text() != text) edit->setText(text);
    });
    // A typed key reaches the field before any other handler of the edit runs:
    // QLineEdit signals textEdited before textChanged, and a handler that sets
    // a derived field (a quick code from the name) makes every bound control
    // read its field again, which would put the edit's text back to the field
    // as it was before the key.
    QObject::connect(edit, &QLineEdit::textEdited, link, [link](const QString &t) { link->Write(t); });
    // Also needed beside textEdited, which does not fire for text set by code, such as a setText
    // from another handler.
    QObject::connect(edit, &QLineEdit::textChanged, link, [link](const QString &t) { link->Write(t); });
}

void BindDbComboBox(QComboBox *combo, TADOQuery *ds, const QString &field) {
    DropOldLink(combo);
    auto *link = new DbLink(combo, ds, field, [combo](const TField &f) {
        const QString text = f.AsString();
        if (combo->isEditable()) {
            if (combo->currentText() != text) combo->setEditText(text);
            return;
        }
        // A fixed list selects the first entry equal to the field after trimming. If none matches,
        // the index becomes -1 and the box shows no choice, while the field keeps its value.
        int found = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).trimmed() == text.trimmed()) {
                found = i;
                break;
            }
        if (combo->currentIndex() != found) combo->setCurrentIndex(found);
    });
    QObject::connect(combo, &QComboBox::currentTextChanged, link, [link](const QString &t) { link->Write(t); });
}

void BindDbCheckBox(QCheckBox *check, TADOQuery *ds, const QString &field, const QVariant &checkedValue,
                    const QVariant &uncheckedValue) {
    DropOldLink(check);
    const QString on = TField(checkedValue).AsString().trimmed();
    auto *link = new DbLink(check, ds, field, [check, on](const TField &f) {
        // Values are compared as trimmed text, so a number 1 and a text "1 " can both count as
        // checked. Null or any other value shows as unchecked, and unticking writes
        // uncheckedValue.
        const bool want = !f.IsNull() && f.AsString().trimmed() == on;
        if (check->isChecked() != want) check->setChecked(want);
    });
    QObject::connect(check, &QCheckBox::toggled, link,
                     [link, checkedValue, uncheckedValue](bool c) { link->Write(c ? checkedValue : uncheckedValue); });
}

void BindDbMemo(QPlainTextEdit *memo, TADOQuery *ds, const QString &field) {
    DropOldLink(memo);
    auto *link = new DbLink(memo, ds, field, [memo](const TField &f) {
        const QString text = f.AsString();
        if (memo->toPlainText() != text) memo->setPlainText(text);
    });
    QObject::connect(memo, &QPlainTextEdit::textChanged, link, [link, memo] { link->Write(memo->toPlainText()); });
}

TDataSetModel *BindDbGrid(QTableView *grid, TADOQuery *ds, const QVector<QPair<QString, QString>> &columns) {
    TDataSetModel *model = BindGrid(grid, ds);
    // An empty list of columns leaves the model's own columns in place.
    if (!columns.isEmpty()) model->SetColumns(columns);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(28);
    // Selects the data set's current record at once; RecNo 1 is model row 0. The tests before it
    // rule out a set without a current record.
    if (ds->Active() && !ds->IsEmpty() && !ds->Eof())
        grid->setCurrentIndex(model->index(ds->RecNo() - 1, 0));
    return model;
}
