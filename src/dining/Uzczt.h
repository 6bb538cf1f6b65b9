#pragma once
// Moving a held table bill to a free table.
#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLabel;
class QPushButton;

class Tzczt : public TDiningDialog {
    Q_OBJECT
public:
    Tzczt();

    // The table the bill moved to; empty when no move completed.
    QString TargetTable;

    QLabel *RzLabel1;          // "从台号：" + table
    QLabel *RzLabel2;          // "转到"
    QComboBox *RzComboBox1;    // free tables
    QPushButton *FlatButton8;  // "转台"
    QPushButton *Image2;       // close image

    void FormShow() override;
    void FlatButton8Click();
};

inline constexpr LazyWindow<Tzczt> zczt{};

// Shows the move dialog over the grey layer; the new table, or empty.
QString ShowMoveDialog();
