#pragma once
// The order-category page ("点单分类" of Tszz, "商品分类" of the console), the
// statistics-category page ("统计分类", Tszz only) and the cooking-note page
// ("做法备注", both): their lists, add and modify through the catalogue's
// dialogs, deletions refused for reserved names and categories in use, and
// moves.
#include <QComboBox>

#include "backoffice/CatalogueListStore.h"
#include "backoffice/ListPageKit.h"

// One category list: order categories (dmsz->orderCategories, grid orderCategoryGrid)
// or statistics categories (dmsz->statisticsCategories, grid statCategoryGrid).
class CategoryListPage : public ListPage {
    Q_OBJECT
public:
    CategoryListPage(TBackOfficeShell *shell, const QString &title, const QString &video, bool stat);
    QTableView *Grid() const { return m_grid; }
    TADOQuery *DataSet() const;
    cataloguelist::List Kind() const;

    // Reopens the list ("全部" left out), by code.
    void RefreshList();
    // "1" up, "2" down (MoveCategory / MoveStatCategory).
    void MoveCategory(const QString &direction);

    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void ShellShown() override { RefreshList(); }

private:
    bool m_stat;
};

// Buttons on both back offices: categoryAddButton 添加, categoryEditButton 修改,
// categoryDeleteButton 删除, categoryMoveUpButton 排序上移, categoryMoveDownButton 排序下移.
class CategoryPage : public CategoryListPage {
    Q_OBJECT
public:
    CategoryPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString())
        : CategoryListPage(shell, title, video, false) {}
};
// statCategoryAddButton 添加, statCategoryEditButton 修改, statCategoryDeleteButton 删除,
// statCategoryMoveUpButton 排序上移, statCategoryMoveDownButton 排序下移.
class StatCategoryPage : public CategoryListPage {
    Q_OBJECT
public:
    StatCategoryPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString())
        : CategoryListPage(shell, title, video, true) {}
};

// The cooking notes (dmsz->cookingNotes, grid noteGrid) with the group box
// noteKindCombo "类别：" (hidden on the console, which lists every note).
// Buttons on both back offices: noteAddButton 添加, noteEditButton 修改, noteDeleteButton 删除,
// noteMoveUpButton 排序上移, noteMoveDownButton 排序下移, noteExportButton 导出数据.
class NotePage : public ListPage {
    Q_OBJECT
public:
    NotePage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    QComboBox *noteKindCombo;
    QTableView *noteGrid;
    static TADOQuery *DataSet();

    // "全部" and the note groups by code; entry 0 chosen.
    void LoadGroups();
    void RefreshNoteGrid();
    void MoveCookingNote(const QString &direction);
    // The group the list and the moves keep to ("全部" on the console).
    QString Group() const;

    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void ExportClick();
    void ShellShown() override;
};
