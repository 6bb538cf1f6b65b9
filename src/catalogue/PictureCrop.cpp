/*
 * Lets the user turn an image file into a product picture of fixed size, returned as JPEG bytes.
 * LoadFile fills m_source, and the zoom handlers derive m_shown from it through RescalePicture.
 * Cropping cuts from m_shown while using the whole picture starts from m_source; both put their
 * outcome in m_preview. Only finishClicked turns m_preview into Result, so leaving the window any
 * other way gives the caller an empty array.
 */
#include "catalogue/PictureCrop.h"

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

// ShowPictureCrop asks for the window by this same name and casts the answer to this class, so the
// two must stay in step.
REGISTER_WINDOW(Tszcpjt)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 700;
constexpr int kSideX = 732, kSideW = 252;  // the column of controls beside the picture
}  // namespace

namespace picturecrop {

// Stretches to the exact product size without keeping proportions, so an image of another shape
// comes out distorted. RGB32 comes first because JPEG has no transparency.
QByteArray ProductJpeg(const QImage &image) {
    const QImage small = image.convertToFormat(QImage::Format_RGB32)
                             .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "JPEG", kQuality);
    return bytes;
}

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace picturecrop

// ---------------------------------------------------------------- frame

TCropFrame::TCropFrame(QWidget *picture) : QWidget(picture) {
    // The frame is a child of the picture label, so its position is in pixels of the shown picture
    // and it scrolls along. cropClicked relies on this when it passes the geometry straight to
    // copy.
    setObjectName(QStringLiteral("cropFrame"));
    setGeometry(0, 0, picturecrop::kWidth, picturecrop::kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
}

// Keeps the frame inside the picture, one pixel short of the right and bottom edges: a frame 120
// wide on a picture 300 wide stops at x 179. The outer max pins it to 0 when the picture is
// smaller than the frame.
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
    // The two-pixel pen straddles the outline, so the rectangle is inset by one to keep the whole
    // line inside the widget.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TCropFrame::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    m_dragging = true;
    // Screen coordinates, because the frame moves under the mouse during the drag and local
    // positions would shift with it.
    m_grab = e->globalPosition().toPoint();
}

void TCropFrame::mouseMoveEvent(QMouseEvent *e) {
    if (!m_dragging) return;
    const QPoint now = e->globalPosition().toPoint();
    const QPoint d = now - m_grab;
    // Updated even when MoveWithin holds the frame at an edge. After overshooting, the frame
    // therefore turns back as soon as the mouse does, without first making up the overshoot.
    m_grab = now;
    MoveWithin(x() + d.x(), y() + d.y());
}

void TCropFrame::mouseReleaseEvent(QMouseEvent *) { m_dragging = false; }

// ---------------------------------------------------------------- window

Tszcpjt::Tszcpjt() : TCatalogueDialog(nullptr, QStringLiteral("szcpjt"), S("商品图片设置"), kW, kH, 0) {
    setWindowTitle(S("商品截取图片"));
    buildPictureView();
    // The group returned by buildOperations lends its style to the preview group, so it must be
    // built first. connectControls comes last because it reads the button pointers set by the
    // other builders.
    buildPreview(buildOperations()->styleSheet());
    buildButtons();
    buildUsageNote();
    connectControls();
}

// The picture in its scroll area with the crop frame over it.
void Tszcpjt::buildPictureView() {
    pictureView = new QScrollArea(this);
    pictureView->setObjectName(QStringLiteral("pictureView"));
    pictureView->setGeometry(16, 64, 700, 560);
    pictureView->setStyleSheet(QStringLiteral("QScrollArea{background:#3a4250;border:1px solid #9aa7b8;}"));
    pictureView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture = new QLabel;
    picture->setObjectName(QStringLiteral("picture"));
    picture->setScaledContents(false);
    // The scroll area takes ownership of the label, which was created without a parent.
    pictureView->setWidget(picture);
    // The label must keep the size RescalePicture gives it; a resizable widget would be stretched
    // to the viewport and no longer match the pixels of m_shown.
    pictureView->setWidgetResizable(false);
    cropFrame = new TCropFrame(picture);
    cropFrame->hide();
}

