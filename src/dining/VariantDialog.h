#pragma once
// The 规格 dialog: changes the variant (规格) of an open line of a multi-variant product.
#include <QLabel>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

// "规格": the variant of a line.
class Tgg : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tgg(QWidget *parent = nullptr);

    QString LineSx;  // line whose variant is changed
    QLabel *productName, *chooseVariantCaption;
    QPushButton *bgg[9];  // bgg1..bgg8
    QPushButton *closeButton;

    void FormShow() override;
    void variantClicked(int k);
};

inline constexpr LazyWindow<Tgg> gg{};

namespace specdlg {
// Captions of the eight variant buttons of the product on open line `sx`
// (empty: no such variant); member prices while a card is on the order.
// *productName gets the product's name.
QStringList SpecCaptions(const QString &sx, QString *productName);
// Writes variant k (1..8) of the product to open line `sx`: name + "\" + variant,
// the chosen variant's retail price in dj, dj2, dj3, price x sl in jg, jg2, gg.
// False when there is no such line or product; *variant gets the name of the variant written.
bool WriteSpec(const QString &sx, int k, QString *spec = nullptr);
}  // namespace specdlg
