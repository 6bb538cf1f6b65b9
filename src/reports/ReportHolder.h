#pragma once
// The report holder "营业报表生成中心": created at start-up and never shown.
// Its methods build the report tables of the running till and render the
// text reports into Preview, which the settlement centre shows and prints.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTextEdit>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"
#include "reports/ReportText.h"

// 营业报表生成中心: the report holder, never shown.
class Tyybbzx : public TForm {
    Q_OBJECT
public:
    explicit Tyybbzx(QWidget *parent = nullptr);

    // "带切刀" or "不带切刀", read once at creation from set.ini [szqt] xpjqd.
    QString CutterSetting;
    QCheckBox *previewOnlyCheck;  // "预览报表，不打印"
    QDateTimeEdit *dailyDate;
    QDateTimeEdit *rankingDate;
    QPushButton *printButton;  // "打印"
    QPushButton *printHandoverButton, *printDailyButton, *printRankingButton, *printCloseoutButton;
    QTextEdit *reportText;

    // The last rendered report (the settlement centre's preview).
    report::Lines Preview;

    double BuildDailySettlement(const QString &date);
    bool RenderDailyReport(const QString &date);
    int BuildSalesRanking(const QString &date);
    bool RenderSalesRanking(const QString &date);
    int BuildSalesRankingRange(const QString &first, const QString &last);
    int BuildSalesRankingRangeFromLines(const QString &first, const QString &last);
    bool RenderSalesRankingRange(const QString &first, const QString &last);
    bool BuildDepartmentAnalysis(const QString &date);
    bool BuildHourlyAnalysis(const QString &date);
    bool BuildAreaAnalysis(const QString &date);
    bool BuildOverview(const QString &date);
    // The shift handover and the close-out of the running till: "start/end",
    // or empty when there is nothing to hand over or close.
    QString BuildShiftRecords(const QString &till);
    bool RenderShiftReport(const QString &start, const QString &end);
    QString BuildCloseout(const QString &till);
    bool RenderCloseoutReport(const QString &start, const QString &end);
    QString AmountToCapitals(double amount) const { return report::AmountToCapitals(amount); }

    // Reads the cutter option from set.ini in the program folder.
    void LoadCutterSetting();
    // Prints Preview once on the receipt printer, then cuts when there is a
    // cutter; why it did not print, empty when it printed.
    [[nodiscard]] QString printClicked();
    // "打印日结报表" / "打印日销售排行表" with the holder's own date pickers.
    void printDailyClicked();
    void printRankingClicked();
    // "打印交班报表" / "打印结数归账报表": build for all tills, print once and
    // confirm, unless "预览报表，不打印" is ticked. A report that does not
    // print is said in a box; what it reports is confirmed all the same.
    void printHandoverClicked();
    void printCloseoutClicked();
};

inline constexpr LazyWindow<Tyybbzx> yybbzx{};

// The settlement centre's copy loop: prints `copies` times; between copies
// "已打印完第" + k + "份，请按确定继续打印。" waits for confirmation. A copy
// that does not print ends the loop: why, empty when every copy printed.
[[nodiscard]] QString PrintReportCopies(int copies, QWidget *owner);
