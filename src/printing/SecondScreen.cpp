/*
 * Drives the customer-facing window: current order lines, payment figures, the day's best sellers,
 * a product picture and a rotating show of pictures and videos. FormShow binds the order data and
 * starts the show; after that a timer, the end of a video or its failure leads to ShowNextAd,
 * which shows the entry at AdIndex and moves the index on. Videos run through an AdPlayer, which
 * reports back through its notify and failed callbacks. The media panels fill the window, so the
 * order and product panels must be raised again whenever the picture panel comes to the front.
 */
#include "printing/SecondScreen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "ui/DbControls.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(TfpggN)

namespace secondscreen {

// Ranks by quantity sold, not by money, and returns at most five names, best first. Equal
// quantities are ordered by name, so the ranking does not jump between refreshes.
QStringList SalesRanking(TADOConnection *conn, const QString &businessDate) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select mc, sum(sl) as sl from cp where qr='已落单' and rqs=:rqs and sl<>0 "
                            "group by mc order by sum(sl) desc, mc limit 5"));
    q.Param(QStringLiteral("rqs"), businessDate.trimmed());
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next()) names << q["mc"].AsString().trimmed();
    return names;
}

// Places count from 1, unlike the label index of Rank; anything outside 1 to 5 gives an empty
// string.
QString RankPrefix(int place) {
    static const char *const prefixes[] = {"第一名：", "第二名：", "第三名：", "第四名：", "第五名："};
    return place >= 1 && place <= 5 ? QString::fromUtf8(prefixes[place - 1]) : QString();
}

// Returns a reference to the stored function, so assigning to the result installs it. While it is
// unset, ShowNextAd skips the version test and plays videos.
std::function<QString()> &WindowsVersionText() {
    static std::function<QString()> f;
    return f;
}

}  // namespace secondscreen

