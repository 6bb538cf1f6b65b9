/*
 * Builds report tables for the running till, renders them into Preview and prints from there. The
 * thin methods pass ReportConn() and Session() on to the report builders. The click handlers chain
 * them: check the user's right, build, render, stop if only a preview is wanted, print, and then,
 * except for the ranking, record the work as done. A render has to succeed before printing,
 * because printClicked sends whatever Preview holds at that moment. PrintReportCopies repeats that
 * print for a caller that has already rendered.
 */
#include "reports/ReportHolder.h"

#include "access/Rights.h"
#include "data/DataModules.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "reports/DailyAnalysis.h"
#include "reports/Closeout.h"
#include "reports/DailySettlement.h"
#include "reports/ReportPrint.h"
#include "reports/SalesRanking.h"
#include "reports/ShiftHandover.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"

#include <QFile>

REGISTER_WINDOW(Tyybbzx)

Tyybbzx::Tyybbzx(QWidget *parent) : TForm(parent, QStringLiteral("yybbzx")) {
    setWindowTitle(QStringLiteral("营业报表生成中心"));
    SetDesignSize(520, 360);
    auto button = [this](const char *name, const QString &caption, int x, int y, int w) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, 32);
        return b;
    };
    previewOnlyCheck = new QCheckBox(QStringLiteral("预览报表，不打印"), this);
    previewOnlyCheck->setObjectName(QStringLiteral("previewOnlyCheck"));
    previewOnlyCheck->setGeometry(16, 16, 200, 24);
    dailyDate = new QDateTimeEdit(this);
    dailyDate->setObjectName(QStringLiteral("dailyDate"));
    dailyDate->setGeometry(16, 48, 200, 28);
    rankingDate = new QDateTimeEdit(this);
    rankingDate->setObjectName(QStringLiteral("rankingDate"));
    rankingDate->setGeometry(16, 84, 200, 28);
    printButton = button("printButton", QStringLiteral("打印"), 16, 124, 96);
    printHandoverButton = button("printHandoverButton", QStringLiteral("打印交班报表"), 232, 16, 160);
    printDailyButton = button("printDailyButton", QStringLiteral("打印日结报表"), 232, 56, 160);
    printRankingButton = button("printRankingButton", QStringLiteral("打印日销售排行表"), 232, 96, 160);
    printCloseoutButton = button("printCloseoutButton", QStringLiteral("打印结数归账报表"), 232, 136, 160);
    reportText = new QTextEdit(this);
    reportText->setObjectName(QStringLiteral("reportText"));
    reportText->setGeometry(16, 180, 488, 160);
    // Prints Preview as it stands, with no build and no record, so the box only has to say that
    // the report was not printed.
    connect(printButton, &QPushButton::clicked, this, [this] {
        Guard(
            [this] {
                if (const QString why = printClicked(); !why.isEmpty())
                    InfoBox(report::NotPrintedText(Preview, why), this);
            },
            this);
    });
    connect(printHandoverButton, &QPushButton::clicked, this, [this] { Guard([this] { printHandoverClicked(); }, this); });
    connect(printCloseoutButton, &QPushButton::clicked, this, [this] { Guard([this] { printCloseoutClicked(); }, this); });
    connect(printDailyButton, &QPushButton::clicked, this, [this] { Guard([this] { printDailyClicked(); }, this); });
    connect(printRankingButton, &QPushButton::clicked, this, [this] { Guard([this] { printRankingClicked(); }, this); });

    // Unticked, the handlers below go on past the preview to print and record.
    previewOnlyCheck->setChecked(false);
    dailyDate->setDateTime(qclock::Now());
    rankingDate->setDateTime(qclock::Now());
    LoadCutterSetting();
}

void Tyybbzx::LoadCutterSetting() {
    const QString file = sys::ProgramFile(QStringLiteral("set.ini"));
    QString v;
    // A missing file leaves v empty, just as an empty entry does, and both end as "不带切刀".
    // PrintReport cuts only on the exact text "带切刀", so any other entry also means no cut.
    if (QFile::exists(file)) v = TIniFile(file).ReadString(QStringLiteral("szqt"), QStringLiteral("xpjqd"));
    CutterSetting = v.isEmpty() ? QStringLiteral("不带切刀") : v;
}

