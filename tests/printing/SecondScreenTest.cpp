// The customer's second screen: the day's ranking, the slide show on a fake
// player, the wipe, the product picture, and its two layouts.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "printing/SecondScreen.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"

namespace {

// Stands in for the media player: it logs calls in order, and the tests set its fields directly to
// act out playing, reaching the end or failing.
class FakePlayer : public AdPlayer {
public:
    bool loaded = false;
    bool failOpen = false;
    // The test moves position by hand, as no time passes here. A video is at its end when position
    // equals length.
    qint64 position = 0, length = 100;
    QStringList calls;
    bool Loaded() const override { return loaded; }
    void Open(const QString &file, QWidget *) override {
        calls << QStringLiteral("open ") + QFileInfo(file).fileName();
        // Throws after logging but before loaded is set, so a failed open leaves a trace in calls
        // and a player with nothing loaded.
        if (failOpen) throw std::runtime_error("broken");
        loaded = true;
    }
    // Position 1 of 100 means started but not finished, the state in which the next slide has to
    // wait.
    void Play() override { calls << QStringLiteral("play"); position = 1; }
    void Stop() override { calls << QStringLiteral("stop"); }
    void Close() override { calls << QStringLiteral("close"); loaded = false; }
    void Rewind() override { position = 0; }
    qint64 Position() const override { return position; }
    qint64 Length() const override { return length; }
};

// Writes a small solid picture. The format is given explicitly, so the file extension does not
// decide it.
void Picture(const QString &path, QColor colour) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path, "BMP");
}

// Gives each test its own program folder, a player it can steer and a Windows version it can
// choose, all reached through process-wide hooks.
class SecondScreenTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        QDir(dir.path()).mkpath(QStringLiteral("files"));
        QDir(dir.path()).mkpath(QStringLiteral("files2"));
        // Remembers the player the widget asks for. The pointer is null until the factory has run,
        // so tests touch it only after a video was due.
        SetAdPlayerFactory([this] { return player = new FakePlayer; });
        // Reads the member at each call, so a test can change version while the widget exists.
        secondscreen::WindowsVersionText() = [this] { return version; };
        // Created last, when the folders and hooks it may ask for are in place.
        w = new TfpggN();
    }
    void TearDown() override {
        // The widget goes first, while its hooks still work. The hooks are then cleared because
        // their lambdas capture this fixture, which is about to be destroyed.
        delete w;
        SetAdPlayerFactory(nullptr);
        secondscreen::WindowsVersionText() = nullptr;
        // The session outlives the fixture, so a list left here would point the next test at files
        // in a deleted folder.
        Session().MediaFiles.clear();
        qunsetenv("QUILLA_PROGRAM_DIR");
        DbTest::TearDown();
    }
    QString File(const QString &name) { return dir.path() + QStringLiteral("/files/") + name; }
    // The defaults describe a settled line of the day under test. A caller overrides qr or rqs to
    // make a line that must not count.
    void Sold(const QString &id, const QString &mc, double sl, const QString &qr = QStringLiteral("已落单"),
              const QString &rqs = QStringLiteral("20261212")) {
        Insert(QStringLiteral("cp"), {{"id", id}, {"mc", mc}, {"sl", sl}, {"qr", qr}, {"rqs", rqs}});
    }
    QTemporaryDir dir;
    FakePlayer *player = nullptr;
    QString version;
    TfpggN *w = nullptr;
};

}  // namespace

TEST_F(SecondScreenTest, RankingCountsSettledLinesOfTheDay) {
    // With no sales the label must be empty, without even the caption 第一名.
    w->RefreshSalesRanking();
    EXPECT_EQ(w->rank1->text(), QString());
    Sold("1", QStringLiteral("可乐"), 3);
    // Two lines of 2 add up to 4 and beat the single 3 of 可乐. Ranking by line instead of by
    // product would put 汉堡 lower.
    Sold("2", QStringLiteral("汉堡"), 2);
    Sold("3", QStringLiteral("汉堡"), 2);
    Sold("4", QStringLiteral("薯条"), 3);        // ties with 可乐: by name
    // This line and the next have the largest quantity, 9, so either would take first place if the
    // settled or the day condition were lost.
    Sold("5", QStringLiteral("鸡翅"), 9, QStringLiteral("未落单"));
    Sold("6", QStringLiteral("蛋挞"), 9, QStringLiteral("已落单"), QStringLiteral("20261211"));
    // Three products tie at 1 for the two places left after 汉堡, 可乐 and 薯条, which also shows that
    // the list stops at five.
    Sold("7", QStringLiteral("冰淇淋"), 1);
    Sold("8", QStringLiteral("咖啡"), 1);
    Sold("9", QStringLiteral("奶茶"), 1);
    Sold("10", QStringLiteral("退货"), 0);
    w->RefreshSalesRanking();
    const QStringList names = secondscreen::SalesRanking(dm->conn, QStringLiteral("20261212"));
    ASSERT_EQ(names.size(), 5);
    // Compares three names, as the places behind them are shared by equal quantities. The fifth
    // label is checked against the returned list instead.
    EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("汉堡"), QStringLiteral("可乐"), QStringLiteral("薯条")}));
    EXPECT_EQ(w->rank1->text(), QStringLiteral("第一名：汉堡"));
    EXPECT_EQ(w->rank5->text(), QStringLiteral("第五名：") + names[4]);
}

