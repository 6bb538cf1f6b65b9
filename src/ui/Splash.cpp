/*
 * Builds a frameless start-up window with a banner above one status line, which SetStatus rewrites
 * while work goes on; a click on the window closes it.
 */
#include "ui/Splash.h"

#include <QApplication>


Tsplash::Tsplash(QWidget *parent) : TForm(parent, QStringLiteral("splash")) {
    setWindowTitle(QStringLiteral("欢迎页"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(854, 462);
    surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("surface"));
    surface->setGeometry(0, 0, 854, 462);
    surface->setStyleSheet(QStringLiteral("background:white;"));
    logo = new QLabel(surface);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setGeometry(0, 0, 854, 209);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral(
        "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #1565c0,stop:1 #42a5f5);color:white;"
        "font-size:44px;font-weight:bold;"));
    logo->setText(QStringLiteral("Quilla收银系统"));
    status = new QLabel(surface);
    status->setObjectName(QStringLiteral("status"));
    status->setGeometry(48, 248, 760, 40);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(16);
    f.setBold(true);
    status->setFont(f);
}

void Tsplash::SetStatus(const QString &text) {
    status->setText(text);
    // Painted directly, since the caller may be busy and not return to the event loop soon.
    status->repaint();
    // Lets the window system's other events through; user input stays queued, so a click cannot
    // close the splash inside this call.
    if (isVisible()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tsplash::mousePressEvent(QMouseEvent *) { close(); }
