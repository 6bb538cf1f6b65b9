// The caller-ID box window on a fake box: the event record, the log line of
// every event type, the area-code split, the handset and the channel list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/CallerId.h"
#include "printing/CallerIdWindow.h"
#include "support/ScreenDir.h"

namespace {

// Copies the texts of a list widget in row order, so that the log and the channel list can be
// compared as a whole.
QStringList Lines(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Runs the window against a fake box with two channels. The device is already open and the log
// empty when a test starts; box.calls records the commands that the window sends.
class PhoneCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake must be in place before the open button is clicked, because opening talks to
        // whichever device is set at that time.
        SetPhoneDevice(&box);
        w = new TPhoneCall();
        w->openDeviceButton->click();
        w->eventLog->clear();
    }
    void TearDown() override {
        // The window goes first, while the box it used is still registered. The pointer is then
        // reset because box is a member and dies with the fixture.
        delete w;
        SetPhoneDevice(nullptr);
    }
    // Delivers an event and lets the posted message arrive.
    QStringList Feed(quint32 type, const QString &data = QString(), quint32 result = 0, int channel = 0) {
        // Remembering the old count lets Feed return just the lines that this event added, so a
        // test may feed several events in a row.
        const int before = w->eventLog->count();
        // The event takes its fields in the order channel, type, result, data, which is not the
        // order of Feed's parameters.
        box.Deliver({channel, type, result, data});
        // The box hands its event over as a posted message, so the log does not change until the
        // messages for the window are sent.
        QCoreApplication::sendPostedEvents(w);
        return Lines(w->eventLog).mid(before);
    }
    FakePhoneBox box{2};
    TPhoneCall *w = nullptr;
};

}  // namespace

// The record is a 20-byte head followed by 600 bytes of GBK text. Numbers have their low byte
// first, so 04 01 00 00 reads as 0x104.
TEST(PhoneEventRecord, DecodesCraftedBytes) {
    QByteArray r(620, '\0');
    r[2] = 0x03; r[3] = 0x00;                        // channel 3
    r[4] = 0x04; r[5] = 0x01; r[6] = 0; r[7] = 0;    // type 0x104
    r[12] = char(0xC7); r[13] = 0;                   // result 199
    const QByteArray text = QByteArray("0755") + "\xb5\xe7\xbb\xb0";  // "0755电话" in GBK
    r.replace(20, text.size(), text);
    // The text is 8 bytes long, so byte 28 is the NUL and the X lands on byte 29. Decoding has to
    // stop at the NUL.
    r[20 + text.size() + 1] = 'X';                   // after the NUL: not text
    PhoneEvent e;
    ASSERT_TRUE(DecodePhoneEvent(r, &e));
    EXPECT_EQ(e.channel, 3);
    EXPECT_EQ(e.type, 0x104u);
    EXPECT_EQ(e.result, 199u);
    EXPECT_EQ(e.data, QStringLiteral("0755电话"));
    // a text filling all 600 bytes ends at the record's end; a short head is refused
    QByteArray full(620, 'A');
    // There is no NUL anywhere in this record, so only the length of the record can end the text.
    ASSERT_TRUE(DecodePhoneEvent(full, &e));
    EXPECT_EQ(e.data.size(), 600);
    // One byte short of the head, so there is not enough to read the fields from.
    EXPECT_FALSE(DecodePhoneEvent(QByteArray(19, '\0'), &e));
    // the encoder round-trips
    PhoneEvent back;
    ASSERT_TRUE(DecodePhoneEvent(EncodePhoneEvent({1, 26, 5, QStringLiteral("你好")}), &back));
    EXPECT_EQ(back.channel, 1);
    EXPECT_EQ(back.type, 26u);
    EXPECT_EQ(back.result, 5u);
    EXPECT_EQ(back.data, QStringLiteral("你好"));
}

// A number that starts with the area code loses it in `local`; any other number gets it put in
// front in `full`, mobile numbers too. Spaces around the number are dropped first.
TEST(PhoneAreaCode, SplitsBothWays) {
    const struct { const char *number, *area, *local, *full; } cases[] = {
        {"075583221234", "0755", "83221234", "075583221234"},
        {"83221234", "0755", "83221234", "075583221234"},
        {" 13800138000 ", "0755", "13800138000", "075513800138000"},
    };
    for (const auto &c : cases) {
        const SplitNumber n = SplitByAreaCode(QString::fromUtf8(c.number), QString::fromUtf8(c.area));
        EXPECT_EQ(n.local, QString::fromUtf8(c.local)) << c.number;
        EXPECT_EQ(n.full, QString::fromUtf8(c.full)) << c.number;
    }
    EXPECT_EQ(CapabilityText(0), QString());
    // Each set bit adds its name and a slash, so three bits give three names and zero gives an
    // empty text.
    EXPECT_EQ(CapabilityText(0x1 | 0x2 | 0x800), QStringLiteral("有喇叭/有来电显示/反级检测/"));
}

