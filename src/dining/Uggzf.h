#pragma once
// Variant (规格) and cooking notes of a multi-variant product just put on the order: the
// cashier must choose a variant and may add the product's default notes;
// "取消" takes the new line off the order again.
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class Tggzf : public TForm {
    Q_OBJECT
public:
    Tggzf();

    // Over the grey layer, the variant (规格) and cooking notes of the new line `sx`.
    static void ChooseSpec(const QString &sx);

    QString LineSx;  // sx of the new line (set by the caller)

    QWidget *RzPanel1;         // title bar
    QLabel *RzLabel1;          // product name
    QLabel *RzLabel2;          // "请选择规格"
    QLabel *RzLabel3;          // "规格："
    QLineEdit *RzEdit1;        // the chosen variant
    QPushButton *bgg[9];       // bgg1 .. bgg8
    QLabel *RzLabel4;          // "请选择做法备注"
    QLabel *RzLabel5;          // "做法备注："
    QLineEdit *RzEdit2;        // the chosen notes, joined by ","
    QPushButton *bzf[11];      // bzf1 .. bzf10; the hint (tool tip) holds the note name
    QPushButton *FlatButton1;  // "清空"
    QPushButton *FlatButton2;  // "取消"
    QPushButton *FlatButton3;  // "确定"

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void bggClick(int k);
    void bzfClick(int k);
    void FlatButton1Click();
    void FlatButton2Click();
    void FlatButton3Click();

private:
    void FillSpecButtons();
    void FillNoteButtons();
};

inline constexpr LazyWindow<Tggzf> ggzf{};
