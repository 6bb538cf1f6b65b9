#include "access/Password.h"

#include <QHash>

#include <QEventLoop>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include "platform/ado/Ado.h"
#include "shared/Clock.h"

namespace password {
namespace {

constexpr char kPrefix[] = "$p1$";
constexpr int kSaltBytes = 9;   // 12 base64 characters
constexpr int kKeyBytes = 24;   // 32 base64 characters
constexpr int kIterations = 60000;
constexpr int kFreeFailures = 3;
constexpr qint64 kLongestPauseMs = 16000;

int g_failures = 0;

QByteArray Derive(const QString &plain, const QByteArray &salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt, kIterations,
                                              kKeyBytes);
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool Split(const QString &stored, QByteArray *salt, QByteArray *key) {
    if (!stored.startsWith(QLatin1String(kPrefix))) return false;
    const QStringList parts = stored.mid(int(sizeof kPrefix) - 1).split(QLatin1Char('$'));
    if (parts.size() != 2) return false;
    const auto opts = QByteArray::AbortOnBase64DecodingErrors;
    const auto s = QByteArray::fromBase64Encoding(parts[0].toLatin1(), opts);
    const auto k = QByteArray::fromBase64Encoding(parts[1].toLatin1(), opts);
    if (!s || !k || s.decoded.size() != kSaltBytes || k.decoded.size() != kKeyBytes) return false;
    *salt = s.decoded;
    *key = k.decoded;
    return true;
}

}  // namespace

QString Hash(const QString &plain) {
    QByteArray salt(kSaltBytes, '\0');
    for (int i = 0; i < kSaltBytes; ++i) salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QLatin1String(kPrefix) + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(Derive(plain, salt).toBase64());
}

bool IsHashed(const QString &stored) {
    QByteArray salt, key;
    return Split(stored, &salt, &key);
}

bool Verify(const QString &stored, const QString &plain) {
    QByteArray salt, key;
    if (Split(stored, &salt, &key)) return SameBytes(Derive(plain, salt), key);
    // A row from before hashing: the password as typed (char padding trimmed).
    return !plain.isEmpty() && SameBytes(stored.trimmed().toUtf8(), plain.toUtf8());
}

Result CheckUser(TADOConnection *conn, const QString &userNo, const QString &plain) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select password from kcuser where bh=:bh"));
    q.Param(QStringLiteral("bh"), userNo);
    q.Open();
    if (q.IsEmpty()) return Result::NoSuchUser;
    const QString stored = q.FieldByName(QStringLiteral("password")).AsString();
    if (!Verify(stored, plain)) return Result::WrongPassword;
    if (!IsHashed(stored)) {
        // Only the row as it was read: a password changed meanwhile stays.
        TADOQuery u(conn);
        u.SetSQL(QStringLiteral("update kcuser set password=:hash where bh=:bh and password=:was"));
        u.Param(QStringLiteral("hash"), Hash(plain));
        u.Param(QStringLiteral("bh"), userNo);
        u.Param(QStringLiteral("was"), stored);
        u.ExecSQL();
    }
    return Result::Ok;
}

bool SetUserPassword(TADOConnection *conn, const QString &userNo, const QString &plain) {
    TADOQuery u(conn);
    u.SetSQL(QStringLiteral("update kcuser set password=:hash where bh=:bh"));
    u.Param(QStringLiteral("hash"), Hash(plain));
    u.Param(QStringLiteral("bh"), userNo);
    return u.ExecSQL() > 0;
}

void NoteFailure() { ++g_failures; }
void NoteSuccess() { g_failures = 0; }
int FailuresInARow() { return g_failures; }

namespace {
QHash<QString, int> &KeyedFailures() {
    static QHash<QString, int> failures;
    return failures;
}

qint64 PauseFor(int failures) {
    if (failures <= kFreeFailures) return 0;
    const int step = qMin(failures - kFreeFailures - 1, 8);
    return qMin<qint64>(qint64(1000) << step, kLongestPauseMs);
}

void Pause(QWidget *window, qint64 ms) {
    if (ms <= 0) return;
    if (qclock::IsFixed() || !window) {
        qclock::Sleep(ms);
        return;
    }
    window->setEnabled(false);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->setEnabled(true);
}
}  // namespace

qint64 PauseMs() { return PauseFor(g_failures); }

void PauseAfterFailure(QWidget *window) { Pause(window, PauseMs()); }

void NoteFailure(const QString &key) { ++KeyedFailures()[key]; }
void NoteSuccess(const QString &key) { KeyedFailures().remove(key); }
int FailuresInARow(const QString &key) { return KeyedFailures().value(key); }
qint64 PauseMs(const QString &key) { return PauseFor(FailuresInARow(key)); }
void PauseAfterFailure(QWidget *window, const QString &key) { Pause(window, PauseMs(key)); }
void ForgetFailures() {
    g_failures = 0;
    KeyedFailures().clear();
}

}  // namespace password
