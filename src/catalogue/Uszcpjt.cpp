/*
 * Lets the user pick an image file, zoom it and cut out a small product picture, returned as JPEG
 * bytes. The loaded image stays unchanged in m_source, while m_shown is the zoomed copy on screen,
 * over which a fixed-size frame is dragged. Cropping or squeezing the whole image fills m_preview,
 * and finishing encodes that into Result. A caller runs the window modally and reads Result
 * afterwards; showing the window clears it, so empty bytes mean that nothing was chosen.
 */
#include "catalogue/Uszcpjt.h"

#include <QBuffer>
#include <QFileDialog>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

#include "platform/Modal.h"
#include "ui/GuardedConnect.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// ShowPictureCrop asks for the window by this class name, so it has to be registered under it.
REGISTER_WINDOW(Tszcpjt)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 700;
}  // namespace

namespace picturecrop {

// Scales an image to the fixed product size and encodes it as JPEG. The proportions are not kept,
// so a wide picture comes out squeezed. Converting to RGB32 first drops the alpha channel, which
// JPEG cannot hold. A null image gives empty bytes.
QByteArray ProductJpeg(const QImage &image) {
    const QImage small = image.convertToFormat(QImage::Format_RGB32)
                             .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "JPEG", kQuality);
    return bytes;
}

// In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4,
// where std::lround would give 3 and 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace picturecrop

// ---------------------------------------------------------------- frame

TCropFrame::TCropFrame(QWidget *picture) : QWidget(picture) {
    setObjectName(QStringLiteral("Shape1"));
    // The frame is a child of the picture label, so its position is in picture pixels and it
    // scrolls along with the picture. It has exactly the product size, so a crop needs no further
    // scaling.
    setGeometry(0, 0, picturecrop::kWidth, picturecrop::kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
}

// Keeps the frame inside the picture: a frame 100 wide in a picture 300 wide stops at x = 199. If
// the picture is smaller than the frame the upper limit turns negative, and the outer max still
// puts the frame at 0.
void TCropFrame::MoveWithin(int x, int y) {
    const QWidget *p = parentWidget();
    x = std::max(0, std::min(x, p->width() - width() - 1));
    y = std::max(0, std::min(y, p->height() - height() - 1));
    move(x, y);
}

void TCropFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QPen pen(QColor(255, 0, 0), 2, Qt::DashDotDotLine);
    p.setPen(pen);
    // A pen two pixels wide is centred on its line, so the rectangle is drawn one pixel inside to
    // keep the stroke from being cut off at the widget's edge.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TCropFrame::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    m_dragging = true;
    // Global coordinates are used because the frame moves under the mouse, and positions relative
    // to it would shift with every step.
    m_grab = e->globalPosition().toPoint();
}

void TCropFrame::mouseMoveEvent(QMouseEvent *e) {
    if (!m_dragging) return;
    const QPoint now = e->globalPosition().toPoint();
    const QPoint d = now - m_grab;
    // The grab point advances with every event, so each move adds only the latest difference.
    // Movement lost against an edge is not stored up, and the frame follows at once when the mouse
    // turns back.
    m_grab = now;
    MoveWithin(x() + d.x(), y() + d.y());
}

void TCropFrame::mouseReleaseEvent(QMouseEvent *) { m_dragging = false; }

// ---------------------------------------------------------------- window

