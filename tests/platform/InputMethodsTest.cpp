// The desktop's input methods over D-Bus: a private bus (dbus-daemon) with a
// fcitx5 controller played by the test, no framework at all, and the IBus
// address file; the font of the candidate words of the till's own IBus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <mutex>

#include "platform/InputMethods.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "support/Wait.h"

namespace {

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForReadyRead(testwait::kPatienceMs))
            address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(testwait::kPatienceMs);
    }
    QString address;

private:
    QProcess m_daemon;
};

// fcitx5's controller: one group of a keyboard layout and two input methods.
class FakeFcitx : public QDBusVirtualObject {
public:
    QString Current() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_current;
    }
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override {
        QVariantList out;
        const QString member = m.member();
        if (member == QLatin1String("CurrentInputMethodGroup")) {
            out << QStringLiteral("默认");
        } else if (member == QLatin1String("InputMethodGroupInfo")) {
            // the group's own order: 五笔 before pinyin
            const QList<ime::FcitxGroupItem> items{{QStringLiteral("keyboard-us"), QString()},
                                                   {QStringLiteral("wbx"), QString()},
                                                   {QStringLiteral("pinyin"), QString()}};
            out << QStringLiteral("us") << QVariant::fromValue(items);
        } else if (member == QLatin1String("AvailableInputMethods")) {
            QList<ime::FcitxInputMethod> all;
            all << ime::FcitxInputMethod{QStringLiteral("keyboard-us"), QStringLiteral("键盘 - 英语（美国）"), {}, {}, {}, {}, false};
            // under an English locale fcitx5 names them in English
            all << ime::FcitxInputMethod{QStringLiteral("pinyin"), QStringLiteral("Pinyin"), {}, {}, {}, QStringLiteral("zh_CN"), true};
            all << ime::FcitxInputMethod{QStringLiteral("wbx"), QStringLiteral("Wubi"), {}, {}, {}, QStringLiteral("zh_CN"), true};
            out << QVariant::fromValue(all);
        } else if (member == QLatin1String("SetCurrentIM")) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_current = m.arguments().value(0).toString();
        } else {
            bus.send(m.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        bus.send(m.createReply(out));
        return true;
    }

private:
    std::mutex m_mutex;
    QString m_current;
};

// IBus: its engines as IBusEngineDesc records (s a{sv} name longname
// description language license author icon layout rank hotkeys symbol setup
// layout_variant layout_option version textdomain icon_prop_key).
class FakeIBus : public QDBusVirtualObject {
public:
    QString Global() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_global;
    }
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override {
        if (m.member() == QLatin1String("ListEngines")) {
            QDBusArgument engines;
            engines.beginArray(QMetaType::fromType<QDBusVariant>());
            // as ibus-libpinyin lists them under an English locale: 注音 first
            const char *const rows[][3] = {{"xkb:us::eng", "English (US)", "en"},
                                           {"libbopomofo", "Bopomofo", "zh_TW"},
                                           {"libpinyin", "Intelligent Pinyin", "zh_CN"},
                                           {"anthy", "Anthy", "ja"},
                                           {"table:wubi-jidian86", "五笔86", "zh_CN"},
                                           {"table:cangjie5", "Cangjie 5", "zh_HK"}};
            for (const auto &r : rows) {
                QDBusArgument desc;
                desc.beginStructure();
                desc << QStringLiteral("IBusEngineDesc") << QVariantMap{{QStringLiteral("x"), 1}} << QString::fromUtf8(r[0])
                     << QString::fromUtf8(r[1]) << QStringLiteral("描述") << QString::fromUtf8(r[2]) << QStringLiteral("GPL")
                     << QString() << QString() << QStringLiteral("us") << uint(0);
                for (int i = 0; i < 8; ++i) desc << QString();
                desc.endStructure();
                engines << QDBusVariant(QVariant::fromValue(desc));
            }
            engines.endArray();
            bus.send(m.createReply(QVariantList{QVariant::fromValue(engines)}));
        } else if (m.member() == QLatin1String("SetGlobalEngine")) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_global = m.arguments().value(0).toString();
            bus.send(m.createReply());
        } else {
            bus.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
        }
        return true;
    }