// Connection and session are fetched anew at each call here and in the methods below, so the
// holder may be created before the data modules exist.
double Tyybbzx::BuildDailySettlement(const QString &date) { return report::BuildDailySettlement(ReportConn(), Session(), date); }
bool Tyybbzx::RenderDailyReport(const QString &date) { return report::RenderDailyReport(ReportConn(), Session(), date, &Preview); }
// Gives the day's row count in xspx, -1 when the day has no settled lines, and 0 when the database
// failed; the last two have already shown their box.
int Tyybbzx::BuildSalesRanking(const QString &date) { return report::BuildSalesRanking(ReportConn(), Session(), date); }
// When the day has no ranking rows this returns false without touching Preview, which then still
// holds the previous report; callers must test the result before they print.
bool Tyybbzx::RenderSalesRanking(const QString &date) { return report::RenderSalesRanking(ReportConn(), Session(), date, &Preview); }
// Sums the daily rankings stored in xspx, so a day whose ranking was never built adds nothing to
// the range.
int Tyybbzx::BuildSalesRankingRange(const QString &first, const QString &last) {
    return report::BuildSalesRankingRange(ReportConn(), Session(), first, last);
}
// Groups the settled lines of cp itself and needs no daily ranking. It replaces the same xspxlj
// rows of this till as BuildSalesRankingRange, so the later of the two calls is what gets
// rendered. An empty range gives -1 without a box.
int Tyybbzx::BuildSalesRankingRangeFromLines(const QString &first, const QString &last) {
    return report::BuildSalesRankingRangeFromLines(ReportConn(), Session(), first, last);
}
bool Tyybbzx::RenderSalesRankingRange(const QString &first, const QString &last) {
    return report::RenderSalesRankingRange(ReportConn(), Session(), first, last, &Preview);
}
bool Tyybbzx::BuildDepartmentAnalysis(const QString &date) { return report::BuildDepartmentAnalysis(ReportConn(), Session(), date); }
bool Tyybbzx::BuildHourlyAnalysis(const QString &date) { return report::BuildHourlyAnalysis(ReportConn(), Session(), date); }
bool Tyybbzx::BuildAreaAnalysis(const QString &date) { return report::BuildAreaAnalysis(ReportConn(), Session(), date); }
bool Tyybbzx::BuildOverview(const QString &date) { return report::BuildOverview(ReportConn(), Session(), date); }

QString Tyybbzx::BuildShiftRecords(const QString &till) { return report::BuildShiftRecords(ReportConn(), Session(), till); }
bool Tyybbzx::RenderShiftReport(const QString &start, const QString &end) {
    return report::RenderShiftReport(ReportConn(), Session(), start, end, &Preview);
}
QString Tyybbzx::BuildCloseout(const QString &till) { return report::BuildCloseout(ReportConn(), Session(), till); }
bool Tyybbzx::RenderCloseoutReport(const QString &start, const QString &end) {
    return report::RenderCloseoutReport(ReportConn(), Session(), start, end, &Preview);
}

// The holder's buttons write the handover, close-out, daily and ranking
// records: each asks the right its page of the settlement centre asks.
void Tyybbzx::printHandoverClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("交班"))) return;
    // The build runs before the preview check, so even a mere preview goes through
    // BuildShiftRecords; only the confirmation is held back.
    const QString interval = BuildShiftRecords(QStringLiteral("all"));
    if (interval.isEmpty()) return;
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    if (!RenderShiftReport(s, e) || previewOnlyCheck->isChecked()) return;
    // The reason is kept rather than shown at once: the shift is confirmed whether or not the
    // paper came out, and the box below can then say truthfully that the handover is done.
    const QString why = printClicked();
    // If the confirmation fails, the handler ends here, because the box below would claim a
    // finished handover.
    if (!report::ConfirmShift(ReportConn(), Session(), s, e, QStringLiteral("all"), false)) return;
    if (!why.isEmpty()) InfoBox(report::DoneButNotPrintedText(QStringLiteral("交接班已经完成"), Preview, why), this);
}

