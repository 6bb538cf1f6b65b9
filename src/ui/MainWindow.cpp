/*
 * Keeps the main window in one guarded pointer that turns null when the window is destroyed.
 */
#include "ui/MainWindow.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &Current() {
    static QPointer<QWidget> w;
    return w;
}
}  // namespace

QWidget *MainWindow() { return Current().data(); }

void SetMainWindow(QWidget *window) { Current() = window; }
