// The second screen's slide show with the real video player (Qt Multimedia)
// on a short video file: the end of a video moves the show on, and so does a
// video that cannot be opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <QTimer>

#include "data/TillSession.h"
#include "printing/SecondScreen.h"
#include "printing/ShortVideo.h"
#include "support/Wait.h"

namespace {

class SecondScreenVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAdPlayerFactory(nullptr);  // the real player
        secondscreen::WindowsVersionText() = nullptr;
        w = new TfpggN();
        w->resize(320, 240);
        // The show's own period outlasts any wait of a test: only the
        // player's ends and failures move the show on here, however long a
        // busy machine takes to find that a file is no video.
        w->slideTimer->setInterval(testwait::kPatienceMs);
        Session().MediaFiles.clear();
    }
    void TearDown() override {
        delete w;
        Session().MediaFiles.clear();
    }
    QString Video(const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(kShortVideo), sizeof kShortVideo);
        return path;
    }
    QString Broken(const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));  // named .wmv, but no video
        return path;
    }
    QString Picture(const QString &name) {
        const QString path = dir.filePath(name);
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::green);
        img.save(path, "BMP");
        return path;
    }
    QTemporaryDir dir;
    TfpggN *w = nullptr;
};

}  // namespace

TEST_F(SecondScreenVideoTest, TheEndOfAVideoAndABrokenVideoMoveTheShowOn) {
    w->show();  // with no slides yet: the test starts the show
    Session().MediaFiles = {Video(QStringLiteral("a.wmv")), Broken(QStringLiteral("b.wmv")), Picture(QStringLiteral("c.bmp"))};
    w->slideTimer->start();
    ASSERT_TRUE(w->ShowNextAd());
    EXPECT_TRUE(w->Player()->Loaded());
    EXPECT_FALSE(w->slideTimer->isActive());  // the video holds the show
    EXPECT_TRUE(w->picturePanel->isHidden());
    auto *video = w->findChild<QWidget *>(QStringLiteral("VideoWidget"));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isVisible());
    // The video's surface is a window over the screen: it keeps to its
    // panel when the order's layout shrinks the panel.
    w->videoPanel->setGeometry(150, 120, 160, 120);
    EXPECT_EQ(video->geometry(), QRect(0, 0, 160, 120));
    // 0.6 s of video, then the broken one is skipped and the picture shows.
    ASSERT_TRUE(WAIT_UNTIL(!w->slidePicture->pixmap().isNull()));
    EXPECT_FALSE(w->picturePanel->isHidden());
    EXPECT_FALSE(video->isVisible());  // its last frame would stay over the picture
    EXPECT_TRUE(w->slideTimer->isActive());
    EXPECT_EQ(w->AdIndex, 0);
    EXPECT_FALSE(w->Player()->Loaded());
}

TEST_F(SecondScreenVideoTest, VideosOnlyPlayOneAfterAnother) {
    // "只轮换播放视频" with one video: it starts again at its end. The shop
    // names it in Chinese.
    w->show();
    Session().MediaFiles = {Video(QStringLiteral("开业广告.wmv"))};
    int ends = 0;
    AdPlayer *player = w->Player();
    const auto notify = player->notify;
    player->notify = [&ends, notify] {
        ++ends;
        notify();
    };
    ASSERT_TRUE(w->ShowNextAd());
    ASSERT_TRUE(WAIT_UNTIL(ends >= 2));
    EXPECT_TRUE(player->Loaded());
    EXPECT_TRUE(w->picturePanel->isHidden());  // the video panel, not a white picture panel
}

TEST_F(SecondScreenVideoTest, OnlyBrokenVideosLeaveThePicturePanelAndTheTimer) {
    w->show();
    Session().MediaFiles = {Broken(QStringLiteral("a.wmv")), Broken(QStringLiteral("b.wmv"))};
    ASSERT_TRUE(w->ShowNextAd());
    ASSERT_TRUE(WAIT_UNTIL(w->slideTimer->isActive()));
    // No endless retry: the show now waits for its timer. A retry would come
    // from the player's errors; this glance gives one the chance to show, and
    // what follows holds however short the glance was on a busy machine.
    QTest::qWait(300);
    EXPECT_FALSE(w->Player()->Loaded());
    EXPECT_FALSE(w->picturePanel->isHidden());
    EXPECT_TRUE(w->slideTimer->isActive());
    // Both were tried once (the second by the first one's failure).
    EXPECT_EQ(w->AdIndex, 0);
}
