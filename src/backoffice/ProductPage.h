#pragma once
// The product page of both back offices ("商品管理" of Tszz, "商品编辑" of the
// console): the shared product list filtered by the category box, add /
// modify / delete through the catalogue's product editor (on dmsz->products), the batch editor, moves, export and the product sheet import. The
// console's export and import sit on its page "备份恢复" (ProductBackupPage).
#include <QComboBox>

#include "backoffice/ListPageKit.h"

class TDataSetModel;

class ProductPage : public ListPage {
    Q_OBJECT
public:
    ProductPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    ~ProductPage() override;

    QComboBox *categoryCombo;  // "分类："
    QTableView *productGrid;
    // Buttons: productAddButton 添加, productEditButton 修改, productDeleteButton 删除,
    // productBatchEditButton 批量修改, productMoveUpButton 排序上移, productMoveDownButton 排序下移;
    // Tszz also productExportButton 导出数据 and productImportButton 导入数据 (the console has
    // them on its backup page).

    // The list the grid shows (the columns of the list only).
    static TADOQuery *DataSet();
    // The product editor's data set (dmsz->products): opened on the whole
    // row of the product to modify, or to append a new one to.
    static TADOQuery *EditorSet();

    // The categories of the box ("全部" first, by code); entry 0 chosen.
    void LoadCategories();
    // Reloads the list for the box's category; the "进货价" column only for a
    // user not barred by "禁止查看进货价".
    void RefreshProductGrid();
    // "1" up, "2" down; anything else does nothing.
    void MoveProduct(const QString &direction);
    // The grid's captions as shown.
    QStringList ColumnCaptions() const;

    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void BatchClick();
    void MoveUpClick() { MoveProduct(QStringLiteral("1")); }
    void MoveDownClick() { MoveProduct(QStringLiteral("2")); }
    void ExportClick();
    void ImportClick();
    void productGridDoubleClicked() { ModifyClick(); }
    void categoryChanged() { RefreshProductGrid(); }

    void ShellShown() override;

private:
    TDataSetModel *m_model = nullptr;
};

// The console's "备份恢复商品数据": export (productExportButton) and import (productImportButton)
// of the product list shown on its page "商品编辑".
class ProductBackupPage : public ListPage {
    Q_OBJECT
public:
    ProductBackupPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    QPushButton *productExportButton, *productImportButton;
    ProductPage *Products() const;
};
