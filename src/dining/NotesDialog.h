#pragma once
// The cooking notes dialog of the current open order line.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

// "做法说明": the cooking notes of a line.
class Tzf : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tzf(QWidget *parent = nullptr);

    QLabel *scopeSwitch;     // scope switch
    QLabel *scopeKnob;       // its knob: left 4 "单一商品备注", left 124 "全部商品备注"
    QComboBox *lineChoice;   // item 0 the line's name, item 1 "所有商品"
    QLineEdit *ownNoteEdit;  // free text
    QPushButton *addNoteButton;
    QTableView *noteGrid;  // notes of the line (dm->orderLineNotes)
    QLabel *zfsx;          // zfsx of the grid's current row (hidden)
    QWidget *pzf[25];
    QLabel *lzfmc[25], *lzfjg[25];
    QPushButton *bzf[25];
    QPushButton *previousPageButton, *nextPageButton;  // previous / next page
    QLabel *lzfym;                                     // page number (hidden)
    QPushButton *confirmButton, *cancelButton, *closeButton;

    enum PageMode { First, Previous, Next, Same };
    void LoadNotePage(PageMode mode);

    void FormShow() override;
    void FormClose() override;
    void scopeSwitchClicked();
    void lineChoiceChanged();
    void TileClick(int n);
    void addNoteClicked();  // 添加
    bool ownNoteKeyPress(QChar key);
    void noteGridCellClicked(int column);
    void confirmClicked();  // 确定

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ReloadLineNotes();
    bool AllLines() const;
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildScopeSwitch();
    void buildNoteTiles();
    void buildOwnNote();
    void buildNoteGrid();
    void buildButtons();
};

inline constexpr LazyWindow<Tzf> zf{};

namespace notesdlg {
// Rewrites sm, jsdj and js of open line `sx` from its notes: sm the names
// joined by "," (cut to the 50 GBK bytes of the column on a character
// boundary), jsdj the sum of the surcharges, js = jsdj (weighed) or jsdj x sl.
void RecalcLine(const QString &sx);
// The same for the current line only, or for every open line, in one transaction.
void Recalc(const QString &sx, bool allLines);
// Adds the notes of line `sx` to every other open line.
void CopyNotesToAllLines(const QString &sx);
}  // namespace notesdlg