// The zoom buttons and the shown size; returns the group.
QGroupBox *Tszcpjt::buildOperations() {
    const int x = kSideX, w = kSideW;
    auto *ops = new QGroupBox(S("图片操作"), this);
    ops->setObjectName(QStringLiteral("operationsGroup"));
    ops->setGeometry(x, 64, w, 250);
    ops->setStyleSheet(QStringLiteral("QGroupBox{font-size:16px;color:" TOUCH_TEXT ";border:1px solid " TOUCH_FIELD_BORDER ";"
                                      "border-radius:4px;margin-top:12px;}QGroupBox::title{left:10px;top:-2px;}"));
    choosePictureButton = catui::Secondary(ops, QStringLiteral("choosePictureButton"), S("重新选择图片"), QRect(12, 26, 228, 40));
    zoomOutButton = catui::Secondary(ops, QStringLiteral("zoomOutButton"), S("图片缩小"), QRect(12, 72, 110, 40));
    zoomInButton = catui::Secondary(ops, QStringLiteral("zoomInButton"), S("图片放大"), QRect(130, 72, 110, 40));
    actualSizeButton = catui::Secondary(ops, QStringLiteral("actualSizeButton"), S("实际尺寸"), QRect(12, 118, 110, 40));
    fitScreenButton = catui::Secondary(ops, QStringLiteral("fitScreenButton"), S("适合屏幕"), QRect(130, 118, 110, 40));
    widthLabel = new QLabel(QStringLiteral("Width: ( )"), ops);
    widthLabel->setGeometry(12, 166, 120, 32);
    widthEdit = catui::Edit(ops, QStringLiteral("widthEdit"), QRect(132, 166, 108, 32));
    heightLabel = new QLabel(QStringLiteral("Height: ( )"), ops);
    heightLabel->setGeometry(12, 206, 120, 32);
    heightEdit = catui::Edit(ops, QStringLiteral("heightEdit"), QRect(132, 206, 108, 32));
    for (QLineEdit *e : {widthEdit, heightEdit}) {
        // Display only: the size changes through the zoom buttons, and RescalePicture writes the
        // numbers here.
        e->setReadOnly(true);
        e->setStyleSheet(e->styleSheet() + QStringLiteral("QLineEdit{font-size:15px;}"));
    }
    return ops;
}

// The product picture as it will be saved.
void Tszcpjt::buildPreview(const QString &groupStyle) {
    const int x = kSideX, w = kSideW;
    previewGroup = new QGroupBox(S("商品图片"), this);
    previewGroup->setObjectName(QStringLiteral("previewGroup"));
    previewGroup->setGeometry(x, 322, w, 128);
    previewGroup->setStyleSheet(groupStyle);
    preview = new QLabel(previewGroup);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setGeometry((w - picturecrop::kWidth) / 2, 28, picturecrop::kWidth, picturecrop::kHeight);
    preview->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";border:1px solid " TOUCH_PRIMARY ";}"));
}

// Crop, whole picture, finish, save, exit and the tutorial.
void Tszcpjt::buildButtons() {
    const int x = kSideX, w = kSideW;
    cropButton = catui::Primary(this, QStringLiteral("cropButton"), S("截图"), QRect(x, 460, 122, 46));
    wholePictureButton = catui::Secondary(this, QStringLiteral("wholePictureButton"), S("使用原图"), QRect(x + 130, 460, 122, 46));
    finishButton = catui::Primary(this, QStringLiteral("finishButton"), S("完成"), QRect(x, 512, w, 46));
    saveButton = catui::Primary(this, QStringLiteral("saveButton"), S("保存"), QRect(x, 570, 122, 54));
    exitButton = catui::Secondary(this, QStringLiteral("exitButton"), S("退出"), QRect(x + 130, 570, 122, 54));
    tutorialButton = catui::Secondary(this, QStringLiteral("tutorialButton"), S("教学视频"), QRect(16, 636, 140, 44));
    // Stays hidden until ShowPreview has something to finish.
    finishButton->hide();
}

