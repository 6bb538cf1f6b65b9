#pragma once
// Data administration: the deletion of the sales of a date range
// (TDataClear), the cleanup of business records and the manual backup
// (Tsjgl), and the backup procedure behind the back offices' buttons.
#include <QRect>
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// Asks for a file name (today + "数据库备份文件" suggested), appends ".bak"
// and dumps the connected database there; says how it went.
void ManualDatabaseBackup(QWidget *owner);
// "删除销售单" of the back offices: the right, then TDataClear modally.
void OpenSalesDeletion();
// The back offices' group of these two: the backup button (named and
// captioned as the shell wants it) and "删除销售单" (deleteSalesButton).
QGroupBox *AddLocalDataGroup(QWidget *parent, const QRect &r, const QString &backupName, const QString &backupCaption);

// "删除销售单" (数据删除): deletes the settled sales of a date range.
class TDataClear : public TMemberDialog {
    Q_OBJECT
public:
    TDataClear();
    QPushButton *titleBar;
    QDateEdit *fromDate, *toDate;
    QPushButton *deleteSalesButton;  // 删除销售单

    void FormShow() override;
    void deleteSalesClicked();
};

// "数据管理": cleaning business data, the database backup, system initialisation.
class Tsjgl : public TMemberDialog {
    Q_OBJECT
public:
    Tsjgl();
    QPushButton *titleBar;
    QPushButton *bdl1, *backupPageButton, *initialisePageButton;  // the three pages
    QStackedWidget *pages;
    QDateEdit *fromDate, *toDate;
    QProgressBar *cleanProgress;
    QPushButton *cleanButton;   // 清理营业数据
    QPushButton *backupButton;  // 手动备份数据库
    QPushButton *initialiseButton;  // 系统初始化

    void FormShow() override;
    void ShowPage(int page);
    void cleanClicked();

private:
    void Highlight(int page);
};

inline constexpr LazyWindow<TDataClear> DataClear{};
inline constexpr LazyWindow<Tsjgl> sjgl{};
