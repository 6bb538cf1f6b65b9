/*
 * Shows a schema upgrade as it runs: the window hands itself to RunUpgrade() as the sink, and the
 * overridden sink methods write into the log and the three result lists. The button and the free
 * UpgradeDatabase() both end in the member of that name, which gathers the session and the mode
 * for the run. Showing the window resets the mode, empties the log and refills the version list.
 */
#include "till/UpgradeWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "ui/GuardedConnect.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tuddata)

namespace {
template <typename W>
W *Make(QWidget *parent, const char *name, const QRect &geometry) {
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

QPlainTextEdit *MakeList(QWidget *parent, const char *name, const QRect &geometry) {
    auto *m = Make<QPlainTextEdit>(parent, name, geometry);
    m->setReadOnly(true);
    // Without wrapping, one entry stays one line, and long entries scroll sideways.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}
}  // namespace

Tuddata::Tuddata(QWidget *parent) : TForm(parent, QStringLiteral("uddata")) {
    setWindowTitle(QStringLiteral("更新数据库"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetDesignSize(915, 448);

    log = MakeList(this, "log", QRect(0, 0, 441, 448));
    log->setPlainText(QStringLiteral("更新信息"));

    fromVersionCaption = Make<QLabel>(this, "fromVersionCaption", QRect(452, 10, 220, 20));
    fromVersionCaption->setText(QStringLiteral("从历史版本开始更新："));
    fromVersionBox = Make<QComboBox>(this, "fromVersionBox", QRect(452, 34, 150, 28));
    modeBox = Make<QComboBox>(this, "modeBox", QRect(612, 34, 293, 28));
    modeBox->addItems({QStringLiteral("忽略已成功更新的内容"), QStringLiteral("全部更新")});
    modeBox->setCurrentIndex(0);
    upgradeButton = Make<QPushButton>(this, "upgradeButton", QRect(452, 72, 453, 40));
    upgradeButton->setText(QStringLiteral("执行更新数据库"));

    appliedCaption = Make<QLabel>(this, "appliedCaption", QRect(452, 122, 147, 20));
    appliedCaption->setText(QStringLiteral("更新成功："));
    failedCaption = Make<QLabel>(this, "failedCaption", QRect(605, 122, 147, 20));
    failedCaption->setText(QStringLiteral("更新失败："));
    skippedCaption = Make<QLabel>(this, "skippedCaption", QRect(758, 122, 147, 20));
    skippedCaption->setText(QStringLiteral("跳过更新："));
    appliedList = MakeList(this, "appliedList", QRect(452, 144, 147, 294));
    failedList = MakeList(this, "failedList", QRect(605, 144, 147, 294));
    skippedList = MakeList(this, "skippedList", QRect(758, 144, 147, 294));

    // Connected after the box is filled, so filling it does not set UpgradeMode, which stays empty
    // until the first show or a change by the user.
    GuardedConnect(modeBox, &QComboBox::currentIndexChanged, this, [this] { modeChanged(); });
    OnClick(upgradeButton, this, [this] { upgradeClicked(); });

    // The main window's "数据库更新" opens this window without waiting.
    if (qt && qt->databaseUpdateButton)
        connect(qt->databaseUpdateButton, &QPushButton::clicked, this, [this] {
            show();
            // When the window is already open, show() changes nothing; this brings it out from
            // behind others.
            raise();
        });
}

void Tuddata::FormShow() {
    if (qt && qt->isVisible()) move(qt->frameGeometry().center() - rect().center());
    // Set directly, because the blocked signal below cannot reach modeChanged().
    UpgradeMode = QStringLiteral("忽略已成功更新的内容");
    {
        // The list shows the mode that stands.
        const QSignalBlocker block(modeBox);
        modeBox->setCurrentIndex(0);
    }
    log->clear();
    fromVersionBox->clear();
    fromVersionBox->addItems(EarlyUpgradeStepNames());
    fromVersionBox->addItem(QStringLiteral("--------"));
    const QStringList early = EarlyUpgradeStepNames();
    // The comparison is by text from the left, which agrees with numeric order only while the
    // names have the same number of digits. The bound itself is left out too, and names already
    // listed above the dashes are not repeated.
    for (const QString &name : UpgradeStepNames()) {
        // the latest steps run by themselves only (the list ends before them)
        if (early.contains(name) || name >= QLatin1String("20170403")) continue;
        // This extra entry hangs on its neighbour: it appears only when that step is reached in
        // this loop.
        if (name == QLatin1String("20170222")) fromVersionBox->addItem(QStringLiteral("20170221"));
        fromVersionBox->addItem(name);
    }
}

// The mode is the item's text, not its index, so rewording an item also changes the value passed
// to the upgrade.
void Tuddata::modeChanged() { UpgradeMode = modeBox->currentText(); }

// Inside the class this name means the member, not the free function.
void Tuddata::upgradeClicked() { UpgradeDatabase(); }

// get() comes first so that the window exists before its log is used. Trimming drops a trailing
// line break, which would otherwise leave an empty line.
void AppendUpgradeLog(const QString &text) {
    uddata.get();
    uddata->log->appendPlainText(text.trimmed());
}

// Does not show the window, so a run before its first show can pass an empty mode.
void UpgradeDatabase() {
    uddata.get();
    uddata->UpgradeDatabase();
}

// The window serves as both sink and owner, so it must outlive the call. The mode is read afresh
// for each run.
UpgradeResult Tuddata::UpgradeDatabase() {
    UpgradeOptions o;
    o.identity = Session();
    o.mode = UpgradeMode;
    o.sink = this;
    o.owner = this;
    o.interactive = true;
    return RunUpgrade(dm->conn, o);
}

void Tuddata::Log(const QString &line) { log->appendPlainText(line.trimmed()); }

// Leaves the log alone, so lines of earlier runs stay there until the next show.
void Tuddata::ClearLists() {
    appliedList->clear();
    failedList->clear();
    skippedList->clear();
}

void Tuddata::Applied(const QString &step) { appliedList->appendPlainText(step); }
void Tuddata::Failed(const QString &step) { failedList->appendPlainText(step); }
void Tuddata::Skipped(const QString &step) { skippedList->appendPlainText(step); }