void Tszcpjt::buildUsageNote() {
    usageNote = new QPlainTextEdit(this);
    usageNote->setObjectName(QStringLiteral("usageNote"));
    usageNote->setGeometry(166, 632, 818, 56);
    usageNote->setReadOnly(true);
    usageNote->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#fff8e1;border:1px solid #e0c36a;font-size:14px;}"));
    usageNote->setPlainText(S("使用说明：1.选择图片后，用“图片缩小”“图片放大”调整大小；2.拖动红色虚线框到需要的位置，按“截图”；"
                          "或按“使用原图”把整张图片压缩为商品图片；3.按“保存”把图片交给商品设置。"));
}

void Tszcpjt::connectControls() {
    const std::pair<QPushButton *, void (Tszcpjt::*)()> handlers[] = {
        {choosePictureButton, &Tszcpjt::choosePictureClicked}, {zoomOutButton, &Tszcpjt::zoomOutClicked}, {zoomInButton, &Tszcpjt::zoomInClicked},
        {actualSizeButton, &Tszcpjt::actualSizeClicked}, {fitScreenButton, &Tszcpjt::fitScreenClicked}, {cropButton, &Tszcpjt::cropClicked},
        {wholePictureButton, &Tszcpjt::wholePictureClicked}, {finishButton, &Tszcpjt::finishClicked}, {saveButton, &Tszcpjt::saveClicked}};
    // The member pointer is copied into the lambda, as the handlers array is gone once this method
    // returns.
    for (const auto &[button, handler] : handlers)
        OnClick(button, this, [this, h = handler] { (this->*h)(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
}

// Resets everything an earlier showing may have left, above all Result, which would otherwise be
// returned again after a plain exit.
void Tszcpjt::FormShow() {
    Result.clear();
    SourceFile.clear();
    m_source = m_shown = m_preview = QImage();
    picture->clear();
    picture->resize(0, 0);
    cropFrame->hide();
    preview->clear();
    finishButton->hide();
    widthLabel->setText(QStringLiteral("Width: ( )"));
    heightLabel->setText(QStringLiteral("Height: ( )"));
    widthEdit->clear();
    heightEdit->clear();
    // the file dialog comes once the window is on the screen
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed before the timer fires, hence the visibility test;
        // AskForFile turns the automatic dialog off.
        if (isVisible() && AskForFile) Guard([this] { choosePictureClicked(); }, this);
    });
}

// Replaces the current picture only after a successful read; on failure the earlier one stays
// loaded and usable.
bool Tszcpjt::LoadFile(const QString &path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so width and height below are those of the
    // upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        catui::Info(this, S("无法读取该图片文件：") + reader.errorString());
        return false;
    }
    // Must be set before fitScreenClicked, since RescalePicture does nothing while the path is
    // empty.
    SourceFile = path;
    m_source = image.convertToFormat(QImage::Format_RGB32);
    widthLabel->setText(QStringLiteral("Width: (%1)").arg(m_source.width()));
    heightLabel->setText(QStringLiteral("Height: (%1)").arg(m_source.height()));
    cropFrame->show();
    fitScreenClicked();
    return true;
}

void Tszcpjt::RescalePicture(int w, int h) {
    if (SourceFile.isEmpty() || m_source.isNull()) return;
    // The fitted height can reach zero for a very flat picture: 2000 x 10 gives 700 * 10 / 2000 =
    // 3.5, rounded to 4, less 4 is 0, raised here to 1.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Scales from the source each time, not from m_shown, so repeated zooming does not pile up
    // blur.
    m_shown = m_source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture->setPixmap(QPixmap::fromImage(m_shown));
    picture->resize(m_shown.size());
    widthEdit->setText(QString::number(w));
    heightEdit->setText(QString::number(h));
    // The label has its new size by now; a frame left outside a shrunken picture is pulled back
    // in.
    cropFrame->MoveWithin(cropFrame->x(), cropFrame->y());
}

// Decides each direction separately, so a wide, low picture is centred only vertically. With
// zeroOtherwise the view also returns to the top-left corner; zooming out passes false to leave
// the scroll position alone.
void Tszcpjt::CentreSmaller(bool zeroOtherwise) {
    // the scroll area keeps its widget at the top-left; a smaller picture
    // is centred through the area's alignment
    Qt::Alignment a;
    const QSize area = pictureView->viewport()->size();
    a |= m_shown.width() < area.width() ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= m_shown.height() < area.height() ? Qt::AlignVCenter : Qt::AlignTop;
    pictureView->setAlignment(a);
    if (zeroOtherwise) {
        pictureView->horizontalScrollBar()->setValue(0);
        pictureView->verticalScrollBar()->setValue(0);
    }
}

