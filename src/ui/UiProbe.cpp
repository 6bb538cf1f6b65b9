/*
 * Answers requests on a local socket with a JSON picture of the visible windows and their
 * controls. StartIfAsked opens the socket and installs ShowCounter on the application; a
 * connection goes to Answer, which replies with ScreenListing. That walks each visible top-level
 * window through Collect and Describe and adds the tallies that ShowCounter has kept in
 * ShowCounts. Everything runs from the event loop with no locking, so the calls belong in the GUI
 * thread, after the application object exists.
 */
#include "ui/UiProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace uiprobe {
namespace {

// Only the corner is mapped, the size stays. `local` is in the coordinates of `w`, so cell
// rectangles must come with the viewport, not the view.
QJsonArray Rect(const QWidget *w, const QRect &local) {
    const QPoint g = w->mapToGlobal(local.topLeft());
    return QJsonArray{g.x(), g.y(), local.width(), local.height()};
}

// The part of a widget that its parents do not clip away (a control scrolled
// out of its scroll area has none), in global coordinates.
QJsonArray ShownRect(const QWidget *w) {
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    // Goes up to and including the window that holds the widget, then stops, as a window is not
    // clipped by its own parent. A control at x 90, 40 wide, in a parent 100 wide keeps 10.
    for (const QWidget *p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    // An empty intersection can still carry odd coordinates or negative sizes, so the client gets
    // four zeros as the one sign of "not shown".
    if (r.isEmpty()) return QJsonArray{0, 0, 0, 0};
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// The first matching class wins, and an empty result makes Describe leave the key out. Long
// documents are cut at 2000 characters to bound the reply.
QString WidgetText(const QWidget *w) {
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w)) return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<const QComboBox *>(w)) return c->currentText();
    if (auto *t = qobject_cast<const QTextEdit *>(w)) return t->toPlainText().left(2000);
    if (auto *t = qobject_cast<const QPlainTextEdit *>(w)) return t->toPlainText().left(2000);
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w)) return s->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w)) return g->title();
    return QString();
}

// The cells of an item view that lie in its viewport (at most a screenful),
// each marked whole or cut at the viewport's edge.
QJsonArray Cells(const QAbstractItemView *v) {
    QJsonArray out;
    const QAbstractItemModel *m = v->model();
    if (!m) return out;
    const QRect port = v->viewport()->rect();
    // Bounds the work to 500 x 40 = 20000 cells on a big model. Indexes are taken without a
    // parent, so child rows of a tree are not listed.
    const int rows = std::min(m->rowCount(), 500);
    const int cols = std::min(m->columnCount(), 40);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const QModelIndex i = m->index(r, c);
            // In viewport coordinates, and invalid for a hidden cell. In a viewport 200 high, a
            // row at y 190 and 30 high is listed with height 10 and "whole" false.
            const QRect rect = v->visualRect(i);
            if (!rect.isValid() || !port.intersects(rect)) continue;
            out.append(QJsonObject{{"row", r}, {"col", c},
                                   {"text", i.data(Qt::DisplayRole).toString()},
                                   {"rect", Rect(v->viewport(), rect.intersected(port))},
                                   {"whole", port.contains(rect)}});
        }
    }
    return out;
}

// The keys in the first block are always there; the later ones appear only where they apply, so a
// missing "focus" means false and a missing "checked" means the button cannot be checked.
QJsonObject Describe(const QWidget *w) {
    QJsonObject o{{"class", QString::fromLatin1(w->metaObject()->className())},
                  {"name", w->objectName()},
                  {"enabled", w->isEnabled()},
                  {"rect", Rect(w, w->rect())},
                  {"shown", ShownRect(w)}};
    if (!w->accessibleName().isEmpty()) o.insert("accessible", w->accessibleName());
    const QString text = WidgetText(w);
    if (!text.isEmpty()) o.insert("text", text);
    if (w->hasFocus()) o.insert("focus", true);
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable()) o.insert("checked", b->isChecked());
    if (auto *c = qobject_cast<const QComboBox *>(w)) {
        QJsonArray items;
        for (int i = 0; i < c->count(); ++i) items.append(c->itemText(i));
        o.insert("items", items);
    }
    if (auto *t = qobject_cast<const QTabBar *>(w)) {
        QJsonArray tabs;
        for (int i = 0; i < t->count(); ++i) tabs.append(QJsonObject{{"text", t->tabText(i)}, {"rect", Rect(t, t->tabRect(i))}});
        o.insert("tabs", tabs);
        o.insert("current", t->currentIndex());
    }
    if (auto *v = qobject_cast<const QAbstractItemView *>(w)) {
        o.insert("cells", Cells(v));
        if (v->currentIndex().isValid()) o.insert("currentRow", v->currentIndex().row());
    }
    return o;
}

