// The caller-ID window on a caller-ID modem played by a pseudo-terminal: the
// port chosen in set.ini, the caller-ID command and its fallback, and the
// modem's report lines turned into the window's events.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <thread>

#include "platform/CallerId.h"
#include "printing/CallerIdWindow.h"
#include "shared/IniFile.h"
#include "support/PtyPort.h"
#include "support/Wait.h"

namespace {

QStringList Lines(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// The modem's side of the opening: answers each command in turn and
// records what it was sent.
class ModemScript {
public:
    // Answers on a thread of its own, because the click that opens the device keeps the test's
    // thread busy waiting for these replies. The port is held by reference and must outlive this
    // object.
    ModemScript(PtyPort &pty, QList<QByteArray> answers) : m_pty(pty), m_answers(std::move(answers)) {
        m_thread = std::thread([this] {
            for (const QByteArray &answer : m_answers) {
                // A command ends with a carriage return, so each pass waits for one. An empty
                // answer records the command and leaves it without a reply.
                m_received << m_pty.ReadUntil([](const QByteArray &got) { return got.contains('\r'); });
                if (!answer.isEmpty()) m_pty.Write(answer);
            }
        });
    }
    // Joining first makes the list complete and free of concurrent writes. It blocks until every
    // scripted answer has had its command, so script no more answers than commands expected.
    QList<QByteArray> Received() {
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }
    ~ModemScript() {
        // Destroying a thread that is still joinable would terminate the program, for instance
        // when a test stops before Received.
        if (m_thread.joinable()) m_thread.join();
    }

private:
    PtyPort &m_pty;
    QList<QByteArray> m_answers, m_received;
    std::thread m_thread;
};

class CallerIdModemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        // The same number as the pseudo-terminal's, so the window opens the fake modem.
        Port(QStringLiteral("5"));
        // the modem of this computer, waiting for its answers as long as a
        // test waits: the fake modem's thread answers in its own time
        modem.answerMs = testwait::kPatienceMs;
        SetPhoneDevice(&modem);
        w = new TPhoneCall();
    }
    void TearDown() override {
        // The device is closed while the window and the modem both still exist, and the modem is
        // taken out of use before the fixture destroys it.
        w->closeDeviceButton->click();
        delete w;
        SetPhoneDevice(nullptr);
        qunsetenv("QUILLA_PROGRAM_DIR");
    }
    void Port(const QString &setting) {
        TIniFile(dir.filePath(QStringLiteral("set.ini"))).WriteString(QStringLiteral("szqt"), QStringLiteral("ldxsck"), setting);
    }
    QTemporaryDir dir;
    PtyPort pty{5};
    ModemPhoneDevice modem;
    TPhoneCall *w = nullptr;
};

}  // namespace

