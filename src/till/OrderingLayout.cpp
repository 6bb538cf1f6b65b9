// The fast-food ordering screen of the main window: every control on its
// 1024 x 768 design surface, the pictures drawn for it, and the hidden state
// panel.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTableView>

#include "data/TillSession.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "till/OrderingBanner.h"
#include "till/OrderingScreen.h"
#include "shared/Clock.h"
#include "ui/Palette.h"

namespace {

const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");

QFont CjkFont(double points, bool bold = false) {
    QFont f(kFontFamily);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Latin characters half as wide as Chinese ones: fixed lines whose spaces
// hold columns keep their places.
QFont MonoCjkFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans Mono CJK SC"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// A panel with a role is styled by the matching QFrame rule in kStyle. One without a role, such as
// categoryBar or lastBill, is reached by its object name, so renaming it loses its look.
QFrame *Panel(QWidget *parent, const QString &name, const QRect &geometry, const char *role = nullptr) {
    auto *p = touch::Make<QFrame>(parent, name, geometry);
    if (role) p->setProperty("role", QString::fromLatin1(role));
    return p;
}

QLabel *Label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, const QFont &font = CjkFont(10.5)) {
    auto *l = touch::Make<QLabel>(parent, name, geometry);
    l->setText(text);
    l->setAlignment(align);
    l->setFont(font);
    // Labels let the mouse through to whatever lies beneath them. A label that must react to
    // clicks has to turn this off again, as BuildInfoPanel does for clockCaption and
    // lastBillNumber.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QPushButton *Button(QWidget *parent, const QString &name, const QString &text, const QRect &geometry,
                    const char *role, const QFont &font = CjkFont(12, true)) {
    auto *b = touch::Make<QPushButton>(parent, name, geometry);
    b->setText(text);
    b->setProperty("role", QString::fromLatin1(role));
    b->setFont(font);
    // Without focus of their own, the buttons leave the keyboard focus in the code box, so a tap
    // on a tile or key does not interrupt the typing of a code.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The banner of the service mode: fast food orders at the counter, table
// service opens a table first and sends the dishes to the kitchen.
QPixmap BannerPicture(bool tableService) {
    // The size equals the rectangle of the banner label, so the picture needs no scaling. The
    // gradient covers the whole pixmap before anything else is drawn, since a new QPixmap has
    // undefined content until it is painted.
    QPixmap pm(1024, 107);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 1024, 107);
    g.setColorAt(0, QColor(11, 78, 140));
    g.setColorAt(1, QColor(8, 156, 239));
    p.fillRect(pm.rect(), g);
    // soft circles for depth
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(QPointF(880, 20), 130, 130);
    p.drawEllipse(QPointF(1000, 110), 90, 90);
    // emblem
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(26, 22, 62, 62), 14, 14);
    p.setPen(QColor(8, 156, 239));
    p.setFont(CjkFont(30, true));
    p.drawText(QRectF(26, 22, 62, 62), Qt::AlignCenter, QStringLiteral("Q"));
    p.setPen(Qt::white);
    p.setFont(CjkFont(26, true));
    p.drawText(QRectF(104, 14, 600, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quilla收银系统"));
    p.setFont(CjkFont(12));
    p.setPen(QColor(220, 238, 252));
    p.drawText(QRectF(106, 62, 600, 30), Qt::AlignLeft | Qt::AlignVCenter,
               tableService ? QStringLiteral("中餐点菜  ·  开台后点选菜品，送厨下单")
                            : QStringLiteral("快餐点单  ·  点选商品即可下单"));
    return pm;
}

QPixmap TileFramePicture() {
    QPixmap pm(148, 89);
    // Cleared to transparent because the rounded frame leaves the corners unpainted, and a new
    // pixmap has undefined content there.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 89);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(238, 245, 252));
    p.setBrush(g);
    p.setPen(QPen(QColor(190, 208, 226), 1));
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the line on the
    // outermost pixels: 0.5 + 147 = 147.5 is the middle of the last of the 148 columns. At whole
    // coordinates the smoothed line would spread over two.
    p.drawRoundedRect(QRectF(0.5, 0.5, 147, 88), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 156, 239));
    p.drawRoundedRect(QRectF(1, 1, 146, 5), 2, 2);
    return pm;
}

QPixmap PlaceholderPicture() {
    QPixmap pm(158, 89);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 89);
    g.setColorAt(0, QColor(236, 241, 247));
    g.setColorAt(1, QColor(214, 224, 236));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(160, 176, 196), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(79, 36), 22, 14);   // plate
    p.drawEllipse(QPointF(79, 36), 12, 7);
    p.setPen(QColor(120, 136, 156));
    p.setFont(CjkFont(9));
    p.drawText(QRectF(0, 58, 158, 24), Qt::AlignCenter, QStringLiteral("暂无图片"));
    return pm;
}

QPixmap SoldOutPicture() {
    QPixmap pm(158, 89);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(pm.rect(), QColor(96, 104, 114));
    // The origin moves to the middle of the picture before the turn, so the stamp rotates about
    // its own centre. The rectangle at -56, -20 with 112 x 40 is centred on that origin, and -12
    // degrees tilts it anticlockwise. Rotating first would turn the shift as well and put the
    // stamp elsewhere.
    p.translate(79, 44);
    p.rotate(-12);
    p.setPen(QPen(QColor(235, 70, 70), 3));
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRoundedRect(QRectF(-56, -20, 112, 40), 6, 6);
    p.setPen(QColor(255, 96, 96));
    p.setFont(CjkFont(17, true));
    p.drawText(QRectF(-56, -20, 112, 40), Qt::AlignCenter, QStringLiteral("已沽清"));
    return pm;
}

