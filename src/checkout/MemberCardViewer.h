#pragma once
// The member card viewer: the profile of the card on the open order, its
// money movements with the lines of each card payment, its points exchanges,
// and the recharge and points exchange of the card.
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"

// 会员资料: the member card viewer.
class Thyk : public TDiningDialog {
    Q_OBJECT
public:
    Thyk();
    QPushButton *closeIcon;
    QPushButton *profileTab, *movementsTab, *exchangesTab;  // navigation
    QStackedWidget *Pages;
    // profile page "基本资料"
    QLabel *cardNumber, *memberName, *addressForm, *phone, *balance, *points, *level, *discountRate,
        *birthday, *sex, *openedOn, *expiresOn;
    QPushButton *rechargeButton;  // "充值"
    QPushButton *exchangeButton;  // "兑换"
    // movements page "消费充值纪录"
    QDateEdit *movementsFrom, *movementsTo;
    QPushButton *movementsSearchButton;  // "搜索"
    QTableWidget *movementsGrid;   // movements
    QTableWidget *paymentLinesGrid;   // lines of a card payment
    // exchanges page "积分兑换纪录"
    QDateEdit *exchangesFrom, *exchangesTo;
    QPushButton *exchangesSearchButton;  // "搜索"
    QTableWidget *exchangesGrid;
    QPushButton *okButton;  // "确定"

    TADOQuery Movements, Lines, Exchanges;  // the grids' rows
    // the movements are the brand's history of the card (members::BrandHistory)
    bool MovementsAreHistory = false;

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void rechargeClicked();
    void exchangeClicked();
    void movementsSearchClicked();
    void exchangesSearchClicked();
    void movementsGridClicked(int row);
    void pageButtonClicked(int page);
    void okClicked();

private:
    void ShowProfile();
    void FillMovements();
    void buildNavigation();  // the three page buttons and the pages
    void buildProfilePage();
    void buildMovementsPage();
    void buildExchangesPage();
};

inline constexpr LazyWindow<Thyk> hyk{};

// Shows the viewer modally for the card on the open order.
void ShowMemberViewer();