namespace {
// Logs the failure being handled: the customer's screen shows no box, it
// carries on with the next picture or video.
void LogAdFailure(const char *doing) {
    // Rethrows the current exception to find its type, so this may be called only from inside a
    // catch block; with no exception active, the bare throw would end the program.
    try {
        throw;
    } catch (const std::exception &e) {
        qWarning("second screen: %s failed (%s); the ads carry on", doing, e.what());
    } catch (...) {
        qWarning("second screen: %s failed; the ads carry on", doing);
    }
}

// Held inside a function so that it exists at first use, whatever order the static objects of the
// program are built in.
std::function<AdPlayer *()> &Factory() {
    static std::function<AdPlayer *()> f;
    return f;
}

// QMediaPlayer in a video widget laid over the display panel. The player is
// made when the first video opens: making it loads the media backend, which
// lists every codec it knows, on every start of a till that may never show
// a video.
class VideoAdPlayer : public AdPlayer {
public:
    VideoAdPlayer() = default;
    // The player goes first because it still refers to the video widget and the file. Its pending
    // single-shot calls use it as their context and so vanish with it.
    ~VideoAdPlayer() override {
        delete m_player;
        delete m_video;
        delete m_file;
    }
    bool Loaded() const override { return m_loaded; }
    void Open(const QString &file, QWidget *display) override {
        // the player (and with it the backend) before the video widget,
        // which would otherwise start the default backend
        Player();
        // Clears the marks of the previous video, so that this one can report its own end or
        // failure.
        m_ended = false;
        m_failed = false;
        // The widget is kept from one video to the next and made anew only when the panel differs.
        // With a null display and no widget yet, none is made.
        if (display && (!m_video || m_video->parentWidget() != display)) {
            delete m_video;
            m_video = new QVideoWidget(display);
            m_video->setObjectName(QStringLiteral("VideoWidget"));
            m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_video->setStyleSheet(QStringLiteral("background:#000000;"));
            Player()->setVideoOutput(m_video);
            // The video's surface is a window of its own laid over the
            // screen: it keeps to the panel's size so that it never covers
            // the order column when the panel shrinks.
            display->installEventFilter(&m_fit);
            m_fit.video = m_video;
        }
        if (m_video) {
            m_video->setGeometry(0, 0, display ? display->width() : 0, display ? display->height() : 0);
            m_video->show();
        }
        // Set before the file is opened, because Fail ignores a player that is not loaded and a
        // file that cannot be opened would then go unreported.
        m_loaded = true;
        // The player reads the file through a QFile: given the file's URL,
        // the ffmpeg backend cannot open a name with Chinese characters.
        ReleaseFile();
        m_file = new QFile(file);
        if (!m_file->open(QIODevice::ReadOnly)) {
            Fail();
            return;
        }
        // The data comes from the open file; the URL only tells the player what the source is
        // called.
        Player()->setSourceDevice(m_file, QUrl::fromLocalFile(file));
        if (!m_player->isAvailable()) Fail();
    }
    void Play() override {
        // Does nothing after a failed Open, since Fail has cleared m_loaded. The caller can
        // therefore run Open, Rewind and Play in a row without checking in between.
        if (m_loaded) Player()->play();
    }
    void Stop() override {
        if (m_player) m_player->stop();
        // The video stays loaded after a stop, so Play can start it again; Close is what lets go
        // of the file.
        m_ended = false;
    }
    void Close() override {
        // The source is dropped before ReleaseFile deletes the file that the player reads from.
        if (m_player) {
            m_player->stop();
            m_player->setSource(QUrl());
        }
        ReleaseFile();
        // a closed player's surface would keep its last frame on screen
        if (m_video) m_video->hide();
        m_loaded = false;
        m_ended = false;
    }
    void Rewind() override {
        if (m_player) m_player->setPosition(0);
        m_ended = false;
    }
    // At the end of a video the length itself is returned, so that the window's test of position
    // against length holds even if the backend stops a little short of it.
    qint64 Position() const override { return m_ended ? Length() : m_player ? m_player->position() : 0; }
    qint64 Length() const override { return m_player ? m_player->duration() : 0; }

private:
    QMediaPlayer *Player() {
        if (m_player) return m_player;
        // The ffmpeg backend plays .wmv with the libraries Qt Multimedia
        // itself depends on; GStreamer would need extra codec packages.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        // Comes after the environment variable is set, since Qt chooses the media backend when it
        // is first needed. A backend already named in the environment is left as it is.
        m_player = new QMediaPlayer;
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia) {
                m_ended = true;
                // After the player's own signal has returned: the window
                // opens the next video on this player.
                QTimer::singleShot(0, m_player, [this] {
                    // The mark is checked again because Stop, Open, Rewind or Close may have run
                    // between the signal and this call, and the old end must then not advance the
                    // show.
                    if (notify && m_ended) notify();
                });
            } else if (s == QMediaPlayer::InvalidMedia) {
                Fail();
            }
        });
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error e, const QString &) {
                             if (e != QMediaPlayer::NoError) Fail();
                         });
        return m_player;
    }
    // Reported once per video, after the player's own signal has returned.
    void Fail() {
        // One bad video can raise both InvalidMedia and errorOccurred. The first call sets the
        // marks and the later ones return here, so the window counts a single failure.
        if (m_failed || !m_loaded) return;
        m_failed = true;
        m_loaded = false;
        // A failure inside Open thus reaches the window only after ShowNextAd has finished and
        // moved AdIndex on, and videoFailed continues with the following entry.
        QTimer::singleShot(0, m_player, [this] {
            if (failed) failed();
        });
    }
    // Resizes the video with its panel.
    struct FitToPanel : QObject {
        QWidget *video = nullptr;
        bool eventFilter(QObject *panel, QEvent *e) override {
            // The parent check matters because the filter stays installed on an earlier panel;
            // resizing that one must not change a video that now lies elsewhere.
            if (e->type() == QEvent::Resize && video && video->parent() == panel)
                video->setGeometry(0, 0, static_cast<QWidget *>(panel)->width(),
                                   static_cast<QWidget *>(panel)->height());
            // Returning false passes the event on, so the panel still handles its own resize.
            return false;
        }
    };
    // The file of the last video, once the player has let go of it.
    void ReleaseFile() {
        // Detaches the player only if it is still reading this file; deleting a device in use
        // would leave the player with a dangling pointer.
        if (m_file && m_player && m_player->sourceDevice() == m_file) m_player->setSource(QUrl());
        delete m_file;
        m_file = nullptr;
    }
    FitToPanel m_fit;
    QFile *m_file = nullptr;
    QMediaPlayer *m_player = nullptr;
    QVideoWidget *m_video = nullptr;
    // m_loaded is true from Open until Close or a failure, m_ended from the end of the media until
    // the next Stop, Rewind, Open or Close, and m_failed from a failure until the next Open.
    bool m_loaded = false, m_ended = false, m_failed = false;
};

const char *kBlueBand = "background:rgb(8,156,239);";

