#pragma once
// The editor of one preset discount (a row of myzk).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class Tzksz : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tzksz(QWidget *parent = nullptr);

    QLabel *RzLabel4;  // hidden: the myzk.id being edited
    QLineEdit *RzEdit1, *RzEdit2;
    QRadioButton *RadioButton1, *RadioButton2;
    QPushButton *FlatButton1, *FlatButton2, *Image1;

    void FormShow() override;
    void FormClose() override;  // closes background2, the layer of the settings dialogs
    bool RzEdit1KeyPress(QChar key);
    bool RzEdit2KeyPress(QChar key);
    void FlatButton1Click();  // 保存自定义设置
    void FlatButton2Click();  // 取消该自定义设置

private:
    // Writes the slot; false (after the error box) when the update failed.
    bool WriteSlot(const QVariant &name, const QVariant &rate, const QString &scope);
    void QueueAndSync();
};

inline constexpr LazyWindow<Tzksz> zksz{};
