#pragma once
// The product picture crop "商品图片设置": the user cuts a 158 x 89 piece
// out of a zoomed view of a picture file with a movable red frame, or takes
// the whole picture squeezed, and hands the product editor a JPEG of exactly
// 158 x 89 pixels at quality 60. Everything happens in memory: no file is
// written beside the source.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QGroupBox;
class QPlainTextEdit;

namespace picturecrop {
inline constexpr int kWidth = 158, kHeight = 89, kQuality = 60;
// The picture stretched to 158 x 89 and encoded as JPEG at quality 60.
QByteArray ProductJpeg(const QImage &image);
// A half rounds to the even number.
int RoundHalfEven(double v);
}  // namespace picturecrop

// The red dash-dot-dot frame the user drags over the picture; it stays
// inside its parent (the shown picture).
class TCropFrame : public QWidget {
    Q_OBJECT
public:
    explicit TCropFrame(QWidget *picture);
    // Moves the frame to (x, y), kept inside the picture.
    void MoveWithin(int x, int y);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool m_dragging = false;
    QPoint m_grab;
};

class Tszcpjt : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszcpjt();

    QString SourceFile;
    QScrollArea *pictureView;
    QLabel *picture;        // the shown picture
    TCropFrame *cropFrame;    // the crop frame
    QGroupBox *previewGroup;  // "商品图片"
    QLabel *preview;        // the preview
    QLabel *widthLabel, *heightLabel;    // "Width: (w)", "Height: (h)"
    QLineEdit *widthEdit, *heightEdit;   // current display size
    QPlainTextEdit *usageNote;      // the usage note
    QPushButton *choosePictureButton, *zoomOutButton, *zoomInButton, *actualSizeButton, *fitScreenButton;  // 重新选择图片 缩小 放大 实际尺寸 适合屏幕
    QPushButton *cropButton, *wholePictureButton, *finishButton, *saveButton, *exitButton, *tutorialButton;  // 截图 使用原图 完成 保存 退出 教学视频

    QByteArray Result;  // the JPEG handed to the editor
    bool AskForFile = true;  // showing opens the file dialog (tests load a file themselves)

    void FormShow() override;
    // Loads a picture file into the view (what the file dialog's choice does);
    // false when Qt cannot read it.
    bool LoadFile(const QString &path);
    void RescalePicture(int w, int h);
    void choosePictureClicked();
    void zoomOutClicked();
    void zoomInClicked();
    void actualSizeClicked();
    void fitScreenClicked();
    void cropClicked();
    void wholePictureClicked();
    void finishClicked();
    void saveClicked();

    QSize NaturalSize() const { return m_source.size(); }
    QSize ShownSize() const { return m_shown.size(); }
    QImage Preview() const { return m_preview; }

private:
    void buildPictureView();
    QGroupBox *buildOperations();
    void buildPreview(const QString &groupStyle);
    void buildButtons();
    void buildUsageNote();
    void connectControls();
    void ShowPreview(const QImage &image);
    void CentreSmaller(bool zeroOtherwise);
    QImage m_source, m_shown, m_preview;
};

inline constexpr LazyWindow<Tszcpjt> szcpjt{};

// Opens the crop dialog; the 158 x 89 JPEG chosen, or empty when the user
// left without saving.
QByteArray ShowPictureCrop();
