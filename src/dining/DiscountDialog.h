#pragma once
// The discount dialog: a rate for the current line or the whole open order,
// and four preset discount buttons kept in myzk.
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

// "折扣": the discount dialog of a line or the whole order.
class Tzk : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tzk(QWidget *parent = nullptr);

    QLabel *discountedName;                               // what is discounted
    QLabel *rateHint;                                     // hint
    QLineEdit *rateEdit;                                  // the rate
    QLabel *scopeSwitch;                                  // scope switch
    QLabel *scopeKnob;                                    // its knob: left 4 "单品折扣", left 79 "全单折扣"
    QPushButton *applyToLineButton, *applyToOrderButton;  // hidden: apply as line / whole order
    QPushButton *confirmDiscountButton, *cancelDiscountButton;
    QMap<QString, QPushButton *> Keys;
    QPushButton *BNumd, *BNumt;
    QPushButton *zdyzk[5];    // zdyzk1..zdyzk4
    QPushButton *zdyzkxg[5];  // zdyzkxg1..zdyzkxg4
    QPushButton *closeButton;

    // Puts the knob on "单品折扣" (left 4) or "全单折扣" (left 79).
    void SetScope(const QString &caption);
    QString Scope() const;

    void FormShow() override;
    void LoadCustomButtons();
    void scopeSwitchClicked();
    bool rateKeyPress(QChar key);
    void confirmDiscountClicked();  // 确定折扣
    void cancelDiscountClicked();   // 取消折扣
    void applyClicked(const QString &scope);
    void ZdyzkClick(int n);
    void ZdyzkxgClick(int n);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OpenEditor(int n);
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildScopeSwitch();
    void buildRateField();
    void buildPresets();
    void buildButtons();
};

inline constexpr LazyWindow<Tzk> zk{};

namespace discountdlg {
// Checks a typed rate: empty text when it is usable (0 to 10), else the
// message to show. *rangeError tells the range message from the number one.
QString CheckRate(const QString &text, bool *rangeError = nullptr);
// The rate as stored in cp.zk: empty for exactly "1", else the value to two
// decimals in its shortest form.
QString StoredRate(const QString &text);
// Writes the rate to line `sx` and its set-meal components ("单品折扣") or to
// every open line ("全单折扣") with the zkcz marks, in one transaction.
void WriteRate(const QString &scope, const QString &text, const QString &sx);
// A preset rate as stored in myzk.zk: presets kept as percentages (above 10,
// at most 100) are read in tenths.
double PresetRate(double stored);
// The caption of a preset button: the scope's prefix ("单品" or "全单") and
// the preset's name, the prefix left out when the name already begins with
// either prefix.
QString PresetCaption(const QString &name, const QString &scope);
}  // namespace discountdlg
