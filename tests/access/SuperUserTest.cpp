/*
 * Checks how the super-user file is written, loaded and asked, and how single codes are hashed and
 * verified. Codes go in as plain text, are stored as salted hashes, and come back through Load,
 * Matches, IsReservedNumber, IsMasterCode and IsServiceCode. Bad input is tried from two sides:
 * Write must refuse it and leave no file, and a file written past those checks must grant nothing.
 * The fixture's environment variable ties the tests together, since it decides which folder
 * FilePath() points into and has to be set before the first lookup. The hash test at the end needs
 * no folder, because it hands entries straight to VerifyCode.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "access/SuperUser.h"
#include "data/Defaults.h"

namespace {

// Gives every test a fresh program folder, so a file written by one test is not found by the next.
// The variable belongs to the whole process, which is why TearDown has to take it away again.
class SuperUserFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a
        // folder that could not be created.
        ASSERT_TRUE(dir.isValid());
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("QUILLA_PROGRAM_DIR"); }
    QString Path() const { return superuser::FilePath(); }
    // Stores the bytes as given, past the checks of superuser::Write, so that tests can build
    // files the installer would refuse. A failing ASSERT here leaves this helper but does not stop
    // the calling test.
    void WriteRaw(const QByteArray &text) {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // The rights are set explicitly so that they do not depend on the umask. Neither group nor
        // others may write; with such a right the file would be ignored, whatever its content.
        QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    QTemporaryDir dir;
};

TEST_F(SuperUserFile, NothingConfiguredWithoutTheFile) {
    EXPECT_FALSE(superuser::Load().Configured());
    EXPECT_FALSE(superuser::IsReservedNumber(QStringLiteral("888")));
    EXPECT_FALSE(superuser::Matches(QStringLiteral("888"), QStringLiteral("qolvek")));
    EXPECT_FALSE(superuser::IsMasterCode(QStringLiteral("qolvek")));
    // An absent master code must not compare equal to an empty input.
    EXPECT_FALSE(superuser::IsMasterCode(QString()));
}

TEST_F(SuperUserFile, WrittenFileHoldsSaltedHashesOnly) {
    QString error;
    // The master repeats the first password on purpose: the salt comparison further down needs one
    // code that is stored twice.
    ASSERT_TRUE(superuser::Write(Path(), {QStringLiteral("888"), QStringLiteral("6666")},
                                 {QStringLiteral("k3ystone"), QStringLiteral("2718")}, QStringLiteral("k3ystone"), &error))
        << qPrintable(error);
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // each code is held as a salt and a hash in hex; outside those the codes
    // are nowhere (inside them "2718" may turn up by chance)
    QString rest = QString::fromLatin1(text);
    // Three entries are expected, two passwords and the master. Each has a round count, a salt of
    // 16 bytes (32 hex digits) and a hash of 32 bytes (64 hex digits), and ends its line with
    // CRLF.
    EXPECT_EQ(rest.count(QRegularExpression(QStringLiteral("=pbkdf2:\\d+:[0-9a-f]{32}:[0-9a-f]{64}\r\n"))), 3) << text.constData();
    rest.remove(QRegularExpression(QStringLiteral("pbkdf2:\\d+:[0-9a-f]{32}:[0-9a-f]{64}")));
    EXPECT_FALSE(rest.contains(QStringLiteral("k3ystone")));
    EXPECT_FALSE(rest.contains(QStringLiteral("2718")));
    // the same code twice gets two different salts, so two different hashes
    const superuser::Config c = superuser::Load();
    ASSERT_EQ(c.passwords.size(), 2);
    // Fields count from 0, so section 2 to the end is "salt:hash" without the scheme and the
    // rounds. The comparison means something only while passwords[0] is the code that is also the
    // master.
    EXPECT_NE(c.passwords[0].section(QLatin1Char(':'), 2), c.master.section(QLatin1Char(':'), 2));
    // Qt reports the current user's rights in bits of their own (0x0700). The mask drops these and
    // keeps owner, group and others, so 0x6000 for the owner plus 0x0040 for the group is the
    // expected value.
    EXPECT_EQ(QFileInfo(Path()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);  // 0640

    EXPECT_TRUE(superuser::IsReservedNumber(QStringLiteral("888")));
    EXPECT_TRUE(superuser::IsReservedNumber(QStringLiteral("6666")));
    EXPECT_FALSE(superuser::IsReservedNumber(QStringLiteral(" 888")));  // exact text only
    EXPECT_FALSE(superuser::IsReservedNumber(QStringLiteral("0888")));
    // Numbers and passwords are not paired by position: the first number goes with the second
    // password here, and the second number with the first password below.
    EXPECT_TRUE(superuser::Matches(QStringLiteral("888"), QStringLiteral("2718")));
    EXPECT_TRUE(superuser::Matches(QStringLiteral("6666"), QStringLiteral("k3ystone")));
    EXPECT_FALSE(superuser::Matches(QStringLiteral("6666"), QStringLiteral("K3ystone")));
    EXPECT_FALSE(superuser::Matches(QStringLiteral("777"), QStringLiteral("2718")));
    EXPECT_TRUE(superuser::IsMasterCode(QStringLiteral("k3ystone")));
    // A login password passes as master code only if it was also written as the master, as the
    // first one was.
    EXPECT_FALSE(superuser::IsMasterCode(QStringLiteral("2718")));
}

TEST_F(SuperUserFile, InstallerRefusesWhatCouldNotBeTyped) {
    struct Case { QStringList numbers; QStringList passwords; QString master; };
    // One broken rule per row: no number, two digits, five digits, a letter in the number, three
    // numbers, no password, a capital, a space, and a capital in the master. Numbers of three and
    // four digits are accepted in the test above, so these rows mark both ends of the range.
    const Case cases[] = {
        {{}, {QStringLiteral("abc")}, {}},
        {{QStringLiteral("88")}, {QStringLiteral("abc")}, {}},
        {{QStringLiteral("88888")}, {QStringLiteral("abc")}, {}},
        {{QStringLiteral("8a8")}, {QStringLiteral("abc")}, {}},
        {{QStringLiteral("888"), QStringLiteral("999"), QStringLiteral("777")}, {QStringLiteral("abc")}, {}},
        {{QStringLiteral("888")}, {}, {}},
        {{QStringLiteral("888")}, {QStringLiteral("Abc")}, {}},
        {{QStringLiteral("888")}, {QStringLiteral("ab c")}, {}},
        {{QStringLiteral("888")}, {QStringLiteral("abc")}, QStringLiteral("Master")},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(superuser::Write(Path(), c.numbers, c.passwords, c.master, &error)) << qPrintable(c.numbers.join(','));
        EXPECT_FALSE(error.isEmpty());
        // The refusal has to leave nothing on disk. The rows share one folder, so a file left by
        // one would also spoil this check for the rows after it.
        EXPECT_FALSE(QFile::exists(Path()));
    }
}

// The users' default password is no code of the installation: the
// installer refuses it, and a file that holds it anyway (written by hand or
// by an older tool) opens nothing with it: no super-user login, no lock
// screen, no back-office cover.
TEST_F(SuperUserFile, TheDefaultPasswordIsNeverACode) {
    const QString def = QString::fromLatin1(kDefaultPassword);
    const QString abc = QStringLiteral("abc");
    struct Case { QStringList passwords; QString master; QStringList services; };
    // The default stands as sole password, as second password, as master and as second service
    // code, so a check of the first entry alone would not be enough.
    const Case cases[] = {{{def}, {}, {}}, {{abc, def}, {}, {}}, {{abc}, def, {}}, {{abc}, {}, {abc, def}}};
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(superuser::Write(Path(), {QStringLiteral("888")}, c.passwords, c.master, c.services, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("default"))) << qPrintable(error);
        EXPECT_FALSE(QFile::exists(Path()));
    }
    const QByteArray h = superuser::HashCode(def).toLatin1();
    WriteRaw("[superuser]\r\nnumber1=888\r\npassword1=" + h + "\r\nmaster=" + h + "\r\nservice1=" + h + "\r\n");
    ASSERT_TRUE(superuser::Load().Configured());
    // The entry itself is sound and the file counts as configured. The three refusals below
    // therefore come from a rule about the default password and not from a broken hash or an
    // ignored file.
    EXPECT_TRUE(superuser::VerifyCode(QString::fromLatin1(h), def));
    EXPECT_FALSE(superuser::Matches(QStringLiteral("888"), def));
    EXPECT_FALSE(superuser::IsMasterCode(def));
    EXPECT_FALSE(superuser::IsServiceCode(def));
}

TEST_F(SuperUserFile, DoubtfulFileIsIgnoredWhole) {
    const QByteArray good = superuser::HashCode(QStringLiteral("abc")).toLatin1();
    const QByteArray files[] = {
        "[superuser]\r\nnumber1=888\r\npassword1=abc\r\n",                       // a password in clear
        "[superuser]\r\nnumber1=88\r\npassword1=" + good + "\r\n",               // two digits
        "[superuser]\r\nnumber1=888\r\nnumber2=x9\r\npassword1=" + good + "\r\n",
        "[superuser]\r\nnumber1=888\r\npassword1=" + good + "\r\nmaster=abc\r\n",
        "[superuser]\r\nnumber1=888\r\n",                                          // no password
        "[superuser]\r\npassword1=" + good + "\r\n",                               // no number
        "[superuser]\r\nnumber1=888\r\npassword1=md5:00:11\r\n",
    };
    // Each text has one fault among otherwise good entries, for example a clear master beside a
    // valid number and password. The good entries must not be used either, so even the number is
    // not reserved.
    for (const QByteArray &text : files) {
        WriteRaw(text);
        QString error;
        const superuser::Config c = superuser::Load(&error);
        EXPECT_FALSE(c.Configured()) << text.constData();
        EXPECT_FALSE(error.isEmpty()) << text.constData();
        EXPECT_FALSE(superuser::IsReservedNumber(QStringLiteral("888")));
        EXPECT_FALSE(superuser::IsMasterCode(QStringLiteral("abc")));
    }

    // The same kind of entries without a fault are accepted, so the refusals that follow can only
    // come from the permissions.
    WriteRaw("[superuser]\r\nnumber1=888\r\npassword1=" + good + "\r\n");
    EXPECT_TRUE(superuser::Matches(QStringLiteral("888"), QStringLiteral("abc")));
    // a file anybody may rewrite vouches for nothing
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther);
    EXPECT_FALSE(superuser::Matches(QStringLiteral("888"), QStringLiteral("abc")));
    // nor one its group may rewrite, nor one in a folder others may write
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup);
    EXPECT_FALSE(superuser::Matches(QStringLiteral("888"), QStringLiteral("abc")));
    // The content has not changed since the refusals, so a match here shows that the permissions
    // are looked at anew and a refusal is not remembered.
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(superuser::Matches(QStringLiteral("888"), QStringLiteral("abc")));
    // The folder's rights are kept and put back at the end, because the file is judged together
    // with the folder it lies in.
    const auto folder = QFile::permissions(dir.path());
    QFile::setPermissions(dir.path(), folder | QFileDevice::WriteOther | QFileDevice::ExeOther);
    QString error;
    EXPECT_FALSE(superuser::Load(&error).Configured());
    EXPECT_TRUE(error.contains(QStringLiteral("folder"))) << qPrintable(error);
    QFile::setPermissions(dir.path(), folder);
}

TEST(SuperUserHash, VerifiesOnlyTheSameCode) {
    // A fixed salt makes the start of the entry predictable. Without the second argument HashCode
    // picks a salt itself, which is why two hashes of one code differ below.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString h = superuser::HashCode(QStringLiteral("tundra"), salt);
    EXPECT_TRUE(h.startsWith(QStringLiteral("pbkdf2:200000:00112233445566778899aabbccddeeff:")));
    EXPECT_TRUE(superuser::VerifyCode(h, QStringLiteral("tundra")));
    EXPECT_FALSE(superuser::VerifyCode(h, QStringLiteral("tundr")));
    EXPECT_FALSE(superuser::VerifyCode(h, QStringLiteral("tundra ")));
    EXPECT_FALSE(superuser::VerifyCode(h, QString()));
    // A stored text without a scheme in front is not taken as a clear password, even when it
    // equals the input.
    EXPECT_FALSE(superuser::VerifyCode(QStringLiteral("tundra"), QStringLiteral("tundra")));
    EXPECT_NE(superuser::HashCode(QStringLiteral("tundra")), superuser::HashCode(QStringLiteral("tundra")));
    // an entry of the older form, written before stretching, still verifies
    const QString older = QStringLiteral("sha256:00112233445566778899aabbccddeeff:") +
                          QString::fromLatin1(QCryptographicHash::hash(salt + "tundra", QCryptographicHash::Sha256).toHex());
    // The older form is a single SHA-256 over the raw salt bytes followed by the code. Old files
    // stay usable only while VerifyCode keeps that order.
    EXPECT_TRUE(superuser::VerifyCode(older, QStringLiteral("tundra")));
    EXPECT_FALSE(superuser::VerifyCode(older, QStringLiteral("tundrb")));
    // Field 3 of h is its hash, so this entry differs from h in the round count alone, 12 in place
    // of 200000.
    EXPECT_FALSE(superuser::VerifyCode(QStringLiteral("pbkdf2:12:00112233445566778899aabbccddeeff:") + h.section(':', 3),
                                       QStringLiteral("tundra")));  // too few rounds to be ours
}

}  // namespace
