#pragma once
// The navigation window: the till's menu of everything that is not taking an
// order (back office, reports, stock, members, data, relogin, exit).
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class Tszindex : public TForm {
    Q_OBJECT
public:
    explicit Tszindex(QWidget *parent = nullptr);

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;

    QWidget *surface;
    QLabel *userName;  // user name
    QLabel *userLevel;  // user level
    QLabel *version;  // software version
    QTimer *minimiseTimer;
    // the entries by their number (1 .. 26)
    QMap<int, QPushButton *> entries;

    void entryClicked(int number);
    // The exit path; true when the program is ending.
    bool exitClicked();
    void cashDrawerClicked();  // cash drawer
    void minimiseClicked();  // minimise
    void reloginClicked();  // relogin
    void backgroundClicked();

    // Hooks for the windows of other units (set by those units).
    struct Target {
        QString className;     // window to show modally
        QString right;         // right asked first ("" none)
        int layer = 0;         // grey layer shown first: 0 none, 1 Tbackground, 2 Tbackground2
        bool closeOnRefusal = false;
        std::function<void(QWidget *)> prepare;  // pages to the front, labels emptied
    };
    QMap<int, Target> Targets;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void BuildEntries();
    void BuildUserStrip();
    void SetTargets();
    void TakeBackdrop();
    void ShowUser();  // the logged-in user's name and level in the strip
    QPixmap m_backdrop;
};

inline constexpr LazyWindow<Tszindex> szindex{};

// Message texts of the exit path.
QString OpenLinesBlockExitText();  // "还有商品未结账，请先结账或删除再退出。"
// Hooks the exit path and the drawer use (set by the units that own them).
struct NavigationServices {
    std::function<void()> autoBackup;          // the backup on exit
    std::function<void(bool lpt)> openDrawer;  // kick through LPT or the receipt printer
    std::function<void(const QString &caption)> execOrderFunction;
};
NavigationServices &NavServices();
// The services of the running program: the automatic backup, the drawer of
// the receipt printer, the order command dispatcher.
NavigationServices DefaultNavigationServices();
// The dispatcher's navigation captions: "设置", "功能", "综合设置", "商品管理",
// "其他", "其它".
bool IsNavigationCaption(const QString &caption);
// Shows the grey layer, then the navigation window modally.
void RunNavigationCommand();
// True when this till has open lines on its business date.
bool HasOpenLines();
