/*
 * Reads and changes settings kept as INI text. Each read parses the file anew through Load; each
 * change loads the lines, edits the list and has Save write the whole file again, so comments and
 * unrelated sections survive. A change stops when Load reports a failure. Section and key names
 * match without regard to case. Failures go through Problem to one handler shared by all
 * instances.
 */
#include "shared/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include "shared/Gbk.h"

namespace {
// The line and the name inside the brackets are both trimmed, so " [ A ] " gives "A". Pass a null
// name to test only.
bool IsSection(const QString &line, QString *name) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        if (name) *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}
// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A line with no '=' or nothing
// before it isn't a key. Blanks around the value are lost.
bool SplitKey(const QString &line, QString *key, QString *value) {
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    *key = line.left(eq).trimmed();
    if (value) *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty();
}
Q_LOGGING_CATEGORY(lcIni, "quilla.ini")

// Function-local, so a handler set from another file's static initialiser is kept.
struct Problems {
    // Guards both handler and shown, which every instance in any thread shares.
    QMutex lock;
    TIniFile::ProblemHandler handler;
    QSet<QString> shown;
};
Problems &Shared() {
    static Problems p;
    return p;
}

// Logs the failure and hands it on once per file and kind.
void Problem(const char *kind, const QString &file, const QString &text) {
    qCWarning(lcIni, "%s", qPrintable(text));
    // The handler is copied under the lock and called after its release. QMutex isn't recursive by
    // default, so a handler that runs into another Problem or sets a new handler would otherwise
    // deadlock.
    TIniFile::ProblemHandler handler;
    {
        Problems &p = Shared();
        QMutexLocker lock(&p.lock);
        // The kind is part of the key, so a read failure doesn't silence a later save failure of
        // the same file. The absolute path makes different relative spellings count as one file.
        const QString key = QLatin1String(kind) + QLatin1Char(':') + QFileInfo(file).absoluteFilePath();
        if (p.shown.contains(key)) return;
        p.shown.insert(key);
        handler = p.handler;
    }
    if (handler) handler(text);
}
}  // namespace

void TIniFile::SetProblemHandler(ProblemHandler handler) {
    QMutexLocker lock(&Shared().lock);
    Shared().handler = std::move(handler);
}

void TIniFile::ResetProblemsShown() {
    QMutexLocker lock(&Shared().lock);
    Shared().shown.clear();
}

QString TIniFile::ReadProblemText(const QString &file, const QString &reason) {
    return QStringLiteral("无法读取设置文件%1：%2\r\n为免丢失本机的设置，程序不会改写这个文件，设置的修改不会保存。请检查文件后重新启动程序。")
        .arg(QFileInfo(file).fileName(), reason);
}

QString TIniFile::SaveProblemText(const QString &file, const QString &reason) {
    return QStringLiteral("无法保存设置文件%1：%2\r\n刚才修改的设置没有保存。").arg(QFileInfo(file).fileName(), reason);
}

TIniFile::TIniFile(const QString &fileName) : m_file(fileName) {}

