#pragma once
// Small services of the windows: a recursive file search, the note of the
// tutorial videos not yet recorded, and the system version text.
#include <QString>
#include <QStringList>

// Full paths of every file in `folder` and all its subfolders whose extension
// (with its dot, compared without regard to case) is `extension`, or of every
// file when it is exactly ".*". A folder that does not exist gives an empty
// list. Entries come in the order the file system gives them; a subfolder's
// files stand where the subfolder stands. Pending window events are handled
// between entries, so a long search keeps the screen alive.
QStringList FindFiles(const QString &folder, const QString &extension);

// The information box of a tutorial-video button whose video is not ready:
// name + "的教学视频正在录制......即将推出！", and on the next line "敬请期待！".
void ShowComingSoon(const QString &name);

// "%d.%d.%d %s" of a version, trimmed ("6.2.9200").
QString FormatVersionText(int major, int minor, int build, const QString &servicePack);
// The version text of a kernel release ("6.1.0-18-amd64" gives "6.1.0"); empty
// when the release does not start with three numbers.
QString VersionTextOfRelease(const QString &release);
