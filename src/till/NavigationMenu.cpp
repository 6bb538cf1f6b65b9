/*
 * Builds the full-screen menu from a table of tiles and routes each click by the tile's number.
 * The constructor creates the buttons and fills Targets; a click reaches entryClicked, which
 * handles some numbers itself, passes five to the order dispatcher by caption, and looks the
 * others up in Targets for the right to ask, the window class, the grey layer and a prepare step.
 * Showing the menu takes a fresh picture of the main window and rereads the user from the session,
 * and a relogin repeats both. Exit, drawer and dispatcher calls go through replaceable hooks,
 * which are tested for being set before they are called.
 */
#include "till/NavigationMenu.h"
#include "access/AuditTrail.h"
#include "data/OpenOrderFilter.h"

#include "backoffice/BackOfficeShell.h"
#include "reports/SettlementCentreWindow.h"
#include "reports/AnalysisCentre.h"
#include "data/TillSession.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/Application.h"
#include "data/AutoBackup.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "access/Login.h"
#include "till/FunctionPanel.h"
#include "till/OrderingScreen.h"
#include "till/TillScreenFocus.h"
#include "ui/WindowRegistry.h"
#include "order/OrderApi.h"
#include "platform/System.h"
#include "printing/Printouts.h"
#include "shared/IniFile.h"

REGISTER_WINDOW(Tszindex)

QString OpenLinesBlockExitText() { return QStringLiteral("还有商品未结账，请先结账或删除再退出。"); }

// The receipt printer is read from the session at the moment of the kick, not when the services
// are built, so a changed printer setting takes effect without rebuilding them.
NavigationServices DefaultNavigationServices() {
    NavigationServices s;
    s.autoBackup = [] { AutoBackupDatabase(); };
    s.openDrawer = [](bool lpt) {
        // The printing window is created on first use; if prn is still empty after that, the
        // drawer call ends quietly.
        if (!prn) EnsureWindow(QStringLiteral("Tprn"));
        if (!prn) return;
        if (lpt) prn->OpenDrawerLpt();
        else prn->OpenDrawer(Session().ReceiptPrinter);
    };
    s.execOrderFunction = [](const QString &caption) { ExecOrderFunction(caption); };
    return s;
}

// One shared instance, built on the first call and returned by reference: assigning to a member
// replaces that hook for the whole program.
NavigationServices &NavServices() {
    static NavigationServices s = DefaultNavigationServices();
    return s;
}

// The comparison is exact, which is why both spellings 其他 and 其它 are listed; a caption with an
// extra space would not match.
bool IsNavigationCaption(const QString &caption) {
    static const QStringList captions{QStringLiteral("设置"),     QStringLiteral("功能"), QStringLiteral("综合设置"),
                                      QStringLiteral("商品管理"), QStringLiteral("其他"), QStringLiteral("其它")};
    return captions.contains(caption);
}

// The layer must go up before the modal call so that it lies under the menu. FormClose takes it
// down again.
void RunNavigationCommand() {
    if (!szindex) EnsureWindow(QStringLiteral("Tszindex"));
    background->show();
    szindex->ShowModal();
}

bool HasOpenLines() { return openorder::HasOpenLines(); }

