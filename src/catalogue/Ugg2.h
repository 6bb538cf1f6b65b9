#pragma once
// The spec picker "选择规格": one spec of a "多种规格" product for a set-meal
// component or a combination plan item.
#include <QString>

#include "catalogue/CatalogueUi.h"

class QListWidget;

class Tgg2 : public TCatalogueDialog {
    Q_OBJECT
public:
    Tgg2();

    QString ProductName;  // in: the product; becomes name + "\" + spec on a choice
    QString ChosenSpec;   // out: the spec chosen, empty when none
    QListWidget *RzListBox1;

    void FormShow() override;
    void RzListBox1Click(int row);
};

extern Tgg2 *gg2;

// The spec chosen for `productName`, or empty (Esc).
QString ShowSpecPicker(const QString &productName);
