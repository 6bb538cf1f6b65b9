#pragma once
// The purchase window: this till's pending purchase list, put together from
// the search box or the add panel, edited on the list and booked into stock
// with one button.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// "商品进货": the purchase list of this till.
class Tkrk : public TForm {
    Q_OBJECT
public:
    explicit Tkrk(QWidget *parent = nullptr);

    QLineEdit *searchEdit;                 // 请输入名称或条码：
    QPushButton *searchButton;           // 查询
    QLabel *lineName;                  // name of the current line
    QLineEdit *lineQuantityEdit, *linePriceEdit;   // 进货量： / 进货价：
    QPushButton *confirmAllButton;           // 全部确认进货
    QLabel *listSummary;                   // list summary
    QPushButton *sheetImportButton;           // 从EXCEL表批量导入进货
    QPushButton *tutorialButton;          // 教学视频
    QTableView *listGrid;
    QWidget *addPanel;                  // the add panel, under the list
    QComboBox *addProductCombo;
    QLineEdit *addQuantityEdit, *addPriceEdit, *addNoteEdit;
    QPushButton *addButton, *deleteButton;  // 添加 / 删除
    QLabel *presetName;                   // preselected product name (hidden)
    QPushButton *titleCloseButton;
    TADOQuery *List;                    // the pending lines

    void FormShow() override;
    void FormClose() override;
    void ShowListSummary();
    void searchClicked();
    void addClicked();
    void takeLineFigures();
    void listGridClicked(int column);
    void deleteClicked();
    void confirmAllClicked();
    void sheetImportClicked();
    void titleCloseClicked();
    void tutorialClicked();

private:
    void buildSearch();
    void buildActions();
    void buildAddPanel();
    void buildList();
    void connectControls();
    void OpenList();
    void ShowCurrentLine();
    void PutOnList(const QString &name);
    QString CurrentName() const;
};

inline constexpr LazyWindow<Tkrk> krk{};