namespace {
// The number ties a tile to its button in entries, to the cases in entryClicked and to its record
// in Targets, so it must be unique and the same in all of them.
struct ButtonDef {
    int number;
    const char *caption;
    int x, y, w, h;
    const char *colour;
};
// Four columns of large tiles on the 1024 x 768 panel.
constexpr int C1 = 40, C2 = 286, C3 = 532, C4 = 778, W = 206, HW = 100, H = 96, G = 12;
// Top of row i: R(0) is 70 and R(4) is 70 + 4 * 108 = 502. The last row therefore ends at 598,
// above the user strip that starts at 630.
constexpr int R(int i) { return 70 + i * (H + G); }
// Two half tiles fill one column: 100 + 6 + 100 = 206, the full width W. For entries 9, 10, 11, 20
// and 23 the caption is also the command given to the dispatcher, so rewording one of those
// changes what it asks for.
const ButtonDef kButtons[] = {
    {4, "交接班", C1, R(0), W, H, "#1e88e5"},        {5, "每日结算", C1, R(1), W, H, "#1e88e5"},
    {6, "销售排行", C1, R(2), W, H, "#1e88e5"},      {3, "营业分析中心", C1, R(3), W, H, "#3949ab"},
    {7, "高级运营协助", C1, R(4), W, H, "#3949ab"},
    {9, "账单查询", C2, R(0), W, H, "#00897b"},      {11, "沽清停售", C2, R(1), W, H, "#00897b"},
    {23, "日常收支", C2, R(2), W, H, "#00897b"},     {2, "数据管理", C2, R(3), W, H, "#546e7a"},
    {8, "系统设置", C2, R(4), HW, H, "#546e7a"},     {22, "修改密码", C2 + HW + 6, R(4), HW, H, "#546e7a"},
    {10, "退单", C3, R(0), HW, H, "#e53935"},        {20, "反结账", C3 + HW + 6, R(0), HW, H, "#e53935"},
    {19, "开钱箱", C3, R(1), W, H, "#fb8c00"},       {25, "会员管理", C3, R(2), W, H, "#8e24aa"},
    {24, "外卖顾客管理", C3, R(3), W, H, "#8e24aa"}, {18, "帮助中心", C3, R(4), W, H, "#6d4c41"},
    {1, "设置中心", C4, R(0), HW, H, "#43a047"},     {27, "超市后台", C4 + HW + 6, R(0), HW, H, "#43a047"},
    {12, "商品库存管理", C4, R(1), W, H, "#43a047"},
    {13, "商品进货", C4, R(2), HW, H, "#43a047"},    {26, "商品盘点", C4 + HW + 6, R(2), HW, H, "#43a047"},
    {14, "最小化", C4, R(3), HW, H, "#757575"},      {15, "关闭", C4 + HW + 6, R(3), HW, H, "#757575"},
    {16, "重新登录", C4, R(4), HW, H, "#f4511e"},    {17, "退出系统", C4 + HW + 6, R(4), HW, H, "#d32f2f"},
};

// The window that the dispatcher opens for a navigation entry.
QString CommandWindowClass(int number) {
    // Must cover the numbers that entryClicked sends to the dispatcher; one left out would give
    // RunOverLayer an empty class name. Entries 10 and 20 share a window and differ only in the
    // caption passed on.
    switch (number) {
    case 9: return QStringLiteral("Tzdcx");
    case 10: case 20: return QStringLiteral("Ttc");
    case 11: return QStringLiteral("Tgq");
    case 23: return QStringLiteral("Trcsz");
    default: return QString();
    }
}
}  // namespace