Tszcpjt::Tszcpjt() : TCatalogueDialog(nullptr, QStringLiteral("szcpjt"), S("商品图片设置"), kW, kH, 0) {
    setWindowTitle(S("商品截取图片"));
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(16, 64, 700, 560);
    ScrollBox1->setStyleSheet(QStringLiteral("QScrollArea{background:#3a4250;border:1px solid #9aa7b8;}"));
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    // The pixmap is drawn one to one, so the frame's geometry can be used directly as a rectangle
    // in m_shown.
    Image1->setScaledContents(false);
    ScrollBox1->setWidget(Image1);
    // The label keeps the size RescalePicture gives it, and the area scrolls when that is larger
    // than the view.
    ScrollBox1->setWidgetResizable(false);
    Shape1 = new TCropFrame(Image1);
    Shape1->hide();

    const int x = 732, w = 252;
    auto *ops = new QGroupBox(S("图片操作"), this);
    ops->setObjectName(QStringLiteral("GroupBox1"));
    ops->setGeometry(x, 64, w, 250);
    ops->setStyleSheet(QStringLiteral("QGroupBox{font-size:16px;color:" TOUCH_TEXT ";border:1px solid " TOUCH_FIELD_BORDER ";"
                                      "border-radius:4px;margin-top:12px;}QGroupBox::title{left:10px;top:-2px;}"));
    Button1 = catui::Secondary(ops, QStringLiteral("Button1"), S("重新选择图片"), QRect(12, 26, 228, 40));
    Button2 = catui::Secondary(ops, QStringLiteral("Button2"), S("图片缩小"), QRect(12, 72, 110, 40));
    Button3 = catui::Secondary(ops, QStringLiteral("Button3"), S("图片放大"), QRect(130, 72, 110, 40));
    Button4 = catui::Secondary(ops, QStringLiteral("Button4"), S("实际尺寸"), QRect(12, 118, 110, 40));
    Button5 = catui::Secondary(ops, QStringLiteral("Button5"), S("适合屏幕"), QRect(130, 118, 110, 40));
    Label1 = new QLabel(QStringLiteral("Width: ( )"), ops);
    Label1->setGeometry(12, 166, 120, 32);
    Edit1 = catui::Edit(ops, QStringLiteral("Edit1"), QRect(132, 166, 108, 32));
    Label2 = new QLabel(QStringLiteral("Height: ( )"), ops);
    Label2->setGeometry(12, 206, 120, 32);
    Edit2 = catui::Edit(ops, QStringLiteral("Edit2"), QRect(132, 206, 108, 32));
    for (QLineEdit *e : {Edit1, Edit2}) {
        e->setReadOnly(true);
        e->setStyleSheet(e->styleSheet() + QStringLiteral("QLineEdit{font-size:15px;}"));
    }

    GroupBox2 = new QGroupBox(S("商品图片"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(x, 322, w, 128);
    GroupBox2->setStyleSheet(ops->styleSheet());
    Image3 = new QLabel(GroupBox2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry((w - picturecrop::kWidth) / 2, 28, picturecrop::kWidth, picturecrop::kHeight);
    Image3->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";border:1px solid " TOUCH_PRIMARY ";}"));

    Button6 = catui::Primary(this, QStringLiteral("Button6"), S("截图"), QRect(x, 460, 122, 46));
    Button7 = catui::Secondary(this, QStringLiteral("Button7"), S("使用原图"), QRect(x + 130, 460, 122, 46));
    Button8 = catui::Primary(this, QStringLiteral("Button8"), S("完成"), QRect(x, 512, w, 46));
    Button9 = catui::Primary(this, QStringLiteral("Button9"), S("保存"), QRect(x, 570, 122, 54));
    Button10 = catui::Secondary(this, QStringLiteral("Button10"), S("退出"), QRect(x + 130, 570, 122, 54));
    Button11 = catui::Secondary(this, QStringLiteral("Button11"), S("教学视频"), QRect(16, 636, 140, 44));
    // Stays hidden until ShowPreview has something to finish with.
    Button8->hide();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(166, 632, 818, 56);
    Memo1->setReadOnly(true);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#fff8e1;border:1px solid #e0c36a;font-size:14px;}"));
    Memo1->setPlainText(S("使用说明：1.选择图片后，用“图片缩小”“图片放大”调整大小；2.拖动红色虚线框到需要的位置，按“截图”；"
                          "或按“使用原图”把整张图片压缩为商品图片；3.按“保存”把图片交给商品设置。"));

    const std::pair<QPushButton *, void (Tszcpjt::*)()> handlers[] = {
        {Button1, &Tszcpjt::Button1Click}, {Button2, &Tszcpjt::Button2Click}, {Button3, &Tszcpjt::Button3Click},
        {Button4, &Tszcpjt::Button4Click}, {Button5, &Tszcpjt::Button5Click}, {Button6, &Tszcpjt::Button6Click},
        {Button7, &Tszcpjt::Button7Click}, {Button8, &Tszcpjt::Button8Click}, {Button9, &Tszcpjt::Button9Click}};
    for (const auto &[button, handler] : handlers)
        OnClick(button, this, [this, h = handler] { (this->*h)(); });
    connect(Button10, &QPushButton::clicked, this, [this] { close(); });
}

// The same window object is shown again and again, so everything from the last use is reset here.
// Clearing Result matters most: it is what makes a cancelled showing return nothing.
void Tszcpjt::FormShow() {
    Result.clear();
    SourceFile.clear();
    m_source = m_shown = m_preview = QImage();
    Image1->clear();
    Image1->resize(0, 0);
    Shape1->hide();
    Image3->clear();
    Button8->hide();
    Label1->setText(QStringLiteral("Width: ( )"));
    Label2->setText(QStringLiteral("Height: ( )"));
    Edit1->clear();
    Edit2->clear();
    // the file dialog comes once the window is on the screen
    QTimer::singleShot(0, this, [this] {
        // By the time the timer fires the window may have been closed again, hence the visibility
        // test. AskForFile lets the window be shown without the file dialog.
        if (isVisible() && AskForFile) Guard([this] { Button1Click(); }, this);
    });
}

// Reads an image and shows it fitted to the view. A file that cannot be read is reported and
// leaves the picture loaded before in place.
bool Tszcpjt::LoadFile(const QString &path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so photos taken sideways come out upright; it
    // has to be set before reading.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        catui::Info(this, S("无法读取该图片文件：") + reader.errorString());
        return false;
    }
    // Must be set before Button5Click, because RescalePicture does nothing while the path is
    // empty.
    SourceFile = path;
    m_source = image.convertToFormat(QImage::Format_RGB32);
    Label1->setText(QStringLiteral("Width: (%1)").arg(m_source.width()));
    Label2->setText(QStringLiteral("Height: (%1)").arg(m_source.height()));
    Shape1->show();
    Button5Click();
    return true;
}

