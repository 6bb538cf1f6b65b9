#pragma once
// The member card editor: one card row of the member data set, which the
// opener has put into insert state (a new card, OldCardNo empty) or edit
// state (OldCardNo set). The password is never shown: a card that has one
// shows kPasswordKept, which saves the password as it is; an emptied edit
// removes it, a typed one is stored hashed. Checks, refuses a second card of the
// same number, saves the card with its renumbered lines and bills and its
// change-queue rows, and offers to recharge a new card at once.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "会员设置" (设置会员卡): one member card.
class Tszhyk : public TMemberDialog {
    Q_OBJECT
public:
    Tszhyk();
    QPushButton *titleBar;
    QLineEdit *cardNumberEdit;          // kh
    QLineEdit *memberNameEdit;          // name
    QComboBox *titleCombo;      // cw
    QComboBox *sexCombo;      // sex
    QLineEdit *phone1Edit, *phone2Edit;  // dh1, dh2
    QComboBox *calendarCombo, *birthMonthCombo, *birthDayCombo;  // srcn, sry, srr
    QSpinBox *pointsPerYuanSpin;       // jffa
    QComboBox *levelCombo;      // hydj
    QPushButton *levelsButton;      // level editor
    QDateEdit *expiryDate;    // drqs
    QLineEdit *passwordEdit;          // password
    QLineEdit *passwordAgainEdit;            // password confirmation
    QComboBox *statusCombo;      // zt
    QComboBox *languageCombo;      // languages
    QComboBox *listCombo;     // backlist
    QPushButton *saveButton;      // "保存"
    QPushButton *exitButton;      // "退出"

    QString OldCardNo;    // card number when editing began; empty for a new card
    QString OldPassword;  // kPasswordKept when the card had a password at FormShow, else empty
    // What the password edit shows for a password that is set (the on-screen
    // keys cannot type it).
    static QString PasswordKept();

    // The level names of the list, highest rate first.
    void LoadLevels();
    void FormShow() override;
    void FormClose() override;
    void levelsClicked();
    void saveClicked();

private:
    void buildCardColumn();
    void buildAccountColumn();
    void buildButtons();
    void hookEdits();
    void Bind();
    bool m_loading = false;
};

inline constexpr LazyWindow<Tszhyk> szhyk{};