// The screen's style sheet: the controls take their look from their role
// property or their name.
const char *kStyle =
    "\n"
    "#qt { background: " TOUCH_SCREEN_BACK "; }\n"
    "#surface { background: " TOUCH_PANEL "; }\n"
    "QPushButton[role=\"blue\"] {\n"
    "    background: " TOUCH_ORDER_BLUE "; color: white; border: none; border-radius: 5px;\n"
    "}\n"
    "QPushButton[role=\"blue\"]:pressed { background: " TOUCH_ORDER_BLUE_PRESSED "; }\n"
    "QPushButton[role=\"blue\"][empty=\"true\"] { background: " TOUCH_ORDER_BLUE_EMPTY "; }\n"
    "QPushButton[role=\"arrow\"] {\n"
    "    background: " TOUCH_ORDER_BLUE "; color: white; border: none; border-radius: 5px;\n"
    "}\n"
    "QPushButton[role=\"arrow\"]:pressed { background: " TOUCH_ORDER_BLUE_PRESSED "; }\n"
    "QPushButton[role=\"checkout\"] {\n"
    "    background: " TOUCH_CHECKOUT "; color: " TOUCH_CHECKOUT_TEXT "; border: none; border-radius: 8px;\n"
    "}\n"
    "QPushButton[role=\"checkout\"]:pressed { background: " TOUCH_CHECKOUT_PRESSED "; }\n"
    "QPushButton[role=\"key\"] {\n"
    "    background: white; color: " TOUCH_KEY_TEXT "; border: 1px solid " TOUCH_KEY_BORDER "; border-radius: 6px;\n"
    "}\n"
    "QPushButton[role=\"key\"]:pressed { background: " TOUCH_KEY_DOWN "; }\n"
    "QPushButton[role=\"keyfn\"] {\n"
    "    background: " TOUCH_FN_KEY "; color: " TOUCH_KEY_TEXT "; border: 1px solid " TOUCH_KEY_BORDER "; border-radius: 6px;\n"
    "}\n"
    "QPushButton[role=\"keyfn\"]:pressed { background: " TOUCH_KEY_DOWN "; }\n"
    "QPushButton[role=\"area\"] { background: transparent; border: none; }\n"
    "QPushButton[role=\"area\"]:pressed { background: " TOUCH_ORDER_BLUE_VEIL "; border-radius: 6px; }\n"
    "QPushButton[role=\"delete\"] {\n"
    "    background: " TOUCH_DELETE "; color: white; border: none; border-radius: 6px;\n"
    "}\n"
    "QPushButton[role=\"delete\"]:pressed { background: " TOUCH_DELETE_PRESSED "; }\n"
    "QPushButton[role=\"pager\"] {\n"
    "    background: " TOUCH_ORDER_BLUE "; color: white; border: none; border-radius: 4px;\n"
    "}\n"
    "QPushButton[role=\"pager\"]:pressed { background: " TOUCH_ORDER_BLUE_PRESSED "; }\n"
    "QFrame[role=\"region\"] { background: white; border: 1px solid " TOUCH_REGION_BORDER "; }\n"
    "QFrame[role=\"plain\"] { background: transparent; }\n"
    "QFrame[role=\"tile\"] { background: white; border: 1px solid " TOUCH_REGION_BORDER "; border-radius: 6px; }\n"
    "QFrame[role=\"row\"] { background: palette(button); border: none; border-bottom: 1px solid " TOUCH_ROW_BORDER "; }\n"
    "QFrame[role=\"row\"][framed=\"true\"] { border: 3px solid " TOUCH_CHECKOUT "; }\n"
    "#psp0 { background: " TOUCH_ORDER_BLUE "; color: white; }\n"
    "#pspzj { background: " TOUCH_TOTALS "; border-top: 1px solid " TOUCH_TOTALS_BORDER "; }\n"
    "#linePager { background: " TOUCH_PAGER "; border-top: 1px solid " TOUCH_ROW_BORDER "; }\n"
    "#lastBill { background: " TOUCH_LAST_BILL "; border: 1px solid " TOUCH_CHECKOUT "; }\n"
    "#codeCaption { background: " TOUCH_ORDER_BLUE "; color: white; }\n"
    "#codeBox {\n"
    "    background: white; border: 2px solid " TOUCH_ORDER_BLUE "; border-radius: 4px; padding: 0 6px;\n"
    "    font-size: 16pt; color: " TOUCH_ORDER_TEXT ";\n"
    "}\n"
    "#infoPanel { background: " TOUCH_INFO_PANEL "; border: 1px solid " TOUCH_REGION_BORDER "; border-radius: 6px; }\n"
    "#keypadPanel { background: " TOUCH_PANEL "; }\n"
    "#categoryBar { background: " TOUCH_FN_KEY "; }\n";

}  // namespace

// A null control, or one without the property, gives an empty string. Hints come in two kinds: the
// digit of a keypad key, and the object name of the label that holds a tile's product name.
QString Tqt::HintOf(const QObject *control) { return control ? control->property("hint").toString() : QString(); }

void ShowOrderingBanner(QLabel *banner) {
    // The mode is read at the time of the call, so after a change of mode the banner stays as it
    // was until this is called again. 中餐模式 gives the table picture; any other value, an empty one
    // too, gives the fast-food picture.
    banner->setPixmap(BannerPicture(Session().ServiceMode == QStringLiteral("中餐模式")));
}