Tszindex::Tszindex(QWidget *parent) : TForm(parent, QStringLiteral("szindex")) {
    setWindowTitle(QStringLiteral("功能导航"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    closeOnEsc = true;
    SetDesignSize(1024, 768, Size::Maximised);
    surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("surface"));
    surface->setGeometry(0, 0, 1024, 768);

    BuildEntries();
    BuildUserStrip();

    minimiseTimer = new QTimer(this);
    minimiseTimer->setObjectName(QStringLiteral("minimiseTimer"));
    minimiseTimer->setInterval(50);
    // The timer repeats by nature, so the slot stops it first and the main window is minimised
    // once per start.
    connect(minimiseTimer, &QTimer::timeout, this, [this] {
        minimiseTimer->stop();
        if (qt) qt->showMinimized();
    });

    SetTargets();
}

// The title and the entries of the menu.
void Tszindex::BuildEntries() {
    auto *title = new QLabel(QStringLiteral("功能导航"), surface);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(C1, 18, 400, 40);
    title->setStyleSheet(QStringLiteral("color:white;font-size:26px;font-weight:bold;"));

    for (const ButtonDef &d : kButtons) {
        QPushButton *b = MakeFlatButton(surface, QStringLiteral("entry%1").arg(d.number),
                                        QString::fromUtf8(d.caption), QColor(QString::fromLatin1(d.colour)));
        b->setGeometry(d.x, d.y, d.w, d.h);
        QFont f = b->font();
        // Half tiles get the smaller font so that captions of four characters fit into 100 pixels.
        f.setPixelSize(d.w == W ? 22 : 18);
        b->setFont(f);
        entries.insert(d.number, b);
        // The slot runs long after this loop, so it keeps its own copy of the number.
        const int n = d.number;
        connect(b, &QPushButton::clicked, this, [this, n] { Guard([this, n] { entryClicked(n); }, this); });
    }
}

// The logged-in user's name and level, and the software version.
void Tszindex::BuildUserStrip() {
    auto *strip = new QWidget(surface);
    strip->setObjectName(QStringLiteral("userStrip"));
    strip->setGeometry(C1, 630, 944, 44);
    strip->setStyleSheet(QStringLiteral("background:rgba(255,255,255,230);border-radius:4px;"));
    auto mk = [strip](const QString &name, const QString &text, int x, int w) {
        auto *l = new QLabel(text, strip);
        l->setObjectName(name);
        l->setGeometry(x, 0, w, 44);
        l->setStyleSheet(QStringLiteral("background:transparent;font-size:17px;color:#333;"));
        return l;
    };
    mk(QStringLiteral("userCaption"), QStringLiteral("员工:"), 16, 50);
    // Name and level start empty because ShowUser fills them each time the menu is shown.
    userName = mk(QStringLiteral("userName"), QString(), 66, 220);
    mk(QStringLiteral("levelCaption"), QStringLiteral("级别:"), 300, 50);
    userLevel = mk(QStringLiteral("userLevel"), QString(), 350, 200);
    mk(QStringLiteral("versionCaption"), QStringLiteral("软件版本:"), 700, 90);
    version = mk(QStringLiteral("version"), QStringLiteral("1.0.0"), 790, 120);
}

// The windows the entries open, with the right asked first and the grey layer.
void Tszindex::SetTargets() {
    // Windows that do not exist yet are skipped.
    auto add = [this](int n, const char *cls, const char *right, int layer, bool closeOnRefusal = false) {
        // Inserting replaces a record with the same number, prepare included, so a prepare step
        // has to be assigned after the add for its entry.
        Target t;
        t.className = QString::fromLatin1(cls);
        t.right = QString::fromUtf8(right);
        t.layer = layer;
        t.closeOnRefusal = closeOnRefusal;
        Targets.insert(n, t);
    };
    add(1, "Tszz", "", 0);
    add(25, "Tszz", "", 0);
    // The one entry whose refusal also closes the menu; with the others a refused user stays in
    // it.
    add(8, "Tszxt2", "系统设置", 2, true);
    add(2, "Tsjgl", "", 2);
    add(22, "Tszpassword", "", 2);
    add(4, "Tyybb2", "", 2);
    add(5, "Tyybb2", "", 2);
    add(6, "Tyybb2", "", 2);
    // the settlement centre opens on the handover, the daily or the ranking page
    const QPair<int, Tyybb2::Page> centrePages[] = {
        {4, Tyybb2::Page::Handover}, {5, Tyybb2::Page::Daily}, {6, Tyybb2::Page::Ranking}};
    // The page is copied into each lambda, because the array it comes from is gone when SetTargets
    // returns.
    for (const auto &entry : centrePages)
        Targets[entry.first].prepare = [page = entry.second](QWidget *w) {
            // The cast gives null for a window of another class, and the step then does nothing.
            if (auto *f = qobject_cast<Tyybb2 *>(w)) f->ShowPage(page);
        };
    add(3, "Tyyfx", "营业分析", 2);
    add(7, "Tyyfx2", "营业分析", 2);
    // the analysis windows open on their overview pages
    Targets[3].prepare = [](QWidget *w) {
        if (auto *f = qobject_cast<Tyyfx *>(w)) f->ShowPage(5);
    };
    Targets[7].prepare = [](QWidget *w) {
        if (auto *f = qobject_cast<Tyyfx2 *>(w)) f->ShowPage(1);
    };
    // the back office opens on its product page or on its member page
    Targets[1].prepare = [](QWidget *w) {
        if (auto *s = qobject_cast<TBackOfficeShell *>(w)) {
            s->HighlightNavButtons(QStringLiteral("bdl1"), QStringLiteral("bta1"));
            s->ShowPage(QStringLiteral("productSheet"));
        }
    };
    Targets[25].prepare = [](QWidget *w) {
        if (auto *s = qobject_cast<TBackOfficeShell *>(w)) {
            s->HighlightNavButtons(QStringLiteral("bdl3"), QStringLiteral("bta8"));
            s->ShowPage(QStringLiteral("memberSheet"));
        }
    };
    add(12, "Tszjxc", "", 1);
    add(13, "Tkrk", "商品进货", 2);
    // a plain purchase: no product preselected
    Targets[13].prepare = [](QWidget *w) {
        if (auto *l = w->findChild<QLabel *>(QStringLiteral("presetName"))) l->clear();
    };
    add(26, "TksPds", "商品盘点", 2);
    add(24, "Tszdhyh", "", 2);
    add(18, "THelpCenter", "", 2);
}

void Tszindex::FormShow() {
    TakeBackdrop();
    ShowUser();
}

void Tszindex::ShowUser() {
    userName->setText(qt ? Session().UserName : QString());
    userLevel->setText(qt ? Session().UserRole : QString());
}

// The menu covers the screen like its grey layer, with the buttons centred.
// Between the buttons it shows what the layer shows, the main window under a
// veil; drawing that here keeps the look without a compositing desktop.
void Tszindex::TakeBackdrop() {
    // The picture is cut to the menu's own rectangle in screen coordinates, so the menu must
    // already have its final geometry here.
    const QRect r = geometry();
    QPixmap backdrop(r.size());
    backdrop.fill(QColor(182, 182, 182));
    QPainter p(&backdrop);
    // A hidden or minimised main window leaves the plain grey. Otherwise its picture is shifted to
    // line up with the screen: with the main window at (0, 0) and the menu at (100, 50) it is
    // drawn at (-100, -50).
    if (qt && qt->isVisible() && !qt->isMinimized())
        p.drawPixmap(qt->mapToGlobal(QPoint(0, 0)) - r.topLeft(), qt->grab());
    // a dark veil keeps the screen below legible as context, not as content
    p.fillRect(backdrop.rect(), QColor(24, 32, 42, 215));
    // Painting has to end before the pixmap is handed to m_backdrop, since a pixmap still being
    // painted on cannot simply be shared.
    p.end();
    m_backdrop = backdrop;
    update();
}

void Tszindex::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Until the first TakeBackdrop there is no picture, and the same grey stands in for it.
    if (m_backdrop.isNull()) p.fillRect(rect(), QColor(182, 182, 182));
    else p.drawPixmap(0, 0, m_backdrop);
}