TEST(CallerIdPort, SettingsAndDevicePaths) {
    qputenv("QUILLA_COM3", "/dev/pts/77");
    struct Case {
        const char *setting, *path;
    };
    // A number is counted from 1, so "1" is /dev/ttyS0, unless a QUILLA_COM variable names another
    // path. A device path must be a serial one as a whole: a good beginning does not help
    // "/dev/ttyUSB0/../sda".
    const Case cases[] = {
        {"3", "/dev/pts/77"},  {"1", "/dev/ttyS0"},       {"17", ""},
        {"无来电显示", ""},     {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/ttyACM1", "/dev/ttyACM1"},
        {"/dev/sda", ""},      {"/dev/../etc/passwd", ""},       {"/dev/ttyUSB0/../sda", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CallerIdDevicePath(QString::fromUtf8(c.setting)), QString::fromUtf8(c.path)) << c.setting;
    qunsetenv("QUILLA_COM3");
}

TEST_F(CallerIdModemTest, OpensWithTheFallbackCommandAndReportsACall) {
    // This local name hides the fixture's modem, which is the device under test; here it is the
    // far end of the line. The first ERROR forces the fallback command.
    ModemScript modem(pty, {"\r\nERROR\r\n", "\r\nOK\r\n"});
    w->openDeviceButton->click();
    const QList<QByteArray> sent = modem.Received();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0), QByteArray("AT+VCID=1\r"));
    EXPECT_EQ(sent.at(1), QByteArray("AT#CID=1\r"));
    EXPECT_EQ(Lines(w->eventLog).value(0), QStringLiteral("初始化设备成功,总共通道：1"));
    ASSERT_EQ(w->channelList->count(), 1);
    EXPECT_EQ(w->channelList->item(0)->text(), QStringLiteral("通道1"));

    // Set before the call because the numbers shown depend on it: 075512345678 loses 0755 and
    // becomes the local number 12345678.
    w->areaCodeEdit->setText(QStringLiteral("0755"));
    w->eventLog->clear();
    ASSERT_TRUE(pty.Write("RING\r\n\r\nDATE = 1213\r\nTIME = 0930\r\nNMBR = 075512345678\r\nNAME = ZHANG SAN\r\n"));
    // Five report lines give four events, as DATE and TIME are joined into one and the blank line
    // gives none.
    ASSERT_TRUE(WAIT_UNTIL(w->eventLog->count() == 4)) << Lines(w->eventLog).join('|').toStdString();
    EXPECT_EQ(Lines(w->eventLog), (QStringList{QStringLiteral("通道1: 来电响铃开始"), QStringLiteral("通道1: 来电时间：12-13 09:30"),
                                               QStringLiteral("通道1: 获取到来电号码 075512345678"),
                                               QStringLiteral("通道1: 来电姓名：ZHANG SAN")}));
    EXPECT_EQ(w->callerNumber->text(), QStringLiteral("075512345678"));
    EXPECT_EQ(w->localNumber->text(), QStringLiteral("12345678"));
    EXPECT_EQ(w->fullNumber->text(), QStringLiteral("075512345678"));
    EXPECT_EQ(w->direction->text(), QStringLiteral("来电"));

    // A withheld number and a line cut in two reads.
    w->eventLog->clear();
    ASSERT_TRUE(pty.Write("NMBR = P\r\nNM"));
    // the rest is sent once the first part has been read and its whole line shown
    ASSERT_TRUE(WAIT_UNTIL(w->eventLog->count() == 1)) << Lines(w->eventLog).join('|').toStdString();
    // Completes the cut "NM" to "NMBR=88889999", which also shows that the spaces around the
    // equals sign are optional.
    ASSERT_TRUE(pty.Write("BR=88889999\r\n"));
    ASSERT_TRUE(WAIT_UNTIL(w->eventLog->count() == 2)) << Lines(w->eventLog).join('|').toStdString();
    EXPECT_EQ(Lines(w->eventLog), (QStringList{QStringLiteral("通道1: 来电号码：对方隐藏号码"),
                                               QStringLiteral("通道1: 获取到来电号码 88889999")}));
    // The number came without an area code, so the full number is 0755 put before 88889999.
    EXPECT_EQ(w->fullNumber->text(), QStringLiteral("075588889999"));

    w->closeDeviceButton->click();
    EXPECT_EQ(Lines(w->eventLog).last(), QStringLiteral("设备已关闭"));
    EXPECT_EQ(w->channelList->count(), 0);
}

TEST_F(CallerIdModemTest, AModemThatTakesNeitherCommandDoesNotOpen) {
    ModemScript modem(pty, {"\r\nERROR\r\n", "\r\nERROR\r\n"});
    w->openDeviceButton->click();
    // Both commands were tried before giving up; the count also waits for the script's thread to
    // end.
    EXPECT_EQ(modem.Received().size(), 2);
    const QStringList log = Lines(w->eventLog);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0), QStringLiteral("打开设备失败,请检查设备是否已经插入并安装了驱动,并且没有其它程序已经打开设备"));
    EXPECT_TRUE(log.at(1).contains(QStringLiteral("AT+VCID=1"))) << log.at(1).toStdString();
    EXPECT_EQ(w->channelList->count(), 0);
}

TEST_F(CallerIdModemTest, NoPortChosenSaysSo) {
    // Written after the window was made and still obeyed, so the port is read when the device is
    // opened. No modem script is needed, as no command is expected.
    Port(QStringLiteral("无来电显示"));
    w->openDeviceButton->click();
    EXPECT_EQ(Lines(w->eventLog).value(1), QStringLiteral("设备设置中没有选择来电显示的串口"));
    EXPECT_EQ(w->channelList->count(), 0);
}
