#pragma once
// The variant picker "选择规格": one variant of a "多种规格" product for a set-meal
// component or a combination plan item.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QListWidget;

class Tgg2 : public TCatalogueDialog {
    Q_OBJECT
public:
    Tgg2();

    QString ProductName;  // in: the product; becomes name + "\" + variant on a choice
    QString ChosenSpec;   // out: the variant chosen, empty when none
    QListWidget *variantList;

    void FormShow() override;
    void variantClicked(int row);
};

inline constexpr LazyWindow<Tgg2> gg2{};

// The variant chosen for `productName`, or empty (Esc).
QString ShowVariantPicker(const QString &productName);
