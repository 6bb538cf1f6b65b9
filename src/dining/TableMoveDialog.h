#pragma once
// Moving a held table bill to a free table.
#include "dining/DiningShared.h"
#include "dining/TableStore.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLabel;
class QPushButton;

// "中餐转台": moving a bill to another table.
class Tzczt : public TDiningDialog {
    Q_OBJECT
public:
    Tzczt();

    // The table the bill moved to; empty when no move completed.
    QString TargetTable;
    // The held bill to move (the one the table bill shows); null: every
    // held bill of the current table.
    tables::HeldBillKey Bill;

    QLabel *fromTable;         // "从台号：" + table
    QLabel *toCaption;         // "转到"
    QComboBox *freeTables;     // free tables
    QPushButton *moveButton;   // "转台"
    QPushButton *closeButton;  // close image

    void FormShow() override;
    void moveClicked();
};

inline constexpr LazyWindow<Tzczt> zczt{};

// Shows the move dialog for held bill `bill` of the current table over the
// grey layer; the new table, or empty.
QString ShowMoveDialog(const tables::HeldBillKey &bill = {});
