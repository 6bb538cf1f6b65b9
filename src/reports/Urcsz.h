#pragma once
// The cash book windows: the list "日常收支管理" and the entry dialog "日常收支录入".
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "reports/CashBook.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class TrcszAdd : public TForm {
    Q_OBJECT
public:
    explicit TrcszAdd(QWidget *parent = nullptr);
    QLineEdit *RzDBEdit1;       // 收支项目
    QComboBox *RzDBComboBox1;   // 收支类别
    QLineEdit *RzDBEdit2;       // 金额
    QDateEdit *DateTimePicker1; // 日期 (shown only)
    QPlainTextEdit *RzDBMemo1;  // 备注
    QPushButton *FlatButton3;   // 确定

    cashbook::Entry Item;  // the item being edited; written only by 确定
    void FormShow() override;
    void FlatButton3Click();
};

class Trcsz : public TForm {
    Q_OBJECT
public:
    explicit Trcsz(QWidget *parent = nullptr);
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QLineEdit *RzEdit1;
    QPushButton *FlatButton5, *FlatButton3, *FlatButton1, *FlatButton2, *FlatButton4, *FlatButton10;
    QTableView *DBGridEh1;
    QStandardItemModel *Model;
    QLabel *Footer;

    void FormShow() override;
    void FormClose() override;
    void FlatButton5Click();  // 查询
    void FlatButton3Click();  // 添加
    void FlatButton1Click();  // 修改
    void FlatButton2Click();  // 删除
    void FlatButton4Click();  // 导出数据
    void FlatButton10Click(); // 教学视频
    int CurrentId() const;
};

inline constexpr LazyWindow<Trcsz> rcsz{};
inline constexpr LazyWindow<TrcszAdd> rcszAdd{};

// Opens the cash book list modally (the dispatcher's "日常收支").
bool ShowCashBook(const QString &caption = QString());
// Connects the dispatcher's "日常收支" to the list.
void ConnectCashBookCommand();
