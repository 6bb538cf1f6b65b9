#include "ui/WindowDock.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "ui/TForm.h"

namespace windock {
namespace {

// What a docked window was before it was docked, and where it is docked.
struct Record {
    QPointer<QWidget> panel;
    Qt::WindowFlags flags;
    QSize minimum, maximum, size;
    bool docked = false;  // in its dock now (not out for a modal run)
};

QHash<const QWidget *, Record> &Records() {
    static QHash<const QWidget *, Record> records;
    return records;
}

// The scroll area of a dock panel, made the first time.
QScrollArea *AreaOf(QWidget *panel) {
    auto *area = panel->findChild<QScrollArea *>(QStringLiteral("DockScroll"), Qt::FindDirectChildrenOnly);
    if (area) return area;
    area = new QScrollArea(panel);
    area->setObjectName(QStringLiteral("DockScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // its scroll bars of the touch size, as every scroll bar
    area->setStyleSheet(QStringLiteral("#DockScroll{background:transparent;}"));
    return area;
}

// Puts `w` into the panel's scroll area: it fills the panel and keeps at
// least its design size, so a window larger than its panel scrolls there
// instead of losing its lower or right-hand controls.
void Put(QWidget *w, QWidget *panel) {
    QScrollArea *area = AreaOf(panel);
    // the window docked before was freed by the registry or is this one
    if (QWidget *old = area->widget(); old && old != w) area->takeWidget()->hide();
    w->setParent(area->viewport(), Qt::Widget);
    auto *form = qobject_cast<TForm *>(w);
    const QSize design = form ? form->DesignSize() : QSize();
    w->setMinimumSize(design.isValid() ? design : QSize(0, 0));
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    area->setWidget(w);
    area->setGeometry(panel->rect());
    area->show();
}

// The window's dock holds another window now (a fresh instance docked while
// this one was out).
bool DockTakenByOther(QWidget *panel, const QWidget *w) {
    auto *area = panel->findChild<QScrollArea *>(QStringLiteral("DockScroll"), Qt::FindDirectChildrenOnly);
    return area && area->widget() && area->widget() != w;
}

QHash<const QWidget *, std::function<void(QWidget *)>> &LeaveHandlers() {
    static QHash<const QWidget *, std::function<void(QWidget *)>> handlers;
    return handlers;
}

}  // namespace

void SetLeaveHandler(QWidget *host, std::function<void(QWidget *closed)> leave) {
    if (!host) return;
    if (!LeaveHandlers().contains(host)) QObject::connect(host, &QObject::destroyed, [host] { LeaveHandlers().remove(host); });
    LeaveHandlers().insert(host, std::move(leave));
}

void NoteHidden(QWidget *w) {
    // hidden with its page (another page chosen, the window holding it
    // closed) it is not hidden itself
    if (!w || !w->isHidden() || !DockOf(w)) return;
    // once the close has run its course: the window may be closing with its
    // host, or be freed and docked anew
    QTimer::singleShot(0, w, [w] {
        QWidget *panel = DockOf(w);
        if (!panel || !w->isHidden() || !panel->window()->isVisible()) return;
        const auto leave = LeaveHandlers().value(panel->window());
        if (leave) leave(w);
        if (DockOf(w) == panel) w->show();
    });
}

void Dock(QWidget *w, QWidget *panel) {
    if (!w || !panel) return;
    auto it = Records().find(w);
    if (it == Records().end()) {
        Record r;
        r.flags = w->windowFlags();
        r.minimum = w->minimumSize();
        r.maximum = w->maximumSize();
        r.size = w->size();
        it = Records().insert(w, r);
        QObject::connect(w, &QObject::destroyed, [w] { Records().remove(w); });
    } else if (!it->docked) {
        // docked again from where it stands on its own: it was built as it is now
        it->flags = w->windowFlags();
        it->minimum = w->minimumSize();
        it->maximum = w->maximumSize();
        it->size = w->size();
    }
    it->panel = panel;
    it->docked = true;
    Put(w, panel);
    w->show();
}

QWidget *DockOf(const QWidget *w) {
    auto it = Records().constFind(w);
    if (it == Records().cend() || !it->docked) return nullptr;
    return it->panel;
}

QStringList DockedClasses() {
    QStringList out;
    for (auto it = Records().cbegin(); it != Records().cend(); ++it)
        if (it->docked && it->panel) out << QString::fromLatin1(it.key()->metaObject()->className());
    out.sort();
    return out;
}

Undocked::Undocked(QWidget *w) : m_w(w) {
    auto it = Records().find(w);
    if (!w || it == Records().end() || !it->docked || w->isWindow()) return;
    m_panel = it->panel;
    m_wasShown = !w->isHidden();
    if (m_panel) {
        auto *area = m_panel->findChild<QScrollArea *>(QStringLiteral("DockScroll"), Qt::FindDirectChildrenOnly);
        if (area && area->widget() == w) area->takeWidget();
    }
    w->setParent(nullptr, it->flags);
    w->setMinimumSize(it->minimum);
    w->setMaximumSize(it->maximum);
    w->resize(it->size);
    if (QScreen *s = QGuiApplication::primaryScreen())
        w->move(s->geometry().center() - QPoint(w->width() / 2, w->height() / 2));
    it->docked = false;
    m_active = true;
}

Undocked::~Undocked() {
    if (!m_active || !m_w) return;
    auto it = Records().find(m_w.data());
    if (it == Records().end()) return;
    // The dock is gone, or holds a fresh window of the class now: this one
    // stays a window of its own, hidden.
    if (!m_panel || DockTakenByOther(m_panel, m_w)) {
        m_w->hide();
        return;
    }
    m_w->hide();
    it->docked = true;
    Put(m_w, m_panel);
    if (m_wasShown) m_w->show();
}

}  // namespace windock
