#pragma once
// The start-up sequence of the main window (Tqt::StartUp) and the pieces of
// it that read the database, set.ini and the computer.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TADOConnection;
class TIniFile;

namespace startup {

// Messages of the start-up.
QString InitialisingText();          // splash: "系统正在初始化信息..."
QString NameUnreadableText();
QString NameTooLongText(const QString &name);
QString OfflineMembersText();
QString SecondScreenFailedText();

// A computer name fits when it has at most 15 bytes (GBK).
bool TillNameFits(const QString &name);

// The store identity of copyright row '1', each empty value replaced by its
// default (the row is not changed). Database errors are thrown.
struct StoreIdentity {
    QString brandName, storeId, storeName, brandId;
};
StoreIdentity ReadStoreIdentity(TADOConnection *conn);

// The store-wide modes of setall row '1'. Database errors are thrown.
struct StoreSettings {
    double takeawaySurcharge = 0;
    QString shopMode, serviceMode, tableNoMode, memberDbChoice, payId;
    unsigned syncMode = 0;
};
StoreSettings ReadStoreSettings(TADOConnection *conn);
// 1 "数据同步备份到互联网", 2 "只同步营业数据到互联网", 3 "只同步用户设置到互联网", else 0.
unsigned SyncModeOf(const QString &sjtbbf);

// The text as a whole number, `fallback` when empty or not a whole number.
int WholeNumberOr(const QString &text, int fallback);

// The customer devices of [szqt] in set.ini (defaults when the file is missing).
struct Devices {
    QString receiptPrinter, receiptPort, displayPort, labelPrinter;
    int receiptCopies = 1;
};
Devices ReadDevices(const QString &iniPath);

// The second screen's media: pictures and videos by the [fp] PicMov choice.
QStringList MediaFiles(const QStringList &pictures, const QStringList &videos, const QString &windowsVersion,
                       const QString &picMov);
// Files with the suffix (".bmp") under `folder`, searched through subfolders.
QStringList FindFiles(const QString &folder, const QString &suffix);
// Writes the description files of "files" and "files2" when missing.
void PrepareMediaFolders();
// The customer's second screen by [fp] of set.ini: Session().SecondScreenOn,
// the media list, the slide interval, and the screen shown on monitor [fp] pi
// (1 when empty or not a whole number) unless it is showing already. A
// monitor that is not there shows the failure message over `owner`; the
// caller goes on either way.
void OpenSecondScreen(const TIniFile &ini, QWidget *owner);

// Runs once the user has logged in, before the session is read from the
// store: the program entry makes there the windows the start-up does not
// need before the login, so the login comes up without waiting for them.
// Empty by default (the tests make the windows they use).
std::function<void()> &AfterLogin();

}  // namespace startup