private:
    std::mutex m_mutex;
    QString m_global;
};

class InputMethodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        // Every D-Bus use of this process goes to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
        qunsetenv("IBUS_ADDRESS");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        sys::UseDesktopInputMethods();
        ime::RegisterDBusTypes();
        // the fakes answer as soon as their thread runs, which a busy machine delays
        m_callTimeout = ime::CallTimeoutMs();
        ime::CallTimeoutMs() = testwait::kPatienceMs;
    }
    void TearDown() override {
        ime::CallTimeoutMs() = m_callTimeout;
        if (fcitx.isConnected()) {
            fcitx.unregisterObject(QStringLiteral("/controller"));
            fcitx.unregisterService(QStringLiteral("org.fcitx.Fcitx5"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-fcitx"));
        fakes.quit();
        fakes.wait();
        qunsetenv("XDG_CONFIG_HOME");
    }
    // The fakes answer on a thread of their own: the code under test waits
    // for their replies on the main thread.
    void Serve(QObject *fake) {
        fake->moveToThread(&fakes);
        if (!fakes.isRunning()) fakes.start();
    }
    void StartFcitx() {
        fcitx = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-fcitx"));
        ASSERT_TRUE(fcitx.isConnected());
        Serve(&controller);
        ASSERT_TRUE(fcitx.registerVirtualObject(QStringLiteral("/controller"), &controller));
        ASSERT_TRUE(fcitx.registerService(QStringLiteral("org.fcitx.Fcitx5")));
    }
    PrivateBus bus;
    QThread fakes;
    QTemporaryDir home;
    FakeFcitx controller;
    QDBusConnection fcitx{QString()};
    int m_callTimeout = 0;
};

}  // namespace

TEST_F(InputMethodsTest, NoFrameworkRunningListsNothing) {
    const ime::Desktop d = ime::Detect();
    EXPECT_EQ(d.framework, ime::Framework::None);
    EXPECT_TRUE(d.methods.isEmpty());
    EXPECT_TRUE(sys::InputMethods().isEmpty());
    EXPECT_FALSE(sys::ActivateInputMethod(QStringLiteral("拼音")));
}

// The input methods are named in Chinese whatever the framework's locale,
// pinyin first, the others in the framework's order.
TEST_F(InputMethodsTest, Fcitx5ListsItsGroupWithoutLayoutsAndSwitches) {
    StartFcitx();
    const ime::Desktop d = ime::Detect();
    EXPECT_EQ(d.framework, ime::Framework::Fcitx5);
    EXPECT_EQ(sys::InputMethods(), (QStringList{QStringLiteral("拼音"), QStringLiteral("五笔字型")}));
    EXPECT_TRUE(sys::ActivateInputMethod(QStringLiteral("五笔字型")));
    EXPECT_EQ(controller.Current(), QStringLiteral("wbx"));
    EXPECT_TRUE(sys::ActivateInputMethod(QStringLiteral(" 拼音 ")));
    EXPECT_EQ(controller.Current(), QStringLiteral("pinyin"));
    EXPECT_FALSE(sys::ActivateInputMethod(QStringLiteral("键盘 - 英语（美国）")));  // a layout is no input method
    EXPECT_EQ(controller.Current(), QStringLiteral("pinyin"));
}

TEST_F(InputMethodsTest, IBusListsItsChineseEnginesAndSwitches) {
    QDBusConnection ibus = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-ibus"));
    ASSERT_TRUE(ibus.isConnected());
    FakeIBus daemon;
    Serve(&daemon);
    ASSERT_TRUE(ibus.registerVirtualObject(QStringLiteral("/org/freedesktop/IBus"), &daemon));
    ASSERT_TRUE(ibus.registerService(QStringLiteral("org.freedesktop.IBus")));
    qputenv("IBUS_ADDRESS", bus.address.toUtf8());
    const ime::Desktop d = ime::Detect();
    EXPECT_EQ(d.framework, ime::Framework::IBus);
    EXPECT_EQ(sys::InputMethods(), (QStringList{QStringLiteral("智能拼音"), QStringLiteral("智能注音"),
                                                QStringLiteral("五笔86"), QStringLiteral("仓颉")}));
    EXPECT_TRUE(sys::ActivateInputMethod(QStringLiteral("五笔86")));
    EXPECT_EQ(daemon.Global(), QStringLiteral("table:wubi-jidian86"));
    EXPECT_TRUE(sys::ActivateInputMethod(QStringLiteral("智能拼音")));
    EXPECT_EQ(daemon.Global(), QStringLiteral("libpinyin"));
    ibus.unregisterObject(QStringLiteral("/org/freedesktop/IBus"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-ibus"));
    qunsetenv("IBUS_ADDRESS");
}

TEST_F(InputMethodsTest, IBusAddressComesFromTheEnvironmentOrItsFile) {
    qputenv("IBUS_ADDRESS", "unix:abstract=/tmp/ibus-x");
    EXPECT_EQ(ime::IBusAddress(), QStringLiteral("unix:abstract=/tmp/ibus-x"));
    qunsetenv("IBUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7.0");
    QFile id(QStringLiteral("/etc/machine-id"));
    if (id.open(QIODevice::ReadOnly)) {
        const QString machine = QString::fromLatin1(id.readAll()).trimmed();
        QDir(home.path()).mkpath(QStringLiteral("ibus/bus"));
        QFile f(home.filePath(QStringLiteral("ibus/bus/%1-unix-7").arg(machine)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# This file is created by ibus-daemon, please do not modify it.\n"
                "IBUS_ADDRESS=unix:path=/tmp/ibus/dbus-abc,guid=123\nIBUS_DAEMON_PID=42\n");
        f.close();
        EXPECT_EQ(ime::IBusAddress(), QStringLiteral("unix:path=/tmp/ibus/dbus-abc,guid=123"));
    }
    qputenv("DISPLAY", ":8");
    EXPECT_EQ(ime::IBusAddress(), QString());  // no file for that display
    if (display.isEmpty()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", display);
}

// The candidate words of an IBus the till starts: IBus's panel reads a font
// of the touch size as its default in the programs the till starts from
// then on; a program started without the till (the desktop's own IBus)
// reads IBus's own default, and no user's settings are written.
TEST_F(InputMethodsTest, TheTillsOwnIBusWritesItsCandidateWordsLarge) {
    const QByteArray before = qgetenv("GSETTINGS_SCHEMA_DIR");
    ASSERT_EQ(ime::UseTouchPanelFont(), QString());
    // what IBus's panel reads, asked as the panel asks (its settings in memory, none of a user's)
    auto panel = [&](bool startedByTheTill, const char *key) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        if (!startedByTheTill) {
            if (before.isEmpty()) env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
            else env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), QString::fromLocal8Bit(before));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.freedesktop.ibus.panel"),
                                              QString::fromLatin1(key)});
        EXPECT_TRUE(p.waitForFinished(testwait::kPatienceMs));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(panel(true, "use-custom-font"), QStringLiteral("true"));
    EXPECT_EQ(panel(true, "custom-font"), QLatin1Char('\'') + ime::TouchPanelFont() + QLatin1Char('\''));
    EXPECT_EQ(panel(false, "use-custom-font"), QStringLiteral("false"));
    // a line of that font (points at the screen's 96 dpi) is as high as the touch size
    QFont font(ime::TouchPanelFont().section(QLatin1Char(' '), 0, -2));
    font.setPixelSize(ime::TouchPanelFont().section(QLatin1Char(' '), -1).toInt() * 96 / 72);
    EXPECT_GE(QFontMetrics(font).height(), boxlook::kButtonHeight);
    if (before.isEmpty()) qunsetenv("GSETTINGS_SCHEMA_DIR");
    else qputenv("GSETTINGS_SCHEMA_DIR", before);
}
