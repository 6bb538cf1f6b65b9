#pragma once
// The unit price dialog of the current open order line.
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class Tgdj : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tgdj(QWidget *parent = nullptr);

    QLabel *RzLabel3, *RzLabel4;
    QLineEdit *RzEdit1;
    QMap<QString, QPushButton *> Keys;
    QPushButton *BNumd, *BNumt;
    QPushButton *FlatButton3, *FlatButton4;
    QPushButton *Image2;

    void FormShow() override;
    bool RzEdit1KeyPress(QChar key);
    void FlatButton4Click();  // 确定
};

inline constexpr LazyWindow<Tgdj> gdj{};

namespace pricedlg {
// Gives open line `sx` the unit price `price` by hand, in one statement: dj,
// jg = jg2 = price x sl, zkcz "修改单价", zkxgdj "已改单价". False when no open
// line has that number.
bool WritePrice(const QString &sx, double price);
}  // namespace pricedlg
