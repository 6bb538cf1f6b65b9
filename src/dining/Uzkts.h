#pragma once
// The open-table dialog: the number of guests of the chosen table. The table
// map opens it to open a table ("开台并点菜"), the table bill to change the
// guests ("改人数"); its close image frees the table.
#include <QMap>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Tzkts : public TDiningDialog {
    Q_OBJECT
public:
    Tzkts();

    QLabel *RzLabel20;        // "开台 台号：" + table
    QLabel *RzLabel1;         // prompt, set by the caller
    QLineEdit *RzEdit1;       // guests, at most 2 digits
    QMap<QString, QPushButton *> Keys;  // BNum0..BNum9, BNumd ("00"), BNumt ("退格")
    QPushButton *FlatButton1; // "开台并点菜" or "改人数", set by the caller
    QPushButton *Image2;      // close image

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;  // Esc does nothing here
    bool RzEdit1KeyPress(QChar key);
    void BNum1Click(QPushButton *key);
    void FlatButton1Click();
    void Image2Click();
};

inline constexpr LazyWindow<Tzkts> zkts{};

// Shows the dialog over the grey layer with `prompt` and the confirm caption.
void ShowGuestsDialog(const QString &prompt, const QString &confirmCaption);
