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

// 日常收支录入: one cash book entry.
class TrcszAdd : public TForm {
    Q_OBJECT
public:
    explicit TrcszAdd(QWidget *parent = nullptr);
    QLineEdit *itemEdit;       // 收支项目
    QComboBox *kindChoice;   // 收支类别
    QLineEdit *amountEdit;       // 金额
    QDateEdit *dateEdit; // 日期 (shown only)
    QPlainTextEdit *noteEdit;  // 备注
    QPushButton *okButton;   // 确定

    cashbook::Entry Item;  // the item being edited; written only by 确定
    void FormShow() override;
    void okClicked();

private:
    void buildFields();
    void hookKeys();
};

// 日常收支管理: the cash book list.
class Trcsz : public TForm {
    Q_OBJECT
public:
    explicit Trcsz(QWidget *parent = nullptr);
    QDateEdit *fromDate, *toDate;
    QLineEdit *itemSearchEdit;
    QPushButton *searchButton, *addButton, *changeButton, *deleteButton, *exportButton, *videoButton;
    QTableView *entryGrid;
    QStandardItemModel *Model;
    QLabel *Footer;

    void FormShow() override;
    void FormClose() override;
    void searchClicked();  // 查询
    void addClicked();  // 添加
    void changeClicked();  // 修改
    void deleteClicked();  // 删除
    void exportClicked();  // 导出数据
    void videoClicked(); // 教学视频
    int CurrentId() const;

private:
    void buildFilters();  // dates and item
    void buildButtons();
    void buildList();     // the entries, their totals and the note
};

inline constexpr LazyWindow<Trcsz> rcsz{};
inline constexpr LazyWindow<TrcszAdd> rcszAdd{};

// Opens the cash book list modally (the dispatcher's "日常收支").
bool ShowCashBook(const QString &caption = QString());
// Connects the dispatcher's "日常收支" to the list.
void ConnectCashBookCommand();
