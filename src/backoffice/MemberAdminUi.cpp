/*
 * Builds the styled controls that the member administration windows are made of and supplies the
 * typing rules for their text boxes. The builders place a control at a fixed rectangle, with no
 * layout, and give inputs, groups, grids and buttons an object name by which a window can find
 * them again. The key filters judge one character at a time; SaveOnEnter wraps such a filter so
 * that Enter stores the list editor's row, and HookNameEdit attaches the result to a name box.
 * LimitGbk looks at the changed text as a whole instead of at single keys.
 */
#include "backoffice/MemberAdminUi.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextCursor>

#include "backoffice/AdminStores.h"
#include "shared/Gbk.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/InputMethodChooser.h"

TMemberDialog::TMemberDialog(const QString &name, const QString &title, int width, int height)
    : TDiningDialog(nullptr, name, title, width, height) {}

void TMemberDialog::FormClose() {
    // Existing() is tested first because there may be no second grey layer to close.
    if (background2.Existing()) background2->close();
}

namespace memberui {

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    l->setStyleSheet(QStringLiteral("QLabel{color:#1f2937;font-size:18px;font-weight:600;padding-right:6px;}"
                                    "QLabel:disabled{color:#9aa3af;}"));
    return l;
}

QLabel *Unit(QWidget *parent, const QString &text, const QRect &r) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("QLabel{color:#4b5563;font-size:18px;}"));
    return l;
}

// The object name matters beyond styling: Tszhyk::saveClicked finds the box named by a Refusal
// with findChild, so renaming a box means renaming it in the refusal too.
QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    // Zero or less keeps QLineEdit's own limit. The count is in UTF-16 units, not in GBK bytes,
    // which is why LimitGbk exists beside it.
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:20px;}QLineEdit:disabled{background:#f3f5f8;color:#6b7280;}"));
    return e;
}

QComboBox *Combo(QWidget *parent, const QString &name, const QRect &r, const QStringList &items, bool editable) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setEditable(editable);
    c->addItems(items);
    c->setStyleSheet(QStringLiteral("QComboBox{font-size:20px;background:#ffffff;border:1px solid #c9d3df;border-radius:4px;"
                                    "padding-left:8px;color:#1f2937;}"
                                    "QComboBox:disabled{background:#f3f5f8;color:#6b7280;}"
                                    "QComboBox QAbstractItemView{font-size:20px;}"));
    return c;
}

QGroupBox *Group(QWidget *parent, const QString &name, const QString &title, const QRect &r) {
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setStyleSheet(QStringLiteral("QGroupBox{font-size:17px;font-weight:600;color:#1f2937;border:1px solid #c9d3df;"
                                    "border-radius:6px;margin-top:12px;background:#f8fafc;}"
                                    "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 4px;}"));
    return g;
}

QTableView *Grid(QWidget *parent, const QString &name, const QRect &r) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->verticalHeader()->hide();
    // Row height comes from the vertical header even while that header is hidden.
    g->verticalHeader()->setDefaultSectionSize(36);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setStyleSheet(QStringLiteral("QTableView{background:#ffffff;font-size:17px;gridline-color:#e1e6ee;"
                                    "selection-background-color:#cfe3fb;selection-color:#1f2937;border:1px solid #c9d3df;}"
                                    "QTableView:disabled{background:#f3f5f8;color:#6b7280;}"
                                    "QHeaderView::section{background:#e8eef6;font-size:16px;font-weight:600;border:none;"
                                    "border-right:1px solid #d7dde5;padding:6px;}"));
    return g;
}

QPushButton *Action(QWidget *parent, const QString &name, const QString &caption, const QRect &r, bool primary) {
    QPushButton *b = touch::MakeButton(parent, name, caption,
                                       (primary ? touch::PrimaryStyle() : touch::SecondaryStyle()) +
                                           QStringLiteral("QPushButton:disabled{background:#d5dae1;color:#f3f5f8;}"));
    b->setGeometry(r);
    touch::RoundCorners(b);
    return b;
}

void LimitGbk(QLineEdit *edit, int maxBytes) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, maxBytes](const QString &text) {
        if (gbk::Length(text) <= maxBytes) return;
        // Without the blocker, setText would enter this handler a second time. With maxBytes 10,
        // six Chinese characters take 12 bytes and are cut back to five.
        const QSignalBlocker block(edit);
        edit->setText(gbk::Cut(text, maxBytes));
        emit edit->textChanged(edit->text());  // bound fields follow
    });
}

void LimitGbk(QPlainTextEdit *memo, int maxBytes) {
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxBytes] {
        const QString text = memo->toPlainText();
        if (gbk::Length(text) <= maxBytes) return;
        // setPlainText emits textChanged again; the nested run finds the text within the limit and
        // returns at the length test. It also puts the cursor at the start, so the cursor is moved
        // to the end for typing to go on there.
        memo->setPlainText(gbk::Cut(text, maxBytes));
        QTextCursor c = memo->textCursor();
        c.movePosition(QTextCursor::End);
        memo->setTextCursor(c);
    });
}

bool NameKey(QChar key) {
    const ushort u = key.unicode();
    // Everything from U+00A1 up passes, so accented letters and full-width signs do as well; a
    // space (32) falls through to the test below and is refused.
    if (u >= 161) return true;  // Chinese text
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '\b' || u == '\r';
}

bool DigitKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

// The filter keeps owner and editor as plain pointers, so both must outlive the text box it is
// hooked to; passes is copied into it.
std::function<bool(QChar)> SaveOnEnter(QWidget *owner, TTableListEditor *editor, std::function<bool(QChar)> passes) {
    return [owner, editor, passes](QChar c) {
        if (c == QLatin1Char('\r')) {
            Guard([editor] { editor->Save(); }, owner);
            // Enter ends here, so passes is not asked about it even though NameKey and DigitKey
            // accept '\r'.
            return false;
        }
        return passes(c);
    };
}

void HookNameEdit(QLineEdit *edit, QWidget *owner, TTableListEditor *editor) {
    touch::HookEdit(edit, SaveOnEnter(owner, editor, &users::NameKey), [] { CheckImeChoice(); });
}

}  // namespace memberui