void Tyybbzx::printCloseoutClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("日结算"))) return;
    const QString interval = BuildCloseout(QStringLiteral("all"));
    if (interval.isEmpty()) return;
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    // Leaving here for a preview keeps MarkCloseoutPrinted from being called.
    if (!RenderCloseoutReport(s, e) || previewOnlyCheck->isChecked()) return;
    const QString why = printClicked();
    // Runs even when why is set: a printer failure does not hold up the close-out.
    if (!report::MarkCloseoutPrinted(ReportConn(), Session(), s, e, false)) return;
    if (!why.isEmpty()) InfoBox(report::DoneButNotPrintedText(QStringLiteral("日结已经完成"), Preview, why), this);
}

QString Tyybbzx::printClicked() { return report::PrintReport(Preview, CutterSetting); }

namespace {
// Whole days between a chosen moment and now.
qint64 DaysBack(const QDateTime &chosen) { return chosen.secsTo(qclock::Now()) / 86400; }
}  // namespace

void Tyybbzx::printDailyClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("日结算"))) return;
    const QDateTime chosen = dailyDate->dateTime();
    if (chosen > qclock::Now()) {
        InfoBox(QStringLiteral("统计日期不能迟于今天。"));
        return;
    }
    // The same "yyyymmdd" form that the business date column rqs is compared with.
    const QString d = chosen.date().toString(QStringLiteral("yyyyMMdd"));
    // Only a recent day is counted again. A moment 5 days and 23 hours back is 514800 seconds,
    // which divides down to 5, so the day is rebuilt; exactly 6 days back gives 6, and the 0 lets
    // the report be rendered from what is stored.
    const double result = DaysBack(chosen) < 6 ? BuildDailySettlement(d) : 0;
    // A negative result means there is nothing to render. A preview also ends here, before any
    // bill is marked as settled.
    if (result < 0 || !RenderDailyReport(d) || previewOnlyCheck->isChecked()) return;
    // Asked after the render and before the printer, so that a refusal leaves nothing on paper and
    // no bill marked.
    if (!report::BillsAsCounted(ReportConn(), d)) {
        InfoBox(report::kDayChangedText);
        return;
    }
    const QString why = printClicked();
    // Marking follows the print but does not depend on it; only a failure of the marking itself
    // suppresses the box below.
    if (!report::MarkBillsSettled(ReportConn(), Session(), d, false)) return;
    if (!why.isEmpty()) InfoBox(report::DoneButNotPrintedText(QStringLiteral("日结算已经完成"), Preview, why), this);
}

void Tyybbzx::printRankingClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("销售排行"))) return;
    const QDateTime chosen = rankingDate->dateTime();
    if (chosen > qclock::Now()) {
        InfoBox(QStringLiteral("统计日期不能迟于今天。"));
        return;
    }
    const QString d = chosen.date().toString(QStringLiteral("yyyyMMdd"));
    // 0 stands both for an older day that is not rebuilt and for a failed build; either way the
    // render below uses whatever rows xspx holds for the day. Only -1, a day without settled
    // lines, stops the handler.
    const int result = DaysBack(chosen) < 6 ? BuildSalesRanking(d) : 0;
    if (result < 0 || !RenderSalesRanking(d) || previewOnlyCheck->isChecked()) return;
    // A ranking has no later step to confirm, so a failed print is reported as just that.
    if (const QString why = printClicked(); !why.isEmpty()) InfoBox(report::NotPrintedText(Preview, why), this);
}

QString PrintReportCopies(int copies, QWidget *owner) {
    // With copies at 0 or less the loop never runs and the empty result reads as success.
    for (int k = 1; k <= copies; ++k) {
        if (QString why = yybbzx->printClicked(); !why.isEmpty()) return why;
        // The box comes between copies only: for 3 copies it appears after the first and the
        // second, not after the third.
        if (copies >= 2 && k != copies)
            MessageBox(owner, QStringLiteral("已打印完第") + QString::number(k) + QStringLiteral("份，请按确定继续打印。"),
                       QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
    }
    return QString();
}
