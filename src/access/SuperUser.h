#pragma once
// The hidden super-user of an installation.
//
// It is off unless the installer has written "superuser.ini" beside the
// program (tools/superuser). That file names up to two reserved user numbers
// (three or four digits), the super-user passwords and the lock screen's
// master code, each code kept only as a salted SHA-256 hash. Without a valid
// file, the reserved numbers are ordinary user numbers looked up in kcuser and
// no master code exists.
#include <QString>
#include <QStringList>

namespace superuser {

// The file's name in the program folder and its one section.
inline constexpr const char *kFileName = "superuser.ini";
inline constexpr const char *kSection = "superuser";

struct Config {
    QStringList numbers;    // reserved user numbers
    QStringList passwords;  // stored hashes (see HashCode)
    QString master;         // stored hash of the master code, or empty
    QStringList services;   // stored hashes of the service codes (back-office covers)
    bool Configured() const { return !numbers.isEmpty() && !passwords.isEmpty(); }
};

// Full path of the file (sys::ProgramFile).
QString FilePath();

// Reads the file. A missing file gives an empty configuration; a file that is
// malformed, or writable by every user of the machine, is ignored as a whole
// (empty configuration, *error says why).
Config Load(QString *error = nullptr);
Config LoadFrom(const QString &path, QString *error = nullptr);

// A user number the installation reserved for the super-user (exact text,
// no trimming). Always false when nothing is configured.
bool IsReservedNumber(const QString &userNo);
// A reserved number together with one of the super-user passwords.
bool Matches(const QString &userNo, const QString &password);
// The lock screen's master code.
bool IsMasterCode(const QString &code);

// One of the service codes the installer gave (the covers over the store
// identity and the advanced settings). None configured: always false.
bool IsServiceCode(const QString &code);

// Codes the keypads and key filters let through: digits and a-z.
bool IsTypableCode(const QString &code);
// A reserved number must have three or four digits.
bool IsValidNumber(const QString &number);

// "pbkdf2:<iterations>:<salt hex>:<PBKDF2-SHA256 of the UTF-8 code, hex>"; a
// fresh random 16-byte salt when `salt` is empty. VerifyCode also accepts the
// older "sha256:<salt hex>:<SHA-256 of salt + code, hex>" entries.
QString HashCode(const QString &code, const QByteArray &salt = {});
bool VerifyCode(const QString &stored, const QString &code);

// Writes the file (used by the installer tool): numbers, passwords and the
// master code (empty: no master code). Checks every value first (none may be
// the users' default password, which Matches, IsMasterCode and IsServiceCode
// never accept); the file is
// replaced whole, readable by its owner and group, writable by its owner only
// (0640). A file or folder others may write is not loaded.
bool Write(const QString &path, const QStringList &numbers, const QStringList &passwords, const QString &master,
           QString *error);
// The same with service codes. Numbers and passwords may then be empty (a
// file of service codes only), but are still given together.
bool Write(const QString &path, const QStringList &numbers, const QStringList &passwords, const QString &master,
           const QStringList &services, QString *error);

}  // namespace superuser