QLabel *Text(QWidget *parent, const char *name, const QString &text, const QRect &r, const QString &style) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->setStyleSheet(style);
    return l;
}

QWidget *Panel(QWidget *parent, const char *name, const QRect &r, const QString &style) {
    auto *p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(r);
    p->setAttribute(Qt::WA_StyledBackground);
    // the panel's own colour: its figures lie over the captions' spaces and
    // must not cover the captions' units
    p->setStyleSheet(QStringLiteral("#%1{%2}").arg(QLatin1String(name), style));
    return p;
}

// Lays captions and figures side by side from x: a caption as wide as its
// text (width 0), a figure as wide as given, so that no figure covers a
// caption whatever the font.
struct RowPiece {
    QLabel *label;
    int width;
};
void LayRow(int x, int y, int height, std::initializer_list<RowPiece> pieces) {
    for (const RowPiece &p : pieces) {
        // Applies the style sheet first; otherwise sizeHint would measure the caption in the
        // default font and the pieces after it would be misplaced.
        p.label->ensurePolished();
        // With x at 8 and a caption 54 wide, a figure of width 40 runs from 62 to 102 and its unit
        // starts at 102.
        const int w = p.width ? p.width : p.label->sizeHint().width();
        p.label->setGeometry(x, y, w, height);
        x += w;
    }
}

// The supermarket mode keeps its order lines in a dataset of its own. Null means the data module
// does not exist yet, and BindLines then leaves the grid unbound.
TADOQuery *LineSet() {
    if (!dm) return nullptr;
    return Session().ShopMode == QStringLiteral("超市模式") ? dm->shopOrderLines : dm->orderLines;
}
}  // namespace

// Takes effect only for windows built afterwards, since the constructor asks the factory once and
// keeps the player it gets.
void SetAdPlayerFactory(std::function<AdPlayer *()> factory) { Factory() = std::move(factory); }

AdPlayer *NewVideoAdPlayer() { return new VideoAdPlayer; }

// The build order matters: the payment and ranking part is placed inside orderColumn, and the
// media part ends by raising the order and product panels, so both must exist by then.
TfpggN::TfpggN() : TForm(nullptr, QStringLiteral("fpggN")) {
    setWindowTitle(QStringLiteral("副屏"));
    setWindowFlag(Qt::FramelessWindowHint);
    SetDesignSize(1024, 768);
    setStyleSheet(QStringLiteral("TfpggN{background:#ffffff;}"));
    // An unset factory and a factory that returns null both lead to the built-in video player. The
    // window owns whichever it gets.
    m_player = Factory() ? Factory()() : nullptr;
    if (!m_player) m_player = NewVideoAdPlayer();
    m_player->notify = [this] { Guard([this] { videoEnded(); }, this); };
    m_player->failed = [this] { Guard([this] { videoFailed(); }, this); };

    slideTimer = new QTimer(this);
    slideTimer->setObjectName(QStringLiteral("slideTimer"));
    // One entry stays for ten seconds. The timer is only prepared here; FormShow starts it.
    slideTimer->setInterval(10000);
    connect(slideTimer, &QTimer::timeout, this, [this] { slideTimerFired(); });

    buildOrderColumn();
    buildPaymentAndRanking();
    buildProductPanel();
    buildMediaPanels();
}

