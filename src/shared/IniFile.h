#pragma once
// "set.ini" style files, read and written as GBK text with CRLF lines.
// Works like the classic TIniFile: every Write goes straight to the file.
#include <QString>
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

private:
    struct Line {
        QString text;
    };
    QStringList Load() const;
    bool Save(const QStringList &lines) const;
    QString m_file;
};