QStringList TIniFile::Load(bool *ok) const {
    if (ok) *ok = true;
    const QFileInfo info(m_file);
    // exists() follows links, so a link with a missing target also looks absent. The second test
    // sends it on to open(), where it fails and is reported instead of passing for an empty file.
    if (!info.exists() && !info.isSymLink()) return {};  // no file yet: empty, and a write creates it
    QFile f(m_file);
    QByteArray data;
    QString failure;
    if (info.isDir()) failure = QStringLiteral("这是一个文件夹");
    else if (!f.open(QIODevice::ReadOnly)) failure = f.errorString();
    else {
        data = f.readAll();
        if (f.error() != QFileDevice::NoError) failure = f.errorString();
    }
    if (!failure.isEmpty()) {
        if (ok) *ok = false;
        Problem("read", m_file, ReadProblemText(m_file, failure));
        return {};
    }
    // Accept UTF-8 files (with or without BOM) as well as GBK ones.
    QString text;
    if (data.startsWith("\xEF\xBB\xBF")) text = QString::fromUtf8(data.mid(3));
    else {
        const QString asUtf8 = QString::fromUtf8(data);
        // Bytes that aren't valid UTF-8 decode to U+FFFD, which is taken as the sign of GBK. "中"
        // in GBK is D6 D0, and D0 can't follow D6 in UTF-8, so such a file is decoded again as
        // GBK.
        text = asUtf8.contains(QChar(0xFFFD)) ? gbk::Decode(data) : asUtf8;
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The final line break leaves one empty element after the split. Save ends each line with a
    // break, so keeping that element would add a blank line to the file on each write.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool TIniFile::Save(const QStringList &lines) const {
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure
    // leaves the old settings whole. commit() also returns false after a failed write, which is
    // why the write itself isn't checked.
    QSaveFile f(m_file);
    bool saved = f.open(QIODevice::WriteOnly);
    if (saved) {
        QString text;
        for (const QString &l : lines) text += l + QLatin1String("\r\n");
        f.write(gbk::Encode(text));
        saved = f.commit();
    }
    if (!saved) Problem("save", m_file, SaveProblemText(m_file, f.errorString()));
    return saved;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    const QStringList lines = Load();
    QString cur;
    bool in = false;
    for (const QString &l : lines) {
        QString name;
        if (IsSection(l, &name)) {
            in = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!in) continue;
        QString k, v;
        // The first match wins. The search goes on past the section's end, so a key in a second
        // section of the same name is still found.
        if (SplitKey(l, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) return v;
    }
    return def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    bool ok = false;
    const int v = ReadString(section, key).toInt(&ok);
    // Text that isn't wholly a number, such as "12a", gives def.
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const {
    const QString v = ReadString(section, key).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1")) return true;
    if (v == QLatin1String("false") || v == QLatin1String("0")) return false;
    // Any other text, such as "yes", counts as not set.
    return def;
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    bool readable = true;
    QStringList lines = Load(&readable);
    // Load returns no lines on failure, so going on would replace the whole file with this single
    // key.
    if (!readable) return false;
    int secStart = -1;
    int insertAt = -1;
    bool in = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (IsSection(lines[i], &name)) {
            // The section has ended without the key, so insertAt is final. A later section of the
            // same name isn't searched.
            if (in) break;
            in = name.compare(section, Qt::CaseInsensitive) == 0;
            if (in) { secStart = i; insertAt = i + 1; }
            continue;
        }
        if (!in) continue;
        QString k;
        if (SplitKey(lines[i], &k, nullptr)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                // Keeps the key's spelling from the file and drops blanks around it.
                lines[i] = k + QLatin1Char('=') + value;
                return Save(lines);
            }
        }
        // Moves past each line with content but not past blank ones. For "[A]", "x=1", "", "[B]",
        // a new key in A goes in at index 2, right after "x=1" and before the blank line that
        // separates the sections.
        if (!lines[i].trimmed().isEmpty()) insertAt = i + 1;
    }
    if (secStart < 0) {
        // Sets the new section off with a blank line, unless the file is empty or already ends
        // with one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']');
        lines << key + QLatin1Char('=') + value;
    } else {
        lines.insert(insertAt, key + QLatin1Char('=') + value);
    }
    return Save(lines);
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool TIniFile::SectionExists(const QString &section) const {
    for (const QString &l : Load()) {
        QString name;
        if (IsSection(l, &name) && name.compare(section, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    return ReadSection(section).contains(key, Qt::CaseInsensitive);
}

QStringList TIniFile::ReadSection(const QString &section) const {
    QStringList keys;
    bool in = false;
    for (const QString &l : Load()) {
        QString name;
        if (IsSection(l, &name)) { in = name.compare(section, Qt::CaseInsensitive) == 0; continue; }
        QString k;
        // Keys come in file order and a repeated key is listed again.
        if (in && SplitKey(l, &k, nullptr)) keys << k;
    }
    return keys;
}

bool TIniFile::EraseSection(const QString &section) {
    bool readable = true;
    const QStringList lines = Load(&readable);
    if (!readable) return false;
    QStringList out;
    bool in = false;
    for (const QString &l : lines) {
        QString name;
        // The header sets the flag before the test below, so it goes along with its section's
        // lines, comments and blanks included. Each section of that name is dropped.
        if (IsSection(l, &name)) in = name.compare(section, Qt::CaseInsensitive) == 0;
        if (!in) out << l;
    }
    return Save(out);
}

bool TIniFile::DeleteKey(const QString &section, const QString &key) {
    bool readable = true;
    QStringList lines = Load(&readable);
    if (!readable) return false;
    bool in = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (IsSection(lines[i], &name)) { in = name.compare(section, Qt::CaseInsensitive) == 0; continue; }
        QString k;
        if (in && SplitKey(lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines.removeAt(i);
            return Save(lines);
        }
    }
    // A key that isn't there counts as deleted, and the file isn't rewritten.
    return true;
}
