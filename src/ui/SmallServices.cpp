/*
 * Walks folder trees for files by extension, shows a notice box and builds version texts.
 * FindFiles tidies and checks the folder, then Search descends depth first, adding matches to one
 * shared list. VersionTextOfRelease picks three numbers out of a release string and hands them to
 * FormatVersionText.
 */
#include "ui/SmallServices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include "platform/Modal.h"

namespace {

// The extension of a file name from its last dot, dot included ("" without one).
QString ExtensionOf(const QString &name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives ".gz" and ".profile" gives itself; a name without a dot matches only an
    // empty extension.
    return dot < 0 ? QString() : name.mid(dot);
}

void Search(const QString &folder, const QString &extension, QStringList &out) {
    QDir dir(folder);
    // The folder is listed in full before the loop, so files created while events run below are
    // not picked up here.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        QCoreApplication::processEvents();
        if (entry.isDir()) {
            // a link to a folder may lead back up the tree: not followed
            if (!entry.isSymLink()) Search(folder + entry.fileName() + QLatin1Char('/'), extension, out);
            continue;
        }
        if (extension == QStringLiteral(".*") ||
            ExtensionOf(entry.fileName()).compare(extension, Qt::CaseInsensitive) == 0)
            out << folder + entry.fileName();
    }
}

}  // namespace

QStringList FindFiles(const QString &folderIn, const QString &extension) {
    QStringList out;
    QString folder = folderIn.trimmed();
    if (folder.isEmpty()) return out;
    // a final separator, written either way, is the same folder
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    if (!QFileInfo(folder).isDir()) return out;
    // Search joins names straight onto the folder, so it must end in a separator; the root "/"
    // already does.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    Search(folder, extension, out);
    return out;
}

void ShowComingSoon(const QString &name) {
    MessageBox(nullptr, name + QStringLiteral("的教学视频正在录制......即将推出！") + QStringLiteral("\r\n") +
                            QStringLiteral("敬请期待！"),
               QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

QString FormatVersionText(int major, int minor, int build, const QString &servicePack) {
    // An empty service pack leaves "6.1.0 " with a trailing space, which the trim removes.
    return QStringLiteral("%1.%2.%3 %4").arg(major).arg(minor).arg(build).arg(servicePack).trimmed();
}

QString VersionTextOfRelease(const QString &release) {
    // Anchored at the start only: a suffix is ignored, while "6.1" lacks the third number and
    // gives an empty text.
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = re.match(release.trimmed());
    if (!m.hasMatch()) return QString();
    return FormatVersionText(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), QString());
}