void Tqt::BuildOrderingScreen() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetDesignSize(1024, 768, Size::Maximised);
    // kStyle is read as Latin-1, so it must hold no Chinese text. It is one literal joined from
    // pieces, which works only while the TOUCH_ colours are string literals themselves.
    setStyleSheet(QString::fromLatin1(kStyle));

    surface = Panel(this, QStringLiteral("surface"), QRect(0, 0, 1024, 768));

    banner = touch::Make<QLabel>(surface, QStringLiteral("banner"), QRect(0, 0, 1024, 107));
    ShowOrderingBanner(banner);

    // The order matters: BuildOrderList creates leftColumn, which BuildKeypadPanel takes as its
    // parent, and ApplyWindowShapes needs the rows, lastBill, codeCaption and bgn[1]. Siblings
    // built later also lie above earlier ones. ConnectHandlers uses the finished controls, so it
    // can run only after this method.
    BuildCategoryBar();
    BuildTiles();
    BuildOrderList();
    BuildKeypadPanel();
    BuildFunctionColumn();
    BuildStatePanel();
    ApplyWindowShapes();
}

void Tqt::BuildCategoryBar() {
    categoryBar = Panel(surface, QStringLiteral("categoryBar"), QRect(512, 107, 512, 94));
    previousCategoriesButton = Button(categoryBar, QStringLiteral("previousCategoriesButton"), QStringLiteral("▲"), QRect(3, 3, 28, 42),
                             "arrow", CjkFont(12, true));
    nextCategoriesButton = Button(categoryBar, QStringLiteral("nextCategoriesButton"), QStringLiteral("▼"), QRect(3, 49, 28, 42),
                             "arrow", CjkFont(12, true));
    categoryButtons = Panel(categoryBar, QStringLiteral("categoryButtons"), QRect(34, 0, 478, 94), "plain");
    // The arrays count from 1, like the object names blb1 to blb10; slot 0 stays null and must not
    // be used.
    blb[0] = nullptr;
    for (int k = 1; k <= 10; ++k) {
        // Two rows of five, filled from left to right: k = 7 gives row 1 and col 1, so x = 95 and
        // y = 3 + 46 = 49. The last column ends at 4 * 95 + 94 = 474, inside the panel's width of
        // 478.
        const int row = (k - 1) / 5, col = (k - 1) % 5;
        blb[k] = Button(categoryButtons, QStringLiteral("blb%1").arg(k), QStringLiteral("类别"),
                        QRect(col * 95, 3 + row * 46, 94, 44), "blue", CjkFont(11.5, true));
    }
}

void Tqt::BuildTiles() {
    plainTiles = Panel(surface, QStringLiteral("plainTiles"), QRect(513, 201, 511, 565), "plain");
    const QPixmap frame = TileFramePicture();
    pzcp[0] = nullptr;
    pzcpImage[0] = lcpmc[0] = lcpjg[0] = nullptr;
    pzcpButton[0] = nullptr;
    for (int k = 1; k <= 18; ++k) {
        // Three columns and six rows: k = 18 gives row 5 and col 2, so x = 17 + 328 = 345 and y =
        // 5 + 465 = 470. That tile ends at 493 and 559, within the panel's 511 x 565; a change of
        // step or size has to keep it there.
        const int row = (k - 1) / 3, col = (k - 1) % 3;
        pzcp[k] = Panel(plainTiles, QStringLiteral("pzcp%1").arg(k), QRect(17 + col * 164, 5 + row * 93, 148, 89),
                        "plain");
        pzcpImage[k] = touch::Make<QLabel>(pzcp[k], QStringLiteral("tileFrame%1").arg(k), QRect(0, 0, 148, 89));
        pzcpImage[k]->setPixmap(frame);
        lcpmc[k] = Label(pzcp[k], QStringLiteral("lcpmc%1").arg(k), QString(), QRect(6, 10, 136, 48),
                         Qt::AlignCenter, CjkFont(12, true));
        lcpmc[k]->setWordWrap(true);
        lcpmc[k]->setStyleSheet(QStringLiteral("color:" TOUCH_ORDER_TEXT ";"));
        lcpjg[k] = Label(pzcp[k], QStringLiteral("lcpjg%1").arg(k), QString(), QRect(4, 60, 140, 24),
                         Qt::AlignCenter, CjkFont(10.5, true));
        lcpjg[k]->setStyleSheet(QStringLiteral("color:" TOUCH_PRICE ";"));
        // Created last in the tile, so it lies over the frame, the name and the price and takes
        // the click for the whole area. The role area draws it transparent, which keeps the labels
        // visible.
        pzcpButton[k] = Button(pzcp[k], QStringLiteral("tileButton%1").arg(k), QString(),
                               QRect(0, 0, 148, 89), "area");
        // tileClicked finds the label by this name and orders the product shown there, so the
        // number must be the tile's own.
        pzcpButton[k]->setProperty("hint", QStringLiteral("lcpmc%1").arg(k));
        pzcp[k]->hide();
    }

    // The same rectangle as plainTiles, so the two panels would cover each other if both were
    // shown. This one is hidden at the end of the method, and the screen starts with the plain
    // tiles.
    pictureTiles = Panel(surface, QStringLiteral("pictureTiles"), QRect(513, 201, 511, 565), "plain");
    tpzcp[0] = nullptr;
    timage[0] = tlcpmc[0] = tlcpjg[0] = nullptr;
    tpzcpButton[0] = nullptr;
    for (int k = 1; k <= 12; ++k) {
        const int row = (k - 1) / 3, col = (k - 1) % 3;
        tpzcp[k] = Panel(pictureTiles, QStringLiteral("tpzcp%1").arg(k), QRect(9 + col * 167, 5 + row * 140, 158, 134),
                         "tile");
        tlcpmc[k] = Label(tpzcp[k], QStringLiteral("tlcpmc%1").arg(k), QString(), QRect(3, 90, 152, 22),
                          Qt::AlignCenter, CjkFont(10.5, true));
        tlcpmc[k]->setStyleSheet(QStringLiteral("color:" TOUCH_ORDER_TEXT "; background:transparent; border:none;"));
        tlcpjg[k] = Label(tpzcp[k], QStringLiteral("tlcpjg%1").arg(k), QString(), QRect(3, 111, 152, 20),
                          Qt::AlignCenter, CjkFont(10, true));
        tlcpjg[k]->setStyleSheet(QStringLiteral("color:" TOUCH_PRICE "; background:transparent; border:none;"));
        // the picture lies on top of the tile
        timage[k] = touch::Make<QLabel>(tpzcp[k], QStringLiteral("timage%1").arg(k), QRect(0, 0, 158, 89));
        // Pictures of any size are stretched to 158 x 89 without regard to their proportions. The
        // name starts at y = 90, just below.
        timage[k]->setScaledContents(true);
        timage[k]->setStyleSheet(QStringLiteral("border:none; border-top-left-radius:6px; border-top-right-radius:6px;"));
        // timage is not made by Label and so does not let clicks through. The button has to be
        // made after it, to lie on top and take the tap on the picture too.
        tpzcpButton[k] = Button(tpzcp[k], QStringLiteral("pictureTileButton%1").arg(k), QString(),
                                QRect(0, 0, 158, 134), "area");
        tpzcpButton[k]->setProperty("hint", QStringLiteral("tlcpmc%1").arg(k));
        tpzcp[k]->hide();
    }
    pictureTiles->hide();
}

