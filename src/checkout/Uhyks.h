#pragma once
// The member lookup (swipe a card or type a card or phone number; the card
// found is attached to the open order) and the chooser the member button
// opens when a card is already attached (view, swipe again, take it off).
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class Thyks : public TDiningDialog {
    Q_OBJECT
public:
    Thyks();
    QLabel *RzLabel1;   // prompt
    QLineEdit *RzEdit1; // card or phone number
    QLabel *RzLabel2;   // keypad heading
    QMap<QString, QPushButton *> Keys;  // BNum0..BNum9, BNumd ("00"), BNumt ("退格")
    QPushButton *FlatButton1;  // "取消会员"
    QPushButton *FlatButton2;  // "确定"
    QPushButton *Image2;       // close
    QString AttachedCard;      // the card this showing attached, empty when none

    void FormShow() override;
    bool RzEdit1KeyPress(QChar key);
    void BNum1Click(QPushButton *key);
    void FlatButton2Click();
    void FlatButton1Click();
};

class Thyks2 : public TForm {
    Q_OBJECT
public:
    Thyks2();
    QPushButton *FlatButton2;  // view the card (caption set by the opener)
    QPushButton *FlatButton1;  // "重新刷会员卡"
    QPushButton *FlatButton3;  // "取消当前会员卡"
    QPushButton *Image2;
    enum class Choice { None, View, Swipe, Detach };
    Choice Chosen = Choice::None;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void FlatButton2Click();
    void FlatButton1Click();
    void FlatButton3Click();

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

inline constexpr LazyWindow<Thyks> hyks{};
inline constexpr LazyWindow<Thyks2> hyks2{};

// Opens the lookup over the grey layer; when it attached a card the card
// viewer follows. Returns the card attached, empty when none.
QString ShowMemberLookup();
// The chooser over the second grey layer, its view button captioned
// `viewCaption`; then what was chosen (the viewer, the lookup through the
// member command, or taking the card off).
void ShowMemberActions(const QString &viewCaption);
