#pragma once
// The member page of both back offices ("会员编辑" of the console, "会员管理"
// of Tszz): the brand's member cards (dmsz->memberCards, grid memberGrid)
// with their total balance, new cards, modify and delete through the card
// editor Tszhyk, the search panel with the birthday search, the member sheet
// import and the export. The console's import and export sit on its page
// "备份恢复会员数据" (MemberBackupPage); its recharge and points pages are
// docked windows the shell shows (ResetRechargePage, ResetPointsPage).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "backoffice/ListPageKit.h"

class TDataSetModel;

class MemberPage : public ListPage {
    Q_OBJECT
public:
    MemberPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    ~MemberPage() override;

    QLabel *totalBalanceLabel;          // "会员卡当前总余额：…元"
    QComboBox *memberKindCombo;    // console: "全部", "本地会员", "连锁会员"
    QTableView *memberGrid;
    QWidget *searchPanel;      // the search panel, open at 22 %
    QLineEdit *cardSearchEdit, *nameSearchEdit, *phoneSearchEdit, *birthdayDaysEdit;  // card, name, phone, days
    QPushButton *memberFindButton, *memberBirthdayButton;  // "查找", "查找生日会员"
    QCheckBox *remindAtStartCheck;                         // "系统启动时提醒"
    // Buttons: memberAddButton 添加, memberEditButton 修改, memberDeleteButton 删除,
    // memberSearchButton 会员查询; Tszz also memberImportButton 导入数据, memberExportButton
    // 导出数据, memberRechargeButton 会员充值, memberPointsButton 积分兑换.

    // Reopens the list and the total (console: with the filter box).
    void RefreshMemberGrid();
    // A new card in the card editor (console: numbered `card`).
    void NewMemberCard(const QString &card = QString());
    int SearchPercent() const { return m_searchPercent; }

    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void SearchPanelClick();  // "会员查询"
    void findClicked();     // "查找"
    void birthdayClicked();     // "查找生日会员"
    void remindAtStartClicked();
    void ImportClick();       // a chosen file, then ImportFile
    void ImportFile(const QString &path);
    void ExportClick();
    void RechargeClick();     // Tszz "会员充值"
    void PointsClick();       // Tszz "积分兑换"
    void ShellShown() override;

protected:
    void Relayout() override;

private:
    void buildBalanceBar();
    void buildMemberGrid(bool console);
    void buildSearchPanel();
    void hookSearchEdits();
    void buildActions(bool console);
    int m_searchPercent = 0;
};

// The console's "备份恢复会员数据": export (memberExportButton) and import (memberImportButton).
class MemberBackupPage : public ListPage {
    Q_OBJECT
public:
    MemberBackupPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    QPushButton *memberExportButton, *memberImportButton;
    MemberPage *Members() const;
};

// The console's docked recharge and points pages, reset when their buttons
// show them: the recharge form's first four payment buttons take the cash and
// platform methods in order (fewer methods leave the later buttons as they
// are); the points form shows its grey hint.
void ResetRechargePage();
void ResetPointsPage();

// The card editor on a new card (Tszhyk over the member data set): numbered
// `card` with the console's starting values when `numbered`, else the
// restaurant back office's; over the second grey layer when `overLayer`.
// False (after telling `owner`) when the member database cannot be changed.
bool OpenNewCard(const QString &card, bool numbered, bool overLayer, QWidget *owner);
// The till's member lookup: a new card numbered `card` (a number no card
// has), over the second grey layer; the member pages show it afterwards.
// The editor asks the right to add a card when it saves.
void ShowNewMemberCard(const QString &card);