TEST(PhoneCallNoDevice, OpeningLogsTheFailure) {
    SetPhoneDevice(nullptr);
    TPhoneCall w;
    w.openDeviceButton->click();
    // No caller-ID port chosen on this computer: the failure and its reason.
    const QStringList log = Lines(w.eventLog);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0), QStringLiteral("打开设备失败,请检查设备是否已经插入并安装了驱动,并且没有其它程序已经打开设备"));
    // The reason depends on the computer, so it only has to be there.
    EXPECT_FALSE(log.at(1).isEmpty());
    EXPECT_EQ(w.channelList->count(), 0);
}

TEST_F(PhoneCallTest, OpeningListsTheChannelsAndClosingClearsThem) {
    EXPECT_EQ(Lines(w->channelList), (QStringList{QStringLiteral("通道1"), QStringLiteral("通道2")}));
    EXPECT_EQ(w->channelList->currentRow(), 0);
    // These are set before the second opening because the window reads them while it opens:
    // info[4] gives the module names and info[8] the device ID in the channel lines.
    box.info[4] = 0x3;
    box.info[8] = 77;
    w->openDeviceButton->click();
    const QStringList log = Lines(w->eventLog);
    // One line for the box, one for each of the two channels and one for the end.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], QStringLiteral("初始化设备成功,总共通道：2"));
    EXPECT_EQ(log[1], QStringLiteral("通道ID=1 设备ID=77 序列号=6 设备类型=3 芯片类型=1 模块=有喇叭/有来电显示/"));
    EXPECT_EQ(log[3], QStringLiteral("初始化通道参数完成"));
    EXPECT_TRUE(box.calls.contains(QStringLiteral("SetDevCtrl 1 12 0")));
    EXPECT_EQ(box.calls.first(), QStringLiteral("CloseDevice 255 0"));  // opening again closes first
    w->closeDeviceButton->click();
    EXPECT_EQ(w->channelList->count(), 0);
    EXPECT_EQ(Lines(w->eventLog).last(), QStringLiteral("设备已关闭"));
}

// Type 3 picks its line by the data, 0 for ringing and 1 for silence, and type 199 by the result.
// A type without a text of its own is logged with its id and result.
TEST_F(PhoneCallTest, EveryEventTypeLogsItsLine) {
    const struct { quint32 type; const char *data; quint32 result; QStringList lines; } cases[] = {
        {2, "", 0, {"通道1: 本地话机挂机"}},
        {3, "0", 0, {"通道1: 来电响铃开始"}},
        {3, "1", 0, {"通道1: 来电响铃静音"}},
        {4, "83221234", 0, {"通道1: 获取到来电号码 83221234"}},
        {5, "", 0, {"通道1: 对方停止呼入产生一个未接电话  "}},
        {6, "", 0, {"通道1: 拨号结束"}},
        {7, "", 0, {"通道1: 播放文件结束"}},
        {8, "", 0, {"通道1: 多文件连播结束"}},
        {15, "5", 0, {"通道1: 检测到DTMF按键:5"}},
        {16, "", 0, {"通道1: 检测到对方摘机"}},
        {17, "", 0, {"通道1: 检测到对方挂机"}},
        {18, "", 0, {"通道1: 检测到忙音信号/可能未通或者通话已结束"}},
        {19, "", 0, {"通道1: 检测到拨号音"}},
        {20, "8", 0, {"通道1: 本地话机拨号:8"}},
        {21, "", 0, {"通道1: 检测到回铃音"}},
        {24, "", 0, {"通道1: 拍插簧完成"}},
        {25, "", 0, {"通道1: 拒接完成"}},
        {26, "确认", 0, {"通道1: 语音识别结果:确认", "重新开始识别"}},
        {199, "", 0, {"读取数据错误"}},
        {199, "", 3, {"设备已经被拔掉"}},
        {199, "", 9, {"未知错误"}},
        {99, "", 7, {"通道1: 其它事件 id=99 result=7"}},
    };
    for (const auto &c : cases) {
        QStringList expected;
        for (const QString &l : c.lines) expected << l;
        // The comparison takes in every line the event added, so an extra line fails as well as a
        // missing one.
        EXPECT_EQ(Feed(c.type, QString::fromUtf8(c.data), c.result), expected) << c.type;
    }
    // A speech result also starts recognition again. Commands count channels from 0, so the 0 here
    // is 通道1.
    EXPECT_TRUE(box.calls.contains(QStringLiteral("Speech 0 2")));
    // the second channel's events carry its number
    EXPECT_EQ(Feed(19, QString(), 0, 1), QStringList{QStringLiteral("通道2: 检测到拨号音")});
}