void Tqt::BuildFunctionColumn() {
    functionColumn = Panel(surface, QStringLiteral("functionColumn"), QRect(408, 101, 105, 664), "plain");
    // The caption is also the command: commandClicked sends the text of bgn[1] to bgn[12] to the
    // dispatcher, so a changed word here has to be one that GroupOf knows. Entries 13 and 14 are
    // page buttons with handlers of their own. The null in front keeps index and button number
    // equal.
    static const char *const captions[] = {nullptr, "加", "减", "删除", "改数量", "堂食/打包", "做法", "折扣",
                                           "大中小", "改规格", "转名", "挂/解单", "改单价", "上一页", "下一页"};
    bgn[0] = nullptr;
    // 12 command buttons from the top, the two page buttons at the bottom
    for (int k = 1; k <= 12; ++k) {
        // With a step of 46 and a height of 42, the twelfth button starts at 10 + 11 * 46 = 516
        // and ends at 558, six pixels above the first page button at 564. There is no room for a
        // thirteenth.
        bgn[k] = Button(functionColumn, QStringLiteral("bgn%1").arg(k), QString::fromUtf8(captions[k]),
                        QRect(4, 10 + (k - 1) * 46, 97, 42), "blue", CjkFont(12, true));
    }
    bgn[13] = Button(functionColumn, QStringLiteral("bgn13"), QString::fromUtf8(captions[13]), QRect(4, 564, 97, 46),
                     "arrow", CjkFont(12, true));
    bgn[14] = Button(functionColumn, QStringLiteral("bgn14"), QString::fromUtf8(captions[14]), QRect(4, 614, 97, 46),
                     "arrow", CjkFont(12, true));
    // The column overlaps its neighbours: it begins 6 pixels above the lower edge of the banner,
    // and shares pixel column 408 with leftColumn and 512 with categoryBar. Raising it puts it
    // above them.
    functionColumn->raise();
}

void Tqt::BuildOrderList() {
    leftColumn = Panel(surface, QStringLiteral("leftColumn"), QRect(0, 107, 409, 661), "plain");
    orderList = Panel(leftColumn, QStringLiteral("orderList"), QRect(0, 0, 409, 416), "region");
    BuildOrderRows();
    BuildTotalsRow();
    BuildLinePager();
    BuildLastBill();
}

