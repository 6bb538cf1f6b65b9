/*
 * Builds the styled Qt controls that the console pages are put together from: labels, buttons,
 * date and copy inputs, cards, and grids bound to a data set. The functions keep no state; each
 * creates one widget under the parent it is given and returns it, so Qt's parent ownership deletes
 * it. Sizes and style sheets are starting values: a page may set its own after the call, and a
 * later setStyleSheet replaces the whole earlier sheet. Object names matter beyond naming, since
 * pages look widgets up by them.
 */
#include "backoffice/ConsolePageKit.h"

#include <QHeaderView>

#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"

namespace consolekit {

// The object name is used at run time: ShiftPage::shiftCountClicked finds its labels by it, so a
// figure under another name would stay blank without any error.
QLabel *Figure(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(90);
    l->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#d9480f;font-size:20px;font-weight:700;}"));
    return l;
}

// The first arg fills %1 with the size, the second fills %2 with the weight rule or with nothing.
// For 17 and true the sheet ends in font-size:17px;font-weight:700; and for false the weight keeps
// its default.
QLabel *Caption(QWidget *parent, const QString &text, int px, bool bold) {
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#1f2937;font-size:%1px;%2}")
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight:700;") : QString()));
    return l;
}

QLabel *Note(QWidget *parent, const QString &text) {
    // a blank line between paragraphs would cost the page its height
    QString t = text;
    // Pairs have to be collapsed before single breaks become line feeds, or no pair would be left
    // to find. "a\r\rb" becomes "a\rb" here and "a\nb" in the next step.
    t.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
    t.replace(QStringLiteral("\r"), QStringLiteral("\n"));
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#6b7682;font-size:12px;}"));
    return l;
}

QTableView *Grid(QWidget *parent, const QString &name, TADOQuery *ds, const Columns &cols) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setStyleSheet(QStringLiteral(
        "QTableView{background:white;gridline-color:#d5dbe3;font-size:14px;selection-background-color:#cfe4fb;"
        "selection-color:#111;border:1px solid #c9d3df;}"
        "QHeaderView::section{background:#e7eef7;color:#1f2937;font-size:14px;padding:4px;border:none;"
        "border-right:1px solid #d5dbe3;border-bottom:1px solid #c4ccd6;}"));
    // Binding comes first because the loop below sets widths by index in cols, which relies on the
    // grid showing the columns in that order. The loop in turn follows setDefaultSectionSize,
    // which resizes existing columns to 110. The prefix test widens both qjsj1 and qjsj2 to 170,
    // while sj and jzsj have to match exactly.
    BindDbGrid(g, ds, cols);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(30);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setMinimumSectionSize(60);
    g->horizontalHeader()->setDefaultSectionSize(110);
    g->horizontalHeader()->setStretchLastSection(true);
    // times are shown whole
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].first == QLatin1String("sj") || cols[i].first == QLatin1String("jzsj") || cols[i].first.startsWith(QLatin1String("qjsj")))
            g->setColumnWidth(i, 170);
    return g;
}

QDateEdit *DatePicker(QWidget *parent, const QString &name) {
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Today is taken from qclock, the same clock the pages use when they reset their dates on
    // ShellShown.
    d->setDate(qclock::Now().date());
    d->setFixedHeight(40);
    d->setMinimumWidth(150);
    d->setStyleSheet(QStringLiteral(
        "QDateEdit{font-size:17px;padding:2px 6px;background:white;border:1px solid #9fb3c8;border-radius:4px;}"));
    return d;
}

QSpinBox *Copies(QWidget *parent, const QString &name, int min, int max, int value) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range goes before the value because QSpinBox clamps a value to the range in force: with
    // 1 to 5, a start value of 9 would show as 5.
    s->setRange(min, max);
    s->setValue(value);
    s->setFixedSize(80, 40);
    s->setStyleSheet(QStringLiteral("QSpinBox{font-size:17px;padding:2px 6px;background:white;border:1px solid #9fb3c8;"
                                    "border-radius:4px;}QSpinBox::up-button,QSpinBox::down-button{width:24px;}"));
    return s;
}

QCheckBox *PrintCheck(QWidget *parent, const QString &name) {
    auto *c = new QCheckBox(QStringLiteral("打印报表"), parent);
    c->setObjectName(name);
    // Ticked at the start, so printing is the default; ShiftPage::handOverClicked skips both
    // rendering and printing when the box is cleared.
    c->setChecked(true);
    c->setStyleSheet(QStringLiteral("QCheckBox{font-size:17px;color:#1f2937;background:transparent;}"
                                    "QCheckBox::indicator{width:24px;height:24px;}"));
    return c;
}

QPushButton *Action(QWidget *parent, const QString &name, const QString &caption, bool orange) {
    const QString bg = orange ? QStringLiteral("#eb6907") : QStringLiteral("#089cef");
    const QString down = orange ? QStringLiteral("#c85500") : QStringLiteral("#2981ef");
    auto *b = touch::MakeButton(parent, name, caption,
                                QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;"
                                               "font-size:18px;font-weight:600;padding:0 18px;}"
                                               "QPushButton:pressed{background:%2;}"
                                               "QPushButton:disabled{background:#9fb3c8;}")
                                    .arg(bg, down));
    b->setFixedHeight(48);
    // Only the height is fixed. The width can grow with the caption, and a page can move this
    // minimum, as the handover button does with 200.
    b->setMinimumWidth(120);
    return b;
}

QPushButton *DetailLink(QWidget *parent, const QString &name) {
    auto *b = touch::MakeButton(parent, name, QStringLiteral("查看详情>>"),
                                QStringLiteral("QPushButton{background:transparent;color:#0967ce;border:none;font-size:16px;"
                                               "text-decoration:underline;}QPushButton:pressed{color:#06519f;}"));
    b->setFixedSize(100, 36);
    return b;
}

QPushButton *ExportButton(QWidget *parent, const QString &name) {
    auto *b = touch::MakeButton(parent, name, QStringLiteral("导出EXCEL"),
                                QStringLiteral("QPushButton{background:#0967ce;color:white;border:none;border-radius:4px;"
                                               "font-size:15px;padding:0 14px;}QPushButton:pressed{background:#06519f;}"));
    b->setFixedHeight(36);
    return b;
}

QWidget *Card(QWidget *parent, const QString &name) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground, true);
    // The #name selector limits the border and background to the card itself; a sheet without a
    // selector would also reach the labels and buttons inside it. The name therefore has to be
    // usable as a style sheet id.
    w->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid #d5dde8;border-radius:6px;}").arg(name));
    return w;
}

}  // namespace consolekit
