/*
 * Builds a frameless back-office window from a ShellVariant table and runs its page buttons. The
 * constructor lays out the navigation bar, the main pages and their sub-button columns, and files
 * the widgets in hashes keyed by object name, which the later lookups read. A click goes to
 * ClickButton, which checks the right, runs the extra step, then moves highlight, page and help
 * picture. FormShow tells the pages they are shown and docks foreign forms into the named panels;
 * FormClose closes and frees the listed forms, then calls the main window's reload hook and starts
 * the sync.
 */
#include "backoffice/BackOfficeShell.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTimer>

#include "access/Rights.h"
#include "backoffice/BackOfficePages.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/GridExport.h"
#include "ui/TouchUi.h"
#include "ui/WindowDock.h"
#include "ui/WindowRegistry.h"

// The static is made at the first call, so every caller shares one object whatever the start-up
// order. Its functions are empty until assigned, hence the test before the call in FormClose.
BackOfficeHooks &BackOfficeMainWindow() {
    static BackOfficeHooks h;
    return h;
}

// The variant is held by reference, not copied, so it must outlive the window. Build reads it
// through m_variant, which the initialiser list has bound by then.
TBackOfficeShell::TBackOfficeShell(const ShellVariant &variant, const QString &name, QWidget *parent)
    : TForm(parent, name), m_variant(variant) {
    setWindowTitle(variant.caption);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(variant.width, variant.height, variant.maximised ? Size::Maximised : Size::Fixed);
    Build();
    // a docked window closed in its page takes the shell back to its first page
    windock::SetLeaveHandler(this, [this](QWidget *) { ClickButton(m_variant.mainPrefix + QStringLiteral("1")); });
}

TBackOfficeShell::~TBackOfficeShell() {
    // Docked forms die with their panel: free them through the registry first
    // so their globals never point at a deleted window.
    for (const ShellDock &d : m_variant.docks) {
        // A form of this name may be standing somewhere else, for example as a window of its own.
        // The ancestor test frees it just when it sits inside this shell.
        QWidget *w = FindWindowInstance(d.form);
        if (w && isAncestorOf(w)) FreeWindow(d.form);
    }
}

namespace {
// Main buttons stand in the strip (Tszz) or the right-hand column (console);
// the sub-buttons of a main page stand in its own column.
QString ColumnOf(const ShellButton &b) { return b.column.isEmpty() ? b.main : b.column; }
// The prefix alone does not decide it: with the console's "bt", both "bt7" and "bta17" start with
// the prefix, and the second test keeps "bta17" among the sub-buttons.
bool IsMainName(const ShellVariant &v, const QString &name) {
    return name.startsWith(v.mainPrefix) && !name.startsWith(QStringLiteral("bta"));
}
}  // namespace

// The order matters. NavBar must exist before the main buttons are made as its children, mainPages
// before sheets are added to it, and m_buttons must be full before the painting loop runs over it.
void TBackOfficeShell::Build() {
    const ShellVariant &v = m_variant;
    // The maximised flag stands for the console throughout this class; it picks the layout as well
    // as the window size.
    const bool console = v.maximised;
    setStyleSheet(QStringLiteral("TBackOfficeShell{background:#eef2f7;}"));
    // the main-button strip or column
    NavBar = new QWidget(this);
    NavBar->setObjectName(console ? QStringLiteral("navColumn") : QStringLiteral("navStrip"));
    NavBar->setAttribute(Qt::WA_StyledBackground, true);
    const int pageTop = console ? 70 : 64;
    // The console gives 150 pixels at the right to its button column and ends its pages at 70 +
    // 556 = 626, leaving the rest for the help picture and status bar. The restaurant pages take
    // the full width and all height under the strip: 686 - 64 = 622 at the default height.
    const int pageWidth = console ? v.width - 150 : v.width;
    const int pageHeight = console ? 556 : v.height - pageTop;
    buildNavBar(pageTop);

    mainPages = new QStackedWidget(this);
    mainPages->setObjectName(QStringLiteral("mainPages"));
    mainPages->setGeometry(0, pageTop, pageWidth, pageHeight);

    buildMainButtons();
    for (const ShellMainPage &mp : v.pages) buildMainPage(mp, pageWidth, pageHeight);
    // Start with no button chosen; this also enters false for each of them in m_chosen. The close
    // and quit buttons are not in m_buttons and keep the style they were made with.
    for (QPushButton *b : std::as_const(m_buttons)) Paint(b, false, IsMainName(v, b->objectName()));

    if (console) buildStatusBar(pageTop, pageWidth, pageHeight);
}