// The order column: the lines and their figures.
void TfpggN::buildOrderColumn() {
    orderColumn = Panel(this, "orderColumn", QRect(0, 0, 521, 768), QStringLiteral("background:#ffffff;"));
    auto *header = Panel(orderColumn, "orderHeader", QRect(0, 0, 521, 57), QLatin1String(kBlueBand));
    shopName = Text(header, "shopName", QStringLiteral("Quilla餐厅"), QRect(0, 0, 521, 57),
                    QStringLiteral("color:#ffff00;font-size:30px;font-weight:700;"));
    shopName->setAlignment(Qt::AlignCenter);
    lineGrid = new QTableView(orderColumn);
    lineGrid->setObjectName(QStringLiteral("lineGrid"));
    lineGrid->setGeometry(0, 57, 521, 452);
    lineGrid->setFocusPolicy(Qt::NoFocus);
    lineGrid->verticalHeader()->hide();
    lineGrid->setStyleSheet(QStringLiteral("QTableView{font-size:18px;gridline-color:#d7e3ef;border:none;"
                                            "selection-background-color:#cfe9fb;selection-color:#111827;}"
                                            "QHeaderView::section{background:#e8f4fd;font-size:17px;font-weight:600;border:none;"
                                            "border-right:1px solid #d7e3ef;padding:4px;}"));
    const QString band = QStringLiteral("font-size:18px;color:#1f2937;");
    // The captions are made without a position, because LayRow places them once their text width
    // is known.
    auto caption = [&](const char *name, const char *text) {
        return Text(orderColumn, name, QString::fromUtf8(text), QRect(), band);
    };
    lineCount = Text(orderColumn, "lineCount", QString(), QRect(), band);
    discount = Text(orderColumn, "discount", QString(), QRect(), band);
    total =
        Text(orderColumn, "total", QString(), QRect(), QStringLiteral("font-size:20px;font-weight:700;color:#d32f2f;"));
    for (QLabel *l : {lineCount, discount, total}) l->setAlignment(Qt::AlignCenter);
    // "合计：" N "项"  "优惠：" N "元"  "总金额：" N "元"
    LayRow(8, 512, 30,
           {{caption("lineCountCaption", "合计："), 0}, {lineCount, 40}, {caption("lineCountUnit", "项"), 0}});
    LayRow(160, 512, 30,
           {{caption("discountCaption", "优惠："), 0}, {discount, 64}, {caption("discountUnit", "元"), 0}});
    LayRow(322, 512, 30, {{caption("totalCaption", "总金额："), 0}, {total, 100}, {caption("totalUnit", "元"), 0}});
    memberCard = Text(orderColumn, "memberCard", QString(), QRect(8, 544, 250, 26), band);
    memberName = Text(orderColumn, "memberName", QString(), QRect(262, 544, 250, 26), band);
}

// The payment figures of checkout and the day's best sellers.
void TfpggN::buildPaymentAndRanking() {
    auto *pay = Panel(orderColumn, "paymentPanel", QRect(0, 572, 521, 64), QStringLiteral("background:#fff8e1;"));
    auto caption = [pay](const char *name, const char *text) {
        return Text(pay, name, QString::fromUtf8(text), QRect(), QStringLiteral("font-size:18px;color:#1f2937;"));
    };
    const QString money = QStringLiteral("font-size:18px;font-weight:700;color:#d32f2f;");
    due = Text(pay, "due", QString(), QRect(), money);
    received = Text(pay, "received", QString(), QRect(), money);
    change = Text(pay, "change", QString(), QRect(), money);
    for (QLabel *l : {due, received, change}) l->setAlignment(Qt::AlignCenter);
    // "应收：" N "元；收到：" N "元；找零：" N "元"
    LayRow(8, 4, 28,
           {{caption("dueCaption", "应收："), 0},
            {due, 72},
            {caption("receivedCaption", "元；收到："), 0},
            {received, 72},
            {caption("changeCaption", "元；找零："), 0},
            {change, 72},
            {caption("changeUnit", "元"), 0}});
    paymentMethod = Text(pay, "paymentMethod", QString(), QRect(8, 34, 505, 28), QStringLiteral("font-size:17px;color:#1f2937;"));
    rankingTitle = Text(orderColumn, "rankingTitle", QStringLiteral("——本店当日销售排行——"), QRect(0, 638, 521, 26),
                     QStringLiteral("font-size:17px;font-weight:700;color:#0967ce;"));
    rankingTitle->setAlignment(Qt::AlignCenter);
    // Pointers to the label members let one loop create all five and store each in its own member.
    QLabel **ranks[] = {&rank1, &rank2, &rank3, &rank4, &rank5};
    // The first three places share a row at x 8, 180 and 352, y 666; the last two go below at x 8
    // and 266, y 698, with more width for their names.
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "rank" + QByteArray::number(1 + i);
        *ranks[i] = Text(orderColumn, name.constData(), QString(),
                         QRect(i < 3 ? 8 + i * 172 : 8 + (i - 3) * 258, i < 3 ? 666 : 698, i < 3 ? 170 : 256, 30),
                         QStringLiteral("font-size:17px;color:#1f2937;"));
    }
}

