#pragma once
// The pages of the ordering screen: categories, product tiles and order-line
// rows. Everything here reads the database and computes; the main window
// (Tqt::LoadCategoryButtons, LoadProductPage, LoadOrderLinesPage) puts the
// results on its controls.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class TADOConnection;

namespace pages {

// Page modes of the three loaders.
enum PageMode : int {
    kFirst = 0,
    kPrevious = 1,
    kNext = 2,
    kCurrent = 3,
    kMode4 = 4,  // categories: next with wrap; products: nothing; order lines: last page
};

// What page mode 4 means for a loader.
enum class Mode4 { Wrap, Nothing, LastPage };

// Pages for n rows of `size` per page: rounded up, 0 for no rows.
int PageCount(int n, int size);

// The page a loader turns to from its page label and the page count.
// Returns false when the call does nothing more (first page and "previous",
// last page and "next", unknown modes). A label that is not a page number
// reads as page 1.
bool TurnPage(int mode, const QString &pageLabel, int pageCount, Mode4 mode4, int *page);

// ---- categories --------------------------------------------------------
// "全部" followed by the trimmed names of the categories that have products,
// in the order of their code.
QStringList CategoryNames(TADOConnection *conn);
// The captions of the ten category buttons on a page (empty past the end).
QStringList CategoryPage(const QStringList &names, int page, int size = 10);

// ---- products ----------------------------------------------------------
struct ProductSettings {
    QString tiles;    // setall.zcpxs: "有图片版" = picture tiles
    QString soldOut;  // setall.zcpgqxs: "菜单隐藏已沽清的商品" hides sold-out products
    bool PictureTiles() const;
    bool HideSoldOut() const;
    int PageSize() const { return PictureTiles() ? 12 : 18; }
};
ProductSettings ReadProductSettings(TADOConnection *conn);
// setall.t9cx, trimmed ("模糊查询" = the pinyin digits may stand anywhere).
QString ReadT9Mode(TADOConnection *conn);

struct ProductFilter {
    QString category;     // empty: every category
    QString digits;       // keypad digits; empty: no keypad filter
    bool fuzzy = false;   // t9num contains the digits (else starts with them)
    bool hideSoldOut = false;
};

struct ProductRow {
    QString mc, jg, jgv, bh, ggfs, kc, dw;
    bool gq = false;
    bool jxc = false;
    bool photoNull = true;
    QByteArray photo;
};

int CountProducts(TADOConnection *conn, const ProductFilter &filter);
// One page of products in display order (id, then code). withPhotos reads the
// pictures too (picture tiles).
QVector<ProductRow> ProductPage(TADOConnection *conn, const ProductFilter &filter, int size, int page,
                                bool withPhotos);
// The price text of a tile: member price when a card is on the order and the
// product has one; "￥" in front on picture tiles; stock and unit behind for
// stock-kept products.
QString TilePriceText(const ProductRow &row, bool memberCard, bool pictureTile);

// ---- order lines -------------------------------------------------------
struct OrderLineFilter {
    QString till;
    QString date;
    // Table service taking an order: only the lines not yet sent to the
    // kitchen, and those of a reversed bill not parked again since.
    bool unsentOnly = false;
};

struct OrderLineRow {
    QString sx, mc, sl, jg, xsfs, sm, zk;
    bool sent = false;  // already sent to the kitchen
};

struct OrderLineCounts {
    int main = 0;   // main lines of the open order (set-meal components not counted)
    int shown = 0;  // rows the order list shows (components included): the count the pages are made of
};
// The open order's counts and every row the list shows, in order, in one
// read: an order holds at most 99 lines, so its pages are cut here instead
// of by a second statement.
struct ShownOrderLines {
    OrderLineCounts counts;
    QVector<OrderLineRow> rows;  // counts.shown rows
    // Page `page` (1 first) of `size` rows.
    QVector<OrderLineRow> Page(int size, int page) const;
};
ShownOrderLines ReadShownOrderLines(TADOConnection *conn, const OrderLineFilter &filter);
// Top of the totals row under r filled rows of 37 pixels.
int TotalsRowTop(int filledRows);

}  // namespace pages