void Tszcpjt::choosePictureClicked() {
    QFileDialog dlg(this, S("选择图片"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(S("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif)"));
    if (modal::RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    LoadFile(dlg.selectedFiles().first());
}

void Tszcpjt::zoomOutClicked() {
    if (m_shown.isNull()) return;
    // Checked before and after the step, so zooming out never makes the picture smaller than the
    // frame. With a frame 120 wide, a picture 130 wide would drop to 117 and is left as it is.
    if (!(cropFrame->width() < m_shown.width() && cropFrame->height() < m_shown.height())) return;
    const int w = picturecrop::RoundHalfEven(m_shown.width() * 0.9);
    const int h = picturecrop::RoundHalfEven(m_shown.height() * 0.9);
    if (w < cropFrame->width() || h < cropFrame->height()) return;
    RescalePicture(w, h);
    CentreSmaller(false);
}

void Tszcpjt::zoomInClicked() {
    if (m_shown.isNull()) return;
    // Steps work on the shown size, so zooming in does not exactly undo zooming out: 1000 goes to
    // 900, then to 990.
    RescalePicture(picturecrop::RoundHalfEven(m_shown.width() * 1.1), picturecrop::RoundHalfEven(m_shown.height() * 1.1));
    CentreSmaller(true);
}

void Tszcpjt::actualSizeClicked() {
    if (m_source.isNull()) return;
    RescalePicture(m_source.width(), m_source.height());
    CentreSmaller(true);
}

void Tszcpjt::fitScreenClicked() {
    if (m_source.isNull()) return;
    const int area = pictureView->width();
    const int w = area - 4;
    // Fits the width only: in the 700 wide area a 1600 x 1200 picture becomes 696 x 521, while a
    // tall one still scrolls vertically. The conversion to double avoids integer division.
    const int h = picturecrop::RoundHalfEven(double(area) * m_source.height() / m_source.width()) - 4;
    RescalePicture(w, h);
    pictureView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pictureView->horizontalScrollBar()->setValue(0);
    pictureView->verticalScrollBar()->setValue(0);
}

void Tszcpjt::ShowPreview(const QImage &image) {
    // Keeps the image at its own size for finishClicked; only the label gets the scaled copy.
    m_preview = image;
    preview->setPixmap(QPixmap::fromImage(image.scaled(preview->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    finishButton->show();
}

void Tszcpjt::cropClicked() {
    if (m_shown.isNull()) return;
    // Cuts what the frame covers at the current zoom, so zooming chooses how much of the scene
    // fits. Where the frame reaches past a smaller picture, copy fills the rest with black.
    ShowPreview(m_shown.copy(cropFrame->geometry()));
}

void Tszcpjt::wholePictureClicked() {
    if (m_source.isNull()) return;
    QImage squeezed;
    // Decoded back from the JPEG so the preview shows the stretching and compression. It starts
    // from the source, so zoom and frame position have no effect.
    squeezed.loadFromData(picturecrop::ProductJpeg(m_source), "JPEG");
    ShowPreview(squeezed);
}

void Tszcpjt::finishClicked() {
    if (m_preview.isNull()) return;
    // Filled before the modal result ends the dialog, because ShowPictureCrop reads it right after
    // ShowModal returns.
    Result = picturecrop::ProductJpeg(m_preview);
    SetModalResult(QDialog::Accepted);
}

void Tszcpjt::saveClicked() {
    // finishClicked would return silently here; this button stays visible from the start, so it
    // tells the user what is missing.
    if (m_preview.isNull()) {
        catui::Info(this, S("请先截取图片再保存"));
        return;
    }
    finishClicked();
}

// Runs the dialog and returns the JPEG bytes; callers must treat an empty array as "no picture
// chosen". The window has to outlive ShowModal, as Result is read from it afterwards.
QByteArray ShowPictureCrop() {
    auto *w = static_cast<Tszcpjt *>(EnsureWindow(QStringLiteral("Tszcpjt")));
    w->ShowModal();
    return w->Result;
}