// The current product's picture and name.
void TfpggN::buildProductPanel() {
    productPanel = Panel(this, "productPanel", QRect(522, 0, 503, 384), QLatin1String(kBlueBand));
    const QString white = QStringLiteral("color:#ffffff;font-size:26px;font-weight:700;");
    Text(productPanel, "welcomeCaption", QStringLiteral("欢迎光临！"), QRect(20, 70, 463, 44), white)->setAlignment(Qt::AlignCenter);
    Text(productPanel, "thanksCaption", QStringLiteral("多谢惠顾！"), QRect(20, 130, 463, 44), white)->setAlignment(Qt::AlignCenter);
    Text(productPanel, "pictureHint", QStringLiteral("——请设置商品相关图片——"), QRect(20, 200, 463, 36),
         QStringLiteral("color:#e3f2fd;font-size:18px;"))->setAlignment(Qt::AlignCenter);
    Text(productPanel, "sloganCaption", QStringLiteral("Quilla收银系统--快餐、酒楼、超市三合一"), QRect(20, 320, 463, 30),
         QStringLiteral("color:#e3f2fd;font-size:15px;"))->setAlignment(Qt::AlignCenter);
    // Created after the welcome captions and as large as the panel, so it covers them while shown
    // and uncovers them when hidden.
    productPicture = Text(productPanel, "productPicture", QString(), QRect(0, 0, 503, 384), QString());
    productPicture->setScaledContents(true);
    productPicture->hide();
    productName = Text(productPanel, "productName", QString(), QRect(0, 0, 503, 48),
                     QStringLiteral("background:rgba(0,0,0,110);color:#ffffff;font-size:24px;font-weight:700;"));
    productName->setAlignment(Qt::AlignCenter);
    // Never seen by the customer: BindLines ties it to the mcr field, and a change of its text
    // brings up the matching picture. Rows with the same value cause no reload, since textChanged
    // fires only on a real change.
    pictureNameEdit = new QLineEdit(productPanel);
    pictureNameEdit->setObjectName(QStringLiteral("pictureNameEdit"));
    pictureNameEdit->hide();
    connect(pictureNameEdit, &QLineEdit::textChanged, this, [this] { Guard([this] { pictureNameChanged(); }, this); });
}

// The video and picture panels of the slide show, under the order column and the product.
void TfpggN::buildMediaPanels() {
    videoPanel = Panel(this, "videoPanel", QRect(0, 0, 1024, 768), QStringLiteral("background:#000000;"));
    // shown only while a video plays: the video's surface covers any widget
    videoPanel->hide();
    picturePanel = Panel(this, "picturePanel", QRect(0, 0, 1024, 768), QStringLiteral("background:#ffffff;"));
    slidePicture = Text(picturePanel, "slidePicture", QString(), QRect(0, 0, 1024, 768), QString());
    slidePicture->setScaledContents(true);
    // A plain cover in the picture panel's colour, made after the picture so that it lies above
    // it; WipeInPicture slides it away.
    wipeCover = Panel(picturePanel, "wipeCover", QRect(0, 0, 1024, 768), QStringLiteral("background:#ffffff;"));
    wipeCover->hide();
    orderColumn->raise();
    productPanel->raise();
}

// Must run before the base class destroys the child widgets. The video player deletes its own
// widget, which is a child of videoPanel, and would otherwise delete it a second time.
TfpggN::~TfpggN() { delete m_player; }

// The index runs from 0 to 4 and is not checked; the loops in RefreshSalesRanking stay within it.
QLabel *TfpggN::Rank(int i) const {
    QLabel *const ranks[] = {rank1, rank2, rank3, rank4, rank5};
    return ranks[i];
}

// Runs at each FormShow, because the shop mode decides which dataset holds the order lines.
void TfpggN::BindLines() {
    TADOQuery *ds = LineSet();
    if (!ds) return;
    BindDbGrid(lineGrid, ds,
               {{QStringLiteral("mc"), QStringLiteral("品 名")}, {QStringLiteral("sl"), QStringLiteral("数量")},
                {QStringLiteral("dj"), QStringLiteral("单价")}, {QStringLiteral("zk"), QStringLiteral("折扣")},
                {QStringLiteral("jg"), QStringLiteral("金额")}, {QStringLiteral("sm"), QStringLiteral("备 注")}});
    lineGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Five widths for six columns: the last one, the remarks, stretches over whatever space is
    // left.
    static const int widths[] = {150, 60, 70, 60, 80};
    for (int c = 0; c < 5; ++c) lineGrid->setColumnWidth(c, widths[c]);
    lineGrid->horizontalHeader()->setStretchLastSection(true);
    BindDbEdit(pictureNameEdit, ds, QStringLiteral("mcr"));
    auto name = [this, ds] {
        // The name is read only from an open dataset standing on a row that has the field; in any
        // other state the label is emptied.
        const bool row = ds->Active() && !ds->IsEmpty() && !ds->Eof() && ds->HasField(QStringLiteral("mc"));
        productName->setText(row ? ds->FieldByName(QStringLiteral("mc")).AsString().trimmed() : QString());
    };
    // Drops the CurrentChanged connection of an earlier call, so the label follows the dataset
    // bound now. At the first call there is nothing to drop, which does no harm.
    disconnect(m_lineNames);
    m_lineNames = connect(ds, &TADOQuery::CurrentChanged, this, name);
    connect(ds, &TADOQuery::Reloaded, this, name, Qt::UniqueConnection);
    // Fills the label for the row that is already current, without waiting for the first signal.
    name();
}