// The list header and its nine rows, each with its click area and delete button.
void Tqt::BuildOrderRows() {
    // The header's words give the columns of the rows.
    const QString header = QStringLiteral("序号         商品名称           数量 金额 销售");
    // The spaces in the header set the columns, so the font needs fixed character widths. The
    // label and the measuring below must use the same font, otherwise the rows drift away from
    // their headings.
    const QFont headerFont = MonoCjkFont(11.5, true);
    auto *h = Label(orderList, QStringLiteral("psp0"), header, QRect(1, 1, 407, 26), Qt::AlignLeft | Qt::AlignVCenter,
                    headerFont);
    h->setIndent(8);
    psp[0] = h;
    const QFontMetrics fm(headerFont);
    auto centre = [&](const QString &word) {
        // Gives the middle of a word in the coordinates of orderRows: the label's x of 1, its
        // indent of 8, the text before the word and half the word, less the 1 by which orderRows
        // is itself shifted. If 序号 measures 30 pixels, its centre is 1 + 8 + 0 + 15 - 1 = 23.
        return 1 + 8 + fm.horizontalAdvance(header.left(header.indexOf(word))) + fm.horizontalAdvance(word) / 2 - 1;
    };
    const int cNo = centre(QStringLiteral("序号")), cQty = centre(QStringLiteral("数量")),
              cAmount = centre(QStringLiteral("金额")), cSale = centre(QStringLiteral("销售"));
    // The number label reaches from cNo - 18 to cNo + 18, so names begin 2 pixels after it. With
    // cNo = 23 that is x = 43.
    const int nameLeft = cNo + 20;

    // nine rows of 37 and the totals row under the last of them; the pager
    // takes the rest of the list's height
    orderRows = Panel(orderList, QStringLiteral("orderRows"), QRect(1, 27, 407, 333 + 26), "plain");
    ssx[0] = smc[0] = ssl[0] = sje[0] = sxsfs[0] = szf[0] = szk[0] = sentMark[0] = nullptr;
    sb[0] = deleteLineButton[0] = nullptr;
    for (int k = 1; k <= 9; ++k) {
        psp[k] = Panel(orderRows, QStringLiteral("psp%1").arg(k), QRect(0, 37 * (k - 1), 407, 37), "row");
        psp[k]->setFrameShape(QFrame::Box);
        psp[k]->setLineWidth(0);
        ssx[k] = Label(psp[k], QStringLiteral("ssx%1").arg(k), QString(), QRect(cNo - 18, 2, 36, 20), Qt::AlignCenter,
                       CjkFont(10.5, true));
        ssx[k]->setStyleSheet(QStringLiteral("color:" TOUCH_ROW_NUMBER ";"));
        smc[k] = Label(psp[k], QStringLiteral("smc%1").arg(k), QString(), QRect(nameLeft, 2, cQty - 18 - nameLeft, 20),
                       Qt::AlignLeft | Qt::AlignVCenter, CjkFont(11, true));
        ssl[k] = Label(psp[k], QStringLiteral("ssl%1").arg(k), QString(), QRect(cQty - 17, 2, 34, 20), Qt::AlignCenter,
                       CjkFont(11));
        sje[k] = Label(psp[k], QStringLiteral("sje%1").arg(k), QString(), QRect(cAmount - 21, 2, 42, 20),
                       Qt::AlignCenter, CjkFont(10.5, true));
        sje[k]->setStyleSheet(QStringLiteral("color:" TOUCH_AMOUNT ";"));
        sxsfs[k] = Label(psp[k], QStringLiteral("sxsfs%1").arg(k), QString(), QRect(cSale - 18, 2, 36, 20),
                         Qt::AlignCenter, CjkFont(9.5));
        // The second line of the row: it starts under the name at y = 20 and ends 30 pixels before
        // the centre of 金额, which leaves 9 pixels before szk.
        szf[k] = Label(psp[k], QStringLiteral("szf%1").arg(k), QString(), QRect(nameLeft, 20, cAmount - 30 - nameLeft, 15),
                       Qt::AlignLeft | Qt::AlignVCenter, CjkFont(8.5));
        szf[k]->setStyleSheet(QStringLiteral("color:" TOUCH_LINE_NOTE ";"));
        szk[k] = Label(psp[k], QStringLiteral("szk%1").arg(k), QString(), QRect(cAmount - 21, 20, 42, 15),
                       Qt::AlignCenter, CjkFont(8.5, true));
        szk[k]->setStyleSheet(QStringLiteral("color:" TOUCH_LINE_DISCOUNT ";"));
        // a dish already in the kitchen: under the sale column, beside the notes
        sentMark[k] = Label(psp[k], QStringLiteral("sentMark%1").arg(k), QStringLiteral("已送厨"),
                            QRect(cSale - 24, 20, 48, 15), Qt::AlignCenter, CjkFont(8.5, true));
        sentMark[k]->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";background:" TOUCH_SENT ";border-radius:3px;"));
        sentMark[k]->hide();
        // the delete button as wide as the touch size and as high as its row, set apart from the row's own
        const int deleteW = touch::kTargetSize, deleteX = 407 - deleteW;
        // Covers the row up to kTargetGap before the delete button, so a tap between the two hits
        // neither. With a size of 48 and a gap of 8, for example, the delete button would start at
        // 359 and this one be 351 wide. Made after the labels, it lies over them.
        sb[k] = Button(psp[k], QStringLiteral("sb%1").arg(k), QString(), QRect(0, 0, deleteX - touch::kTargetGap, 37), "area");
        deleteLineButton[k] = Button(psp[k], QStringLiteral("deleteLineButton%1").arg(k), QStringLiteral("×"),
                                     QRect(deleteX, 0, deleteW, 37), "delete", CjkFont(16, true));
        psp[k]->hide();
    }
}