// The console's banner and right-hand column, or the restaurant back office's
// strip with its title and "✕".
void TBackOfficeShell::buildNavBar(int pageTop) {
    const ShellVariant &v = m_variant;
    const bool console = v.maximised;
    if (console) {
        auto *banner = new QLabel(this);
        banner->setObjectName(QStringLiteral("banner"));
        banner->setGeometry(0, 0, v.width, pageTop);
        banner->setText(QStringLiteral("  Quilla收银 · 后台管理"));
        banner->setStyleSheet(QStringLiteral(
            "QLabel{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #3b2a6b,stop:1 #7b4fc9);color:white;"
            "font-size:26px;font-weight:700;}"));
        // The column stops 28 pixels above the bottom, where the status bar runs across the full
        // width.
        NavBar->setGeometry(v.width - 150, pageTop, 150, v.height - pageTop - 28);
        NavBar->setStyleSheet(QStringLiteral("#navColumn{background:#f4effa;border-left:1px solid #d8cbe8;}"));
    } else {
        NavBar->setGeometry(0, 0, v.width, pageTop);
        NavBar->setStyleSheet(QStringLiteral("#navStrip{background:#089cef;}"));
        auto *title = new QLabel(QStringLiteral("设置中心"), NavBar);
        title->setGeometry(16, 0, 130, pageTop);
        title->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:22px;font-weight:700;}"));
        auto *closeButton = touch::MakeButton(NavBar, QStringLiteral("closeButton"), QStringLiteral("✕"),
                                        QStringLiteral("QPushButton{background:transparent;color:white;border:none;"
                                                       "font-size:26px;}QPushButton:pressed{color:#ffd7a8;}"));
        closeButton->setGeometry(v.width - 58, 6, 52, 52);  // of the touch size
        connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    }
}

// The main buttons by number.
void TBackOfficeShell::buildMainButtons() {
    const ShellVariant &v = m_variant;
    const bool console = v.maximised;
    // A numbered button without a row in the table gets an empty caption; it is still created, but
    // ClickButton finds no row for it and does nothing.
    auto mainCaption = [&v](const QString &name) {
        for (const ShellButton &b : v.buttons)
            if (b.name == name) return b.caption;
        return QString();
    };
    // In the strip the buttons step by 124 pixels: the sixth starts at 160 + 5 * 124 = 780 and
    // ends at 898, left of the "✕" at 931 in a window 989 wide. A seventh would run into it. In
    // the console column the step is 68, so the third button stands at 4 + 2 * 68 = 140.
    for (int i = 1; i <= v.mainCount; ++i) {
        const QString name = v.mainPrefix + QString::number(i);
        QPushButton *b = touch::MakeButton(NavBar, name, mainCaption(name), QString());
        if (console) b->setGeometry(2, 4 + (i - 1) * 68, 145, 64);
        else b->setGeometry(160 + (i - 1) * 124, 10, 118, 44);
        if (!console) touch::RoundCorners(b);
        m_buttons.insert(name, b);
        // The name is captured by value, because the loop's own string is gone when the click
        // comes.
        connect(b, &QPushButton::clicked, this, [this, name] { ClickButton(name); });
    }
}

