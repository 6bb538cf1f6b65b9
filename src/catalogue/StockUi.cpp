/*
 * Builds the stock windows' widgets at fixed pixel positions on a parent that owns them, and adds
 * the behaviour those widgets share. The builders return bare controls, so the calling window
 * connects buttons, sets models and fills lists itself. Number and barcode boxes pass keys through
 * a filter that also turns Enter into a callback. Two delegates draw picture and check cells
 * straight from the model, without editing it. The category list is the one place here that reads
 * the stock book.
 */
#include "catalogue/StockUi.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QHash>
#include <QPixmap>
#include <QStyle>

#include "platform/Modal.h"
#include "platform/System.h"
#include "ui/TouchUi.h"
#include "catalogue/StockStore.h"
#include "ui/Palette.h"
#include <QEvent>
#include <QSignalBlocker>

namespace stockui {

using namespace touch;

// The button is created after the label because later siblings stack on top; the other way round,
// the full-width label would cover it and take its clicks. With a width of 800 the button spans x
// 744 to 799, flush with the right edge.
QPushButton *TitleBar(QWidget *parent, const QString &title, int width) {
    auto *t = new QLabel(QStringLiteral("  ") + title, parent);
    t->setObjectName(QStringLiteral("TitleBar"));
    t->setGeometry(0, 0, width, 50);
    t->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:21px;font-weight:bold;").arg(QLatin1String(kBlue)));
    QPushButton *close = MakeButton(parent, QStringLiteral("titleCloseButton"), QStringLiteral("✕"),
                                    QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-size:24px;}"
                                                   "QPushButton:pressed{background:%1;}")
                                        .arg(QLatin1String(kBlueDark)));
    close->setGeometry(width - 56, 0, 56, 50);
    return close;
}

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r, const QString &name) {
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("font-size:16px;color:%1;background:transparent;").arg(QLatin1String(kText)));
    return l;
}

// Returns the frame only. The heading is a sibling, not a child, so hiding or moving the returned
// label leaves the heading where it was. Create the controls that belong inside the frame after
// this call, or its white background covers them.
QLabel *Group(QWidget *parent, const QString &text, const QRect &r) {
    auto *l = new QLabel(parent);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("background:white;border:1px solid #c9d6e6;border-radius:6px;"));
    auto *t = new QLabel(text, parent);
    t->setGeometry(r.x() + 12, r.y() + 6, r.width() - 24, 26);
    t->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;color:%1;background:transparent;").arg(QLatin1String(kBlueDark)));
    return l;
}

QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setStyleSheet(EditStyle());
    return e;
}

QComboBox *Combo(QWidget *parent, const QString &name, const QRect &r, bool editable) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setEditable(editable);
    c->setStyleSheet(QStringLiteral("QComboBox{font-size:17px;background:white;border:1px solid #9fb3c8;border-radius:4px;"
                                    "padding-left:6px;} QComboBox QAbstractItemView{font-size:17px;}"));
    return c;
}

QPushButton *Button(QWidget *parent, const QString &name, const QString &caption, const QRect &r, const QString &style) {
    QPushButton *b = MakeButton(parent, name, caption, style);
    b->setGeometry(r);
    return b;
}

QTableView *Grid(QWidget *parent, const QString &name, const QRect &r) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view never opens a cell editor, so a window changes values through its own controls or
    // the model.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(34);
    g->horizontalHeader()->setHighlightSections(false);
    g->setStyleSheet(QStringLiteral("QTableView{font-size:15px;background:white;gridline-color:#dde5ee;"
                                    "selection-background-color:%1;selection-color:white;}"
                                    "QHeaderView::section{font-size:15px;background:#dbe6f3;padding:4px;border:none;"
                                    "border-right:1px solid #c3d2e4;}")
                         .arg(QLatin1String(kBlue)));
    return g;
}

QLabel *Help(QWidget *parent, const QString &text, const QRect &r) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setStyleSheet(QStringLiteral("font-size:14px;color:" TOUCH_TEXT_MUTED ";background:#f8fafc;border:1px solid #dde5ee;"
                                    "border-radius:4px;padding:6px;"));
    return l;
}

void Info(const QString &text) { MessageBox(nullptr, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION); }

// Any result other than Yes, a failed box included, counts as No, so callers can put the risky
// action behind true.
bool Ask(const QString &text, bool icon) {
    return MessageBox(nullptr, text, QStringLiteral("信息"), unsigned(MB_YESNO | MB_DEFBUTTON2) | (icon ? unsigned(MB_ICONQUESTION) : 0u)) == IDYES;
}

