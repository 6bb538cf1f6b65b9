/*
 * Builds a frameless panel of tiles that stays on top and leads from the till to the back-office
 * pages, the cash drawer, the sold-out window and the exit. OpenBackOfficePanel tests the user's
 * right and shows the panel, whose FormShow minimises the main window. The page tiles share one
 * table and go through OpenConsole, which hides the panel, brings the main window back and opens
 * the console on the wanted page. backToTillClicked undoes all of this, while exitClicked closes
 * the panel and leaves the closing of the main window to exitTimer.
 */
#include "till/FunctionPanel.h"

#include <QFile>
#include <QKeyEvent>

#include "access/AuditTrail.h"
#include "catalogue/SoldOutWindow.h"
#include "access/Rights.h"
#include "backoffice/BackOfficeConsole.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "till/NavigationMenu.h"
#include "ui/GuardedConnect.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "sync/DataUp.h"

REGISTER_WINDOW(TGnIndex)

namespace {
constexpr int kTitleHeight = 52;  // its close picture of the touch size
// The captions of tiles 1 to 14, each naming what its tile does.
const char *kTiles[] = {"商品编辑", "商品进货", "系统参数", "退出系统", "商品退货", "商品报损", "沽清停售",
                        "",         "开钱箱",   "交接班",   "营业报表", "商品盘点", "会员管理", "返回收银"};
}

TGnIndex::TGnIndex(QWidget *parent) : TForm(parent, QStringLiteral("GnIndex")) {
    setWindowTitle(QStringLiteral("退出"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowStaysOnTopHint);
    SetDesignSize(637, kTitleHeight + 556);
    backdrop = new QLabel(this);
    backdrop->setObjectName(QStringLiteral("backdrop"));
    backdrop->setGeometry(0, 0, 637, kTitleHeight + 556);
    backdrop->setStyleSheet(QStringLiteral("background:#263238;"));
    // a title strip with the close picture: the panel is left as by "返回收银"
    title = new QLabel(QStringLiteral("超市后台"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(16, 0, 400, kTitleHeight);
    title->setStyleSheet(QStringLiteral("color:white;font-size:20px;font-weight:bold;background:transparent;"));
    closeImage = new QPushButton(QStringLiteral("✕"), this);
    closeImage->setObjectName(QStringLiteral("closeImage"));
    closeImage->setGeometry(637 - kTitleHeight, 0, kTitleHeight, kTitleHeight);
    closeImage->setFocusPolicy(Qt::NoFocus);
    closeImage->setCursor(Qt::PointingHandCursor);
    closeImage->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-size:24px;}"
                                             "QPushButton:pressed{background:#455a64;}"));
    for (int i = 1; i <= 14; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(kTiles[i - 1]), this);
        b->setObjectName(QStringLiteral("tile%1").arg(i));
        const int idx = i - 1;
        // Four tiles to a row, each 159 by 137 below the title strip. Tile 6 has idx 5, so column
        // 1, row 1, at x 159 and y 52 + 137 = 189. Tile 14 starts at column 1 of the last row and
        // takes the three places left, up to x 636.
        const int col = idx % 4, row = idx / 4;
        b->setGeometry(col * 159, kTitleHeight + row * 137, i == 14 ? 159 * 3 : 159, 137);
        b->setStyleSheet(QStringLiteral("QPushButton{background:#37474f;color:white;border:1px solid #263238;font-size:18px;}"
                                        "QPushButton:pressed{background:#455a64;}"));
        tiles.insert(i, b);
    }
    exitTimer = new QTimer(this);
    exitTimer->setObjectName(QStringLiteral("exitTimer"));
    exitTimer->setInterval(300);
    // A QTimer repeats, so the handler stops it first; otherwise it would fire again every 300 ms
    // while the main window is closing.
    connect(exitTimer, &QTimer::timeout, this, [this] {
        exitTimer->stop();
        if (qt) qt->close();
    });
    // the tiles that lead into pages of the console
    struct ConsoleTile {
        int button;
        const char *right, *main, *sub, *sheet;
    };
    // Columns: tile number, right to ask, main and sub button to highlight, console page. An empty
    // right makes OpenConsole skip its own question. Tile numbers must be keys of the tiles map
    // filled above.
    static const ConsoleTile consoleTiles[] = {
        {1, "", "bt1", "bta1", "TSspbj"},   {2, "商品进货", "bt2", "", "TSjh1"}, {3, "", "bt7", "bta17", "TSsycs"},
        {5, "", "bt1", "bta24", "TSspth"},  {6, "", "bt1", "bta3", "TSspbs"},  {10, "", "bt5", "bta14", "TSjjb"},
        {11, "", "bt5", "bta14", "TSjjb"},  {12, "", "bt1", "bta2", "TSsppd"}, {13, "", "bt3", "bta8", "TShybj"},
    };
    for (const ConsoleTile &t : consoleTiles) {
        // The row is captured by value, so the handler does not hold on to the loop's reference.
        // Tile 2 alone asks for the purchase label to be cleared.
        OnClick(tiles[t.button], this, [this, t] {
            OpenConsole(QString::fromUtf8(t.right), QString::fromLatin1(t.main), QString::fromLatin1(t.sub),
                        QString::fromLatin1(t.sheet), t.button == 2);
        });
    }
    OnClick(tiles[4], this, [this] { exitClicked(); });
    OnClick(tiles[9], this, [this] { cashDrawerClicked(); });
    OnClick(tiles[14], this, [this] { backToTillClicked(); });
    OnClick(closeImage, this, [this] { backToTillClicked(); });
    OnClick(tiles[7], this, [this] { soldOutClicked(); });
}

