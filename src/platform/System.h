#pragma once
// Our layer in place of the operating system services the till uses.
// Every function has a production behaviour and a QUILLA_* override.
#include <QString>
#include <QStringList>

namespace sys {

// The program folder (set.ini, c.udl, DBSql, files, files2, DATA):
// the executable's folder, or $QUILLA_PROGRAM_DIR.
QString ProgramDir();
// Path of a file in the program folder ("set.ini", "DBSql/LiteSQL").
QString ProgramFile(const QString &relative);
// Root of drive "D:" (backups in D:\DATA): $QUILLA_DATA_ROOT or the folder "D"
// beside the program.
QString DataRoot();
// Maps a Windows path of the program ("D:\DATA\exDATA\x.bak") to this machine.
QString MapWindowsPath(const QString &path);

// Computer name: $QUILLA_COMPUTERNAME or gethostname.
QString ComputerName();

// Executable names of the running processes, in the list's order.
QStringList ProcessNames();
// Tests: a fixed list (an empty optional returns to /proc).
void SetProcessNamesForTest(const QStringList *names);
bool IsProcessRunning(const QString &name, bool exact);
// Is the program at `path` running? Matched by the path of a process's
// executable (or, for another user's process, the path it was started by),
// not by a part of its name, also after its file was replaced while it runs. With a test list, an entry equal to the path or
// to its file name counts.
bool IsProgramRunning(const QString &path);
// The QUILLA_* variables that change this till's behaviour, as "NAME=value"
// (passwords shown as "***"); empty in normal use.
QStringList OverridesInForce();

// Writes `bytes` as the whole new content of `path`, readable and writable by
// the owner only (0600): a fresh file made beside it (O_CREAT|O_EXCL|
// O_NOFOLLOW) is renamed over the name, so a link planted there is replaced,
// never followed, and a reader never sees half a file. False with *error.
bool WriteOwnerOnlyFile(const QString &path, const QByteArray &bytes, QString *error);

// Starts a program detached; false when it cannot be started.
bool StartProgram(const QString &program, const QStringList &args = {});
// Opens a folder in the desktop's file manager.
bool OpenFolder(const QString &folder);
// Tests: record starts instead of starting (and read them).
void SetRecordStartsForTest(bool on);
QStringList RecordedStarts();

// Online state (a non-loopback route); $QUILLA_ONLINE=0/1 overrides.
bool IsOnline();

// The user's short date format, kept in a small settings file
// ($QUILLA_LOCALE_FILE or ~/.config/quilla/locale.ini).
QString GetShortDateFormat();
bool SetShortDateFormat(const QString &format);

// The desktop's Chinese input methods (platform/InputMethods.h: fcitx5 or
// IBus over D-Bus; empty when neither runs), and switching to one by name.
QStringList InputMethods();
bool ActivateInputMethod(const QString &name);
// Tests: a fixed list instead of the desktop's (UseDesktopInputMethods: back).
void SetInputMethodsForTest(const QStringList &names);
void UseDesktopInputMethods();

}  // namespace sys
