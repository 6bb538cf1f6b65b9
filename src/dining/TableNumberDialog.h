#pragma once
// The table or plate number dialog of fast-food checkout: the number typed
// with the required count of digits becomes Session().CurrentTable.
#include "ui/LazyWindow.h"
#include "data/TillSession.h"
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "输入台号": the table or plate number.
class Tths : public TForm {
    Q_OBJECT
public:
    Tths();
    int DigitCount = 2;

    QWidget *titleBar;               // header
    QLabel *title;                   // "输入 台/牌号"
    QLabel *prompt;                  // prompt
    QLineEdit *numberEdit;           // number
    QPushButton *BNum[10];           // BNum0..BNum9
    QPushButton *BNumd;              // "00"
    QPushButton *BNumt;              // "退格"
    QPushButton *clearNumberButton;  // "取消台号"

    void FormShow() override;
    void FormClose() override;
    // Key filter of the number: digits, Backspace and Enter pass.
    static bool NumberKey(QChar key);
    void numberChanged();
    void clearNumberClicked();
    void BNumClick(const QString &caption);
};

inline constexpr LazyWindow<Tths> ths{};
