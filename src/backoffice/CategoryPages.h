#pragma once
// The order-category page ("点单分类" of Tszz, "商品分类" of the console), the
// statistics-category page ("统计分类", Tszz only) and the cooking-note page
// ("做法备注", both): their lists, add and modify through the catalogue's
// dialogs, deletions refused for reserved names and categories in use, and
// moves.
#include <QComboBox>

#include "backoffice/CatalogueListStore.h"
#include "backoffice/ListPageKit.h"

// One category list: order categories (dmsz->orderCategories, grid DBGridEh2)
// or statistics categories (dmsz->statisticsCategories, grid DBGridEh5).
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

// Tszz: FlatButton13 添加, FlatButton14 修改, FlatButton15 删除, FlatButton17
// 排序上移, FlatButton20 排序下移; console: BitBtn14, BitBtn15, BitBtn16,
// BitBtn11, BitBtn13.
class CategoryPage : public CategoryListPage {
    Q_OBJECT
public:
    CategoryPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString())
        : CategoryListPage(shell, title, video, false) {}
};
// FlatButton46 添加, FlatButton47 修改, FlatButton48 删除, FlatButton49 排序上移,
// FlatButton50 排序下移.
class StatCategoryPage : public CategoryListPage {
    Q_OBJECT
public:
    StatCategoryPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString())
        : CategoryListPage(shell, title, video, true) {}
};

// The cooking notes (dmsz->cookingNotes, grid DBGridEh3) with the group box
// RzComboBox2 "类别：" (hidden on the console, which lists every note).
// Tszz: FlatButton26 添加, FlatButton27 修改, FlatButton28 删除, FlatButton29
// 排序上移, FlatButton30 排序下移, FlatButton31 导出数据; console: BitBtn19,
// BitBtn20, BitBtn21, BitBtn17, BitBtn18, BitBtn22.
class NotePage : public ListPage {
    Q_OBJECT
public:
    NotePage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    QComboBox *RzComboBox2;
    QTableView *DBGridEh3;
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
