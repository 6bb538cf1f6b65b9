#pragma once
// The editor of one preset discount (a row of myzk).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

// "设置自定义折扣": the editor of one preset discount.
class Tzksz : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tzksz(QWidget *parent = nullptr);

    QLabel *presetId;  // hidden: the myzk.id being edited
    QLineEdit *nameEdit, *rateEdit;
    QRadioButton *lineScopeRadio, *orderScopeRadio;
    QPushButton *savePresetButton, *clearPresetButton, *closeButton;

    void FormShow() override;
    void FormClose() override;  // closes background2, the layer of the settings dialogs
    bool nameKeyPress(QChar key);
    bool rateKeyPress(QChar key);
    void savePresetClicked();   // 保存自定义设置
    void clearPresetClicked();  // 取消该自定义设置

private:
    // Writes the slot; false (after the error box) when the update failed.
    bool WriteSlot(const QVariant &name, const QVariant &rate, const QString &scope);
    void QueueAndSync();
};

inline constexpr LazyWindow<Tzksz> zksz{};
