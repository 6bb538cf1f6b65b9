#pragma once
// The upgrade window: the log and the three lists of the last schema upgrade,
// the upgrade mode and the button that runs the upgrade again.
#include "data/Schema.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class Tuddata : public TForm, public UpgradeSink {
    Q_OBJECT
public:
    explicit Tuddata(QWidget *parent = nullptr);

    // "全部更新" runs recorded steps again; empty until the window was shown.
    QString UpgradeMode;

    QPlainTextEdit *log;  // run log
    QLabel *fromVersionCaption;       // "从历史版本开始更新："
    QComboBox *fromVersionBox;
    QComboBox *modeBox;
    QPushButton *upgradeButton;   // "执行更新数据库"
    QLabel *appliedCaption, *failedCaption, *skippedCaption;
    QPlainTextEdit *appliedList;  // applied
    QPlainTextEdit *failedList;  // failed
    QPlainTextEdit *skippedList;  // skipped

    void FormShow() override;
    void modeChanged();
    void upgradeClicked();

    // Runs the upgrade of this till on dm->conn, reporting here.
    UpgradeResult UpgradeDatabase();

    // UpgradeSink
    void Log(const QString &line) override;
    void ClearLists() override;
    void Applied(const QString &step) override;
    void Failed(const QString &step) override;
    void Skipped(const QString &step) override;
};

inline constexpr LazyWindow<Tuddata> uddata{};

// The upgrade of the running till on dm->conn, reporting into the upgrade
// window `uddata` (created when missing) and reading its mode.
void UpgradeDatabase();
// Adds a trimmed line to the log of the upgrade window.
void AppendUpgradeLog(const QString &text);
