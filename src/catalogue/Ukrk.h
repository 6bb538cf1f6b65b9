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

class Tkrk : public TForm {
    Q_OBJECT
public:
    explicit Tkrk(QWidget *parent = nullptr);

    QLineEdit *RzEdit4;                 // 请输入名称或条码：
    QPushButton *FlatButton3;           // 查询
    QLabel *RzDBText1;                  // name of the current line
    QLineEdit *RzDBEdit1, *RzDBEdit2;   // 进货量： / 进货价：
    QPushButton *FlatButton1;           // 全部确认进货
    QLabel *RzLabel8;                   // list summary
    QPushButton *FlatButton2;           // 从EXCEL表批量导入进货
    QPushButton *FlatButton10;          // 教学视频
    QTableView *DBGridEh1;
    QWidget *RzPanel2;                  // the add panel, under the list
    QComboBox *RzComboBox1;
    QLineEdit *RzEdit1, *RzEdit2, *RzEdit3;
    QPushButton *RzBitBtn1, *RzBitBtn3;  // 添加 / 删除
    QLabel *RzLabel4;                   // preselected product name (hidden)
    QPushButton *Image2;
    TADOQuery *List;                    // the pending lines

    void FormShow() override;
    void FormClose() override;
    void ShowListSummary();
    void FlatButton3Click();
    void RzBitBtn1Click();
    void RzDBEdit1Exit();
    void DBGridEh1CellClick(int column);
    void RzBitBtn3Click();
    void FlatButton1Click();
    void FlatButton2Click();
    void Image2Click();
    void FlatButton10Click();

private:
    void OpenList();
    void ShowCurrentLine();
    void PutOnList(const QString &name);
    QString CurrentName() const;
};

inline constexpr LazyWindow<Tkrk> krk{};
