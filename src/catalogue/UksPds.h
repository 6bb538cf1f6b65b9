#pragma once
// The batch stocktake: products are ticked and counted in this window (the
// counts live here, not on the shared product rows) and applied together.
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogue/StockStore.h"
#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class TksPds : public TForm {
    Q_OBJECT
public:
    explicit TksPds(QWidget *parent = nullptr);

    QComboBox *RzComboBox2;   // 分类：
    QLineEdit *RzEdit2;       // 商品条码（编号）查询：
    QTableView *DBGridEh1;
    QLabel *RzLabel1, *RzLabel2;  // name; stock and unit
    QLineEdit *RzDBEdit1;     // 实盘数：
    QComboBox *RzDBComboBox1; // 调整原因：
    QLineEdit *RzDBMemo1;     // 处理情况：
    QPushButton *FlatButton1; // 批量确认盘点
    QPushButton *FlatButton10;
    QPushButton *Image2;
    TADOQuery *Products;

    struct Entry {
        bool ticked = false;
        QString count, reason, note;
    };
    QHash<QString, Entry> Counts;  // by product name

    void LoadStocktakeProducts();
    void FormShow() override;
    void FormClose() override;
    void BarcodeSearch();
    void DBGridEh1CellClick(int column);
    void FlatButton1Click();
    // The counts as the store takes them.
    QVector<stock::Count> CountList() const;

private:
    QString CurrentName() const;
    void ShowCurrent();
    void ShowEntry(const QString &name);
    void BoxEdited();
    bool m_showing = false;
};

inline constexpr LazyWindow<TksPds> ksPds{};
