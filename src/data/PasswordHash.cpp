/*
 * Turns a password into a salted PBKDF2-SHA256 text and checks typed passwords against it. Hash
 * stores a random salt beside the derived key; Verify splits that text, derives again with the
 * same salt and compares keys, or compares plainly when the text does not split. The
 * default-password checks rest on Verify, and MarkUsersOnTheDefault applies them to the hashed
 * kcuser rows not yet marked.
 */
#include "data/PasswordHash.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include "data/Defaults.h"
#include "platform/ado/Ado.h"

namespace password {
namespace {

constexpr char kPrefix[] = "$p1$";
constexpr int kSaltBytes = 9;   // 12 base64 characters
constexpr int kKeyBytes = 24;   // 32 base64 characters
// The count is not written into the stored text, so changing it makes existing hashes fail to
// verify.
constexpr int kIterations = 60000;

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
    // sizeof counts the terminating zero: 5 - 1 = 4 characters are skipped.
    const QStringList parts = stored.mid(int(sizeof kPrefix) - 1).split(QLatin1Char('$'));
    if (parts.size() != 2) return false;
    const auto opts = QByteArray::AbortOnBase64DecodingErrors;
    const auto s = QByteArray::fromBase64Encoding(parts[0].toLatin1(), opts);
    const auto k = QByteArray::fromBase64Encoding(parts[1].toLatin1(), opts);
    // Exact sizes are demanded, so a plain password that merely starts with the prefix is still
    // compared as plain.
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
    // A text that splits is decided here alone: a wrong key never falls through to the plain
    // comparison below.
    if (Split(stored, &salt, &key)) return SameBytes(Derive(plain, salt), key);
    // A row from before hashing: the password as typed (char padding trimmed).
    return !plain.isEmpty() && SameBytes(stored.trimmed().toUtf8(), plain.toUtf8());
}

bool IsDefault(const QString &plain) { return plain == QLatin1String(kDefaultPassword); }

bool StoresDefault(const QString &stored) { return Verify(stored, QLatin1String(kDefaultPassword)); }

int MarkUsersOnTheDefault(TADOConnection *conn) {
    const QString plain = QLatin1String(kDefaultPassword);
    // "is distinct from" also takes rows whose xgmm is null, which "<>" would skip.
    int marked = conn->Execute(QStringLiteral("update kcuser set xgmm=1 where btrim(password)=:pw and xgmm is distinct from 1"),
                               {{QStringLiteral("pw"), plain}});
    // A hashed row is known to hold the default only by deriving its key.
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select bh, password from kcuser where password like :prefix and xgmm is distinct from 1"));
    q.Param(QStringLiteral("prefix"), QLatin1String(kPrefix) + QLatin1Char('%'));
    q.Open();
    for (int i = 0; i < q.RecordCount(); ++i) {
        // Each test costs a full derivation with the row's own salt, so the query leaves marked
        // rows out.
        if (!StoresDefault(q.Value(i, 1).toString())) continue;
        marked += conn->Execute(QStringLiteral("update kcuser set xgmm=1 where bh=:bh"), {{QStringLiteral("bh"), q.Value(i, 0)}});
    }
    return marked;
}

}  // namespace password
