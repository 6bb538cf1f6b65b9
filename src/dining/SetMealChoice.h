#pragma once
// The set-meal choice: one group of alternatives of a set meal, nine names a
// page; the cashier picks one component or gives the group up.
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QPushButton;
class QWidget;

// "套餐多选一": the choice within a set meal.
class Ttaocan : public TForm {
    Q_OBJECT
public:
    Ttaocan();

    // Over the grey layer, the choice among the alternatives of group
    // `groupNo` of set meal `name`: the component name taken, or empty.
    static QString ChooseItem(const QString &name, const QString &groupNo);

    QString SetMealName;  // taocan.zmc (set by the caller)
    QString GroupNo;      // taocan.xh (set by the caller)
    QString ChosenItem;   // the chosen component name; empty: none

    QWidget *titleBar;                // title bar
    QLabel *setMealName;              // the set meal's name (set by the caller)
    QLabel *chooseCaption;            // "该套餐搭配商品可多选一，请选择"
    QPushButton *bmc[10];             // bmc1 .. bmc9
    QPushButton *previousPageButton;  // "上一页"
    QPushButton *nextPageButton;      // "下一页"
    QPushButton *giveUpButton;        // "顾客放弃该套餐配套商品"
    QLabel *ltcym;                    // page number (hidden)

    enum PageStep { FirstPage, PreviousPage, NextPage, SamePage };
    // Fills the choice buttons with one page of the group's component names.
    void LoadChoicePage(PageStep step);

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void bmcClick(int k);
    void giveUpClicked();
    void previousPageClicked();
    void nextPageClicked();
};

inline constexpr LazyWindow<Ttaocan> taocan{};
