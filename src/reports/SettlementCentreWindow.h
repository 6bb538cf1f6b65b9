#pragma once
// The settlement centre "营业结算中心": shift handover, the daily settlement,
// the sales rankings, the history of printed handovers and the preview of
// every text report before it is printed. The reports come from the report
// holder (Tyybbzx); the statements of the window are in SettlementCentre.h.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include "reports/ReportText.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// 营业结算中心: the settlement centre.
class Tyybb2 : public TForm {
    Q_OBJECT
public:
    explicit Tyybb2(QWidget *parent = nullptr);

    // The pages in their order.
    enum class Page { Handover, Daily, Ranking, History, DailyRange };
    // Brings a page to the front (the openers call it before showing).
    void ShowPage(Page page);
    Page CurrentPage() const;

    QTabWidget *pages;
    QWidget *handoverPage, *dailyPage, *rankingPage, *historyPage, *multiDayPage;
    QTextEdit *reportPreview;      // the report preview
    QPushButton *printButton;  // hidden "打印"
    QPushButton *handoverCloseIcon, *dailyCloseIcon, *rankingCloseIcon, *historyCloseIcon, *multiDayCloseIcon;  // header close pictures

    // handover
    QComboBox *tillChoice;
    QLabel *shiftCash, *shiftTurnover, *shiftRecharge, *shiftBills, *cashierNames, *shiftInterval, *shiftRechargeBonus;
    QPushButton *shiftCashDetail, *shiftTurnoverDetail, *shiftRechargeDetail, *shiftBillsDetail;
    QCheckBox *handoverPrintCheck;
    QSpinBox *handoverCopies;
    QPushButton *shiftSumButton, *handoverButton, *historyLink;
    // daily settlement
    QDateTimeEdit *dailyDate;
    QLabel *dailySales, *dailyQuantity, *dailyBills, *dailyRefunds, *dailyRecharge, *dailyRechargeBonus;
    QPushButton *dailySalesDetail, *dailyQuantityDetail, *dailyBillsDetail, *dailyRefundsDetail, *dailyRechargeDetail;
    QCheckBox *dailyPrintCheck;
    QSpinBox *dailyCopies;
    QPushButton *dailySumButton, *dailyPrintButton, *multiDayLink;
    // sales ranking
    QTableView *rankingGrid;
    QTabWidget *rankingPages;
    QWidget *singleDayRankingPage, *multiDayRankingPage;
    QDateTimeEdit *rankingDate, *rankingFrom, *rankingTo;
    QPushButton *rankingSumButton, *rankingPrintButton, *multiDayRankingLink, *multiDayRankingSumButton, *multiDayRankingPrintButton, *singleDayRankingLink;
    QSpinBox *rankingCopies, *multiDayRankingCopies;
    // history
    QDateEdit *historyDate;
    QComboBox *historyTimes;
    QPushButton *reprintHandoverButton, *backToHandoverLink;
    // multi-day totals (its controls only)
    QDateTimeEdit *multiDayFrom, *multiDayTo;
    QPushButton *multiDaySumButton, *singleDayLink, *multiDayPrintButton;
    QLabel *multiDaySales, *multiDayQuantity, *multiDayBills, *multiDayRefunds, *multiDayRecharge, *multiDayRechargeBonus;
    QPushButton *multiDaySalesDetail, *multiDayQuantityDetail, *multiDayBillsDetail, *multiDayRefundsDetail, *multiDayRechargeDetail;
    QCheckBox *multiDayPrintCheck;
    QSpinBox *multiDayCopies;

    // The interval and till of the last "统计" since the window was shown.
    QString ShiftStart, ShiftEnd, ShiftTill;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void closeClicked();

    void shiftSumClicked();   // 统计
    void handoverClicked();   // 交接班并登出
    void shiftCashDetailClicked();
    void shiftTurnoverDetailClicked();
    void shiftRechargeDetailClicked();
    void dailySumClicked();   // 单日统计
    void dailyPrintClicked();   // 打印日结算（财务分析）报表
    void dailySalesDetailClicked();
    void dailyRefundsDetailClicked();
    void dailyRechargeDetailClicked();
    void rankingSumClicked();   // single-day ranking 统计
    void rankingPrintClicked();  // single-day ranking 打印
    void multiDayRankingSumClicked();  // multi-day ranking 统计
    void multiDayRankingPrintClicked();  // multi-day ranking 打印
    void historyDateChanged();
    void historyTimeChanged();
    void reprintHandoverClicked();   // 重打交接班报表
    void printClicked();   // hidden 打印
    void historyLinkClicked();
    void backToHandoverClicked();
    void multiDayLinkClicked();
    void singleDayLinkClicked();
    void multiDayRankingLinkClicked();
    void singleDayRankingLinkClicked();

    // The preview: empties it / shows the holder's last report in it.
    void ClearPreview();
    void ShowPreview();
    // Nothing rendered: empty, or only the initial "打印报表".
    bool PreviewEmpty() const;

private:
    void buildPageTabs();
    QWidget *addPage(const char *name, const QString &tab, const QString &title, const char *closeName,
                     QPushButton *&closeIcon);
    void buildHandoverPage();
    void buildDailyPage();
    void buildRankingPage();
    void buildHistoryPage();
    void buildMultiDayPage();
    void buildPreview();
    void connectHandlers();
    void ShowShiftFigures(const QString &start, const QString &end, const QString &till);
    void ShiftDetail(int kind);
    bool DailyDateRefused(const QDateTime &chosen);
    void DailyDetail(int kind);
    // Prints the preview once; a report that does not print is said.
    void PrintOnce();
    // Says that the preview's report did not print and why (nothing when
    // `why` is empty), after `done` when the work it reports stands.
    void SayNotPrinted(const QString &done, const QString &why);
    void PageChanged();
    void RankingPageChanged();
};

inline constexpr LazyWindow<Tyybb2> yybb2{};
