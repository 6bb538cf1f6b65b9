// The page loaders of the ordering screen: category buttons, product tiles
// and order-line rows. The page labels lbmym, lzcpym and lcpym are the only
// memory of the three pages.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "ui/IMCode.h"
#include "till/MainPages.h"
#include "till/OrderingScreen.h"
#include "platform/Modal.h"

using namespace pages;

// The category names are read again on every call, so a changed list shows without a restart. When
// TurnPage returns false, the page label and the ten buttons stay as they were. Mode 3 reloads the
// page the label already names.
void Tqt::LoadCategoryButtons(int pageMode) {
    const QStringList names = CategoryNames(dm->conn);
    const int size = 10;
    const int count = PageCount(names.size(), size);
    int page = 1;
    if (!TurnPage(pageMode, lbmym->text(), count, Mode4::Wrap, &page)) return;
    lbmym->setText(QString::number(page));
    const QStringList captions = CategoryPage(names, page, size);
    for (int k = 1; k <= size; ++k) {
        QPushButton *b = blb[k];
        // Read with at() for all ten buttons, so CategoryPage has to return ten entries even on a
        // short last page; a button without a category gets an empty caption.
        b->setText(captions.at(k - 1));
        const bool empty = b->text().isEmpty();
        // A style rule on a dynamic property is not evaluated again by Qt when the property
        // changes, hence the unpolish and polish. Comparing first limits that work to buttons that
        // change state; an unset property reads as false, so a button filled on the first load is
        // skipped.
        if (b->property("empty").toBool() != empty) {
            b->setProperty("empty", empty);
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
    }
}

void Tqt::LoadProductPage(int pageMode) {
    const ProductSettings settings = ReadProductSettings(dm->conn);
    const bool pictures = settings.PictureTiles();
    pictureTiles->setVisible(pictures);
    plainTiles->setVisible(!pictures);
    // The loop below indexes the tile arrays with 1 to size, so the size may not exceed 12 with
    // pictures or 18 without.
    const int size = settings.PageSize();

    ProductFilter filter;
    // The mode selects one source for the filter: the category label or the digits in the code
    // box. "全部", an empty code box or another mode adds no such restriction, and the sold-out
    // setting applies in every case.
    if (Session().ProductPageMode == QStringLiteral("按部门")) {
        if (lbm->text() != QStringLiteral("全部")) filter.category = lbm->text();
    } else if (Session().ProductPageMode == QStringLiteral("九宫格")) {
        const QString digits = codeBox->text().trimmed();
        if (!digits.isEmpty()) {
            // Leaves before the page label is touched, so the tiles keep their contents and the
            // page number still matches them.
            if (!IsAllDigits(digits)) {
                MessageBox(this, QStringLiteral("T9输入必须全部是数字，请清空后重新输入。"), QStringLiteral("信息"),
                           MB_OK | MB_ICONINFORMATION);
                codeBox->clear();
                codeBox->setFocus();
                return;
            }
            filter.digits = digits;
            filter.fuzzy = ReadT9Mode(dm->conn) == QStringLiteral("模糊查询");
        }
    }
    filter.hideSoldOut = settings.HideSoldOut();

    // Only "next" asks how many pages there are: the first, previous and
    // current pages are known without counting the catalogue.
    const int count = pageMode == kNext ? PageCount(CountProducts(dm->conn, filter), size) : 0;
    int page = 1;
    if (!TurnPage(pageMode, lzcpym->text(), count, Mode4::Nothing, &page)) return;
    lzcpym->setText(QString::number(page));

    const QVector<ProductRow> rows = ProductPage(dm->conn, filter, size, page, pictures);
    // Prices depend on the member card at the moment of loading, so a change of member shows only
    // after the page is loaded again.
    const bool member = !Session().MemberCardNo.isEmpty();
    for (int k = 1; k <= size; ++k) {
        QFrame *tile = pictures ? static_cast<QFrame *>(tpzcp[k]) : pzcp[k];
        QLabel *name = pictures ? tlcpmc[k] : lcpmc[k];
        QLabel *price = pictures ? tlcpjg[k] : lcpjg[k];
        // Tiles past the last product are emptied as well as hidden: with 12 picture tiles and 5
        // rows, tiles 6 to 12 keep no old name, price or photo.
        if (k > rows.size()) {
            tile->hide();
            name->clear();
            price->clear();
            if (pictures) timage[k]->clear();
            continue;
        }
        const ProductRow &row = rows.at(k - 1);
        tile->show();
        name->setText(row.mc);
        price->setText(TilePriceText(row, member, pictures));
        if (!pictures) continue;
        // Sold out takes precedence over the product's own photo, which is then not decoded.
        if (row.gq) {
            timage[k]->setPixmap(Imagegq->pixmap());
            continue;
        }
        // a missing or unreadable photo shows the placeholder
        QPixmap photo;
        if (row.photoNull || !photo.loadFromData(row.photo)) photo = Imagetem->pixmap();
        timage[k]->setPixmap(photo);
    }
}

void Tqt::LoadOrderLinesPage(int pageMode, bool knownEmpty) {
    OrderLineFilter filter;
    filter.till = Session().TillName;
    filter.date = Session().BusinessDate.trimmed();
    const TillSession &s = Session();
    const bool atTable = s.ServiceMode == QStringLiteral("中餐模式") && s.OrderFlow.isEmpty();
    // a table takes its order as dishes still to send; a reversed bill served
    // again on its table shows all of its dishes, those sent marked
    filter.unsentOnly = atTable;
    // Counts and rows come from this one read, so the pager, the totals row and the page shown
    // agree with each other.
    const ShownOrderLines lines = knownEmpty ? ShownOrderLines{} : ReadShownOrderLines(dm->conn, filter);
    const OrderLineCounts &counts = lines.counts;
    const int mainLines = counts.main;
    pspzj->setVisible(mainLines > 0);
    // Without main lines the pager is hidden here and the later visibility test is skipped. Both
    // run before TurnPage, so they take effect even if the page does not turn.
    if (mainLines == 0) linePager->hide();

    const int size = 9;
    const int count = PageCount(counts.shown, size);
    // One page needs no pager: with nine rows to a page, 9 shown lines hide it and 10 show it.
    if (mainLines > 0) linePager->setVisible(count != 1 && count != 0);

    int page = 1;
    if (!TurnPage(pageMode, lcpym->text(), count, Mode4::LastPage, &page)) return;
    // after lines were deleted the page may lie past the end: show the last one
    if (count > 0 && page > count) page = count;
    lcpym->setText(QString::number(page));

    const QVector<OrderLineRow> rows = lines.Page(size, page);
    const QString current = cpsx->text().trimmed();
    for (int k = 1; k <= size; ++k) {
        if (k > rows.size()) {
            psp[k]->hide();
            for (QLabel *l : {ssx[k], smc[k], ssl[k], sje[k], sxsfs[k], szf[k], szk[k]}) l->clear();
            sentMark[k]->hide();
            continue;
        }
        const OrderLineRow &row = rows.at(k - 1);
        psp[k]->show();
        ssx[k]->setText(row.sx);
        smc[k]->setText(row.mc);
        ssl[k]->setText(row.sl);
        sje[k]->setText(row.jg);
        sxsfs[k]->setText(row.xsfs);
        // The brackets are added only around existing text, so a line without a remark does not
        // show "()".
        szf[k]->setText(row.sm.isEmpty() ? QString() : QStringLiteral("(") + row.sm + QStringLiteral(")"));
        szk[k]->setText(row.zk.isEmpty() ? QString() : row.zk + QStringLiteral("折"));
        sentMark[k]->setVisible(atTable && row.sent);
        // The frame follows the line number, not the row position, so it stays with the current
        // line when the page turns. Hidden rows keep their old frame state until they are filled
        // again.
        SetRowFramed(k, row.sx == current);
    }
    // Moves the totals row to suit the number of rows on this page, keeping its horizontal
    // position.
    pspzj->move(pspzj->x(), TotalsRowTop(rows.size()));
}
