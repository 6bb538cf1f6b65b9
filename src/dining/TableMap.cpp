#include "dining/TableMap.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "dining/HeldBills.h"
#include "dining/GuestsDialog.h"
#include "dining/TableBill.h"
#include "order/OpenOrder.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "order/OrderScreens.h"
#include "order/Suspend.h"
#include "platform/ado/Ado.h"
#include "printing/KitchenSend.h"
#include "dining/ModeScreens.h"
#include "ui/MainWindow.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzkt)

namespace {

const QString kChinese = QStringLiteral("中餐模式");

QString ZoneStyle() {
    return QStringLiteral("QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_PRIMARY ";border:2px solid " TOUCH_PRIMARY ";border-radius:4px;"
                          "font-size:19px;font-weight:700;}QPushButton:pressed{background:" TOUCH_SELECTION ";}");
}
QString TableStyle(bool occupied) {
    const QString c = QLatin1String(occupied ? kTableOccupied : kTableFree);
    return QStringLiteral("QPushButton{background:%1;color:rgb(255,255,255);border:1px solid %1;border-radius:4px;"
                          "font-size:20px;font-weight:700;}QPushButton:pressed{background:%1;border:3px solid " TOUCH_WHITE ";}")
        .arg(c);
}
QString BarStyle(const char *colour) {
    return QStringLiteral("QPushButton{background:%1;color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:22px;"
                          "font-weight:700;}QPushButton:pressed{background:" TOUCH_PRIMARY_PRESSED ";}")
        .arg(QLatin1String(colour));
}

// A table's ordering screen shows that table's figures: the last payment of
// another table or counter gives way.
void ShowTableFiguresOnly() {
    if (OrderScreens().hideLastBill) OrderScreens().hideLastBill();
}

// A caption of the main window's buttons.
void SetMainButton(const char *name, const QString &caption) {
    if (QWidget *main = MainWindow())
        if (auto *b = main->findChild<QPushButton *>(QString::fromLatin1(name))) b->setText(caption);
}

QLabel *Hidden(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->hide();
    return l;
}

}  // namespace

Tzkt::Tzkt() : TForm(nullptr, QStringLiteral("zkt")) {
    setWindowTitle(QStringLiteral("中餐开台"));
    setWindowFlag(Qt::FramelessWindowHint);
    swallowAltF4 = true;
    SetDesignSize(1024, 768, Size::Maximised);
    setStyleSheet(QStringLiteral("Tzkt{background:%1;}").arg(QLatin1String(touch::kPage)));

    buildTitleBar();
    buildZoneButtons();
    buildTableButtons();
    buildActionBar();
    buildPageState();
}

// A button of the map: the handler runs guarded, the corners are rounded.
void Tzkt::connectTouch(QPushButton *b, std::function<void()> f) {
    OnClick(b, this, std::move(f));
    touch::RoundCorners(b);
}