TEST_F(SecondScreenTest, ShowNextAdWalksTheList) {
    Picture(File(QStringLiteral("a.bmp")), Qt::red);
    Picture(File(QStringLiteral("b.bmp")), Qt::blue);
    QFile v(File(QStringLiteral("c.wmv")));
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    // One byte is enough: the file has to exist, and the fake player never reads it.
    v.write("x");
    v.close();

    // empty list
    EXPECT_FALSE(w->ShowNextAd());
    // One entry for each case: a picture, a missing file, a video and a last picture from which
    // the index wraps.
    Session().MediaFiles = {File(QStringLiteral("a.bmp")), File(QStringLiteral("gone.bmp")), File(QStringLiteral("c.wmv")),
                            File(QStringLiteral("b.bmp"))};
    // Started by hand so that the video can be seen to stop it.
    w->slideTimer->start();
    // The test never shows the window, so isVisible would be false for all panels. isHidden
    // reports the panel's own state.
    EXPECT_TRUE(w->videoPanel->isHidden());       // nothing played yet
    EXPECT_TRUE(w->ShowNextAd());                 // a picture
    EXPECT_FALSE(w->slidePicture->pixmap().isNull());
    EXPECT_EQ(w->AdIndex, 1);
    // False means nothing new was shown, yet the index moves on from 1 to 2. Otherwise a missing
    // file would block the show for good.
    EXPECT_FALSE(w->ShowNextAd());                // a missing file is skipped
    EXPECT_EQ(w->AdIndex, 2);
    EXPECT_TRUE(w->ShowNextAd());                 // a video stops the timer
    EXPECT_TRUE(player->calls.contains(QStringLiteral("open c.wmv")));
    EXPECT_FALSE(w->slideTimer->isActive());
    EXPECT_TRUE(w->picturePanel->isHidden());
    EXPECT_FALSE(w->videoPanel->isHidden());
    // The player is at 1 of 100, so the call is refused and the index stays at 3, unlike the step
    // past a missing file.
    EXPECT_FALSE(w->ShowNextAd());                // still playing
    EXPECT_EQ(w->AdIndex, 3);
    player->position = player->length;           // its end shows the next slide and restarts the timer
    // Shows entry 3, b.bmp, at once. That was the last of four, so the index returns to 0.
    w->videoEnded();
    EXPECT_TRUE(w->slideTimer->isActive());
    EXPECT_FALSE(w->picturePanel->isHidden());
    // the video's surface would cover the picture and the order column
    EXPECT_TRUE(w->videoPanel->isHidden());
    EXPECT_EQ(w->AdIndex, 0);                     // wrapped to the first

    // the video's end with the next entry missing: the picture panel, not
    // the last frame
    Session().MediaFiles = {File(QStringLiteral("c.wmv")), File(QStringLiteral("gone.bmp"))};
    w->AdIndex = 0;
    // Makes the fake look unloaded again, so the next call opens the video afresh.
    player->loaded = false;
    EXPECT_TRUE(w->ShowNextAd());
    player->position = player->length;
    // The next entry does not exist, so there is no new picture to bring the panel back. The
    // switch must happen all the same.
    w->videoEnded();
    EXPECT_TRUE(w->videoPanel->isHidden());
    EXPECT_FALSE(w->picturePanel->isHidden());

    // a video that fails while it plays: the same
    w->AdIndex = 0;
    player->loaded = false;
    player->position = 0;
    EXPECT_TRUE(w->ShowNextAd());
    EXPECT_FALSE(w->videoPanel->isHidden());
    // Reports the failure through the player's callback while position is still 1, so the panels
    // cannot depend on the end being reached.
    player->failed();
    EXPECT_TRUE(w->videoPanel->isHidden());
    EXPECT_FALSE(w->picturePanel->isHidden());
    Session().MediaFiles = {File(QStringLiteral("a.bmp")), File(QStringLiteral("gone.bmp")),
                            File(QStringLiteral("c.wmv")), File(QStringLiteral("b.bmp"))};

    // "6.2.9200" skips videos: the picture stays
    version = QStringLiteral("6.2.9200");
    // Emptied so that the check below proves the player was not touched at all, not even to stop.
    player->calls.clear();
    w->AdIndex = 2;
    // The skipped video returns true and moves the index from 2 to 3, whereas a missing file
    // returns false.
    EXPECT_TRUE(w->ShowNextAd());
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_EQ(w->AdIndex, 3);

    // a broken video leaves the show going
    version.clear();
    player->loaded = false;
    // Open now throws. The exception must not leave ShowNextAd, and the timer has to keep running,
    // since no video end will come to restart it.
    player->failOpen = true;
    w->AdIndex = 2;
    w->slideTimer->start();
    EXPECT_TRUE(w->ShowNextAd());
    EXPECT_TRUE(w->slideTimer->isActive());
}