// Line count, total and saving of the open order, under the last row.
void Tqt::BuildTotalsRow() {
    pspzj = Panel(orderRows, QStringLiteral("pspzj"), QRect(0, 333, 407, 26));
    {
        // A layout rather than fixed places, because the figures change their width: a longer
        // total pushes its 元 along. The two equal stretches share the free space between the three
        // groups.
        auto *lay = new QHBoxLayout(pspzj);
        lay->setContentsMargins(8, 0, 8, 0);
        lay->setSpacing(2);
        auto fixed = [&](const QString &text) {
            auto *l = new QLabel(text, pspzj);
            l->setFont(CjkFont(10.5));
            l->setStyleSheet(QStringLiteral("color:" TOUCH_TOTALS_TEXT ";"));
            lay->addWidget(l);
            return l;
        };
        auto figure = [&](const QString &name) {
            auto *l = new QLabel(QStringLiteral("0"), pspzj);
            l->setObjectName(name);
            l->setFont(CjkFont(12, true));
            l->setStyleSheet(QStringLiteral("color:" TOUCH_AMOUNT ";"));
            lay->addWidget(l);
            return l;
        };
        fixed(QStringLiteral("合计："));
        lineCount = figure(QStringLiteral("lineCount"));
        fixed(QStringLiteral("份"));
        lay->addStretch(1);
        fixed(QStringLiteral("总金额："));
        orderTotal = figure(QStringLiteral("orderTotal"));
        fixed(QStringLiteral("元"));
        lay->addStretch(1);
        fixed(QStringLiteral("优惠："));
        orderSaving = figure(QStringLiteral("orderSaving"));
        fixed(QStringLiteral("元"));
    }
    pspzj->hide();
}

void Tqt::BuildLinePager() {
    // y is 1 + 27 + 333 + 26 = 387, and 387 + 29 = 416 reaches the bottom of orderList. A new row
    // height or number of rows has to be carried into this sum, into orderRows and into the place
    // of the totals row.
    linePager = Panel(orderList, QStringLiteral("linePager"), QRect(1, 27 + 333 + 26, 407, 29));
    previousLinesButton = Button(linePager, QStringLiteral("previousLinesButton"), QStringLiteral("<--  上一页"), QRect(6, 2, 130, 25),
                        "pager", CjkFont(10.5, true));
    nextLinesButton = Button(linePager, QStringLiteral("nextLinesButton"), QStringLiteral("下一页  -->"), QRect(271, 2, 130, 25),
                        "pager", CjkFont(10.5, true));
    lcpym = Label(linePager, QStringLiteral("lcpym"), QStringLiteral("1"), QRect(140, 2, 127, 25), Qt::AlignCenter,
                  CjkFont(11, true));
    linePager->hide();
}

void Tqt::BuildLastBill() {
    // last bill: the amounts stand over the gaps of the fixed line
    lastBill = Panel(orderList, QStringLiteral("lastBill"), QRect(6, 318, 397, 64));
    lastBillMethods = Label(lastBill, QStringLiteral("lastBillMethods"), QStringLiteral("上单收款：现金"), QRect(10, 4, 377, 24),
                     Qt::AlignLeft | Qt::AlignVCenter, CjkFont(11, true));
    lastBillMethods->setStyleSheet(QStringLiteral("color:" TOUCH_LAST_BILL_TEXT ";"));
    const QString fixedLine = QStringLiteral("应收:         元；收到:        元；找零:        元");
    const QFont lineFont = MonoCjkFont(10.5);
    lastBillLine = Label(lastBill, QStringLiteral("lastBillLine"), fixedLine, QRect(10, 32, 380, 24),
                     Qt::AlignLeft | Qt::AlignVCenter, lineFont);
    const QFontMetrics lm(lineFont);
    // Pointers to the member pointers, in the order of the words 应收, 收到 and 找零 in fixedLine. The
    // loop pairs each gap with the entry of the same index here and in names, so all three must
    // keep one order.
    QLabel **amounts[] = {&lastBillDue, &lastBillReceived, &lastBillChange};
    const char *names[] = {"lastBillDue", "lastBillReceived", "lastBillChange"};
    int from = 0;
    for (int i = 0; i < 3; ++i) {
        // A gap lies between a colon and the next 元. In the first round the colon is at index 2,
        // so the gap starts at 3; from then moves on to the 元 found, and the next search cannot
        // meet the same colon again. The colons must stay ASCII: for a full-width one indexOf
        // gives -1 and the amount lands in the wrong place.
        const int gapStart = fixedLine.indexOf(QLatin1Char(':'), from) + 1;
        const int gapEnd = fixedLine.indexOf(QStringLiteral("元"), gapStart);
        // The 10 is the x of lastBillLine. The text before the gap is measured in lineFont, the
        // font it is drawn in, so that the amount sits in the gap although its own font differs.
        const int x = 10 + lm.horizontalAdvance(fixedLine.left(gapStart));
        const int w = lm.horizontalAdvance(fixedLine.mid(gapStart, gapEnd - gapStart));
        *amounts[i] = Label(lastBill, QString::fromLatin1(names[i]), QString(), QRect(x, 32, w, 24), Qt::AlignCenter,
                            CjkFont(11, true));
        (*amounts[i])->setStyleSheet(QStringLiteral("color:" TOUCH_AMOUNT ";"));
        from = gapEnd;
    }
    // The panel covers y 318 to 382 of the list, over the lower rows and the totals, and lies on
    // top of them as a later sibling. It therefore starts hidden, and the hideLastBill hook takes
    // it away again.
    lastBill->hide();
}