void TfpggN::FormShow() {
    BindLines();
    // Started before ShowNextAd, because a video stops the timer when it begins; the other way
    // round it would be running again straight away.
    slideTimer->start();
    productPicture->hide();
    // Empties the payment figures, so nothing from an earlier checkout is left on display.
    ShowPayment(QString(), QString(), QString(), QString());
    AdIndex = 0;
    m_failuresInRow = 0;
    Guard([this] { ShowNextAd(); }, this);
    Guard([this] { RefreshSalesRanking(); }, this);
}

void TfpggN::FormClose() {
    slideTimer->stop();
    // Only stops the video, without closing it. Its position is then no longer in mid-play, so the
    // next FormShow can begin with the first entry.
    if (m_player->Loaded()) {
        try {
            m_player->Stop();
        } catch (...) {
            LogAdFailure("stopping the video");
        }
    }
    ShowPicturePanel();
}

void TfpggN::PlaceOn(QScreen *monitor) {
    if (!monitor) return;
    // Monitors of separate X screens share their coordinates: the window
    // goes to the monitor's own screen, then over its whole area.
    if (screen() != monitor) setScreen(monitor);
    setGeometry(monitor->geometry());
}

// Raising the picture panel puts it above its siblings, so the order and product panels have to be
// raised after it.
void TfpggN::ShowPicturePanel() {
    videoPanel->hide();
    picturePanel->show();
    picturePanel->raise();
    orderColumn->raise();
    productPanel->raise();
}

// Returns true once an entry has been dealt with and the index moved on. An empty list, a missing
// file or a video still in play gives false.
bool TfpggN::ShowNextAd() {
    const QStringList &files = Session().MediaFiles;
    if (files.isEmpty()) return false;
    // The list belongs to the session and may have become shorter since the last call, so an index
    // past its end starts over.
    if (AdIndex < 0 || AdIndex >= files.size()) AdIndex = 0;
    const QString f = files.at(AdIndex);
    if (f.isEmpty()) return false;
    // Wraps at the end: with three files the index goes 0, 1, 2 and back to 0.
    auto advance = [this, &files] { AdIndex = AdIndex + 1 >= files.size() ? 0 : AdIndex + 1; };
    // A missing file is passed over, and the entry after it waits for the next call.
    if (!QFileInfo(f).isFile()) {
        advance();
        return false;
    }
    if (m_player->Loaded()) {
        // Position 0 means not started or stopped, and a position equal to the length means ended.
        // Anything between is a running video, which is left alone and keeps its turn.
        const qint64 pos = m_player->Position();
        if (pos != 0 && pos != m_player->Length()) return false;  // still playing
    }
    if (f.endsWith(QStringLiteral(".bmp")) || f.endsWith(QStringLiteral(".BMP"))) {
        if (m_player->Loaded()) m_player->Stop();
        ShowPicturePanel();
        slidePicture->setGeometry(0, 0, picturePanel->width(), picturePanel->height());
        slidePicture->setPixmap(QPixmap(f));
        // A picture that was shown ends the run of failures that videoFailed counts.
        m_failuresInRow = 0;
        WipeInPicture();
    } else if ((!secondscreen::WindowsVersionText() || secondscreen::WindowsVersionText()() != QStringLiteral("6.2.9200")) &&
               (f.endsWith(QStringLiteral(".wmv")) || f.endsWith(QStringLiteral(".WMV")))) {
        // An error here is logged and the index still moves on below, so one bad video cannot hold
        // up the show.
        try {
            if (m_player->Loaded()) m_player->Stop();
            m_player->Close();
            videoPanel->show();
            m_player->Open(f, videoPanel);
            m_player->Rewind();
            m_player->Play();
            // A video may last longer than a timer period, so videoEnded or videoFailed starts the
            // timer again. As the last step of the block it is skipped when a call above throws,
            // and the running timer then brings the next entry.
            slideTimer->stop();
        } catch (...) {
            LogAdFailure("playing the video");
        }
        picturePanel->hide();
    }
    advance();
    return true;
}