TEST_F(SecondScreenTest, WipeTakesOneStepMoreThanThePictureIsWide) {
    Picture(File(QStringLiteral("a.bmp")), Qt::red);
    Session().MediaFiles = {File(QStringLiteral("a.bmp"))};
    w->picturePanel->setGeometry(0, 0, 1024, 768);
    w->ShowNextAd();
    // One step per pixel of width plus one: 1024 gives 1025, and the 503 of the smaller panel
    // below gives 504.
    EXPECT_EQ(w->WipeSteps(), 1025);
    EXPECT_TRUE(w->wipeCover->isHidden());
    // The panel changes size between slides, so the steps must follow its present width and not
    // the one of the first slide.
    w->picturePanel->setGeometry(522, 385, 503, 384);
    w->ShowNextAd();
    EXPECT_EQ(w->WipeSteps(), 504);
}

TEST_F(SecondScreenTest, ProductPictureShowsWhenItsFileExists) {
    Picture(dir.path() + QStringLiteral("/files2/可乐.bmp"), Qt::green);
    // The trailing spaces must be ignored, or the lookup for 可乐.bmp would fail. Setting the text
    // is enough to trigger it.
    w->pictureNameEdit->setText(QStringLiteral("可乐  "));
    EXPECT_FALSE(w->productPicture->isHidden());
    w->pictureNameEdit->setText(QStringLiteral("汉堡"));
    EXPECT_TRUE(w->productPicture->isHidden());
}

TEST_F(SecondScreenTest, Screenshots) {
    Picture(File(QStringLiteral("a.bmp")), QColor(255, 180, 0));
    Session().MediaFiles = {File(QStringLiteral("a.bmp"))};
    w->resize(1024, 768);
    w->show();
    // Called directly after show, before the first grab, to put the window into its slide state.
    w->FormShow();
    w->grab().save(ScreenDir() + QStringLiteral("/TfpggN-slide.png"));
    Sold("1", QStringLiteral("香辣鸡腿堡"), 3);
    Sold("2", QStringLiteral("可乐"), 2);
    w->RefreshSalesRanking();
    w->lineCount->setText(QStringLiteral("2"));
    w->total->setText(QStringLiteral("38.5"));
    w->discount->setText(QStringLiteral("0"));
    // The figures fit together: 50 received less 38.5 due gives 11.5 change.
    w->ShowPayment(QStringLiteral("38.5"), QStringLiteral("50"), QStringLiteral("11.5"), QStringLiteral("现金：50元"));
    w->orderColumn->show();
    w->productPanel->show();
    // Both media panels get the same smaller rectangle, leaving room for the order column and the
    // product panel.
    w->videoPanel->setGeometry(522, 385, 503, 384);
    w->picturePanel->setGeometry(522, 385, 503, 384);
    w->productName->setText(QStringLiteral("香辣鸡腿堡"));
    w->grab().save(ScreenDir() + QStringLiteral("/TfpggN-order.png"));
    // the figures stand beside their captions: none hides or crosses a unit
    for (QLabel *figure : {w->lineCount, w->discount, w->total, w->due, w->received, w->change})
        for (QLabel *caption : figure->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (caption->objectName().endsWith(QStringLiteral("Caption")) ||
                caption->objectName().endsWith(QStringLiteral("Unit"))) {
                EXPECT_FALSE(figure->geometry().intersects(caption->geometry()))
                    << figure->objectName().toStdString() << " over " << caption->objectName().toStdString();
            }
    w->FormClose();
    w->hide();
}
