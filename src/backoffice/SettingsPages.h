#pragma once
// The settings pages of the back-office windows: the business, discount,
// store information, system and printing pages of the restaurant back office,
// the console's "收银参数" page with its service cover, and the console's
// "数据备份及恢复" page with the internet backup.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "backoffice/BackOfficePages.h"

class TADODataSet;

namespace settingspages {
// The shared settings data sets: setall (7 and 54) and copyright (26).
TADODataSet *SetallRow();
TADODataSet *BusinessRow();
TADODataSet *IdentityRow();
// A save's last step: the message, or the failure.
void SaveAndSay(QWidget *owner, const QVector<TADODataSet *> &rows, const QString &success);
// The service-code prompt of a cover: true when the code was one of the
// installer's service codes.
bool AskServiceCode(QWidget *owner, const QString &prompt);
}  // namespace settingspages

// A two-position switch: a track of two halves, the knob (`knobWidth` wide)
// on one showing the chosen caption, the other caption on the free half; a
// click anywhere runs `clicked`.
class KnobSwitch : public QWidget {
    Q_OBJECT
public:
    KnobSwitch(QWidget *parent, const QString &trackName, const QString &knobName, const QString &first,
               const QString &second, int knobWidth = 76);
    bool AtFirst() const { return Knob->x() == 4; }
    void SetFirst(bool first);
    QWidget *Knob;
    QLabel *KnobText;
    QLabel *OtherText;  // the caption not chosen, beside the knob
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString m_first, m_second;
    int m_knobWidth;
};

class BusinessPage : public BackOfficePage {  // 营业管理
    Q_OBJECT
public:
    explicit BusinessPage(TBackOfficeShell *shell);
    QLineEdit *dbjs;
    QComboBox *thms, *thmss;
    QPushButton *businessSaveButton;  // 保存设置
    QPushButton *ExplainButton; // 说明
    void businessSaveClicked();
    void Bind();
};

class DiscountPage : public BackOfficePage {  // 折扣方案
    Q_OBJECT
public:
    explicit DiscountPage(TBackOfficeShell *shell);
    QComboBox *zkfacz, *zkfahyjz, *hyjzk, *zkfagdj, *zkfayx, *zktc, *zkmj;
    QGroupBox *SmartGroup;  // 智能折扣方案选项
    QPushButton *SaveButton;
    void Open();
    void SaveButtonClick();
    void SchemeChanged();
};

class StoreInfoPage : public BackOfficePage {  // 店面信息
    Q_OBJECT
public:
    explicit StoreInfoPage(TBackOfficeShell *shell);
    QLineEdit *pdm, *pdz, *pdh;
    QPushButton *SaveButton;
    void Bind();
    void SaveButtonClick();
};

class AdvancedSystemPage : public BackOfficePage {  // 高级系统设置
    Q_OBJECT
public:
    explicit AdvancedSystemPage(TBackOfficeShell *shell);
    QTabWidget *Tabs;
    KnobSwitch *ShopMode, *ServiceMode, *PictureMode;
    QWidget *CateringRows;  // the catering sub-page: service mode, tableServiceOptions, picture tiles
    QWidget *tableServiceOptions;     // table-service options
    QComboBox *zcyzd, *zcth, *databaseCombo;
    QWidget *advancedCover;     // the cover
    QPushButton *CoverButton, *SaveButton;
    QComboBox *hyksjk, *sjtbbf;
    QLineEdit *payid, *ppid, *ppmc, *fdid, *fd;
    QCheckBox *wpaywx, *wpayzfb;
    // Main button "系统设置": reopens the rows and sets the switches.
    void LoadSystemPages();
    // Sub-button "高级系统设置": the database box from set.ini.
    void LoadDatabaseBox();
    void ShopModeClick();
    void ServiceModeClick();
    void PictureModeClick();
    void CoverButtonClick();
    void SaveButtonClick();

private:
    void buildModesTab();
    QWidget *buildAdvancedTab();
    void buildAdvancedCover(QWidget *adv);
};

class PrintingPage : public BackOfficePage {  // 后台打印设置
    Q_OBJECT
public:
    explicit PrintingPage(TBackOfficeShell *shell);
    KnobSwitch *PrintSwitch;  // printSwitchTrack / printSwitchKnob
    // Sets the switch from htdy; false (after the message) in "超市模式".
    bool Load();
    void PrintSwitchClick();
};

// The supermarket refusal of the printing pages.
bool RefuseInSupermarket(QWidget *owner);

class CashierSettingsPage : public BackOfficePage {  // console 收银参数
    Q_OBJECT
public:
    explicit CashierSettingsPage(TBackOfficeShell *shell);
    void ShellShown() override;
    QTabWidget *Tabs;
    QComboBox *mlgz, *mljq, *yyms, *zcyzd, *zcth, *hyksjk;
    QSpinBox *kbzqyj;
    QWidget *cashierScreenPanel, *basicTab, *supplierCover;
    QRadioButton *FastFood, *TableService, *WithPictures, *WithoutPictures;
    QLineEdit *payid, *ppid, *ppmc, *fdid, *fd, *pdz, *pdh, *pdm;
    QPushButton *unlockButton;   // cover button
    QPushButton *cashierSaveButton;  // 保存
    QPushButton *initialiseButton;   // 初始化
    // Main button "系统设置": the panel and the radios from the row.
    void Load();
    void unlockClicked();
    void cashierSaveClicked();
    void initialiseClicked();
    // A double click on the page shows the hidden shop-mode box.
    void basicTabDoubleClicked();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildBasicTab();
    void buildCashierScreenPanel();
    void buildAdvancedTab();
    void buildStoreTab();
};

class BackupPage : public BackOfficePage {  // console 数据备份及恢复
    Q_OBJECT
public:
    explicit BackupPage(TBackOfficeShell *shell);
    QPushButton *uploadButton, *downloadButton, *syncWindowButton, *tablesButton;
    void uploadClicked();
    void downloadClicked();
};