// Lifting the handset means answering when a caller's number came before it, and dialling when
// none did.
TEST_F(PhoneCallTest, HandsetAnswersACallOrDials) {
    // The area code is needed before the number arrives, because the number is split on arrival.
    w->areaCodeEdit->setText(QStringLiteral("0755"));
    Feed(4, QStringLiteral("075583221234"));
    EXPECT_EQ(w->callerNumber->text(), QStringLiteral("075583221234"));
    EXPECT_EQ(w->localNumber->text(), QStringLiteral("83221234"));
    EXPECT_EQ(w->fullNumber->text(), QStringLiteral("075583221234"));
    EXPECT_EQ(w->direction->text(), QStringLiteral("来电"));
    EXPECT_EQ(w->AreaCode, QStringLiteral("0755"));
    EXPECT_EQ(Feed(1), QStringList{QStringLiteral("通道1: 本地话机摘机")});
    EXPECT_EQ(w->direction->text(), QStringLiteral("接听来电"));
    // Hanging up clears the direction and forgets the call, so the next lift counts as an outgoing
    // one.
    Feed(2);
    EXPECT_EQ(w->direction->text(), QString());
    // lifted without a call, on a box that wants a soft hang-up
    box.general5 = 0;
    EXPECT_EQ(Feed(1), (QStringList{QStringLiteral("通道1: 本地话机摘机"),
                                    QStringLiteral("通道1: 自动软挂机，禁止带耳麦的设备进行3方通话")}));
    EXPECT_EQ(w->direction->text(), QStringLiteral("去电"));
    EXPECT_TRUE(box.calls.contains(QStringLiteral("SetDevCtrl 0 2 0")));
    // dialling ends with the set still off the hook
    box.offHook = 1;
    EXPECT_EQ(Feed(6), (QStringList{QStringLiteral("通道1: 拨号结束"),
                                    QStringLiteral("通道1: 检测到电话机已摘着,自动软挂机，禁止带耳麦的设备进行3方通话")}));
    // a number without an area code leaves the split labels as they were
    w->areaCodeEdit->clear();
    Feed(4, QStringLiteral("13800138000"));
    EXPECT_EQ(w->callerNumber->text(), QStringLiteral("13800138000"));
    // The labels still show the local part of the earlier call, while callerNumber already shows
    // the new one.
    EXPECT_EQ(w->localNumber->text(), QStringLiteral("83221234"));
}

// A hang-up on either side ends a running recording: the handle is passed to the box and then set
// to -1, which marks the channel as not recording.
TEST_F(PhoneCallTest, HangingUpStopsARecordingOfTheSelectedChannel) {
    w->PhoneChannelTable[0].recordHandle = 3;
    EXPECT_EQ(Feed(17), (QStringList{QStringLiteral("通道1: 检测到对方挂机"), QStringLiteral("停止")}));
    EXPECT_TRUE(box.calls.contains(QStringLiteral("RecordFile 0 9 3")));
    EXPECT_EQ(w->PhoneChannelTable[0].recordHandle, -1);
    w->PhoneChannelTable[0].recordHandle = 4;
    // With the box unchecked the hang-up logs its own line and no 停止, even though a handle is set.
    w->recordCheck->setChecked(false);
    EXPECT_EQ(Feed(2), QStringList{QStringLiteral("通道1: 本地话机挂机")});
}

// The window has room for 16 channels. Of 18, the first 16 are listed and channel 17 is logged as
// unused instead of being written past the end.
TEST_F(PhoneCallTest, MoreThanSixteenChannelsLeaveTheRestUnused) {
    box.channels = 18;
    w->openDeviceButton->click();
    EXPECT_EQ(w->channelList->count(), 16);
    EXPECT_TRUE(Lines(w->eventLog).contains(QStringLiteral("通道ID=17 未使用")));
}

// Leaves the window as it looks after a ring, a number and a lifted handset, and saves its picture
// to look at; nothing is compared.
TEST_F(PhoneCallTest, Screenshot) {
    w->areaCodeEdit->setText(QStringLiteral("0755"));
    Feed(3, QStringLiteral("0"));
    Feed(4, QStringLiteral("075583221234"));
    Feed(1);
    w->show();
    QCoreApplication::processEvents();
    w->grab().save(ScreenDir() + QStringLiteral("/TPhoneCall.png"));
    w->hide();
}