// A main page with its column of sub-buttons and its stack of sheets.
void TBackOfficeShell::buildMainPage(const ShellMainPage &mp, int pageWidth, int pageHeight) {
    const bool console = m_variant.maximised;
    const int colWidth = console ? 112 : 160;
    // Made without a parent; addWidget below hands it to mainPages, which then owns it.
    auto *sheet = new QWidget;
    sheet->setObjectName(mp.sheet);
    m_sheets.insert(mp.sheet, sheet);
    mainPages->addWidget(sheet);
    auto *column = new QWidget(sheet);
    column->setObjectName(mp.sheet + QStringLiteral("_buttons"));
    column->setAttribute(Qt::WA_StyledBackground, true);
    column->setStyleSheet(console ? QStringLiteral("QWidget{background:#faf7fd;}")
                                  : QStringLiteral("QWidget{background:#dcecf8;}"));
    auto *stack = new QStackedWidget(sheet);
    stack->setObjectName(mp.sheet + QStringLiteral("_pages"));
    // The console has its sub-buttons at the right of the page, next to the main column; the
    // restaurant back office has them at the left. The stack takes the remaining width.
    if (console) {
        column->setGeometry(pageWidth - colWidth, 0, colWidth, pageHeight);
        stack->setGeometry(0, 0, pageWidth - colWidth, pageHeight);
    } else {
        column->setGeometry(0, 0, colWidth, pageHeight);
        stack->setGeometry(colWidth, 0, pageWidth - colWidth, pageHeight);
    }
    m_subStacks.insert(mp.sheet, stack);
    for (const ShellSubPage &sp : mp.subs) {
        // A sub-page without a maker gets a placeholder page with its caption, so the sheet exists
        // and its button has something to show.
        BackOfficePage *page = sp.make ? sp.make(this) : new ComingSoonPage(this, sp.caption);
        page->setObjectName(sp.sheet);
        stack->addWidget(page);
        // Main and sub sheets share m_sheets, so their names must differ across the whole variant;
        // a repeated name would replace the earlier entry. m_parent gets sub sheets alone, and
        // ShowPage relies on that to tell the two kinds apart.
        m_sheets.insert(sp.sheet, page);
        m_pages.insert(sp.sheet, page);
        m_parent.insert(sp.sheet, mp.sheet);
        // Docking panels are found by the object name of the panel itself, not by the sheet name;
        // the panel names in the variant's docks must match it.
        if (auto *dock = qobject_cast<DockPage *>(page)) m_panels.insert(dock->DockPanel()->objectName(), dock->DockPanel());
    }
    // Comes after the loop, since the search for the owning main button looks up the m_parent
    // entries just made.
    buildSubButtons(mp, column, pageHeight);
}

// The sub-buttons whose main button shows the page and, in the restaurant
// back office, the page's "退出".
void TBackOfficeShell::buildSubButtons(const ShellMainPage &mp, QWidget *column, int pageHeight) {
    const ShellVariant &v = m_variant;
    const bool console = v.maximised;
    // the column holds the sub-buttons whose main button shows this page
    QString owner;
    // A main button may name a main sheet or one of its sub sheets. The lookup turns a sub sheet
    // into its main sheet and returns any other name unchanged, so both forms compare equal to
    // this page. If several main buttons match, the last one in the table owns the column.
    for (const ShellButton &b : v.buttons)
        if (IsMainName(v, b.name) && m_parent.value(b.page, b.page) == mp.sheet) owner = b.name;
    int y = 6;
    for (const ShellButton &b : v.buttons) {
        // Buttons follow the order of the table, and y advances just for those placed here, so
        // skipped rows leave no gap.
        if (!b.name.startsWith(QStringLiteral("bta")) || ColumnOf(b) != owner) continue;
        QPushButton *sb = touch::MakeButton(column, b.name, b.caption, QString());
        if (console) sb->setGeometry(2, y, 107, 56), y += 60;
        else sb->setGeometry(4, y, 152, 49), y += 55;
        if (!console) touch::RoundCorners(sb);
        m_buttons.insert(b.name, sb);
        const QString name = b.name;
        connect(sb, &QPushButton::clicked, this, [this, name] { ClickButton(name); });
    }
    if (!console) {
        // every main page of the restaurant back office has its "退出"
        QPushButton *quit = touch::MakeButton(column, mp.sheet + QStringLiteral("_quit"), QStringLiteral("退出"),
                                              QStringLiteral("QPushButton{background:#8a96a3;color:white;border:none;"
                                                             "border-radius:4px;font-size:17px;font-weight:600;}"));
        // Pinned to the foot of the column. With a page height of 622 it starts at 564; ten
        // sub-buttons end at 6 + 9 * 55 + 49 = 550, while an eleventh would overlap it.
        quit->setGeometry(4, pageHeight - 58, 152, 49);
        connect(quit, &QPushButton::clicked, this, [this] { close(); });
    }
}