void NumberBox(QLineEdit *edit, std::function<void()> enter) {
    HookEdit(
        edit,
        [edit, enter](QChar k) {
            // The key check runs before the Enter test, so the callback depends on AmountKeyPasses
            // letting the carriage return through.
            if (!AmountKeyPasses(edit, k)) return false;
            if (k == QLatin1Char('\r')) {
                if (enter) enter();
                return false;
            }
            return true;
        },
        [edit] { AlphanumericInput(edit); });
    DigitInput(edit);
}

// The ranges are spelled out because QChar's own letter and digit tests also accept Chinese
// characters and full-width digits, which an input method can produce. The carriage return must
// pass here, or BarcodeBox would drop Enter before reaching its callback.
bool BarcodeKeyPasses(QChar k) {
    if (k == QLatin1Char('\b') || k == QLatin1Char('\r') || k == QLatin1Char('-')) return true;
    const ushort u = k.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

void BarcodeBox(QLineEdit *edit, std::function<void()> enter) {
    HookEdit(
        edit,
        [enter](QChar k) {
            if (!BarcodeKeyPasses(k)) return false;
            if (k == QLatin1Char('\r')) {
                if (enter) enter();
                return false;
            }
            return true;
        },
        [edit] { AlphanumericInput(edit); });
    AlphanumericInput(edit);
}

PictureCells::PictureCells(const QString &relative, QObject *parent) : QStyledItemDelegate(parent), m_file(relative) {}

void PictureCells::paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const {
    QStyledItemDelegate::paint(p, o, i);
    // Shared by every PictureCells object and keyed by the relative path, so a file is loaded once
    // rather than on each repaint. A failed load is cached too: a picture added or replaced while
    // the program runs shows only after a restart.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(m_file);
    if (it == cache.end()) it = cache.insert(m_file, QPixmap(sys::ProgramFile(m_file)));
    if (it->isNull()) {
        p->fillRect(o.rect, Qt::white);
        return;
    }
    p->drawPixmap(o.rect, *it);
}

void CheckCells::paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const {
    QStyleOptionViewItem bg = o;
    initStyleOption(&bg, i);
    // Without this the style would draw the raw flag value beneath the box; background and
    // selection colour still come from the option.
    bg.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &bg, p);
    const QString v = i.data().toString().trimmed();
    // Covers numeric and boolean columns, whose values read as "1" and "true". Anything else, such
    // as an empty value, "0" or "2", shows unticked.
    const bool on = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // In a 40 by 34 cell at the origin the centre is (19, 16), so the box runs from (10, 7) to
    // (27, 24) and the tick goes (14, 15), (17, 20), (24, 11).
    const QRect box(o.rect.center().x() - 9, o.rect.center().y() - 9, 18, 18);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(on ? TOUCH_FIGURE : "#8a9bb0"), 2));
    p->setBrush(Qt::white);
    p->drawRoundedRect(box, 3, 3);
    if (on) {
        p->setPen(QPen(QColor(TOUCH_FIGURE), 3));
        p->drawLine(box.left() + 4, box.center().y(), box.center().x() - 1, box.bottom() - 4);
        p->drawLine(box.center().x() - 1, box.bottom() - 4, box.right() - 3, box.top() + 4);
    }
    p->restore();
}

}  // namespace stockui

namespace stockui {
namespace {
// Returns false so the widget still handles its own focus loss. The callback is called unchecked
// and must not be empty. Qt also sends this event when a popup opens or the window is deactivated,
// so the callback must tolerate running more than once per visit.
class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject *parent, std::function<void()> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::FocusOut) m_f();
        return false;
    }

private:
    std::function<void()> m_f;
};
}  // namespace

// The filter is a child of the widget and dies with it. Each call adds another filter, so hooking
// the same widget twice runs both callbacks.
void OnFocusOut(QWidget *w, std::function<void()> f) { w->installEventFilter(new FocusOutFilter(w, std::move(f))); }

void SelectItem(QComboBox *combo, const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        return;
    }
    // A text that is not found gives -1, which clears the selection instead of keeping the
    // previous one. Signals are not blocked here, so a changed index reaches connected handlers.
    combo->setCurrentIndex(combo->findText(t, Qt::MatchExactly));
}

void FillCategories(QComboBox *combo) {
    // Keeps handlers from running while the list is emptied and refilled; the window must
    // therefore load its data itself afterwards.
    const QSignalBlocker block(combo);
    combo->clear();
    QStringList names = stock::Categories();
    // An empty category means every category to the stock lists, so a blank entry would act as a
    // second "全部".
    names.removeAll(QString());
    if (!names.contains(QStringLiteral("全部"))) names.prepend(QStringLiteral("全部"));
    combo->addItems(names);
    combo->setCurrentIndex(0);
}
}  // namespace stockui
