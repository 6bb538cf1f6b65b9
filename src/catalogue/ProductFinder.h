#pragma once
// The product finder "查找商品": the cashier or the manager types part of a
// barcode, name or pinyin code and picks the product; the caller then uses
// its barcode as if it had been scanned.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TADOQuery;

namespace finder {
// The LIKE pattern of a search text: trimmed, %, _ and \ escaped, in %...%.
QString Pattern(const QString &text);
// Fills `ds` with the products whose barcode, name or pinyin code holds the
// trimmed text (without case), by code; an empty text closes it.
void Search(TADOQuery *ds, const QString &text);
}  // namespace finder

class Tczsp : public TCatalogueDialog {
    Q_OBJECT
public:
    explicit Tczsp(QWidget *parent = nullptr);

    QString ChosenBarcode;  // the chosen product's barcode; empty when none
    QLabel *searchHint, *keysHint;
    QLineEdit *searchEdit;
    QTableView *resultGrid;
    QPushButton *findButton;  // "查找"
    TADOQuery *Results;        // the result list (shown columns only)

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void searchChanged();
    bool searchKeyPress(QChar key);
    void findClicked();
    void resultGridDoubleClicked();
};

inline constexpr LazyWindow<Tczsp> czsp{};

// Opens the finder with `text` already searched; the chosen barcode or
// empty. `greyLayer` shows Tbackground3 under it (the purchase window).
QString ShowProductFinder(const QString &text, bool greyLayer = false);
