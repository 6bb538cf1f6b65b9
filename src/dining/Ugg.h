#pragma once
// The 规格 dialog: changes the variant (规格) of an open line of a multi-spec product.
#include <QLabel>
#include <QPushButton>

#include "dining/DiningShared.h"

class Tgg : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tgg(QWidget *parent = nullptr);

    QString LineSx;  // line whose spec is changed
    QLabel *RzLabel1, *RzLabel2;
    QPushButton *bgg[9];  // bgg1..bgg8
    QPushButton *Image2;

    void FormShow() override;
    void BggClick(int k);
};

extern Tgg *gg;

namespace specdlg {
// Captions of the eight spec buttons of the product on open line `sx`
// (empty: no such spec); member prices while a card is on the order.
// *productName gets the product's name.
QStringList SpecCaptions(const QString &sx, QString *productName);
// Writes spec k (1..8) of the product to open line `sx`: name + "\" + spec,
// the chosen variant's retail price in dj, dj2, dj3, price x sl in jg, jg2, gg.
// False when there is no such line or product; *spec gets the name of the variant written.
bool WriteSpec(const QString &sx, int k, QString *spec = nullptr);
}  // namespace specdlg
