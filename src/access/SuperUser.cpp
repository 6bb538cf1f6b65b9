/*
 * Keeps the reserved super-user numbers, and the salted hashes of their passwords, the master code
 * and the service codes, in an ini file beside no database. LoadFrom reads and validates that file
 * as a whole: one bad entry gives an empty Config. The questions Matches, IsReservedNumber,
 * IsMasterCode and IsServiceCode each load the file afresh, so a changed file counts from the next
 * question on. Write produces the layout that LoadFrom reads, with hashes made by HashCode and
 * later tested by VerifyCode.
 */
#include "access/SuperUser.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "data/PasswordHash.h"
#include "platform/System.h"
#include "shared/IniFile.h"

namespace superuser {
namespace {

constexpr int kSaltBytes = 16;
// Bounds the password and the service entries alike, in Write and in LoadFrom, so Write cannot
// number an entry beyond those that are read back.
constexpr int kMaxPasswords = 9;
// Used for new hashes only. Each stored entry carries its own count, so changing this leaves
// existing entries verifiable.
constexpr int kIterations = 200000;
// 32 bytes make the 64 hex digits that ParseStored demands; the two must change together.
constexpr int kKeyBytes = 32;

// Entries written before stretching: one SHA-256 over salt and code.
QByteArray Sha256Digest(const QByteArray &salt, const QString &code) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(code.toUtf8());
    return h.result();
}

QByteArray Pbkdf2(const QByteArray &salt, const QString &code, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, kKeyBytes);
}

