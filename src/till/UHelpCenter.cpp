/*
 * Builds a frameless dialog of fixed size whose title bar takes over the job of the tab widget's
 * hidden tab bar. A click on one of its three buttons runs a handler that changes the page and
 * checks the button, so the page and the highlight move together. The close picture is a label
 * without a click signal, so its mouse release arrives through the event filter and ends in
 * close(). Showing the form centres it, and closing it takes the background2 window down as well.
 */
#include "till/UHelpCenter.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/GuardedConnect.h"
#include "ui/Ubackground.h"
#include "till/Uqt.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"


namespace {

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel geometry
// whatever the screen's DPI.
QFont Font(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The pixmap starts with undefined content, so it is filled with transparency before painting. The
// circle's box runs from 2 to 34 and its pen is 2 wide, so the stroke reaches from 1 to 35 and
// stays inside the 36 pixels.
QPixmap ClosePicture() {
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 40));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(2, 2, 32, 32));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(24, 24));
    p.drawLine(QPointF(24, 12), QPointF(12, 24));
    return pm;
}

// The page is created without a parent; addTab() later hands it to the tab widget, which then owns
// it. The label inside is named after the page, for example TabSheet1Text.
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
    setStyleSheet(QStringLiteral("#HelpCenter{background:white;border:1px solid " TOUCH_PRIMARY ";}"));

    RzPanel3 = new QWidget(this);
    RzPanel3->setObjectName(QStringLiteral("RzPanel3"));
    RzPanel3->setGeometry(0, 0, 988, 60);
    RzPanel3->setStyleSheet(QStringLiteral("#RzPanel3{background:" TOUCH_PRIMARY ";}"));
    RzLabel1 = new QLabel(QStringLiteral("帮助中心"), RzPanel3);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(24, 0, 200, 60);
    RzLabel1->setFont(Font(24, true));
    RzLabel1->setStyleSheet(QStringLiteral("color:white;"));

    // The unchecked state keeps a transparent bottom border of 3 pixels, so the caption does not
    // shift when the checked state colours that border white.
    const QString buttonStyle = QStringLiteral(
        "QPushButton{background:transparent;color:white;border:none;border-bottom:3px solid transparent;}"
        "QPushButton:checked{border-bottom:3px solid white;background:rgba(255,255,255,40);}"
        "QPushButton:pressed{background:rgba(255,255,255,70);}");
    auto button = [&](const QString &name, const QString &caption, int x) {
        auto *b = new QPushButton(caption, RzPanel3);
        b->setObjectName(name);
        b->setGeometry(x, 0, 130, 60);
        b->setFont(Font(19, true));
        b->setCheckable(true);
        // Exclusivity works among buttons with the same parent, so all three must stay children of
        // RzPanel3. Checking one releases the other two.
        b->setAutoExclusive(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(buttonStyle);
        return b;
    };
    bdl1 = button(QStringLiteral("bdl1"), QStringLiteral("使用帮助"), 280);
    bdl2 = button(QStringLiteral("bdl2"), QStringLiteral("有问必答"), 420);
    bdl3 = button(QStringLiteral("bdl3"), QStringLiteral("联系我们"), 560);

    Image1 = new QLabel(RzPanel3);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(936, 12, 36, 36);
    Image1->setPixmap(ClosePicture());
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // The pages fill what the title bar leaves: 60 + 619 = 679, the height of the form.
    RzPageControl1->setGeometry(0, 60, 988, 619);
    RzPageControl1->tabBar()->hide();  // the title bar's buttons choose the page
    RzPageControl1->setStyleSheet(QStringLiteral("QTabWidget::pane{border:none;background:white;}"));
    TabSheet1 = Page(QStringLiteral("TabSheet1"), QStringLiteral("使用帮助正在制作中......"));
    TabSheet2 = Page(QStringLiteral("TabSheet2"), QStringLiteral("有问必答正在制作中......"));
    TabSheet3 = Page(QStringLiteral("TabSheet3"),
                     QStringLiteral("如在使用中遇到问题，请联系为您安装本系统的服务商，\n"
                                    "或在工作时间拨打本系统客服电话，我们将尽快为您解答。"));
    RzPageControl1->addTab(TabSheet1, QStringLiteral("使用帮助"));
    RzPageControl1->addTab(TabSheet2, QStringLiteral("有问必答"));
    RzPageControl1->addTab(TabSheet3, QStringLiteral("联系我们"));
    RzPageControl1->setCurrentWidget(TabSheet1);
    bdl1->setChecked(true);
    closeOnEsc = true;

    OnClick(bdl1, this, [this] { bdl1Click(); });
    OnClick(bdl2, this, [this] { bdl2Click(); });
    OnClick(bdl3, this, [this] { bdl3Click(); });
}

void THelpCenter::bdl1Click() {
    RzPageControl1->setCurrentWidget(TabSheet1);
    // A user's click has already checked the button; this line keeps the highlight right when the
    // handler is called directly.
    bdl1->setChecked(true);
}

void THelpCenter::bdl2Click() {
    RzPageControl1->setCurrentWidget(TabSheet2);
    bdl2->setChecked(true);
}

void THelpCenter::bdl3Click() {
    RzPageControl1->setCurrentWidget(TabSheet3);
    bdl3->setChecked(true);
}

void THelpCenter::Image1Click() { close(); }

// Centres on the main window while that is visible, else on the primary screen. With a main window
// of 1024 x 768 at the origin, the centre (511, 383) less (494, 339) puts the form at (17, 44).
// With neither, the rectangle stays invalid and the form is not moved.
void THelpCenter::FormShow() {
    QRect area;
    if (qt && qt->isVisible()) area = qt->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen()) area = s->geometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void THelpCenter::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// The event type is tested before the cast, because only then is the event known to be a mouse
// event. Returning true ends the handling of the release here; other events go on to TForm.
bool THelpCenter::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Guard([this] { Image1Click(); }, this);
        return true;
    }
    return TForm::eventFilter(watched, event);
}

REGISTER_WINDOW(THelpCenter)