void Tszindex::FormClose() {
    // The layer may already be closed at this point, as minimiseClicked closes it before the menu.
    if (Tbackground *b = background.Existing()) b->close();
}

bool Tszindex::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// Buttons keep their own presses. The title, the labels and the user strip let them through, so
// pressing there closes the menu just like pressing between the tiles.
void Tszindex::mousePressEvent(QMouseEvent *) { backgroundClicked(); }
void Tszindex::backgroundClicked() { close(); }

void Tszindex::entryClicked(int number) {
    switch (number) {
    case 9: case 10: case 11: case 20: case 23: {
        // The dispatcher opens these windows over the layer; the layer goes
        // up only when the window is there and comes down with it.
        const QString caption = entries.value(number)->text();
        // A false result leaves the menu open. The callback holds the caption by reference, so it
        // has to run before this call returns.
        if (!RunOverLayer(CommandWindowClass(number), 2, [&caption] {
                if (NavServices().execOrderFunction) NavServices().execOrderFunction(caption);
            }))
            return;
        close();
        return;
    }
    case 19: cashDrawerClicked(); return;
    case 16: reloginClicked(); return;
    case 14: minimiseClicked(); return;
    case 15: close(); return;
    case 17: exitClicked(); return;
    case 27:
        // the supermarket console's panel replaces the menu; refused, the menu stays
        if (!CheckUserRight(Session().UserNo, BackOfficePanelRight())) return;
        close();
        // The menu is already closed here, so if the panel cannot be created the user is back at
        // the screen below.
        if (auto *panel = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("TGnIndex")))) panel->ShowModal();
        return;
    default: break;
    }
    if (!Targets.contains(number)) return;
    // Works on a copy, so the entry stays intact even if Targets changes while its window is open.
    // Entry 4, for example, asks no right, raises layer 2 and opens Tyybb2 on its handover page.
    const Target t = Targets.value(number);
    if (!t.right.isEmpty() && !CheckUserRight(Session().UserNo, t.right)) {
        if (t.closeOnRefusal) close();
        return;
    }
    const bool isBackOffice = number == 1 || number == 25;
    // A window counts as available when it exists or can be created. Testing this before any
    // close() keeps the menu open when there is nothing to show.
    if (!FindWindowInstance(t.className) && !FindWindowCreator(t.className)) {
        qInfo("navigation entry %d: window %s is not part of this build", number, qUtf8Printable(t.className));
        return;
    }
    if (isBackOffice) close();  // the back office replaces the menu
    ShowOverLayer(t.className, t.layer, t.prepare);
    // The help centre keeps the menu open.
    if (number != 18 && !isBackOffice) close();
}