// The sold-out window, without a right test.
void TGnIndex::soldOutClicked() {
    if (auto *w = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("Tgq")))) w->ShowModal();
}

// The main window steps aside; hidden (超市模式) it stays hidden. The
// supermarket screen and the console stay as they are: minimising them would
// run their closing and showing handlers, and the panel stays on top.
void TGnIndex::FormShow() {
    if (qt && qt->isVisible()) qt->setWindowState(qt->windowState() | Qt::WindowMinimized);
}

// Esc leaves the panel as "返回收银" does.
bool TGnIndex::FormKeyDown(QKeyEvent *e) {
    if (e->key() != Qt::Key_Escape) return false;
    backToTillClicked();
    return true;
}

QString BackOfficePanelRight() { return QStringLiteral("系统设置"); }

// The right is tested before the window is fetched, so a refused user causes no window to be
// built. False also comes back when the window cannot be had; true is returned only after
// ShowModal has come back.
bool OpenBackOfficePanel() {
    if (!CheckUserRight(Session().UserNo, BackOfficePanelRight())) return false;
    auto *panel = qobject_cast<TGnIndex *>(EnsureWindow(QStringLiteral("TGnIndex")));
    if (!panel) return false;
    panel->ShowModal();
    return true;
}

namespace {
// Back to its normal size, without showing a window that is hidden.
void Restore(QWidget *w) {
    if (!w) return;
    Qt::WindowStates state = w->windowState();
    state.setFlag(Qt::WindowMinimized, false);
    // "Normal" here means maximised: Minimized alone becomes Maximized, and other flags are kept.
    // setWindowState does not make a hidden widget visible.
    w->setWindowState(state | Qt::WindowMaximized);
}
}  // namespace

// Without set.ini nothing happens. The setting that forbids opening the drawer is read before the
// manager is asked, so nobody is asked to authorise a drawer that will stay shut; a missing key
// counts as not forbidden.
void TGnIndex::cashDrawerClicked() {
    const QString ini = sys::ProgramFile(QStringLiteral("set.ini"));
    if (!QFile::exists(ini)) return;
    TIniFile f(ini);
    if (f.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false)) {
        InfoBox(QStringLiteral("您设置了不打开钱箱！"), this);
        return;
    }
    // Only the exact text "并口" gives true; another value or a missing key gives false.
    const bool lpt = f.ReadString(QStringLiteral("szqt"), QStringLiteral("xpjdk")) == QStringLiteral("并口");
    // without a sale: a manager's authority and a record first
    if (!audit::AllowDrawerWithoutSale(this)) return;
    // The hook may be unset, and calling an empty std::function would throw.
    if (NavServices().openDrawer) NavServices().openDrawer(lpt);
}

// Open lines refuse the exit before the question is put, so the user is not asked to confirm
// something that cannot happen.
void TGnIndex::exitClicked() {
    if (HasOpenLines()) {
        InfoBox(OpenLinesBlockExitText(), this);
        return;
    }
    if (!YesNoBox(QStringLiteral("确认退出系统吗？"), this)) return;
    // Clearing the queue is housekeeping: a failure derived from std::exception is logged and the
    // exit goes on.
    try {
        // sent rows only: what has not arrived stays
        dataqueue::PurgeHandled(dm->conn, qclock::Now());
    } catch (const std::exception &e) {
        qWarning("exit: old change-queue rows not cleared (%s); they are cleared at a later exit", e.what());
    }
    close();
    // The main window is closed from the event loop about 300 ms later, not inside this click
    // handler while the panel is still closing.
    exitTimer->start();
}

void TGnIndex::OpenConsole(const QString &right, const QString &mainName, const QString &subName,
                           const QString &sheet, bool clearPurchaseLabel) {
    // Tested before anything is changed, so after a refusal the panel and the main window stay as
    // they were.
    if (!right.isEmpty() && !CheckUserRight(Session().UserNo, right)) return;
    if (clearPurchaseLabel)
        if (QWidget *krk = FindWindowInstance(QStringLiteral("Tkrk")))
            if (auto *l = krk->findChild<QLabel *>(QStringLiteral("presetName"))) l->clear();
    // The panel has the stay-on-top flag and would cover the console if it were left visible.
    hide();
    Restore(qt);
    auto *console = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
    if (!console) return;
    Restore(console);
    console->HighlightNavButtons(mainName, subName);
    console->ShowPage(sheet);
    // Highlight and page are set first because the modal call returns only once the console is
    // closed. A console already on screen has just switched its page and must not be shown modally
    // a second time.
    if (!console->isVisible()) console->ShowModal();
}

// Shared by tile 14, the close picture and Esc. A console that exists is restored before it is
// closed, and a hidden one is not closed again; the main window comes last, which undoes the
// minimising done by FormShow.
void TGnIndex::backToTillClicked() {
    close();
    if (QWidget *c = FindWindowInstance(QStringLiteral("Tszzx"))) {
        Restore(c);
        if (c->isVisible()) c->close();
    }
    Restore(qt);
}
