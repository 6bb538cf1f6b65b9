#pragma once
// The cooking notes dialog of the current open order line.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class Tzf : public TDiningDialog {
    Q_OBJECT
public:
    explicit Tzf(QWidget *parent = nullptr);

    QLabel *RzPanel41;   // scope switch
    QLabel *RzPanel42;   // its knob: left 4 "单一商品备注", left 124 "全部商品备注"
    QComboBox *RzComboBox1;  // item 0 the line's name, item 1 "所有商品"
    QLineEdit *RzEdit1;      // free text
    QPushButton *FlatButton5;
    QTableView *DBGridEh1;   // notes of the line (dm->orderLineNotes)
    QLabel *zfsx;            // zfsx of the grid's current row (hidden)
    QWidget *pzf[25];
    QLabel *lzfmc[25], *lzfjg[25];
    QPushButton *bzf[25];
    QPushButton *RzButton1, *RzButton2;  // previous / next page
    QLabel *lzfym;                       // page number (hidden)
    QPushButton *FlatButton1, *FlatButton2, *Image2;

    enum PageMode { First, Previous, Next, Same };
    void LoadNotePage(PageMode mode);

    void FormShow() override;
    void FormClose() override;
    void RzPanel41Click();
    void RzComboBox1Change();
    void TileClick(int n);
    void FlatButton5Click();  // 添加
    bool RzEdit1KeyPress(QChar key);
    void DBGridEh1CellClick(int column);
    void FlatButton1Click();  // 确定

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ReloadLineNotes();
    bool AllLines() const;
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
