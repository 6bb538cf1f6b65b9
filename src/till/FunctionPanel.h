#pragma once
// The older function and exit panel of the supermarket console: fourteen
// tiles with a shape button over each.
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTimer>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class TGnIndex : public TForm {
    Q_OBJECT
public:
    explicit TGnIndex(QWidget *parent = nullptr);
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;  // Esc: back to the till

    QLabel *backdrop;
    QLabel *title;             // "超市后台"
    QPushButton *closeImage;   // back to the till
    QMap<int, QPushButton *> tiles;  // 1 .. 14
    QTimer *exitTimer;

    void exitClicked();  // exit
    void soldOutClicked();  // sold-out window
    void cashDrawerClicked();  // cash drawer
    void backToTillClicked();
    // The console tiles: right, highlight pair, page, then the console modally.
    void OpenConsole(const QString &right, const QString &mainName, const QString &subName, const QString &sheet,
                     bool clearPurchaseLabel);
};

inline constexpr LazyWindow<TGnIndex> GnIndex{};

// The way into the supermarket console from the till: the navigation menu's
// "超市后台" and the supermarket screen's F9. Asks the back-office right
// ("系统设置"), then shows the function panel modally; false when refused.
bool OpenBackOfficePanel();
// The right the panel asks first.
QString BackOfficePanelRight();