// Shows the picture at the given size. It scales from m_source and not from m_shown, so repeated
// zooming does not add up blur.
void Tszcpjt::RescalePicture(int w, int h) {
    if (SourceFile.isEmpty() || m_source.isNull()) return;
    // Fitting a very flat picture can give a height of zero or less, so both sides are held at one
    // pixel or more.
    w = std::max(w, 1);
    h = std::max(h, 1);
    m_shown = m_source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Image1->setPixmap(QPixmap::fromImage(m_shown));
    Image1->resize(m_shown.size());
    Edit1->setText(QString::number(w));
    Edit2->setText(QString::number(h));
    // The picture may have shrunk below the frame's position, so the frame is pulled back inside.
    Shape1->MoveWithin(Shape1->x(), Shape1->y());
}

// Decides each direction on its own, so a low, wide picture is centred vertically and still
// scrolls sideways. With zeroOtherwise the view also returns to the top-left corner; shrinking
// passes false and leaves the scroll position alone.
void Tszcpjt::CentreSmaller(bool zeroOtherwise) {
    // the scroll area keeps its widget at the top-left; a smaller picture
    // is centred through the area's alignment
    Qt::Alignment a;
    const QSize area = ScrollBox1->viewport()->size();
    a |= m_shown.width() < area.width() ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= m_shown.height() < area.height() ? Qt::AlignVCenter : Qt::AlignTop;
    ScrollBox1->setAlignment(a);
    if (zeroOtherwise) {
        ScrollBox1->horizontalScrollBar()->setValue(0);
        ScrollBox1->verticalScrollBar()->setValue(0);
    }
}

