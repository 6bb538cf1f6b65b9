/*
 * Puts a translucent grey form over the primary screen and ties its time on screen to the window
 * shown above it. ShowOverLayer obtains the window itself and runs it modally, while RunOverLayer
 * leaves that to a callback. Both first make sure the class has a window, then show the layer,
 * then hold a local Drop object whose destructor closes the layer on the way out, also when an
 * exception passes through. Numbers 1 to 3 pick a layer and any other number means none.
 */
#include "ui/GreyLayers.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <memory>

#include "ui/WindowRegistry.h"


TGreyLayer::TGreyLayer(int alpha, const QString &name) : TForm(nullptr, name), m_alpha(alpha) {
    setWindowTitle(QStringLiteral("背景透明灰层"));
    setModal(false);
    // Qt takes opacity from 0 to 1, so alpha 130 becomes about 0.51 and 150 about 0.59.
    setWindowOpacity(alpha / 255.0);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    layer = new QWidget(this);
    layer->setObjectName(QStringLiteral("layer"));
    layer->setAutoFillBackground(true);
    QPalette pal = layer->palette();
    pal.setColor(QPalette::Window, QColor(182, 182, 182));
    layer->setPalette(pal);
    // The child covers the whole form and receives the mouse events, so the form has to watch it
    // to notice a click.
    layer->installEventFilter(this);
    FitScreen();
}

void TGreyLayer::FitScreen() {
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(r);
    layer->setGeometry(0, 0, r.width(), r.height());
}

void TGreyLayer::layerClicked() { close(); }

void TGreyLayer::showEvent(QShowEvent *e) {
    FitScreen();
    TForm::showEvent(e);
}

// Only the release of the left button over the child is consumed; other events go on to the base
// class. The close runs through Guard, so an exception in it does not escape into Qt's event
// delivery.
bool TGreyLayer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == layer && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            Guard([this] { layerClicked(); }, this);
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

Tbackground::Tbackground() : TGreyLayer(130, QStringLiteral("background")) {}
Tbackground2::Tbackground2() : TGreyLayer(150, QStringLiteral("background2")) {}
Tbackground3::Tbackground3() : TGreyLayer(150, QStringLiteral("background3")) {}

REGISTER_WINDOW(Tbackground)
REGISTER_WINDOW(Tbackground2)
REGISTER_WINDOW(Tbackground3)

namespace {
void ShowLayer(int layer) {
    if (layer == 1) background->show();
    else if (layer == 2) background2->show();
    else if (layer == 3) background3->show();
}

void HideLayer(int layer) {
    // The three forms have different pointer types, and the casts give the conditional one common
    // type.
    QWidget *w = layer == 1 ? static_cast<QWidget *>(background.Existing())
                 : layer == 2 ? static_cast<QWidget *>(background2.Existing())
                 : layer == 3 ? static_cast<QWidget *>(background3.Existing())
                              : nullptr;
    if (w) w->close();
}
}  // namespace

bool RunOverLayer(const QString &className, int layer, const std::function<void()> &open) {
    if (!FindWindowInstance(className) && !FindWindowCreator(className)) {
        qInfo("window %s is not part of this build: nothing shown", qUtf8Printable(className));
        return false;
    }
    // The layer goes up before the window, so the window opens above it.
    ShowLayer(layer);
    // the layer goes with the window, also when the window refused to open
    struct Drop {
        int layer;
        ~Drop() { HideLayer(layer); }
    } drop{layer};
    if (open) open();
    return true;
}

bool ShowOverLayer(const QString &className, int layer, const std::function<void(QWidget *)> &prepare) {
    QWidget *w = EnsureWindow(className);
    if (!w) {
        qInfo("window %s is not part of this build: nothing shown", qUtf8Printable(className));
        return false;
    }
    ShowLayer(layer);
    struct Drop {
        int layer;
        ~Drop() { HideLayer(layer); }
    } drop{layer};
    if (prepare) prepare(w);
    // Only a TForm has the modal run used below. Another widget is simply shown, and this function
    // returns while it is still open.
    auto *f = qobject_cast<TForm *>(w);
    if (!f) {
        w->show();
        if (!w->isVisible() || !w->isWindow())
            qWarning("window %s did not show: its grey layer is taken down", qUtf8Printable(className));
        else drop.layer = 0;  // a window that is not modal keeps its layer until it closes it
        return true;
    }
    // Once the modal run has begun the window stands on the screen over its
    // layer. One that does not (held inside a hidden window) ends its run at
    // once and its layer goes with it: no layer is left without a window.
    auto running = std::make_shared<bool>(true);
    // The timer is queued before ShowModal blocks, so it fires inside the modal loop. The shared
    // flag outlives this call, and the QPointer turns null if the form is deleted first.
    QPointer<TForm> guard(f);
    QTimer::singleShot(0, f, [running, guard, className] {
        if (!*running || !guard || (guard->isVisible() && guard->isWindow())) return;
        qWarning("window %s did not show over its grey layer: it is closed with the layer", qUtf8Printable(className));
        guard->done(QDialog::Rejected);
    });
    f->ShowModal();
    *running = false;
    return true;
}