// Accepts lower case only, the form toHex() writes: "0a" passes for length 2, "0A" does not.
bool IsHex(const QString &s, int length) {
    if (s.size() != length) return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

struct Stored {
    int iterations = 0;  // 0: an older sha256 entry
    QByteArray salt, digest;
};

// Splits a stored hash ("pbkdf2:<iterations>:<salt>:<key>" or the older
// "sha256:<salt>:<hash>"); false when it is not of our form.
bool ParseStored(const QString &stored, Stored *out) {
    const QStringList parts = stored.split(QLatin1Char(':'));
    QStringList hex;
    if (parts.size() == 3 && parts[0] == QLatin1String("sha256")) {
        out->iterations = 0;
        hex = parts.mid(1);
    } else if (parts.size() == 4 && parts[0] == QLatin1String("pbkdf2")) {
        bool ok = false;
        out->iterations = parts[1].toInt(&ok);
        // The lower bound also keeps 0 out, the value that marks an older sha256 entry, so a
        // pbkdf2 entry cannot be checked by the wrong method. The upper bound limits how long one
        // check can take.
        if (!ok || out->iterations < 1000 || out->iterations > 10000000) return false;
        hex = parts.mid(2);
    } else {
        return false;
    }
    // Must come before the decoding, because fromHex() skips characters that are not hex instead
    // of failing. A 16 byte salt takes 32 digits.
    if (!IsHex(hex[0], kSaltBytes * 2) || !IsHex(hex[1], 64)) return false;
    out->salt = QByteArray::fromHex(hex[0].toLatin1());
    out->digest = QByteArray::fromHex(hex[1].toLatin1());
    return true;
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every differing bit is gathered in diff, so the time taken does not depend on where the
    // first difference lies.
    for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Returns false in every case, so a caller can set the message and leave in one statement; error
// may be null.
bool Fail(QString *error, const QString &why) {
    if (error) *error = why;
    return false;
}

}  // namespace

QString FilePath() { return sys::ProgramFile(QString::fromLatin1(kFileName)); }

// "12ab" passes; "12AB", "12 ab" and an empty code do not.
bool IsTypableCode(const QString &code) {
    if (code.isEmpty()) return false;
    for (QChar c : code)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}

// Numbers are handled as text, so leading zeros count: "012" is valid and differs from "0012",
// while "12" is too short.
bool IsValidNumber(const QString &number) {
    if (number.size() != 3 && number.size() != 4) return false;
    for (QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Without a salt a fresh random one is drawn, so hashing one code twice gives two different
// strings; compare through VerifyCode, never by text. A caller that passes a salt gets a
// repeatable result, but ParseStored accepts it only if the salt is 16 bytes long.
QString HashCode(const QString &code, const QByteArray &saltIn) {
    QByteArray salt = saltIn;
    if (salt.isEmpty()) {
        salt.resize(kSaltBytes);
        for (int i = 0; i < kSaltBytes; ++i)
            salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return QStringLiteral("pbkdf2:%1:").arg(kIterations) + QString::fromLatin1(salt.toHex()) + QLatin1Char(':') +
           QString::fromLatin1(Pbkdf2(salt, code, kIterations).toHex());
}

bool VerifyCode(const QString &stored, const QString &code) {
    Stored s;
    if (!ParseStored(stored, &s)) return false;
    // A count of 0 selects the older single SHA-256; any other count repeats the derivation that
    // made the entry.
    const QByteArray digest = s.iterations ? Pbkdf2(s.salt, code, s.iterations) : Sha256Digest(s.salt, code);
    return SameBytes(digest, s.digest);
}

Config LoadFrom(const QString &path, QString *error) {
    if (error) error->clear();
    QFileInfo fi(path);
    // A missing file is an ordinary state, not an error: the Config is empty and the error text
    // stays cleared.
    if (!fi.exists()) return {};
    // A file others may rewrite, or put in place of this one, cannot vouch for anything.
    const QFileInfo folder(fi.absolutePath());
    if (fi.permissions() & (QFileDevice::WriteOther | QFileDevice::WriteGroup)) {
        Fail(error, QStringLiteral("%1 is writable by other users; ignored").arg(path));
        return {};
    }
    if (folder.permissions() & (QFileDevice::WriteOther | QFileDevice::WriteGroup)) {
        Fail(error, QStringLiteral("the folder of %1 is writable by other users; ignored").arg(path));
        return {};
    }
    TIniFile ini(path);
    Config c;
    // Returns a new empty Config and not c, so entries read before the bad one are dropped as
    // well.
    auto bad = [&](const QString &w) {
        Fail(error, path + QStringLiteral(": ") + w + QStringLiteral("; ignored"));
        return Config{};
    };
    for (const QString &key : {QStringLiteral("number1"), QStringLiteral("number2")}) {
        const QString n = ini.ReadString(QString::fromLatin1(kSection), key);
        // Gaps in the numbering are allowed, here and in the loops below: number2 may stand
        // without number1.
        if (n.isEmpty()) continue;
        if (!IsValidNumber(n)) return bad(key + QStringLiteral(" is not a number of three or four digits"));
        c.numbers << n;
    }
    Stored parsed;
    for (int i = 1; i <= kMaxPasswords; ++i) {
        const QString key = QStringLiteral("password%1").arg(i);
        const QString h = ini.ReadString(QString::fromLatin1(kSection), key);
        if (h.isEmpty()) continue;
        // The parts are parsed only to validate the entry; the text itself is kept, and VerifyCode
        // parses it again.
        if (!ParseStored(h, &parsed)) return bad(key + QStringLiteral(" is not a salted hash"));
        c.passwords << h;
    }
    for (int i = 1; i <= kMaxPasswords; ++i) {
        const QString key = QStringLiteral("service%1").arg(i);
        const QString h = ini.ReadString(QString::fromLatin1(kSection), key);
        if (h.isEmpty()) continue;
        if (!ParseStored(h, &parsed)) return bad(key + QStringLiteral(" is not a salted hash"));
        c.services << h;
    }
    c.master = ini.ReadString(QString::fromLatin1(kSection), QStringLiteral("master"));
    if (!c.master.isEmpty() && !ParseStored(c.master, &parsed))
        return bad(QStringLiteral("master is not a salted hash"));
    // Refuses numbers without passwords and passwords without numbers. Both empty is accepted,
    // which is how a file with service codes alone looks.
    if (c.numbers.isEmpty() != c.passwords.isEmpty())
        return bad(QStringLiteral("reserved numbers and passwords must be given together"));
    return c;
}

Config Load(QString *error) { return LoadFrom(FilePath(), error); }

bool IsReservedNumber(const QString &userNo) {
    const Config c = Load();
    return c.Configured() && c.numbers.contains(userNo);
}

// The users' default password opens nothing here, whatever a file says.
bool Matches(const QString &userNo, const QString &password) {
    if (password::IsDefault(password)) return false;
    const Config c = Load();
    if (!c.Configured() || !c.numbers.contains(userNo)) return false;
    // Passwords are not tied to a number: each one opens every reserved number. Each wrong
    // candidate costs a full derivation, so the cheap tests on the number come first.
    for (const QString &h : c.passwords)
        if (VerifyCode(h, password)) return true;
    return false;
}

bool IsMasterCode(const QString &code) {
    if (password::IsDefault(code)) return false;
    const Config c = Load();
    return !c.master.isEmpty() && VerifyCode(c.master, code);
}

bool IsServiceCode(const QString &code) {
    if (code.isEmpty() || password::IsDefault(code)) return false;
    // Configured() is not asked here, so service codes are tested whatever it would answer for a
    // file that holds no reserved numbers.
    const Config c = Load();
    for (const QString &h : c.services)
        if (VerifyCode(h, code)) return true;
    return false;
}

bool Write(const QString &path, const QStringList &numbers, const QStringList &passwords, const QString &master,
           QString *error) {
    return Write(path, numbers, passwords, master, {}, error);
}

// Everything is validated before anything is hashed or opened, so a refused call leaves the
// existing file as it was. A successful one replaces the whole file: entries not passed in are
// gone.
bool Write(const QString &path, const QStringList &numbers, const QStringList &passwords, const QString &master,
           const QStringList &services, QString *error) {
    if (services.size() > kMaxPasswords) return Fail(error, QStringLiteral("give at most %1 service codes").arg(kMaxPasswords));
    for (const QString &p : services)
        if (!IsTypableCode(p)) return Fail(error, QStringLiteral("a service code may hold only digits and a-z"));
    // Service codes alone lift the need for numbers and passwords. As soon as either is given,
    // both are required: one number and one service code without a password is refused.
    const bool servicesOnly = !services.isEmpty() && numbers.isEmpty() && passwords.isEmpty();
    if (!servicesOnly && (numbers.isEmpty() || numbers.size() > 2))
        return Fail(error, QStringLiteral("give one or two reserved numbers"));
    for (const QString &n : numbers)
        if (!IsValidNumber(n)) return Fail(error, QStringLiteral("%1: a reserved number has three or four digits").arg(n));
    if (!servicesOnly && (passwords.isEmpty() || passwords.size() > kMaxPasswords))
        return Fail(error, QStringLiteral("give one to %1 passwords").arg(kMaxPasswords));
    for (const QString &p : passwords)
        if (!IsTypableCode(p)) return Fail(error, QStringLiteral("a password may hold only digits and a-z"));
    if (!master.isEmpty() && !IsTypableCode(master))
        return Fail(error, QStringLiteral("the master code may hold only digits and a-z"));
    for (const QStringList &codes : {passwords, services, QStringList{master}})
        for (const QString &code : codes)
            if (password::IsDefault(code))
                return Fail(error, QStringLiteral("the users' default password cannot be a password or code here"));

    QByteArray text = "[superuser]\r\n";
    // The keys count from 1, as LoadFrom expects. Latin-1 is enough, since these lines hold only
    // digits, hex and fixed ASCII text.
    for (int i = 0; i < numbers.size(); ++i) text += QStringLiteral("number%1=%2\r\n").arg(i + 1).arg(numbers[i]).toLatin1();
    for (int i = 0; i < passwords.size(); ++i)
        text += QStringLiteral("password%1=%2\r\n").arg(i + 1).arg(HashCode(passwords[i])).toLatin1();
    if (!master.isEmpty()) text += QStringLiteral("master=%1\r\n").arg(HashCode(master)).toLatin1();
    for (int i = 0; i < services.size(); ++i)
        text += QStringLiteral("service%1=%2\r\n").arg(i + 1).arg(HashCode(services[i])).toLatin1();

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return Fail(error, f.errorString());
    f.write(text);
    // QSaveFile writes to a temporary file and puts it in place only here. An earlier write error
    // makes commit() fail too, so the single test covers both and the old file survives.
    if (!f.commit()) return Fail(error, f.errorString());
    // Leaves no write permission for group or others, since LoadFrom ignores a file that has
    // either.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    return true;
}

}  // namespace superuser