void Tszcpjt::Button1Click() {
    QFileDialog dlg(this, S("选择图片"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(S("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif)"));
    if (modal::RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    LoadFile(dlg.selectedFiles().first());
}

// Shrinks by a tenth, for example from 500 x 400 to 450 x 360. The step is refused when the result
// would be smaller than the frame in either direction, so that the frame can still lie wholly on
// the picture.
void Tszcpjt::Button2Click() {
    if (m_shown.isNull()) return;
    if (!(Shape1->width() < m_shown.width() && Shape1->height() < m_shown.height())) return;
    const int w = picturecrop::RoundHalfEven(m_shown.width() * 0.9);
    const int h = picturecrop::RoundHalfEven(m_shown.height() * 0.9);
    if (w < Shape1->width() || h < Shape1->height()) return;
    RescalePicture(w, h);
    CentreSmaller(false);
}

// Enlarging does not exactly undo shrinking: 500 becomes 550, and one step down from there gives
// 495.
void Tszcpjt::Button3Click() {
    if (m_shown.isNull()) return;
    RescalePicture(picturecrop::RoundHalfEven(m_shown.width() * 1.1), picturecrop::RoundHalfEven(m_shown.height() * 1.1));
    CentreSmaller(true);
}

void Tszcpjt::Button4Click() {
    if (m_source.isNull()) return;
    RescalePicture(m_source.width(), m_source.height());
    CentreSmaller(true);
}

// Fits the width only, so a tall picture still has to be scrolled. With the area 700 wide, a 1400
// x 1050 source is shown at 696 x 521: 700 * 1050 / 1400 is 525, and 4 comes off each side. The
// division is done in double to keep the fraction until rounding.
void Tszcpjt::Button5Click() {
    if (m_source.isNull()) return;
    const int area = ScrollBox1->width();
    const int w = area - 4;
    const int h = picturecrop::RoundHalfEven(double(area) * m_source.height() / m_source.width()) - 4;
    RescalePicture(w, h);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
}

// m_preview keeps the image as it was given, and only the copy in the label is scaled. From here
// on the finish button is available.
void Tszcpjt::ShowPreview(const QImage &image) {
    m_preview = image;
    Image3->setPixmap(QPixmap::fromImage(image.scaled(Image3->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    Button8->show();
}

void Tszcpjt::Button6Click() {
    if (m_shown.isNull()) return;
    // Cuts from the zoomed picture, so the crop holds what the user sees inside the frame. Where
    // the frame reaches past the picture, copy fills in zero pixels.
    ShowPreview(m_shown.copy(Shape1->geometry()));
}

// Uses the whole source whatever the zoom or the frame. Encoding and decoding it once lets the
// preview show the squeezing and the compression.
void Tszcpjt::Button7Click() {
    if (m_source.isNull()) return;
    QImage squeezed;
    squeezed.loadFromData(picturecrop::ProductJpeg(m_source), "JPEG");
    ShowPreview(squeezed);
}

// Sets Result before ending the modal loop, because the caller reads it as soon as ShowModal
// returns.
void Tszcpjt::Button8Click() {
    if (m_preview.isNull()) return;
    Result = picturecrop::ProductJpeg(m_preview);
    SetModalResult(QDialog::Accepted);
}

// Finishes in the same way as Button8Click, but tells the user when there is no preview yet, since
// this button is visible from the start.
void Tszcpjt::Button9Click() {
    if (m_preview.isNull()) {
        catui::Info(this, S("请先截取图片再保存"));
        return;
    }
    Button8Click();
}

// The cast relies on the name being registered for this very class. The modal result need not be
// looked at: Result is filled only on finishing and is empty otherwise.
QByteArray ShowPictureCrop() {
    auto *w = static_cast<Tszcpjt *>(EnsureWindow(QStringLiteral("Tszcpjt")));
    w->ShowModal();
    return w->Result;
}
