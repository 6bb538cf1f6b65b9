#pragma once
// The category dialog "点单分类设置" and its twin for statistics categories
// (StatisticsCategoryDialog.h): the name of one category row that the caller left in insert
// or edit state; the save draws a new row's code, checks, writes and carries
// a new name into the products.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/CategoryStore.h"
#include "ui/LazyWindow.h"

class QLineEdit;
class QPushButton;
class TADOQuery;

class TCategoryDialog : public TCatalogueDialog {
    Q_OBJECT
public:
    TCategoryDialog(const QString &name, const QString &title, const QString &caption, categorystore::Kind kind);

    QString OldCode, OldName;  // the edited row's code and name; empty when adding
    QLineEdit *nameEdit;      // the name (at most 10 bytes)
    QPushButton *saveButton, *exitButton;  // "保存", "退出"

    TADOQuery *DataSet() const;  // the caller's row: dmsz->orderCategories / 45
    void FormShow() override;
    void FormClose() override;
    bool nameKeyPress(QChar key);
    void saveClicked();
    void exitClicked();

private:
    categorystore::Kind m_kind;
};

class Tszbm : public TCategoryDialog {
    Q_OBJECT
public:
    Tszbm();
};

inline constexpr LazyWindow<Tszbm> szbm{};

// The caller's side of the category dialogs (the back office, the product
// editor's "+"): the limit of 99 rows, the row appended with the store's
// values, or the current row put into edit state; the grey layer and the
// dialog. True when a row was saved.
bool ShowCategoryDialog(categorystore::Kind kind, bool adding, QWidget *owner = nullptr);