// Builds one flat list, parents before their children. A skipped widget takes its whole subtree
// with it; child windows are skipped because ScreenListing meets them as top-level widgets.
void Collect(const QWidget *w, QJsonArray &out) {
    for (QObject *child : w->children()) {
        auto *c = qobject_cast<QWidget *>(child);
        if (!c || !c->isVisible() || c->isWindow()) continue;
        // The header sections and the viewport of an item view speak through the view.
        if (qobject_cast<const QHeaderView *>(c)) continue;
        out.append(Describe(c));
        Collect(c, out);
    }
}

// How many times each window class has been shown since the start: a window
// that a key opens twice shows twice, even when it is never seen closed.
QHash<QString, int> &ShowCounts() {
    // Lives as long as the process, so counts only grow. Windows of the same class share one
    // entry.
    static QHash<QString, int> counts;
    return counts;
}

// Installed on the application, it sees the events of other objects too, so it must return false
// or it would swallow them.
class ShowCounter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override {
        // Child controls get Show events as well; isWindow keeps them out of the count. The
        // isWidgetType test has to come before the cast.
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            ++ShowCounts()[QString::fromLatin1(o->metaObject()->className())];
        return false;
    }
};

void Answer(QLocalSocket *s) {
    // A request may arrive in pieces; until its newline is there nothing is read, and the next
    // readyRead tries again.
    if (!s->canReadLine()) return;
    const QByteArray request = s->readLine().trimmed();
    QByteArray reply;
    if (request == "list") reply = ScreenListing().toUtf8();
    else reply = QByteArrayLiteral("{\"error\":\"unknown request\"}");
    // Compact JSON holds no raw line break, so the newline marks the end of the reply.
    s->write(reply + '\n');
    s->flush();
    // Closes only after pending data is written; the disconnected signal then deletes the socket.
    // One connection thus serves one request.
    s->disconnectFromServer();
}

}  // namespace

QString ScreenListing() {
    QJsonArray windows;
    // Hidden windows that still exist are in this list too, hence the test below.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QJsonArray controls;
        Collect(top, controls);
        windows.append(QJsonObject{{"class", QString::fromLatin1(top->metaObject()->className())},
                                   {"name", top->objectName()},
                                   {"title", top->windowTitle()},
                                   {"modal", top->isModal()},
                                   {"active", top->isActiveWindow()},
                                   {"rect", QJsonArray{top->geometry().x(), top->geometry().y(), top->width(), top->height()}},
                                   {"controls", controls}});
    }
    QJsonObject shows;
    for (auto it = ShowCounts().cbegin(); it != ShowCounts().cend(); ++it) shows.insert(it.key(), it.value());
    QJsonObject doc{{"windows", windows}, {"shows", shows}};
    if (QWidget *m = QApplication::activeModalWidget()) doc.insert("modal", QString::fromLatin1(m->metaObject()->className()));
    // The focus widget is described again in full, so a client need not search the controls; with
    // no focus in the program the key is absent.
    if (QWidget *f = QApplication::focusWidget()) doc.insert("focus", Describe(f));
    if (QWidget *p = QApplication::activePopupWidget()) doc.insert("popup", QString::fromLatin1(p->metaObject()->className()));
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact));
}

// False means either that no socket was asked for or that listening failed.
bool StartIfAsked() {
    const QString path = qEnvironmentVariable("QUILLA_UI_PROBE");
    if (path.isEmpty()) return false;
    // A socket file left by a run that ended abruptly would make listen() fail.
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(qApp);
    // Limits the socket to the same user; it has to be set before listen(), which creates the
    // socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) return false;
    // Counting begins here, so windows shown before this call are missing from "shows".
    qApp->installEventFilter(new ShowCounter(server));
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket *s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] { Answer(s); });
            // The request may have arrived before readyRead was connected; if it has not, this
            // call does nothing.
            Answer(s);
        }
    });
    return true;
}

}  // namespace uiprobe
