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
// captioned as the shell wants it) and "删除销售单" (BitBtn43).
QGroupBox *AddLocalDataGroup(QWidget *parent, const QRect &r, const QString &backupName, const QString &backupCaption);

class TDataClear : public TMemberDialog {
    Q_OBJECT
public:
    TDataClear();
    QPushButton *Image2;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QPushButton *BitBtn1;  // 删除销售单

    void FormShow() override;
    void BitBtn1Click();
};

class Tsjgl : public TMemberDialog {
    Q_OBJECT
public:
    Tsjgl();
    QPushButton *Image2;
    QPushButton *bdl1, *FlatButton1, *FlatButton2;  // the three pages
    QStackedWidget *RzPageControl1;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QProgressBar *RzProgressBar1;
    QPushButton *FlatButton3;   // 清理营业数据
    QPushButton *FlatButton56;  // 手动备份数据库
    QPushButton *FlatButton73;  // 系统初始化

    void FormShow() override;
    void ShowPage(int page);
    void FlatButton3Click();

private:
    void Highlight(int page);
};

inline constexpr LazyWindow<TDataClear> DataClear{};
inline constexpr LazyWindow<Tsjgl> sjgl{};
