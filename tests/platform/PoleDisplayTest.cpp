#include <gtest/gtest.h>

#include "platform/PoleDisplay.h"
#include "support/PtyPort.h"

namespace {
QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }
}

// Port numbers count from one and ttyS devices from zero, so 16 gives /dev/ttyS15.
TEST(PoleDisplay, PortNumberMapsToDeviceUnlessOverridden) {
    qunsetenv("QUILLA_COM7");
    EXPECT_EQ(PoleDevicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(PoleDevicePath(16), QStringLiteral("/dev/ttyS15"));
    qputenv("QUILLA_COM7", "/tmp/somewhere");
    EXPECT_EQ(PoleDevicePath(7), QStringLiteral("/tmp/somewhere"));
    qunsetenv("QUILLA_COM7");
}

TEST(PoleDisplay, CommandsArriveAsExactBytes) {
    PtyPort pty(3);
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(com_init(3, 2400), 0);
    struct Case {
        const char *what;
        void (*send)();
        const char *hex;
    };
    // An amount travels as 1b5141, its ASCII text and a closing 0d: "-3" becomes 2d33 in between.
    const Case cases[] = {
        {"clear", [] { PoleClear(); }, "0c"},
        {"zero", [] { PoleShowZero(); }, "1b5141302e30300d"},
        {"amount 12.5", [] { PoleShowAmount(QStringLiteral("12.5")); }, "1b514131322e350d"},
        {"negative", [] { PoleShowAmount(QStringLiteral("-3")); }, "1b51412d330d"},
        {"lamp total", [] { PoleLampTotal(); }, "1b7332"},
        {"lamp paid", [] { PoleLampPaid(); }, "1b7333"},
        {"lamp change", [] { PoleLampChange(); }, "1b7334"},
    };
    for (const Case &c : cases) {
        c.send();
        EXPECT_EQ(pty.Drain().toHex(), Hex(c.hex).toHex()) << c.what;
    }
    // Bytes that a terminal would translate (CR, LF, 0x00, 0xFF) pass unchanged.
    const char raw[] = {'\r', '\n', '\0', '\xff', '\x1b'};
    // The length is passed because the third byte is NUL, where a C string would end.
    EXPECT_EQ(com_send(raw, 5), 5);
    EXPECT_EQ(pty.Drain(), QByteArray(raw, 5));
    com_rest();
}

TEST(PoleDisplay, MissingPortSwallowsSends) {
    qputenv("QUILLA_COM9", "/nonexistent/tty");
    EXPECT_EQ(com_init(9, 2400), -1);
    EXPECT_EQ(com_send("\x0c", 1), -1);
    // With no port open this returns nothing to check; coming back is the test.
    PoleClear();  // no crash, no effect
    EXPECT_EQ(com_rest(), 0);
    qunsetenv("QUILLA_COM9");
}
