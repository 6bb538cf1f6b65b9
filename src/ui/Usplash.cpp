/*
 * Builds a frameless window with a banner over one line of status text. SetStatus replaces that
 * line at once, and a mouse press closes the window.
 */
#include "ui/Usplash.h"

#include <QApplication>


Tsplash::Tsplash(QWidget *parent) : TForm(parent, QStringLiteral("splash")) {
    setWindowTitle(QStringLiteral("欢迎页"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(854, 462);
    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 854, 462);
    RzPanel1->setStyleSheet(QStringLiteral("background:white;"));
    Image1 = new QLabel(RzPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 854, 209);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet(QStringLiteral(
        "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #1565c0,stop:1 #42a5f5);color:white;"
        "font-size:44px;font-weight:bold;"));
    Image1->setText(QStringLiteral("Quilla收银系统"));
    RzLabel1 = new QLabel(RzPanel1);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(48, 248, 760, 40);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(16);
    f.setBold(true);
    RzLabel1->setFont(f);
}

void Tsplash::SetStatus(const QString &text) {
    RzLabel1->setText(text);
    // Draws the label within this call, so the text changes even if the caller works on without
    // returning to the event loop.
    RzLabel1->repaint();
    // User input stays queued, so a click cannot run the press handler from inside this call.
    if (isVisible()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tsplash::mousePressEvent(QMouseEvent *) { close(); }