// The console's help picture and status bar under the pages.
void TBackOfficeShell::buildStatusBar(int pageTop, int pageWidth, int pageHeight) {
    const ShellVariant &v = m_variant;
    helpPicture = new QLabel(this);
    helpPicture->setObjectName(QStringLiteral("helpPicture"));
    // Takes what is left between the pages and the status bar: the design height less 70, 556 and
    // 28, so a height of 768 would give 114 pixels.
    helpPicture->setGeometry(0, pageTop + pageHeight, pageWidth, v.height - pageTop - pageHeight - 28);
    helpPicture->setAlignment(Qt::AlignCenter);
    helpPicture->setStyleSheet(QStringLiteral("QLabel{background:#fffdf5;border-top:1px solid #e5dcc3;}"));
    auto *status = new QWidget(this);
    status->setObjectName(QStringLiteral("statusBar"));
    status->setAttribute(Qt::WA_StyledBackground, true);
    status->setGeometry(0, v.height - 28, v.width, 28);
    status->setStyleSheet(QStringLiteral("QWidget{background:#3b2a6b;} QLabel{color:white;font-size:14px;}"));
    clockLabel = new QLabel(status);
    clockLabel->setObjectName(QStringLiteral("clockLabel"));
    clockLabel->setGeometry(10, 0, 260, 28);
    // the date and time, every second while the console is open
    auto *tick = new QTimer(this);
    tick->setObjectName(QStringLiteral("clockTimer"));
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, [this] { ShowTime(); });
    // Set once by hand, because the timer first fires after a full second and the label would stay
    // blank until then.
    ShowTime();
    tick->start();
    auto *cashier = new QLabel(QStringLiteral("收银员: "), status);
    cashier->setGeometry(300, 0, 70, 28);
    userNameLabel = new QLabel(status);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    userNameLabel->setGeometry(370, 0, 200, 28);
    storeNameLabel = new QLabel(status);
    storeNameLabel->setObjectName(QStringLiteral("storeNameLabel"));
    storeNameLabel->setGeometry(600, 0, 300, 28);
}

void TBackOfficeShell::ShowTime() {
    // The label exists in the console alone; in the restaurant back office the pointer stays null
    // and the call does nothing.
    if (clockLabel)
        clockLabel->setText(QStringLiteral("时间: ") + qclock::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Sets a button's colours and notes the state in m_chosen, which is what IsChosen reads. Null is
// accepted because HighlightNavButtons counts through all numbers, and some may have no button.
void TBackOfficeShell::Paint(QPushButton *b, bool chosen, bool main) {
    if (!b) return;
    const ShellVariant &v = m_variant;
    m_chosen.insert(b->objectName(), chosen);
    QString style;
    if (main) {
        const QColor bg = chosen ? v.mainChosen : v.mainOther;
        style = QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:4px;font-size:%3px;"
                               "font-weight:700;}")
                    .arg(bg.name(), v.mainText.name(), v.maximised ? QStringLiteral("19") : QStringLiteral("18"));
        // A later rule with the same selector wins in a style sheet, so this border replaces the
        // "border:none" above without touching the other properties.
        if (v.maximised)
            style += QStringLiteral("QPushButton{border:1px solid #d8cbe8;}");
    } else {
        const QColor bg = chosen ? v.subChosen : v.subOther;
        const QColor fg = chosen ? v.subChosenText : v.subOtherText;
        // the console's narrow column takes seven characters at its usual
        // size; a longer caption ("进货退货盘点报损") is set smaller to fit
        const QString size = !v.maximised ? QStringLiteral("16")
                             : b->text().size() > 7 ? QStringLiteral("12")
                                                    : QStringLiteral("14");
        // In the restaurant back office the border takes the background colour and so cannot be
        // seen; the console draws a visible one.
        style = QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:4px;"
                               "font-size:%4px;font-weight:600;}")
                    .arg(bg.name(), fg.name(), v.maximised ? QStringLiteral("#d8cbe8") : bg.name(), size);
    }
    b->setStyleSheet(style);
}