void Tqt::BuildKeypadPanel() {
    keypadPanel = Panel(leftColumn, QStringLiteral("keypadPanel"), QRect(0, 416, 409, 245));

    codeCaption = Label(keypadPanel, QStringLiteral("codeCaption"), QStringLiteral("编码"), QRect(4, 6, 50, 38),
                      Qt::AlignCenter, CjkFont(11.5, true));
    codeBox = touch::Make<QLineEdit>(keypadPanel, QStringLiteral("codeBox"), QRect(56, 6, 166, 38));
    codeBox->setFont(CjkFont(15, true));

    // 1 2 3 / 4 5 6 / 7 8 9 / 清除 0 退格; the window's style sheet gives the
    // keys their look by role, the hint of a digit is the digit
    QPushButton **members[12] = {&key1, &key2, &key3, &key4,     &key5, &key6,
                                 &key7, &key8, &key9, &clearKey, &key0, &backspaceKey};
    // The order of keys must match members: DigitRows supplies 1 to 9, then clear, 0 and backspace
    // follow at indexes 9, 10 and 11. A swap would tie a key to the wrong member, and so to the
    // wrong handler in ConnectHandlers.
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("key%1").arg(d); }, QString());
    keys << touch::Key{QStringLiteral("clearKey"), QStringLiteral("清除"), 0, 3}
         << touch::Key{QStringLiteral("key0"), QStringLiteral("0"), 1, 3}
         << touch::Key{QStringLiteral("backspaceKey"), QStringLiteral("退格"), 2, 3};
    const QVector<QPushButton *> made = touch::MakeKeypad(keypadPanel, {4, 50, 70, 44, 4, 4}, keys);
    for (int i = 0; i < 12; ++i) {
        QPushButton *b = made[i];
        const bool digit = members[i] != &clearKey && members[i] != &backspaceKey;
        b->setProperty("role", QString::fromLatin1(digit ? "key" : "keyfn"));
        b->setFont(digit ? CjkFont(17, true) : CjkFont(11.5, true));
        if (digit) b->setProperty("hint", b->text());
        *members[i] = b;
    }

    // Has to come before the clock below: it creates lsj, which tick writes to at once.
    BuildInfoPanel();

    memberButton = Button(keypadPanel, QStringLiteral("memberButton"), QStringLiteral("会员"), QRect(226, 122, 54, 57), "blue",
                       CjkFont(12, true));
    functionsButton = Button(keypadPanel, QStringLiteral("functionsButton"), QStringLiteral("功能"), QRect(226, 183, 54, 57), "blue",
                       CjkFont(12, true));
    checkoutButton = Button(keypadPanel, QStringLiteral("checkoutButton"), QStringLiteral("结账"), QRect(284, 121, 121, 119),
                       "checkout", CjkFont(22, true));

    TimerClock = new QTimer(this);
    TimerClock->setObjectName(QStringLiteral("TimerClock"));
    TimerClock->setInterval(1000);
    auto tick = [this] { lsj->setText(qclock::Now().toString(QStringLiteral("HH:mm:ss"))); };
    connect(TimerClock, &QTimer::timeout, this, tick);
    // Called once by hand, since the timer's first timeout comes a second later and the clock
    // would stay blank until then.
    tick();
    TimerClock->start();
}

