#pragma once
// The quantity and weight dialog of one open order line.
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

// "修改数量": the quantity or weight of a line.
class Tsl : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tsl(QWidget *parent = nullptr);

    QString LineSx;     // line number of the line to change
    QString EntryMode;  // "称重": the weight of a newly added weighed line

    QLabel *quantityCaption, *unitLabel, *productName;
    QLineEdit *quantityEdit;
    QWidget *amountRow, *weighedAmountRow;
    QLabel *amount, *unitPrice, *weighedAmount;
    QMap<QString, QPushButton *> Keys;  // BNum0..BNum9, BNumd, BNumt
    QPushButton *BNumd, *BNumt;
    QPushButton *plusOneButton, *minusOneButton, *deleteButton, *confirmButton;
    QPushButton *closeButton;
    bool KeypadFresh = false;

    void FormShow() override;
    void UpdatePriceLabels();
    bool quantityKeyPress(QChar key);
    void BNumClick(QPushButton *key);
    void BNumdClick();
    void BNumtClick();
    void plusOneClicked();   // 加一
    void minusOneClicked();  // 减一
    void deleteClicked();    // 删除
    void confirmClicked();   // 确定

private:
    QString LineGgfs();
    double CurrentSl();
};

inline constexpr LazyWindow<Tsl> sl{};

// The quantity window on line `sx` of the open order; `entryMode` "称重" asks
// the weight of a newly added weighed line, empty changes the quantity.
// Writes the line and refreshes the figures itself.
void ShowQuantityDialog(const QString &sx, const QString &entryMode);

namespace qtydlg {
// Writes quantity `qty` to open line `sx` and to its set-meal components in
// one transaction: sl, jg, jg2, fs, js and the packing surcharge dbjs. False
// when no open line has that number.
bool WriteQuantity(const QString &sx, double qty);
// The stock message when `qty` exceeds the stock of a product that may not
// be sold beyond it (empty when it may be sold); *stock gets the stock text.
QString StockShortText(const QString &sx, double qty, QString *stock);
}  // namespace qtydlg