// Exceptions are caught here because they must not leave a slot that Qt calls.
void TfpggN::slideTimerFired() {
    try {
        ShowNextAd();
    } catch (...) {
        LogAdFailure("showing the next ad");
    }
}

void TfpggN::videoEnded() {
    // Ignores a late notice: if the player was stopped or given another video meanwhile, its
    // position no longer equals the length.
    if (m_player->Position() != m_player->Length()) return;
    m_failuresInRow = 0;
    // Clears the end mark and goes back to 0, which ShowNextAd accepts as not playing.
    m_player->Rewind();
    // the last frame leaves the screen; the next video shows the panel again
    ShowPicturePanel();
    ShowNextAd();
    // This also runs when ShowNextAd has just begun another video. A tick during that video finds
    // it in mid-play and returns without disturbing it.
    slideTimer->start();
}

void TfpggN::videoFailed() {
    qWarning("second screen: a video cannot be played; the ads carry on");
    try {
        // Closing frees the file and hides the video surface, which would otherwise cover the
        // picture panel shown next.
        m_player->Close();
    } catch (...) {
        LogAdFailure("closing the video");
    }
    ShowPicturePanel();
    // Started before the next attempt, so that a video which does begin can stop it. With three
    // files that all fail, the first two failures go straight on to the next entry and the third
    // waits for the timer.
    slideTimer->start();
    // The next entry at once, unless every entry failed in a row: then the
    // timer tries again a period later.
    if (++m_failuresInRow < Session().MediaFiles.size()) ShowNextAd();
}

// Uncovers the picture from left to right by sliding the cover off it. The call returns only when
// the wipe is complete.
void TfpggN::WipeInPicture() {
    const QRect r = slidePicture->geometry();
    wipeCover->setGeometry(r);
    wipeCover->show();
    wipeCover->raise();
    m_wipeSteps = 0;
    for (int step = 0; step <= r.width(); ++step) {
        // After step 0 one column is free, after step 9 ten. For a width of 1024 the loop makes
        // 1025 moves, which is also the final m_wipeSteps, and the cover ends wholly outside the
        // picture.
        wipeCover->move(r.x() + step + 1, r.y());
        ++m_wipeSteps;
        // Lets the window repaint during the loop, at every tenth step to keep the cost down.
        // Other waiting events are handled here too, so other handlers can run in mid-wipe.
        if (step % 10 == 0) QCoreApplication::processEvents();
    }
    wipeCover->hide();
}

void TfpggN::pictureNameChanged() {
    // A value of A01 leads to files2/A01.bmp, as resolved by sys::ProgramFile.
    const QString p = sys::ProgramFile(QStringLiteral("files2/") + pictureNameEdit->text().trimmed() + QStringLiteral(".bmp"));
    // The empty check keeps a row without a picture name from matching a file called just .bmp.
    if (!pictureNameEdit->text().trimmed().isEmpty() && QFileInfo(p).isFile()) {
        productPicture->setPixmap(QPixmap(p));
        productPicture->show();
        productName->raise();
    } else {
        // Hiding the picture brings the welcome captions back into view.
        productPicture->hide();
    }
}

void TfpggN::RefreshSalesRanking() {
    // All five are cleared first, so a ranking of three names leaves the last two labels blank
    // instead of showing old entries.
    for (int i = 0; i < 5; ++i) Rank(i)->clear();
    if (!dm) return;
    const QStringList names = secondscreen::SalesRanking(dm->conn, Session().BusinessDate);
    for (int i = 0; i < names.size() && i < 5; ++i) Rank(i)->setText(secondscreen::RankPrefix(i + 1) + names.at(i));
}

// Shows the texts exactly as given; the units are fixed captions beside the labels, so the amounts
// should come without them.
void TfpggN::ShowPayment(const QString &dueText, const QString &receivedText, const QString &changeText, const QString &method) {
    due->setText(dueText);
    received->setText(receivedText);
    change->setText(changeText);
    paymentMethod->setText(method);
}
