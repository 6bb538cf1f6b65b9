#pragma once
// The translucent grey layers shown under modal dialogs of the touch screen,
// one per depth of dialog:
//   Tbackground  under the first-level dialogs of the ordering screens,
//   Tbackground2 under settings, catalogue, stock, report and back-office dialogs,
//   Tbackground3 under the shared message boxes and the product finder.
// Protocol: the caller shows the layer (not modal), then shows its dialog
// modally; the dialog's close handler closes the layer. A click on the layer
// closes it too.
#include <QWidget>

#include <functional>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class TGreyLayer : public TForm {
    Q_OBJECT
public:
    TGreyLayer(int alpha, const QString &name);
    QWidget *layer;
    int Alpha() const { return m_alpha; }
    // Covers the whole screen again (the screen may have changed).
    void FitScreen();
    void layerClicked();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_alpha;
};

class Tbackground : public TGreyLayer {
    Q_OBJECT
public:
    Tbackground();
};

class Tbackground2 : public TGreyLayer {
    Q_OBJECT
public:
    Tbackground2();
};

class Tbackground3 : public TGreyLayer {
    Q_OBJECT
public:
    Tbackground3();
};

inline constexpr LazyWindow<Tbackground> background{};
inline constexpr LazyWindow<Tbackground2> background2{};
inline constexpr LazyWindow<Tbackground3> background3{};

// Shows the window of a registered class modally over grey layer `layer`
// (0 none, 1 Tbackground, 2 Tbackground2, 3 Tbackground3), after `prepare`.
// The layer is shown only together with an existing window: when the class
// has no window, nothing is shown, one line is logged and the result is
// false. The layer goes down when the modal run ends; a window that does not
// stand on the screen once its run has begun ends the run at once, logged,
// and takes its layer with it.
bool ShowOverLayer(const QString &className, int layer, const std::function<void(QWidget *)> &prepare = {});
// For windows that another unit opens (a command of the dispatcher): shows
// grey layer `layer` and runs `open`, which shows the window modally; the
// layer is down again when `open` returns, whether the window opened or not.
// False, with one logged line, no layer and `open` not run, when the class
// has no window.
bool RunOverLayer(const QString &className, int layer, const std::function<void()> &open);
