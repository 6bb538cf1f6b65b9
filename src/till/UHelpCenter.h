#pragma once
// The help centre of the navigation window: three pages chosen by the flat
// buttons of its title bar.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class THelpCenter : public TForm {
    Q_OBJECT
public:
    THelpCenter();
    QWidget *RzPanel3;  // title bar
    QLabel *RzLabel1;   // "帮助中心"
    QPushButton *bdl1, *bdl2, *bdl3;
    QLabel *Image1;     // close picture
    QTabWidget *RzPageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;

    void bdl1Click();
    void bdl2Click();
    void bdl3Click();
    void Image1Click();
    void FormShow() override;
    void FormClose() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

inline constexpr LazyWindow<THelpCenter> HelpCenter{};
