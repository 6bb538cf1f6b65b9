// Whether a till wants the on-screen keyboard (the set.ini choice and the
// kernel's input devices in a folder made like /sys/class/input), and the
// IBus daemon started before the application object, played by a script.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>

#include "platform/InputMethods.h"
#include "platform/TouchKeyboard.h"

using touchkb::Keyboards;
using touchkb::Mode;

namespace {

// capabilities/key texts as the kernel writes them (64-bit words, the most
// significant first)
const char kUsbKeyboard[] = "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe";
const char kLaptopKeyboard[] = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe";
const char kPowerButton[] = "10000000000000 0";
const char kVideoBus[] = "3e000b00000000 0 0 0";
// Six words, so the first holds codes 320 to 383; 400 hex is its bit 10, which gives code 330,
// BTN_TOUCH.
const char kTouchScreen[] = "400 0 0 0 0 0";    // BTN_TOUCH only
const char kMediaKeys[] = "1 0 0 0 0 0 0 7 0";  // volume keys, no letters

// Builds one device folder under root. The ASSERTs leave only this helper, so a caller goes on
// after a failure here.
void AddDevice(const QDir &root, const QString &name, const char *keys) {
    ASSERT_TRUE(root.mkpath(name + QStringLiteral("/capabilities")));
    // A null keys leaves the capabilities folder without a key file, which differs from a key file
    // with no bits set.
    if (!keys) return;
    QFile f(root.filePath(name + QStringLiteral("/capabilities/key")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(keys);
    f.write("\n");
}

}  // namespace

// The text is trimmed and must then match as a whole: " 从不 " counts, "总是显示" does not. Whatever is
// not recognised falls back to Auto.
TEST(TouchKeyboard, TheSettingReadsAlwaysNeverOrByTheKeyboards) {
    const std::pair<const char *, Mode> cases[] = {
        {"总是", Mode::Always}, {" 从不 ", Mode::Never}, {"", Mode::Auto},
        {"自动", Mode::Auto},   {"always", Mode::Auto},  {"总是显示", Mode::Auto},
    };
    for (const auto &[text, want] : cases) EXPECT_EQ(touchkb::ModeOf(QString::fromUtf8(text)), want) << text;
}

TEST(TouchKeyboard, OnlyADeviceWithTheKeysOfAKeyboardIsOne) {
    // One missing letter is enough to fail: 7ffffffe sets bits 1 to 30 and KEY_S is code 31, while
    // ffffffff has that bit and passes.
    const std::pair<const char *, bool> cases[] = {
        {kUsbKeyboard, true},  {kLaptopKeyboard, true}, {"fffffffffffffffe", true},
        {"ffffffff", true},    {kPowerButton, false},   {kVideoBus, false},
        {kTouchScreen, false}, {kMediaKeys, false},     {"7ffffffe", false},  // no S
        {"", false},           {"not hex", false},
    };
    for (const auto &[text, want] : cases) EXPECT_EQ(touchkb::IsFullKeyboard(QString::fromLatin1(text)), want) << text;
}

TEST(TouchKeyboard, TheKernelsDevicesTellWhetherAKeyboardIsAttached) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    // An empty folder and a missing one give the same answer, kept apart from None because Auto
    // shows the keyboard only for None.
    EXPECT_EQ(touchkb::KernelKeyboards(dir.path()), Keyboards::NoInputDevices);
    EXPECT_EQ(touchkb::KernelKeyboards(dir.path() + QStringLiteral("/missing")), Keyboards::NoInputDevices);
    AddDevice(root, QStringLiteral("input0"), kPowerButton);
    AddDevice(root, QStringLiteral("input1"), kTouchScreen);
    AddDevice(root, QStringLiteral("input2"), nullptr);  // no key capabilities at all
    ASSERT_TRUE(root.mkpath(QStringLiteral("event3")));  // a device node's entry is no device
    // The temporary file object only creates an empty file. With capabilities a plain file here, a
    // lookup of capabilities/key below it cannot succeed.
    QFile(root.filePath(QStringLiteral("event3/capabilities"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(touchkb::KernelKeyboards(dir.path()), Keyboards::None);
    // One full keyboard decides the result, whatever other devices stand beside it.
    AddDevice(root, QStringLiteral("input7"), kUsbKeyboard);
    EXPECT_EQ(touchkb::KernelKeyboards(dir.path()), Keyboards::Present);
}

TEST(TouchKeyboard, WantedWhereNoKeyboardIsAttachedOrAsTheSettingSays) {
    struct Case {
        Mode mode;
        Keyboards keyboards;
        bool want;
    };
    const Case cases[] = {
        {Mode::Auto, Keyboards::None, true},
        {Mode::Auto, Keyboards::Present, false},
        {Mode::Auto, Keyboards::NoInputDevices, false},  // a remote screen's viewer types
        {Mode::Always, Keyboards::Present, true},
        {Mode::Always, Keyboards::NoInputDevices, true},
        {Mode::Never, Keyboards::None, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(touchkb::Wanted(c.mode, c.keyboards), c.want) << int(c.mode) << " " << int(c.keyboards);
}

namespace {

// Gives each test its own configuration folder and display, so that the address file is never the
// one of a real IBus. Tests choose a daemon or write the address file first, then call
// PrepareInputMethod and look at its result and at QT_IM_MODULE.
class TouchKeyboardInputMethod : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        const char *names[] = {"XDG_CONFIG_HOME", "DISPLAY", "QT_IM_MODULE"};
        // A variable that is not set reads as a null byte array, an empty one does not; TearDown
        // uses this to unset the first and restore the second.
        for (int i = 0; i < 3; ++i) saved[i] = qgetenv(names[i]);
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("DISPLAY", ":93");
        qunsetenv("QT_IM_MODULE");
        // Asked for only after the environment is changed, so that the path belongs to the
        // temporary folder.
        addressFile = ime::IBusAddressFile();
        ASSERT_FALSE(addressFile.isEmpty());
    }
    void TearDown() override {
        // The pid must be positive: kill with 0 signals the whole process group and with -1 every
        // process it may reach. The address file must not hold the test's own pid at this point
        // either, or the test program would end itself.
        if (daemonPid() > 0) ::kill(static_cast<pid_t>(daemonPid()), SIGTERM);
        touchkb::SetIBusDaemonForTest(QStringLiteral("ibus-daemon"));
        const char *names[] = {"XDG_CONFIG_HOME", "DISPLAY", "QT_IM_MODULE"};
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull()) qunsetenv(names[i]);
            else qputenv(names[i], saved[i]);
        }
    }
    // A daemon that writes its address file as IBus does, after a moment,
    // and runs until it is ended.
    QString FakeDaemon(bool writes) {
        const QString script = home.filePath(QStringLiteral("fake-ibus-daemon"));
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The short sleep makes the caller really wait for the file. Both %1 marks become the
        // address file's path, while %s is left for the shell's printf, which fills in $$, the
        // script's own pid.
        f.write("#!/bin/sh\n");
        if (writes)
            f.write(QStringLiteral("sleep 0.2; mkdir -p \"$(dirname '%1')\"\n"
                                   "printf 'IBUS_ADDRESS=unix:abstract=/tmp/x\\nIBUS_DAEMON_PID=%s\\n' $$ > '%1'\n")
                        .arg(addressFile)
                        .toUtf8());
        // exec keeps the pid, so the number written above is that of the running sleep and
        // TearDown's signal reaches it.
        f.write("exec sleep 600\n");
        // Closing writes out the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    // Gives -1 without a file or a pid line, and 0 for a pid that is no number; callers accept
    // only values above 0. The 16 is the length of "IBUS_DAEMON_PID=".
    qint64 daemonPid() const {
        QFile f(addressFile);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("IBUS_DAEMON_PID=")) return line.mid(16).toLongLong();
        return -1;
    }
    void WriteAddressFile(qint64 pid) {
        QDir().mkpath(QFileInfo(addressFile).path());
        QFile f(addressFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("IBUS_ADDRESS=unix:abstract=/tmp/y\nIBUS_DAEMON_PID=%1\n").arg(pid).toUtf8());
    }
    QTemporaryDir home;
    QString addressFile;
    // Held in the order of the names arrays in SetUp and TearDown, which must stay alike.
    QByteArray saved[3];
};

}  // namespace

TEST_F(TouchKeyboardInputMethod, TheDesktopsOwnInputMethodIsLeftAsItIs) {
    qputenv("QT_IM_MODULE", "fcitx");
    touchkb::SetIBusDaemonForTest(FakeDaemon(true));
    const touchkb::InputMethodStart r = touchkb::PrepareInputMethod(5000);
    EXPECT_EQ(r.module, QStringLiteral("fcitx"));
    EXPECT_FALSE(r.started);
    EXPECT_EQ(qgetenv("QT_IM_MODULE"), "fcitx");
    EXPECT_FALSE(QFile::exists(addressFile));
}

TEST_F(TouchKeyboardInputMethod, StartsIBusAndWaitsForItsAddressBeforeQtUsesIt) {
    touchkb::SetIBusDaemonForTest(FakeDaemon(true));
    // The minute is a limit for a busy machine; the script writes its address after about 0.2
    // seconds.
    const touchkb::InputMethodStart r = touchkb::PrepareInputMethod(60000);
    EXPECT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.module, QStringLiteral("ibus"));
    EXPECT_EQ(qgetenv("QT_IM_MODULE"), "ibus");
    EXPECT_TRUE(ime::IBusServes());
    // the daemon is the till's child
    const qint64 pid = daemonPid();
    ASSERT_GT(pid, 0);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    // The fields of stat begin with pid, command, state and parent pid, so index 3 is the parent.
    // Splitting at spaces works because the command name here has none.
    const QList<QByteArray> fields = stat.readAll().split(' ');
    EXPECT_EQ(fields.value(3).toLongLong(), qint64(::getpid()));
}

TEST_F(TouchKeyboardInputMethod, AnIBusAlreadyServingIsUsedAndAStaleAddressIsNot) {
    // With no daemon to start, success can come only from the address file.
    touchkb::SetIBusDaemonForTest(QStringLiteral("/nonexistent/ibus-daemon"));
    WriteAddressFile(::getpid());  // a running process
    touchkb::InputMethodStart r = touchkb::PrepareInputMethod(5000);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.module, QStringLiteral("ibus"));
    // The first call's choice must go, or the second would take it for the desktop's own input
    // method and leave it alone.
    qunsetenv("QT_IM_MODULE");
    // the daemon of the address file has ended (a pid no process has)
    WriteAddressFile(0x3ffffff0);
    // Linux pids stay below 4194304, far under the 1073741808 written here.
    r = touchkb::PrepareInputMethod(5000);
    EXPECT_TRUE(r.module.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("not installed"))) << qPrintable(r.error);
    EXPECT_TRUE(qgetenv("QT_IM_MODULE").isEmpty());
}

