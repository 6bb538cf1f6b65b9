#include "backoffice/ConsoleDayEndPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "access/Rights.h"
#include "backoffice/ConsoleClosingStore.h"
#include "backoffice/ConsolePageKit.h"
#include "backoffice/ConsoleShiftPage.h"
#include "backoffice/Uszzx.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "reports/Closeout.h"
#include "reports/ReportEnv.h"
#include "reports/ShiftHandover.h"
#include "reports/ReportHolder.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

using namespace consolekit;

DayEndPage::DayEndPage(TBackOfficeShell *shell, const QString &title) : BackOfficePage(shell, title) {
    auto *outer = new QVBoxLayout(Body());
    outer->setContentsMargins(12, 4, 12, 12);
    outer->setSpacing(10);

    QWidget *card = Card(Body(), QStringLiteral("RzPanel51"));
    auto *g = new QGridLayout(card);
    g->setContentsMargins(24, 16, 24, 16);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(16);
    for (int n = 51; n <= 64; ++n) m_figures << consolekit::Figure(card, QStringLiteral("RzLabel%1").arg(n));

    // each entry: caption, figure, [middle text, second figure]
    struct Entry {
        const char *caption;
        int figure;
        const char *middle;
        int second;
    };
    const Entry left[] = {{"销售总额：", 51, nullptr, 0}, {"毛利润：", 52, nullptr, 0},   {"会员充值：", 53, "元；赠送：", 54},
                          {"会员余额结账：", 55, nullptr, 0}, {"退款总额：", 56, nullptr, 0}, {"免单赠送：", 57, nullptr, 0},
                          {"日常收支：", 58, nullptr, 0}};
    const Entry right[] = {{"销售抹零：", 59, nullptr, 0},  {"钱箱总额：", 60, nullptr, 0}, {"支付宝总额：", 61, nullptr, 0},
                           {"微信总额：", 62, nullptr, 0},  {"银行卡总额：", 63, nullptr, 0}, {"美团总额：", 64, nullptr, 0}};
    auto place = [&](const Entry &e, int row, int col) {
        g->addWidget(Caption(card, QString::fromUtf8(e.caption), 17, true), row, col, Qt::AlignRight);
        auto *w = new QWidget(card);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        QLabel *f = Figure(e.figure);
        if (e.middle) f->setMinimumWidth(50);
        f->setParent(w);
        h->addWidget(f);
        if (e.middle) {
            h->addWidget(Caption(w, QString::fromUtf8(e.middle)));
            QLabel *s = Figure(e.second);
            s->setMinimumWidth(36);
            s->setParent(w);
            h->addWidget(s);
        }
        h->addWidget(Caption(w, QStringLiteral("元")));
        h->addStretch();
        g->addWidget(w, row, col + 1);
    };
    int row = 0;
    for (const Entry &e : left) place(e, row++, 0);
    row = 0;
    for (const Entry &e : right) place(e, row++, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    outer->addWidget(card);

    RzLabel98 = Caption(Body(), QString(), 16);
    RzLabel98->setObjectName(QStringLiteral("RzLabel98"));
    RzLabel98->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#0967ce;font-size:16px;}"));
    outer->addWidget(RzLabel98);
    outer->addStretch();

    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    RzButton3 = Action(Body(), QStringLiteral("RzButton3"), QStringLiteral("统计"));
    RzCheckBox3 = PrintCheck(Body(), QStringLiteral("RzCheckBox3"));
    RzSpinEdit2 = Copies(Body(), QStringLiteral("RzSpinEdit2"), 1, 5, 2);
    RzButton2 = Action(Body(), QStringLiteral("RzButton2"), QStringLiteral("日结并退出系统"), true);
    RzButton2->setMinimumWidth(200);
    bar->addWidget(RzButton3);
    bar->addStretch();
    bar->addWidget(RzCheckBox3);
    bar->addWidget(RzSpinEdit2);
    bar->addWidget(Caption(Body(), QStringLiteral("份")));
    bar->addSpacing(12);
    bar->addWidget(RzButton2);
    outer->addLayout(bar);

    connect(RzButton3, &QPushButton::clicked, this, [this] { Guard([this] { RzButton3Click(); }, this); });
    connect(RzButton2, &QPushButton::clicked, this, [this] { Guard([this] { RzButton2Click(); }, this); });
}

QLabel *DayEndPage::Figure(int n) const { return n >= 51 && n <= 64 ? m_figures[n - 51] : nullptr; }

Tszzx *DayEndPage::Console() const { return qobject_cast<Tszzx *>(Shell()); }

void DayEndPage::ShellShown() {
    for (QLabel *l : m_figures) l->clear();
    if (Tszzx *c = Console()) {
        c->CloseoutStart.clear();
        c->CloseoutEnd.clear();
    }
}

void DayEndPage::RzButton3Click() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("日结算"))) return;
    const QString interval = report::BuildCloseout(ReportConn(), Session(), QStringLiteral("all"));
    if (interval.isEmpty()) return;
    QString start, end;
    report::SplitInterval(interval, &start, &end);
    const QHash<QString, QString> labels = consoleclosing::CloseoutLabels(consoleclosing::ReadCloseoutRow(ReportConn(), start, end));
    for (auto it = labels.begin(); it != labels.end(); ++it)
        if (auto *l = findChild<QLabel *>(it.key())) l->setText(it.value());
    RzLabel98->setText(consoleclosing::CloseoutIntervalText(start, end));
    if (Tszzx *c = Console()) {
        c->CloseoutStart = start;
        c->CloseoutEnd = end;
        c->CloseoutTill = QStringLiteral("all");
    }
}

void DayEndPage::RzButton2Click() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("日结算"))) return;
    if (MessageBox(this, QStringLiteral("确认日结？"), QStringLiteral("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    Tszzx *c = Console();
    if (c) c->CloseoutStart.clear(), c->CloseoutEnd.clear();
    RzButton3Click();
    const QString start = c ? c->CloseoutStart : QString();
    const QString end = c ? c->CloseoutEnd : QString();
    // the builder refused (no bill, a bill not handed over): nothing to close
    if (start.isEmpty()) return;
    if (RzCheckBox3->isChecked()) {
        auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
        if (!centre) return;
        if (!report::RenderCloseoutReport(ReportConn(), Session(), start, end, &centre->Preview)) return;
        PrintRenderedReport(RzSpinEdit2->value());
    }
    if (!consoleclosing::ConfirmCloseout(ReportConn(), Session(), start, end)) return;
    if (IsInternetOnline())
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
    LogOutFromConsole(Shell());
}