// A name that was never painted counts as not chosen.
bool TBackOfficeShell::IsChosen(const QString &buttonName) const { return m_chosen.value(buttonName, false); }

// Repaints the whole group rather than the old and new button, so no earlier choice has to be
// remembered. For "bdl4" and "bta9" all main buttons but bdl4 turn plain, then all sub-buttons but
// bta9. Buttons numbered above mainCount or subCount are not reached.
void TBackOfficeShell::HighlightNavButtons(const QString &mainName, const QString &subName) {
    const ShellVariant &v = m_variant;
    const QString main = mainName.trimmed(), sub = subName.trimmed();
    for (int i = 1; i <= v.mainCount; ++i) {
        const QString name = v.mainPrefix + QString::number(i);
        Paint(m_buttons.value(name), name == main, true);
    }
    // When the variant does clear on an empty name, the loop below matches no button and paints
    // them all plain.
    if (sub.isEmpty() && !v.emptySubClearsSubs) return;
    for (int i = 1; i <= v.subCount; ++i) {
        const QString name = QStringLiteral("bta") + QString::number(i);
        Paint(m_buttons.value(name), name == sub, false);
    }
}

QWidget *TBackOfficeShell::Panel(const QString &name) const { return m_panels.value(name); }

// The form is recreated even if the panel name is unknown; it is then returned undocked, so a
// non-null result does not prove that it sits in the panel.
QWidget *TBackOfficeShell::EmbedForm(const QString &formClass, const QString &panelName) {
    QWidget *panel = Panel(panelName);
    QWidget *w = RecreateWindow(formClass);
    if (!w || !panel) return w;
    windock::Dock(w, panel);
    return w;
}

// The createFirst forms come before the docked ones, so they exist while those are being created.
// They are merely ensured, whereas docked forms are made anew at each call.
void TBackOfficeShell::DockForms() {
    for (const QString &f : m_variant.createFirst) EnsureWindow(f);
    for (const ShellDock &d : m_variant.docks) EmbedForm(d.form, d.panel);
}

void TBackOfficeShell::ShowPage(const QString &sheet) {
    // Having a sub stack marks a main sheet. Its sub stack is left alone, so the page returns with
    // the sub-page it showed last.
    if (QStackedWidget *stack = m_subStacks.value(sheet)) {  // a main page
        mainPages->setCurrentWidget(m_sheets.value(sheet));
        Q_UNUSED(stack);
        return;
    }
    const QString main = m_parent.value(sheet);
    // A name that is neither a main nor a sub sheet leaves the display as it is.
    if (main.isEmpty()) return;
    mainPages->setCurrentWidget(m_sheets.value(main));
    m_subStacks.value(main)->setCurrentWidget(m_sheets.value(sheet));
}

QString TBackOfficeShell::CurrentMain() const {
    QWidget *w = mainPages->currentWidget();
    return w ? w->objectName() : QString();
}

