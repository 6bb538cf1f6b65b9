// The purchase window and the batch stocktake are docked into the back-office
// console's page panel (about 754 x 502): each must fit 750 x 500 with every
// control whole inside it, none over another, every caption and grid column
// wide enough for its text, and touch-sized boxes and buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include "catalogue/BatchStocktake.h"
#include "catalogue/PurchaseWindow.h"
#include "catalogue/StockFixture.h"
#include "catalogue/StockStore.h"
#include "ui/WindowRegistry.h"

namespace {
QString U(const char *s) { return QString::fromUtf8(s); }

constexpr int kPanelW = 750, kPanelH = 500;
constexpr int kTouch = 40;  // least height of a box or button

bool IsControl(QWidget *w) {
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractButton *>(w) ||
           qobject_cast<QTableView *>(w);
}

QString Name(QWidget *w) {
    if (!w->objectName().isEmpty()) return w->objectName();
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    return QString::fromLatin1(w->metaObject()->className());
}

// The visible children of `parent`, each whole inside it, captions and button
// texts not cut, boxes and buttons touch-sized, and no two controls over one
// another unless `sharing` names the pair (two parts taking turns at one place).
void ExpectLaidOut(QWidget *parent, const QSet<QString> &sharing = {}) {
    QList<QWidget *> controls;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(parent) || w->objectName() == QLatin1String("designSurface")) continue;
        SCOPED_TRACE(Name(w).toStdString());
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << w->x() << "," << w->y() << " " << w->width() << "x" << w->height() << " in " << parent->width() << "x"
            << parent->height();
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) {
            if (l->wordWrap()) {
                EXPECT_LE(l->heightForWidth(l->width()), l->height());
            } else {
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width());
            }
        }
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->objectName() != QLatin1String("titleCloseButton")) {
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 16, b->width());
        }
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractButton *>(w)) {
            EXPECT_GE(w->height(), kTouch);
        }
        if (IsControl(w) || sharing.contains(w->objectName())) controls << w;
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            if (sharing.contains(controls[i]->objectName()) && sharing.contains(controls[j]->objectName())) continue;
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << Name(controls[i]).toStdString() << " / " << Name(controls[j]).toStdString();
        }
}

// All shown columns of the grid side by side without a sideways scroll bar,
// with room for their headers and for the texts of the shown rows (columns
// drawn as pictures or check boxes show no text). Headers are drawn in the
// grid's size, with 4 px padding each side and a 1 px rule.
void ExpectColumnsFit(QTableView *grid) {
    QApplication::processEvents();
    ASSERT_GT(grid->model()->rowCount(), 0);
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    int sum = 0;
    const QFontMetrics fm = grid->fontMetrics();
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const int width = grid->columnWidth(c);
        sum += width;
        const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(title.toStdString());
        EXPECT_LE(fm.horizontalAdvance(title) + 9, width);
        if (grid->itemDelegateForColumn(c)) continue;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->model()->index(r, c).data().toString();
            EXPECT_LE(fm.horizontalAdvance(text) + 8, width) << text.toStdString();
        }
    }
    EXPECT_LE(sum, grid->viewport()->width());
}

class StockWindowFit : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // shop-like names and 13-digit barcodes, more rows than the grids show
        for (int i = 0; i < 10; ++i)
            Product(QStringLiteral("8100%1").arg(i, 2, 10, QLatin1Char('0')), U("红烧牛肉面桶装") + QString::number(i),
                    1234.5, 12.8, {{"tm", QStringLiteral("69012345678%1").arg(i, 2, 10, QLatin1Char('0'))}});
    }
};

TEST_F(StockWindowFit, PurchaseWindowFitsTheConsolePanel) {
    auto *w = qobject_cast<Tkrk *>(EnsureWindow(QStringLiteral("Tkrk")));
    ASSERT_NE(w, nullptr);
    EXPECT_LE(w->DesignSize().width(), kPanelW);
    EXPECT_LE(w->DesignSize().height(), kPanelH);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(stock::AddPurchaseLine(U("红烧牛肉面桶装") + QString::number(i), 1200, 12.85, U("整箱")).isEmpty());
    w->presetName->clear();
    w->show();
    QApplication::processEvents();
    // the add panel takes the top of the list's place when it comes up
    const QSet<QString> sharing{QStringLiteral("addPanel"), QStringLiteral("listGrid")};
    {
        SCOPED_TRACE("list");
        ExpectLaidOut(w, sharing);
        ExpectColumnsFit(w->listGrid);
    }
    {
        SCOPED_TRACE("add panel");
        w->addPanel->raise();
        ExpectLaidOut(w->addPanel);
    }
    w->close();
}

TEST_F(StockWindowFit, BatchStocktakeFitsTheConsolePanel) {
    auto *w = qobject_cast<TksPds *>(EnsureWindow(QStringLiteral("TksPds")));
    ASSERT_NE(w, nullptr);
    EXPECT_LE(w->DesignSize().width(), kPanelW);
    EXPECT_LE(w->DesignSize().height(), kPanelH);
    w->show();
    QApplication::processEvents();
    // a counted row shows every column filled
    w->productGrid->setCurrentIndex(w->productGrid->model()->index(0, 0));
    emit w->productGrid->clicked(w->productGrid->model()->index(0, 0));
    w->countEdit->setText(QStringLiteral("1188.5"));
    w->reasonCombo->setEditText(U("过期"));
    w->noteEdit->setText(U("报废"));
    ExpectLaidOut(w);
    ExpectColumnsFit(w->productGrid);
    w->close();
}

}  // namespace
