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

// "开台": the guests of a table being opened.
class Tzkts : public TDiningDialog {
    Q_OBJECT
public:
    Tzkts();

    QLabel *tableTitle;                 // "开台 台号：" + table
    QLabel *prompt;                     // prompt, set by the caller
    QLineEdit *guestsEdit;              // guests, at most 2 digits
    QMap<QString, QPushButton *> Keys;  // BNum0..BNum9, BNumd ("00"), BNumt ("退格")
    QPushButton *confirmButton;         // "开台并点菜" or "改人数", set by the caller
    QPushButton *closeButton;           // close image

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;  // Esc does nothing here
    bool guestsKeyPress(QChar key);
    void keyClicked(QPushButton *key);
    void confirmClicked();
    void closeClicked();
};

inline constexpr LazyWindow<Tzkts> zkts{};

// Shows the dialog over the grey layer with `prompt` and the confirm caption.
void ShowGuestsDialog(const QString &prompt, const QString &confirmCaption);