TEST_F(TouchKeyboardInputMethod, ADaemonThatNeverAnswersLeavesQtWithoutIt) {
    touchkb::SetIBusDaemonForTest(FakeDaemon(false));
    const touchkb::InputMethodStart r = touchkb::PrepareInputMethod(300);
    // started tells that the process was launched, not that it serves; only a filled module says
    // that Qt may use it.
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.module.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("did not start"))) << qPrintable(r.error);
    EXPECT_TRUE(qgetenv("QT_IM_MODULE").isEmpty());
}

TEST_F(TouchKeyboardInputMethod, WithoutADisplayNothingIsStarted) {
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // A working daemon is on offer, so the missing display is what keeps it from starting.
    touchkb::SetIBusDaemonForTest(FakeDaemon(true));
    const touchkb::InputMethodStart r = touchkb::PrepareInputMethod(5000);
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(r.module.isEmpty());
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(TouchKeyboard, ATillWithoutASessionBusStartsItsOwn) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty text means success, here and for the second call below.
    EXPECT_TRUE(touchkb::PrepareSessionBus(60000).isEmpty());
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("till-own-bus"));
        EXPECT_TRUE(bus.isConnected()) << qPrintable(bus.lastError().message());
    }
    // The block above ends the connection object first, since a named connection stays open while
    // an object still refers to it.
    QDBusConnection::disconnectFromBus(QStringLiteral("till-own-bus"));
    // one that is there is kept
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // Nothing listens at this address and it is still kept: a variable that is set is enough,
    // without trying the bus.
    EXPECT_TRUE(touchkb::PrepareSessionBus(60000).isEmpty());
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent/bus");
    if (saved.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