// Read from the sub stack of the current main page; empty when there is no main page or its stack
// holds no sub-page.
QString TBackOfficeShell::CurrentSub() const {
    QStackedWidget *stack = m_subStacks.value(CurrentMain());
    QWidget *w = stack ? stack->currentWidget() : nullptr;
    return w ? w->objectName() : QString();
}

void TBackOfficeShell::ShowHelpPicture(const QString &code) {
    if (!helpPicture) return;
    const QString folder = sys::ProgramFile(QStringLiteral("img/spic"));
    QDir().mkpath(folder);
    QString file = folder + QLatin1Char('/') + code.trimmed() + QStringLiteral(".jpg");
    // The fallback depends on the coded file being absent. A file that exists but cannot be loaded
    // clears the label instead.
    if (!QFile::exists(file)) file = folder + QStringLiteral("/0000.jpg");
    QPixmap pic;
    if (QFile::exists(file) && pic.load(file)) {
        helpPicture->setPixmap(pic.scaled(helpPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Keeps the path of the picture on show, since the scaled pixmap no longer tells where it
        // came from.
        helpPicture->setProperty("picture", file);
    } else {
        helpPicture->clear();
        helpPicture->setProperty("picture", QString());
    }
}

void TBackOfficeShell::ClickButton(const QString &name) {
    const ShellButton *found = nullptr;
    for (const ShellButton &b : m_variant.buttons)
        if (b.name == name) found = &b;
    // An unknown name is ignored; with duplicate names the last row of the table is the one used.
    if (!found) return;
    const ShellButton b = *found;
    Guard(
        [this, b] {
            // Asked before anything changes, so after a refusal the highlight, page and help
            // picture are still those of the previous button. A row without a right skips the
            // question.
            if (!b.right.isEmpty() && !CheckUserRight(Session().UserNo, b.right)) {
                if (b.refusalNote) InfoBox(QStringLiteral("您没有该操作的权限。"), this);
                if (b.closeOnRefusal) close();
                return;
            }
            // A false result stops here, likewise before the highlight or page has moved.
            if (b.before && !b.before(this)) return;
            if (!b.main.isEmpty()) HighlightNavButtons(b.main, b.sub);
            if (!b.page.isEmpty()) ShowPage(b.page);
            if (!b.help.isEmpty()) ShowHelpPicture(b.help);
            // Runs with the new page already in front, so the step can rely on CurrentMain and
            // CurrentSub.
            if (b.after) b.after(this);
        },
        this);
}

// Runs at every showing, not once. The pages come out of a hash in no fixed order, so no page's
// ShellShown may count on another's having run. Docking follows and replaces the docked forms with
// new instances.
void TBackOfficeShell::FormShow() {
    for (BackOfficePage *p : std::as_const(m_pages)) p->ShellShown();
    DockForms();
}

// Forms are closed before any are freed, so a form in both lists gets its close handling while it
// still exists. Forms without an instance are passed over.
void TBackOfficeShell::FormClose() {
    for (const QString &f : m_variant.closeForms)
        if (QWidget *w = FindWindowInstance(f)) w->close();
    for (const QString &f : m_variant.freeForms) FreeWindow(f);
    // Calling an empty std::function throws, so the hook is tested first.
    if (BackOfficeMainWindow().reloadProductsAndCategories) BackOfficeMainWindow().reloadProductsAndCategories();
    // The tests run from left to right: without a dataUp object the connection is not asked about,
    // and the sync needs both the connection and the session's flag.
    if (dataUp && IsInternetOnline() && Session().InternetOk) dataUp->SyncWithInternet(0, 0);
}

void TBackOfficeShell::ExportGrid(QTableView *grid, const QString &title) {
    // The leading :: is needed: inside the class the plain name means this method, which hides the
    // free function. Brand "A", store "B" and title "T" propose "AB T"; a null grid does nothing.
    if (grid) ::ExportGrid(grid, Session().BrandName.trimmed() + Session().StoreName.trimmed() + QLatin1Char(' ') + title, this);
}
