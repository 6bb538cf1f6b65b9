#pragma once
// The "系统设置" dialog: screen, checkout rounding and stock settings of the
// settings row, in three groups reached by the buttons at its left.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// "系统设置": screen, checkout rounding and stock settings.
class Tszxt2 : public TForm {
    Q_OBJECT
public:
    explicit Tszxt2(QWidget *parent = nullptr);
    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;

    QMap<int, QPushButton *> bd;  // bd1 .. bd6 (4 to 6 hidden)
    QMap<int, QGroupBox *> gd;    // gd1 .. gd6
    QScrollArea *settingsScroll;
    QComboBox *zcpgqxs, *zcpxs, *xdsldj, *mlgz, *mljq;
    QSpinBox *kbzqyj;
    QCheckBox *kcts;
    QPushButton *SaveButton, *CancelButton, *CloseImage;

    // Highlights group n and scrolls it to the top.
    void ShowGroup(int n);
    int ChosenGroup() const { return m_chosen; }
    void SaveButtonClick();
    void CancelButtonClick();

private:
    void buildTitleBar();
    void buildNavButtons();
    void buildSettingGroups();
    void buildButtons();
    // Group n of the scroll box at y, h high (4 to 6 hidden).
    QGroupBox *AddGroup(QWidget *inner, int n, const char *title, int y, int h);
    void Highlight(int n);
    QMap<int, int> m_tops;
    int m_chosen = 1;
    bool m_saved = false;
};

inline constexpr LazyWindow<Tszxt2> szxt2{};