// The title bar with the legend of the colours; the last bill panel (hidden).
void Tzkt::buildTitleBar() {
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 1024, 56);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    auto *title = new QLabel(QStringLiteral("中餐开台  ·  请选择餐台"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(20, 0, 600, 56);
    title->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
    auto *legend = new QLabel(titleBar);
    legend->setObjectName(QStringLiteral("legend"));
    legend->setGeometry(640, 0, 370, 56);
    legend->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    legend->setText(QStringLiteral("<span style='color:%1'>■</span> 有客  <span style='color:%2'>■</span> 空闲  "
                                   "<span style='color:%3'>■</span> 未送厨")
                        .arg(QLatin1String("#7fd0ff"), QLatin1String("#e0e0e0"), QLatin1String(kTableUnsent)));
    legend->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:18px;"));

    lastBillPanel = new QWidget(this);
    lastBillPanel->setObjectName(QStringLiteral("lastBillPanel"));
    lastBillPanel->hide();
}

// The zone buttons: "全部", eight zones and "翻页".
void Tzkt::buildZoneButtons() {
    const int zoneW = 94, zoneGap = 8;
    btnquqb = touch::MakeButton(this, QStringLiteral("btnquqb"), tables::kAllZones, BarStyle(touch::kBlue));
    btnquqb->setGeometry(12, 66, zoneW, 52);
    connectTouch(btnquqb, [this] { zoneClicked(btnquqb); });
    for (int i = 0; i < 8; ++i) {
        auto *b = touch::MakeButton(this, QStringLiteral("btnqu%1").arg(i + 1), QString(), ZoneStyle());
        b->setGeometry(12 + (i + 1) * (zoneW + zoneGap), 66, zoneW, 52);
        connectTouch(b, [this, b] { zoneClicked(b); });
        btnqu.append(b);
    }
    btnqufy = touch::MakeButton(this, QStringLiteral("btnqufy"), QStringLiteral("翻页"), BarStyle("#f08c00"));
    btnqufy->setGeometry(12 + 9 * (zoneW + zoneGap), 66, 1012 - (12 + 9 * (zoneW + zoneGap)), 52);
    connectTouch(btnqufy, [this] { zonePageClicked(); });
}

// A page of 45 table buttons.
void Tzkt::buildTableButtons() {
    const int cols = 9, tw = 104, th = 98, gap = 8;
    for (int i = 0; i < 45; ++i) {
        auto *b = touch::MakeButton(this, QStringLiteral("btn%1").arg(i + 1), QString(), TableStyle(false));
        b->setGeometry(12 + (i % cols) * (tw + gap), 130 + (i / cols) * (th + gap), tw, th);
        connectTouch(b, [this, b] { tableClicked(b); });
        btn.append(b);
        // dishes of its held bill wait for the kitchen: a band at the foot
        auto *mark = new QLabel(QStringLiteral("未送厨"), b);
        mark->setObjectName(QStringLiteral("unsentMark%1").arg(i + 1));
        mark->setGeometry(6, th - 30, tw - 12, 24);
        mark->setAlignment(Qt::AlignCenter);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setStyleSheet(QStringLiteral("background:%1;color:" TOUCH_WHITE ";border-radius:4px;font-size:15px;font-weight:700;")
                                .arg(QLatin1String(kTableUnsent)));
        mark->hide();
        unsentMark.append(mark);
    }
}

// The bar: table pages, the road out and the functions.
void Tzkt::buildActionBar() {
    const int barY = 668, barH = 86;
    btnthsy = touch::MakeButton(this, QStringLiteral("btnthsy"), QStringLiteral("上页"), BarStyle(TOUCH_SLATE));
    btnthsy->setGeometry(12, barY, 150, barH);
    connectTouch(btnthsy, [this] { btnthsyClick(); });
    btnthxy = touch::MakeButton(this, QStringLiteral("btnthxy"), QStringLiteral("下页"), BarStyle(TOUCH_SLATE));
    btnthxy->setGeometry(172, barY, 150, barH);
    connectTouch(btnthxy, [this] { btnthxyClick(); });
    btnjd = touch::MakeButton(this, QStringLiteral("btnjd"), QStringLiteral("即点即结账 或 外卖"), BarStyle("#1a9e55"));
    btnjd->setGeometry(332, barY, 500, barH);
    connectTouch(btnjd, [this] { btnjdClick(); });
    bgn = touch::MakeButton(this, QStringLiteral("bgn"), QStringLiteral("功能"), BarStyle(touch::kBlue));
    bgn->setGeometry(842, barY, 170, barH);
    connectTouch(bgn, [this] { bgnClick(); });
}

// The zone page, table page and zone shown (hidden).
void Tzkt::buildPageState() {
    lqhym = Hidden(this, "lqhym");
    lthym = Hidden(this, "lthym");
    lqu = Hidden(this, "lqu");
    lqhym->setText(QStringLiteral("1"));
    lthym->setText(QStringLiteral("1"));
    lqu->setText(tables::kAllZones);
}

void Tzkt::LoadZoneButtons(int mode) {
    const int pages = tables::PageCount(tables::ZoneCount(), tables::kZonesPerPage);
    const int current = lqhym->text().toInt();
    if ((mode == 1 && current == 1) || (mode == 2 && current == pages)) return;
    const int page = tables::NextPage(mode, current, pages);
    lqhym->setText(QString::number(page));
    const QStringList zones = tables::ZonePage(page);
    for (int i = 0; i < btnqu.size(); ++i) {
        const bool shown = i < zones.size();
        btnqu[i]->setText(shown ? zones[i] : QString());
        btnqu[i]->setVisible(shown);
    }
}

void Tzkt::LoadTablePage(int mode, const QString &zone) {
    const int pages = tables::PageCount(tables::TableCount(zone), tables::kTablesPerPage);
    const int current = lthym->text().toInt();
    if ((mode == 1 && current == 1) || (mode == 2 && current == pages)) return;
    const int page = tables::NextPage(mode, current, pages);
    lthym->setText(QString::number(page));
    const QVector<tables::TableButton> page45 = tables::TablePage(zone, page, Session().BusinessDate);
    for (int i = 0; i < btn.size(); ++i) {
        QPushButton *b = btn[i];
        if (i < page45.size()) {
            b->setStyleSheet(TableStyle(page45[i].occupied));
            b->setProperty("occupied", page45[i].occupied);
            b->setEnabled(true);
            b->setText(page45[i].name);
            b->setVisible(true);
            unsentMark[i]->setVisible(page45[i].unsent);
        } else {
            b->setText(QString());
            b->setVisible(false);
            unsentMark[i]->hide();
        }
    }
}

void Tzkt::FormShow() {
    LoadZoneButtons(0);
    LoadTablePage(0, tables::kAllZones);
    lqu->setText(tables::kAllZones);
}

void Tzkt::zoneClicked(QPushButton *zone) {
    lqu->setText(zone->text());
    LoadTablePage(0, zone->text());
}

void Tzkt::zonePageClicked() { LoadZoneButtons(4); }
void Tzkt::btnthsyClick() { LoadTablePage(1, lqu->text()); }
void Tzkt::btnthxyClick() { LoadTablePage(2, lqu->text()); }

void Tzkt::btnjdClick() {
    TakePayAtOnceRoad();
    accept();
}

void Tzkt::bgnClick() { ExecOrderFunction(bgn->text()); }

void Tzkt::tableClicked(QPushButton *table) {
    const QString name = table->text().trimmed();
    if (name.isEmpty()) return;
    TillSession &s = Session();
    s.CurrentTable = name;
    s.OrderFlow.clear();
    ShowTableFiguresOnly();
    SetMainButton("checkoutButton", QStringLiteral("送厨"));
    SetMainButton("functionsButton", QStringLiteral("餐台"));
    screen::SetMainLabel("tableNumber", name);

    // The soft lock only warns: its database failures do not stop the cashier.
    try {
        const tables::LockResult lock = tables::TakeLock(name, s.UserName);
        if (!lock.taken) {
            if (!AskMsgBox(tables::LockQuestion(name, lock.holder), QStringLiteral("该台被锁定"), QStringLiteral("继续操作该台"),
                           QStringLiteral("放弃操作该台"), 0))
                return;
            tables::ForceLock(name, s.UserName);
        }
    } catch (const EDatabaseError &e) {
        qWarning("table lock of %s not taken (%s); the lock is advisory", qPrintable(name), e.what());
    }

    bool held = false;
    const QString dh2 = tables::HeldBillNo(name, s.BusinessDate, &held);
    if (held) {
        s.CurrentTableBillNo = dh2;
        ShowTableBillWindow();
    } else {
        ShowGuestsDialog(QStringLiteral("请输入开台人数："), QStringLiteral("开台并点菜"));
    }
    LoadTablePage(3, lqu->text());
    if (!s.CurrentTable.isEmpty()) accept();
}

namespace {

// The table of this till's open order, as its lines name it (empty when they
// name none or it cannot be read).
QString TableOfOpenOrder() {
    try {
        return tables::OrderedTable();
    } catch (const EDatabaseError &e) {
        qWarning("open order's table not read (%s)", e.what());
    }
    return QString();
}

// The till serves `table` again with the order open on it: its held bill
// (when it has one), the buttons and label of a table being served, and the
// table's soft lock for this user.
void ServeTable(const QString &table) {
    TillSession &s = Session();
    s.CurrentTable = table;
    s.OrderFlow.clear();
    ShowTableFiguresOnly();
    bool held = false;
    const QString dh2 = tables::HeldBillNo(table, s.BusinessDate, &held);
    s.CurrentTableBillNo = held ? dh2 : QString();
    SetMainButton("checkoutButton", QStringLiteral("送厨"));
    SetMainButton("functionsButton", QStringLiteral("餐台"));
    screen::SetMainLabel("tableNumber", table);
    try {
        tables::ForceLock(table, s.UserName);
    } catch (const EDatabaseError &e) {
        qWarning("table lock of %s not taken (%s); the lock is advisory", qPrintable(table), e.what());
    }
}

// The till stopped in the middle of a table's order (its lines are still
// open here): the cashier goes back to that table rather than to the map, so
// the lines are never joined to the order of the next table opened.
bool ReturnToOrderedTable() {
    TillSession &s = Session();
    if (s.ServiceMode.trimmed() != kChinese || !s.CurrentTable.trimmed().isEmpty()) return false;
    const QString table = TableOfOpenOrder();
    if (table.isEmpty()) return false;
    ServeTable(table);
    ShowMsgBox(QStringLiteral("餐台") + table + QStringLiteral("的点菜还没有完成（收银机上次没有正常退出），已经回到该餐台。\r\n请送厨或删除后再选择别的餐台。"),
               QStringLiteral("上次没有正常退出"), QStringLiteral("好的"), 0);
    return true;
}

}  // namespace

void TakePayAtOnceRoad() {
    Session().CurrentTable.clear();
    Session().OrderFlow = QStringLiteral("即点即结账");
    SetMainButton("checkoutButton", QStringLiteral("结账"));
    SetMainButton("functionsButton", QStringLiteral("餐台"));
    screen::SetMainLabel("tableNumber", QString());
}

void ServeReopenedOrder() {
    TillSession &s = Session();
    if (s.ServiceMode.trimmed() != kChinese) return;
    const QString table = TableOfOpenOrder();
    const QString current = s.CurrentTable.trimmed();
    // a table opened here without lines yet gives way to the reopened order
    if (!current.isEmpty() && current != table) tables::ReleaseLock(current);
    if (table.isEmpty()) {
        TakePayAtOnceRoad();
        s.CurrentTableBillNo.clear();
    } else {
        // its dishes on the screen, those sent before marked as sent
        ServeTable(table);
    }
    // the ordering screen shows the order: the map steps aside
    if (TableMapShowing()) zkt->accept();
}

void ShowTableMap() {
    if (ReturnToOrderedTable()) return;
    zkt->ShowModal();
}

bool TableMapShowing() { return zkt.Existing() && zkt->isVisible(); }

bool RunTableMapCommand(const QString &) {
    TillSession &s = Session();
    if (s.ServiceMode.trimmed() == kChinese) {
        const QStringList unsent = suspend::UnsentLineIds();
        if (!unsent.isEmpty()) {
            // dishes never sent are sent or deleted first; dishes the kitchen
            // printer did not take may wait on their table
            if (!kitchen::AllWaitForPrinter(unsent)) {
                ShowMsgBox(QStringLiteral("您点了出品，但还未送厨！\r\n请先送厨或删除后才能返回选择房台。"), QStringLiteral("还未送厨？"),
                           QStringLiteral("好的"), 0);
                return false;
            }
            if (!AskMsgBox(tables::WaitingDishesText(s.CurrentTable, unsent.size()), QStringLiteral("还未送厨"),
                           QStringLiteral("返回选择房台"), QStringLiteral("留在本台"), 0))
                return false;
            if (!ParkTableOrderForThePrinter()) return false;
        } else if (suspend::OpenLineCount() > 0) {
            // A fully sent order is parked under its table; the park brings the map back.
            s.OrderFlow.clear();
            ExecOrderFunction(QStringLiteral("送厨"));
            return false;
        }
    }
    tables::ReleaseLock(s.CurrentTable);
    s.CurrentTable.clear();
    s.CurrentTableBillNo.clear();
    s.OrderFlow.clear();
    ShowTableMap();
    screen::SetMainLabel("tableNumber", s.CurrentTable);
    return true;
}

void ConnectTableService() {
    ShopModeScreens().runTableMap = &ShowTableMap;
    ShopModeScreens().tableMapShowing = &TableMapShowing;
    ordercmd::ConnectCommand(ordercmd::kTables, &RunTableMapCommand);
}
