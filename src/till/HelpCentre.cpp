/*
 * Shows a frameless window of fixed size whose title bar carries three page buttons and a close
 * picture. The buttons stand in for the hidden tab bar: each click handler selects its page and
 * checks its own button, so the two stay in step. BuildTitleBar has to run before BuildPages,
 * which checks the first button. The close picture is a label, so its click arrives through
 * eventFilter, and closing the window also closes the background2 window if there is one.
 */
#include "till/HelpCentre.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/GuardedConnect.h"
#include "ui/GreyLayers.h"
#include "till/OrderingScreen.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"


namespace {

// Sized in pixels, not points, so the text keeps fitting the fixed pixel geometry whatever the
// screen's resolution setting.
QFont Font(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QPixmap ClosePicture() {
    QPixmap pm(36, 36);
    // A new pixmap has undefined content, so it is cleared before the painter draws on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 40));
    p.setPen(QPen(Qt::white, 2));
    // The 2 pixel pen reaches one pixel beyond the circle, from 1 to 35, and so stays inside the
    // 36 pixel picture. The cross runs from 12 to 24 and shares the circle's centre at 18.
    p.drawEllipse(QRectF(2, 2, 32, 32));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(24, 24));
    p.drawLine(QPointF(24, 12), QPointF(12, 24));
    return pm;
}

// The page is made without a parent; the tab widget takes ownership when BuildPages adds it. The
// label's object name is the page's plus "Text", such as "helpPageText".
QWidget *Page(const QString &name, const QString &text) {
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(60, 50, 60, 50);
    auto *l = new QLabel(text, page);
    l->setObjectName(name + QStringLiteral("Text"));
    l->setFont(Font(22));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";"));
    lay->addWidget(l);
    return page;
}

}  // namespace

THelpCenter::THelpCenter() : TForm(nullptr, QStringLiteral("HelpCenter")) {
    setWindowTitle(QStringLiteral("帮助中心"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setFixedSize(988, 679);
    // The id selector keeps the border and background off the child widgets. The colour macro must
    // be a string literal, since it is joined to its neighbours at compile time.
    setStyleSheet(QStringLiteral("#HelpCenter{background:white;border:1px solid " TOUCH_PRIMARY ";}"));

    BuildTitleBar();
    BuildPages();
    closeOnEsc = true;

    OnClick(helpButton, this, [this] { helpClicked(); });
    OnClick(questionsButton, this, [this] { questionsClicked(); });
    OnClick(contactButton, this, [this] { contactClicked(); });
}

// The caption, the three page buttons and the close picture.
void THelpCenter::BuildTitleBar() {
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 988, 60);
    titleBar->setStyleSheet(QStringLiteral("#titleBar{background:" TOUCH_PRIMARY ";}"));
    title = new QLabel(QStringLiteral("帮助中心"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(24, 0, 200, 60);
    title->setFont(Font(24, true));
    title->setStyleSheet(QStringLiteral("color:white;"));

    const QString buttonStyle = QStringLiteral(
        "QPushButton{background:transparent;color:white;border:none;border-bottom:3px solid transparent;}"
        "QPushButton:checked{border-bottom:3px solid white;background:rgba(255,255,255,40);}"
        "QPushButton:pressed{background:rgba(255,255,255,70);}");
    // Auto-exclusive buttons with the same parent form one group, so checking one unchecks the
    // others; a button with another parent would fall out of it. At a width of 130, the positions
    // 280, 420 and 560 leave gaps of 10 pixels.
    auto button = [&](const QString &name, const QString &caption, int x) {
        auto *b = new QPushButton(caption, titleBar);
        b->setObjectName(name);
        b->setGeometry(x, 0, 130, 60);
        b->setFont(Font(19, true));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(buttonStyle);
        return b;
    };
    helpButton = button(QStringLiteral("helpButton"), QStringLiteral("使用帮助"), 280);
    questionsButton = button(QStringLiteral("questionsButton"), QStringLiteral("有问必答"), 420);
    contactButton = button(QStringLiteral("contactButton"), QStringLiteral("联系我们"), 560);

    closePicture = new QLabel(titleBar);
    closePicture->setObjectName(QStringLiteral("closePicture"));
    // the picture in the middle of a place of the touch size
    closePicture->setGeometry(988 - 60, 4, 56, 52);
    // The 36 pixel picture leaves 10 pixels at each side and 8 above and below, and a click there
    // closes the window too.
    closePicture->setAlignment(Qt::AlignCenter);
    closePicture->setPixmap(ClosePicture());
    closePicture->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so this window watches the label's mouse events itself.
    closePicture->installEventFilter(this);
}

void THelpCenter::BuildPages() {
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // Starts right under the 60 pixel title bar and fills the rest: 60 + 619 = 679, the window's
    // height.
    pages->setGeometry(0, 60, 988, 619);
    pages->tabBar()->hide();  // the title bar's buttons choose the page
    pages->setStyleSheet(QStringLiteral("QTabWidget::pane{border:none;background:white;}"));
    helpPage = Page(QStringLiteral("helpPage"), QStringLiteral("使用帮助正在制作中......"));
    questionsPage = Page(QStringLiteral("questionsPage"), QStringLiteral("有问必答正在制作中......"));
    contactPage = Page(QStringLiteral("contactPage"),
                     QStringLiteral("如在使用中遇到问题，请联系为您安装本系统的服务商，\n"
                                    "或在工作时间拨打本系统客服电话，我们将尽快为您解答。"));
    pages->addTab(helpPage, QStringLiteral("使用帮助"));
    pages->addTab(questionsPage, QStringLiteral("有问必答"));
    pages->addTab(contactPage, QStringLiteral("联系我们"));
    pages->setCurrentWidget(helpPage);
    helpButton->setChecked(true);
}

void THelpCenter::helpClicked() {
    pages->setCurrentWidget(helpPage);
    // A mouse click has already checked the button; this line matters when the method is called
    // from code.
    helpButton->setChecked(true);
}

void THelpCenter::questionsClicked() {
    pages->setCurrentWidget(questionsPage);
    questionsButton->setChecked(true);
}

void THelpCenter::contactClicked() {
    pages->setCurrentWidget(contactPage);
    contactButton->setChecked(true);
}

void THelpCenter::closeClicked() { close(); }

// Centres the window over the main window, or on the primary screen when the main window is
// missing or hidden. With neither, the rectangle stays invalid and the window is not moved.
void THelpCenter::FormShow() {
    QRect area;
    if (qt && qt->isVisible()) area = qt->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen()) area = s->geometry();
    // On a 1920 by 1080 screen the centre is (959, 539); less half of 988 by 679, that is (494,
    // 339), the window lands at (465, 200).
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void THelpCenter::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool THelpCenter::eventFilter(QObject *watched, QEvent *event) {
    // The event type is tested before the cast, which is valid only for mouse events. A left
    // release on the picture is used up here; everything else goes to the base class.
    if (watched == closePicture && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Guard([this] { closeClicked(); }, this);
        return true;
    }
    return TForm::eventFilter(watched, event);
}

REGISTER_WINDOW(THelpCenter)
