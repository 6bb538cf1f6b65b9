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

// "规格及做法备注": variant and notes of a new line.
class Tggzf : public TForm {
    Q_OBJECT
public:
    Tggzf();

    // Over the grey layer, the variant (规格) and cooking notes of the new line `sx`.
    static void ChooseSpec(const QString &sx);

    QString LineSx;  // sx of the new line (set by the caller)

    QWidget *titleBar;              // title bar
    QLabel *productName;            // product name
    QLabel *chooseVariantCaption;   // "请选择规格"
    QLabel *variantCaption;         // "规格："
    QLineEdit *variantEdit;         // the chosen variant
    QPushButton *bgg[9];            // bgg1 .. bgg8
    QLabel *chooseNotesCaption;     // "请选择做法备注"
    QLabel *notesCaption;           // "做法备注："
    QLineEdit *notesEdit;           // the chosen notes, joined by ","
    QPushButton *bzf[11];           // bzf1 .. bzf10; the hint (tool tip) holds the note name
    QPushButton *clearNotesButton;  // "清空"
    QPushButton *cancelButton;      // "取消"
    QPushButton *confirmButton;     // "确定"

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void bggClick(int k);
    void bzfClick(int k);
    void clearNotesClicked();
    void cancelClicked();
    void confirmClicked();

private:
    void FillSpecButtons();
    void FillNoteButtons();
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildTitleBar();
    void buildVariantArea();
    void buildNotesArea();
    void buildButtons();
};

inline constexpr LazyWindow<Tggzf> ggzf{};
