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
    QWidget *titleBar;  // title bar
    QLabel *title;   // "帮助中心"
    QPushButton *helpButton, *questionsButton, *contactButton;
    QLabel *closePicture;     // close picture
    QTabWidget *pages;
    QWidget *helpPage, *questionsPage, *contactPage;

    void helpClicked();
    void questionsClicked();
    void contactClicked();
    void closeClicked();
    void FormShow() override;
    void FormClose() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTitleBar();
    void BuildPages();
};

inline constexpr LazyWindow<THelpCenter> HelpCenter{};
