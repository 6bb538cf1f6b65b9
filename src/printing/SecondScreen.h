#pragma once
// The customer's second screen: the open order with its figures, the
// payment figures during checkout, the day's five best sellers and the
// current product's picture; with an empty order a slide show of pictures
// and videos over the whole screen. It only displays what others write.
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QScreen;
class QTableView;
class QTimer;
class TADOConnection;

namespace secondscreen {
// The names of the day's best sellers (settled lines of `businessDate`,
// summed quantity, equal sums by name), at most five.
QStringList SalesRanking(TADOConnection *conn, const QString &businessDate);
// "第一名：" ... "第五名："
QString RankPrefix(int place);
// The system's version text ("6.2.9200" plays no videos); the main window
// fills it at start, tests set it.
std::function<QString()> &WindowsVersionText();
}  // namespace secondscreen

// The video player behind the slide show. Failures are the player's to
// swallow: it reports a video it cannot open or play through `failed`.
class AdPlayer {
public:
    virtual ~AdPlayer() = default;
    virtual bool Loaded() const = 0;            // a video file is open
    virtual void Open(const QString &file, QWidget *display) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual void Rewind() = 0;
    virtual qint64 Position() const = 0;
    virtual qint64 Length() const = 0;
    // Called by the player when a video reaches its end.
    std::function<void()> notify;
    // Called by the player when the open video cannot be played.
    std::function<void()> failed;
};
// The player the window uses (tests may install their own; nullptr: the
// Qt Multimedia player).
void SetAdPlayerFactory(std::function<AdPlayer *()> factory);
// The Qt Multimedia player: QMediaPlayer showing in a video widget over the
// display panel. The ffmpeg backend is used unless QT_MEDIA_BACKEND says
// otherwise.
AdPlayer *NewVideoAdPlayer();

// "副屏": the customer's second screen.
class TfpggN : public TForm {
    Q_OBJECT
public:
    TfpggN();
    ~TfpggN() override;

    int AdIndex = 0;
    QTimer *slideTimer;

    QWidget *videoPanel;    // video panel (black)
    QWidget *picturePanel;  // picture panel (white)
    QLabel *slidePicture;   // slide picture
    QWidget *wipeCover;     // wipe cover
    QWidget *orderColumn;   // order column
    QLabel *shopName;       // "Quilla餐厅"
    QTableView *lineGrid;
    QLabel *lineCount, *discount, *total, *memberCard, *memberName;
    QLabel *due, *received, *change, *paymentMethod;
    QLabel *rankingTitle;    // "——本店当日销售排行——"
    QLabel *rank1, *rank2, *rank3, *rank4, *rank5;
    QWidget *productPanel;       // product panel
    QLabel *productPicture;      // product picture
    QLabel *productName;         // product name
    QLineEdit *pictureNameEdit;  // hidden mcr of the current line

    AdPlayer *Player() const { return m_player; }
    int WipeSteps() const { return m_wipeSteps; }

    void FormShow() override;
    void FormClose() override;
    // Puts the window on `monitor`, over its whole area.
    void PlaceOn(QScreen *monitor);
    bool ShowNextAd();
    void slideTimerFired();
    void videoEnded();
    // A video that cannot be played: the show moves on.
    void videoFailed();
    void WipeInPicture();
    void pictureNameChanged();
    void RefreshSalesRanking();
    // The payment figures of checkout (empty texts clear them).
    void ShowPayment(const QString &dueText, const QString &receivedText, const QString &changeText, const QString &method);
    // Rebinds the grid and the product to the order lines of the shop mode.
    void BindLines();

private:
    QLabel *Rank(int i) const;
    // The picture panel in front and the video panel hidden (with it the
    // video's surface, which no widget can cover).
    void ShowPicturePanel();
    AdPlayer *m_player = nullptr;
    int m_wipeSteps = 0;
    int m_failuresInRow = 0;
    QMetaObject::Connection m_lineNames;
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildOrderColumn();
    void buildPaymentAndRanking();
    void buildProductPanel();
    void buildMediaPanels();
};

inline constexpr LazyWindow<TfpggN> fpggN{};
