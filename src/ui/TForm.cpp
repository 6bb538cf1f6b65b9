#include "ui/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSet>
#include <QScopedValueRollback>
#include <QTimer>

#include <optional>

#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "ui/WindowDock.h"

QString ErrorBoxText(const QString &reason) {
    return QStringLiteral("发生错误！请重新操作...\r\n错误原因:") + reason;
}

QString ErrorBoxText(const QString &doing, const QString &reason) {
    return doing + QStringLiteral("时") + ErrorBoxText(reason);
}

void ShowErrorBox(const QString &reason, QWidget *owner) {
    MessageBox(owner, ErrorBoxText(reason), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

QString ErrorBoxTextOf(const std::exception &e) {
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    if (!db) return ErrorBoxText(QString::fromUtf8(e.what()).trimmed());
    if (!db->detail.isEmpty()) qWarning("%s (%s)", qPrintable(db->Message()), qPrintable(db->detail.simplified()));
    // a link that is gone: its own text says what cannot be done now,
    // without asking to try again, which would not help
    if (dynamic_cast<const EUnreachable *>(db)) return db->Message();
    return ErrorBoxText(db->Message().trimmed());
}

bool Guard(const std::function<void()> &handler, QWidget *owner) {
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        MessageBox(owner, ErrorBoxTextOf(e), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
    } catch (...) {
        ShowErrorBox(QStringLiteral("未知错误"), owner);
    }
    return false;
}

namespace {
// The windows whose FormKeyDown is running (it may run a modal loop).
QSet<const TForm *> &KeysBeingHandled() {
    static QSet<const TForm *> forms;
    return forms;
}
bool HandlingKey(const TForm *form) { return KeysBeingHandled().contains(form); }

// Runs the window's key handler through the guard; the key counts as being
// handled until it returns.
bool RunKeyDown(TForm *form, QKeyEvent *e) {
    const bool outer = !HandlingKey(form);
    KeysBeingHandled().insert(form);
    bool swallow = false;
    Guard([&] { swallow = form->FormKeyDown(e); }, form);
    if (outer) KeysBeingHandled().remove(form);
    return swallow;
}
}  // namespace

TForm::TForm(QWidget *parent, const QString &name) : QDialog(parent) {
    if (!name.isEmpty()) setObjectName(name);
    setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
}

// A window docked into another window's page is taken out of it for the run
// and given back afterwards. A window that still is no window of its own
// (held inside another window some other way) is not run: the modal loop
// would wait for a window nobody can see. It closes as if it had been shown
// and closed, so its close handler takes its grey layer down.
int TForm::ShowModal() {
    std::optional<windock::Undocked> out;
    {
        QScopedValueRollback<bool> moving(m_moving, true);
        out.emplace(this);
    }
    if (!isWindow()) {
        qWarning(
            "window %s is held inside %s and cannot show on its own: not shown", metaObject()->className(),
            parentWidget() && parentWidget()->window() ? parentWidget()->window()->metaObject()->className() : "?");
        Guard([this] { FormClose(); }, this);
        return QDialog::Rejected;
    }
    return modal::RunModal(this);
}

void TForm::SetDesignSize(int w, int h, Size size) {
    m_designSize = QSize(w, h);
    if (size == Size::Fixed) {
        setFixedSize(w, h);
        return;
    }
    if (!m_surface) {
        m_surface = new QWidget(this);
        m_surface->setObjectName(QStringLiteral("designSurface"));
    }
    m_surface->resize(w, h);
    setMinimumSize(w, h);
    // Fitted now as well as when shown: a hidden window still centres the
    // boxes it owns on the screen.
    FitScreen();
}

QWidget *TForm::DesignSurface() { return m_surface ? m_surface : this; }

// Tills often run without a window manager to maximise a window: the window
// covers the screen itself (never smaller than its design surface).
void TForm::FitScreen() {
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect r = s ? s->geometry() : QRect(QPoint(0, 0), m_designSize);
    setGeometry(QRect(r.topLeft(), r.size().expandedTo(m_designSize)));
}

// Moves the controls made on the window itself onto the design surface; they
// keep their design positions and whether they were hidden.
void TForm::AdoptControls() {
    const QObjectList kids = children();
    for (QObject *o : kids) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w == m_surface || w->isWindow()) continue;
        const bool shown = w->isVisible();
        const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        const QRect g = w->geometry();
        w->setParent(m_surface);
        w->setGeometry(g);
        if (shown) w->show();
        else if (hidden) w->hide();
    }
}

void TForm::setVisible(bool visible) {
    if (visible && m_surface) {
        AdoptControls();
        // docked in another window's panel it keeps the panel's size
        if (isWindow()) FitScreen();
    }
    QDialog::setVisible(visible);
}

// Polished before a window is shown or drawn offscreen (grab): its controls
// are on the surface by then.
bool TForm::event(QEvent *e) {
    if (e->type() == QEvent::Polish && m_surface) AdoptControls();
    return QDialog::event(e);
}

void TForm::resizeEvent(QResizeEvent *e) {
    QDialog::resizeEvent(e);
    if (m_surface)
        m_surface->move(qMax(0, (width() - m_designSize.width()) / 2), qMax(0, (height() - m_designSize.height()) / 2));
}

void TForm::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!HandlingKey(this)) m_keySeen = nullptr;
    qApp->installEventFilter(this);
    if (!m_inShow) {
        m_inShow = true;
        Guard([this] { FormShow(); }, this);
        m_inShow = false;
    }
}

void TForm::hideEvent(QHideEvent *e) {
    qApp->removeEventFilter(this);
    // its release is no longer seen here; a key whose handler hid the window
    // stays marked until the handler is done
    if (!HandlingKey(this)) m_keySeen = nullptr;
    QDialog::hideEvent(e);
    // taken out of its dock for a modal run it is not closed: it is about to show
    if (!m_moving) {
        Guard([this] { FormClose(); }, this);
        windock::NoteHidden(this);
    }
}

bool TForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyRelease) {
        // A release seen while the press is still being handled (a window
        // it opened ran its own loop) leaves that press marked: it travels on
        // through the parents once the handler returns and must not run again.
        if (!HandlingKey(this)) m_keySeen = nullptr;
    } else if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && w != this && event != m_keySeen) {
            m_keySeen = event;
            auto *ke = static_cast<QKeyEvent *>(event);
            bool swallow = false;
            swallow = RunKeyDown(this, ke);
            if (swallow) {
                m_keySeen = nullptr;  // it goes no further
                return true;
            }
            // The mark lasts while the key travels on through the parents;
            // once the dispatch is over it is dropped, also when the release
            // was seen earlier (during the handler): a later press may come
            // at the same address.
            QTimer::singleShot(0, this, [this, event] {
                if (m_keySeen == event && !HandlingKey(this)) m_keySeen = nullptr;
            });
            if (ke->key() == Qt::Key_F4 && (ke->modifiers() & Qt::AltModifier) && swallowAltF4) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm::closeEvent(QCloseEvent *e) {
    if (swallowAltF4 && e->spontaneous()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TForm::keyPressEvent(QKeyEvent *e) {
    bool swallow = false;
    if (e != m_keySeen) swallow = RunKeyDown(this, e);
    m_keySeen = nullptr;
    if (swallow) return;
    if (e->key() == Qt::Key_Escape) {
        if (closeOnEsc) reject();
        return;  // QDialog would close on Esc; only windows that ask for it do
    }
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier) && swallowAltF4) return;
    QDialog::keyPressEvent(e);
}