// Clock, last bill number, cashier, table and member, each under its caption.
void Tqt::BuildInfoPanel() {
    infoPanel = Panel(keypadPanel, QStringLiteral("infoPanel"), QRect(226, 6, 179, 111));
    struct Line {
        QLabel **caption;
        const char *captionName;
        const char *captionText;
        QLabel **value;
        const char *valueName;
    };
    // The index sets the place: entry i stands at y = 4 + 21 * i, so the member's is at 88. A null
    // caption means that no member variable keeps that label. memberName has to stay last, at
    // index 4, because the narrower width in the loop and the code after it count on that.
    const Line lines[] = {
        {&clockCaption, "clockCaption", "时间:", &lsj, "lsj"},
        {&billNumberCaption, "billNumberCaption", "单号:", &lastBillNumber, "lastBillNumber"},
        {nullptr, "lsyr", "收银:", &cashier, "cashier"},
        {nullptr, "lth", "台号:", &tableNumber, "tableNumber"},
        {nullptr, "lhy", "会员:", &memberName, "memberName"},
    };
    for (int i = 0; i < 5; ++i) {
        QLabel *c = Label(infoPanel, QString::fromLatin1(lines[i].captionName), QString::fromUtf8(lines[i].captionText),
                          QRect(6, 4 + i * 21, 38, 20), Qt::AlignLeft | Qt::AlignVCenter, CjkFont(9.5));
        c->setStyleSheet(QStringLiteral("color:" TOUCH_INFO_CAPTION "; background:transparent; border:none;"));
        if (lines[i].caption) *lines[i].caption = c;
        const int width = i == 4 ? 70 : 129;
        QLabel *v = Label(infoPanel, QString::fromLatin1(lines[i].valueName), QString(), QRect(44, 4 + i * 21, width, 20),
                          Qt::AlignLeft | Qt::AlignVCenter, CjkFont(9.5, true));
        v->setStyleSheet(QStringLiteral("color:" TOUCH_ORDER_TEXT "; background:transparent; border:none;"));
        *lines[i].value = v;
    }
    // the form of address follows the member's name
    auto *member = new QWidget(infoPanel);
    member->setObjectName(QStringLiteral("lhyxx"));
    member->setGeometry(44, 4 + 4 * 21, 129, 20);
    member->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *memberLine = new QHBoxLayout(member);
    memberLine->setContentsMargins(0, 0, 0, 0);
    memberLine->setSpacing(4);
    // The loop made the name as a child of infoPanel; it moves here so that the layout can place
    // it. memberAddress then begins where the name ends instead of at a fixed column.
    memberName->setParent(member);
    memberAddress = Label(member, QStringLiteral("memberAddress"), QString(), QRect(0, 0, 60, 20),
                      Qt::AlignLeft | Qt::AlignVCenter, CjkFont(9.5, true));
    memberAddress->setStyleSheet(QStringLiteral("color:" TOUCH_ORDER_TEXT "; background:transparent; border:none;"));
    memberLine->addWidget(memberName);
    memberLine->addWidget(memberAddress);
    memberLine->addStretch(1);
    // the caption of the clock answers double clicks (it closes the program)
    clockCaption->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Label switched mouse events off; without this line the double click filter that
    // ConnectHandlers installs on the number would get none.
    lastBillNumber->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void Tqt::BuildStatePanel() {
    // x = 1024 is the right edge of surface, and a child is drawn only inside its parent, so the
    // panel stays out of sight without being hidden. Its labels still hold working state, such as
    // the chosen category in lbm and the line number in cpsx.
    statePanel = Panel(surface, QStringLiteral("statePanel"), QRect(1024, 0, 640, 420), "plain");
    lbm = Label(statePanel, QStringLiteral("lbm"), QStringLiteral("全部"), QRect(4, 4, 120, 20));
    lbmym = Label(statePanel, QStringLiteral("lbmym"), QStringLiteral("1"), QRect(130, 4, 40, 20));
    lzcpym = Label(statePanel, QStringLiteral("lzcpym"), QStringLiteral("1"), QRect(176, 4, 40, 20));
    // Starts empty, which the dispatcher's commands take as no current line: price, notes and
    // spec, for instance, stop on an empty number.
    cpsx = Label(statePanel, QStringLiteral("cpsx"), QString(), QRect(222, 4, 40, 20));
    Imagetem = touch::Make<QLabel>(statePanel, QStringLiteral("Imagetem"), QRect(4, 30, 158, 89));
    Imagetem->setPixmap(PlaceholderPicture());
    Imagegq = touch::Make<QLabel>(statePanel, QStringLiteral("Imagegq"), QRect(168, 30, 158, 89));
    Imagegq->setPixmap(SoldOutPicture());
    lineGrid = touch::Make<QTableView>(statePanel, QStringLiteral("lineGrid"), QRect(4, 124, 400, 150));

    memberPanel = Panel(statePanel, QStringLiteral("memberPanel"), QRect(410, 124, 226, 150), "region");
    memberCard = Label(memberPanel, QStringLiteral("memberCard"), QString(), QRect(6, 6, 214, 22));
    memberSummary = Label(memberPanel, QStringLiteral("memberSummary"), QString(), QRect(6, 30, 214, 22));
    memberBalance = Label(memberPanel, QStringLiteral("memberBalance"), QString(), QRect(6, 54, 214, 22));
    rechargeButton = Button(memberPanel, QStringLiteral("rechargeButton"), QStringLiteral("充值"),
                              QRect(6, 100, 100, 40), "blue");
    cancelMemberButton = Button(memberPanel, QStringLiteral("cancelMemberButton"), QStringLiteral("取消会员"),
                              QRect(116, 100, 104, 40), "blue");
    memberPanel->hide();

    checkoutOptions = Panel(statePanel, QStringLiteral("checkoutOptions"), QRect(4, 280, 260, 60), "plain");
    printReceiptBox = touch::Make<QCheckBox>(checkoutOptions, QStringLiteral("printReceiptBox"), QRect(4, 4, 250, 24));
    printReceiptBox->setText(QStringLiteral("结账打小票"));
    openDrawerBox = touch::Make<QCheckBox>(checkoutOptions, QStringLiteral("openDrawerBox"), QRect(4, 32, 250, 24));
    openDrawerBox->setText(QStringLiteral("结账开钱箱"));

    const struct {
        QPushButton **member;
        const char *name;
        const char *caption;
    } tests[] = {{&inputMethodButton, "inputMethodButton", "输入法"},
                 {&databaseUpdateButton, "databaseUpdateButton", "数据库更新"},
                 {&supermarketButton, "supermarketButton", "超市"},
                 {&mergeLinesButton, "mergeLinesButton", "tc"},
                 {&messageBoxButton, "messageBoxButton", "消息框"},
                 {&setMealsButton, "setMealsButton", "查看套餐"}};
    // Two rows of three: i = 4 gives x = 270 + 120 = 390 and y = 280 + 44 = 324. The list has to
    // hold as many entries as the loop counts.
    for (int i = 0; i < 6; ++i) {
        *tests[i].member = Button(statePanel, QString::fromLatin1(tests[i].name), QString::fromUtf8(tests[i].caption),
                                  QRect(270 + (i % 3) * 120, 280 + (i / 3) * 44, 112, 40), "blue", CjkFont(10));
    }
}

void Tqt::ApplyWindowShapes() {
    for (int k = 0; k <= 9; ++k) touch::RoundCorners(psp[k], 4, 4);
    touch::RoundCorners(lastBill, 4, 4);
    touch::RoundCorners(codeCaption, 4, 4);
    touch::RoundCorners(bgn[1], 8, 8);
}

void Tqt::SetRowFramed(int row, bool framed) {
    QFrame *p = psp[row];
    p->setLineWidth(framed ? 3 : 0);
    // An unset property reads as false, so a first call with false skips the restyling, as does a
    // call that leaves the state unchanged.
    if (p->property("framed").toBool() != framed) {
        p->setProperty("framed", framed);
        // Qt does not apply a property selector again when the property changes. Taking the style
        // off and putting it back makes it look at the framed rule anew; without this the border
        // would stay as it was.
        p->style()->unpolish(p);
        p->style()->polish(p);
    }
}