void Tszindex::cashDrawerClicked() {
    const QString ini = sys::ProgramFile(QStringLiteral("set.ini"));
    if (!QFile::exists(ini)) return;
    // Only the exact value 并口 selects the LPT kick; any other value goes to the receipt printer.
    // Without set.ini the function has already ended, before a manager is asked.
    const bool lpt = TIniFile(ini).ReadString(QStringLiteral("szqt"), QStringLiteral("xpjdk")) == QStringLiteral("并口");
    // without a sale: a manager's authority and a record first
    if (!audit::AllowDrawerWithoutSale(this)) return;
    if (NavServices().openDrawer) NavServices().openDrawer(lpt);
}

void Tszindex::reloginClicked() {
    if (!dl) EnsureWindow(QStringLiteral("Tdl"));
    if (!dl) return;
    // The outcome of the login is not looked at: the refresh below just shows whoever the session
    // names afterwards.
    dl->ShowModal();
    // the new user everywhere at once: the screens, the screen behind the
    // menu and the menu's own strip
    tillfocus::ShowLoggedInUser();
    // Comes after the till screens are refreshed, because the picture would otherwise keep the
    // previous user's name.
    TakeBackdrop();
    ShowUser();
}

void Tszindex::minimiseClicked() {
    if (Tbackground *b = background.Existing()) b->close();
    close();
    // Started last, so the main window is minimised about 50 ms later, once the menu and its layer
    // have had time to go. The timer belongs to this window, so closing must not delete it.
    minimiseTimer->start();
}

bool Tszindex::exitClicked() {
    // Open lines block the exit before any question is asked, so neither the backup nor the exit
    // timer is reached.
    if (HasOpenLines()) {
        ShowMsgBox(OpenLinesBlockExitText(), QString(), QStringLiteral("好的"), 0);
        return false;
    }
    if (!AskMsgBox(QStringLiteral("确认退出系统吗？"), QStringLiteral("退出系统"), QStringLiteral("退出系统"),
                   QStringLiteral("暂不退出"), 0))
        return false;
    // The backup runs before the exit timer starts. If it throws, the timer is not started, the
    // result is false and the program keeps running.
    try {
        if (NavServices().autoBackup) NavServices().autoBackup();
        qt->exitTimer->start();
    } catch (...) {
        return false;
    }
    return true;
}
