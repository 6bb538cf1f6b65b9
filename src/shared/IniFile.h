#pragma once
// "set.ini" style files, read and written as GBK text with CRLF lines.
// Works like the classic TIniFile: every Write goes straight to the file.
// A file that exists but cannot be read is never written (a write would keep
// only the new key and lose every other setting); that read failure and every
// failed save are logged and handed, once per file and kind, to the problem
// handler (the program shows them in a box).
#include <QString>
#include <functional>
#include <QStringList>
#include <QVector>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    QString FileName() const { return m_file; }

    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    // Returns false when the file cannot be written.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const;  // keys
    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &key);

    // Receives the text of a read or save failure; set once at start.
    using ProblemHandler = std::function<void(const QString &text)>;
    static void SetProblemHandler(ProblemHandler handler);
    // Forgets which failures were already handed on (tests).
    static void ResetProblemsShown();
    // "无法读取设置文件…" / "无法保存设置文件…"
    static QString ReadProblemText(const QString &file, const QString &reason);
    static QString SaveProblemText(const QString &file, const QString &reason);

private:
    struct Line {
        QString text;
    };
    // The lines of the file; *ok false when it exists but cannot be read.
    QStringList Load(bool *ok = nullptr) const;
    bool Save(const QStringList &lines) const;
    QString m_file;
};
