/*
 * Lets the user pick one variant of a product from a list and hands it back to the caller of
 * ShowVariantPicker. The same window serves later calls, so ProductName is set before it is shown
 * and ChosenSpec is cleared before a choice can be made.
 */
#include "catalogue/VariantPicker.h"

#include <QLabel>
#include <QListWidget>

#include "catalogue/SetMealStore.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tgg2)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 420, kH = 480;
}  // namespace

Tgg2::Tgg2() : TCatalogueDialog(nullptr, QStringLiteral("gg2"), S("选择规格"), kW, kH, 0) {
    setWindowTitle(S("选择规格"));
    variantList = new QListWidget(this);
    variantList->setObjectName(QStringLiteral("variantList"));
    variantList->setGeometry(20, 68, kW - 40, kH - 88);
    variantList->setStyleSheet(QStringLiteral("QListWidget{background:#fff;border:1px solid " TOUCH_BORDER ";font-size:22px;}"
                                             "QListWidget::item{height:54px;border-bottom:1px solid " TOUCH_GRID_LINE ";padding-left:12px;}"
                                             "QListWidget::item:selected{background:" TOUCH_PRIMARY ";color:#fff;}"));
    GuardedConnect(variantList, &QListWidget::itemClicked, this, [this](QListWidgetItem *i) { variantClicked(variantList->row(i)); });
}

void Tgg2::FormShow() {
    const QString name = ProductName.trimmed();
    if (auto *title = findChild<QLabel *>(QStringLiteral("TitleBar"))) title->setText(S("选择规格：") + name);
    variantList->clear();
    // The prompt takes row 0, so the variants start at row 1 and variantClicked ignores row 0.
    variantList->addItem(S("请选择规格"));
    variantList->addItems(setmeal::Variants(dm->conn, name));
    variantList->setCurrentRow(0);
    ChosenSpec.clear();
}

void Tgg2::variantClicked(int row) {
    if (row <= 0) return;
    const QString variant = variantList->item(row)->text();
    // Both results are set before closing. Product "A" with variant "B" gives ProductName "A\B"
    // and ChosenSpec "B".
    ProductName = ProductName.trimmed() + QLatin1Char('\\') + variant;
    ChosenSpec = variant;
    close();
}

QString ShowVariantPicker(const QString &productName) {
    auto *w = static_cast<Tgg2 *>(EnsureWindow(QStringLiteral("Tgg2")));
    w->ProductName = productName;
    w->ChosenSpec.clear();
    w->ShowModal();
    return w->ChosenSpec;
}
