// The export command on a real grid: the save dialog, the extension, the
// overwrite question, the messages, the columns as the user sees them.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "platform/SheetRead.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"
#include "ui/GridExport.h"

namespace {

// The hidden column, the moved price column and the selected row each make the view differ from
// the model, so an export that went by the model's column order or by the selection fails the
// tests. The visible order is 价格, 编号, 名称.
struct Grid {
    Grid() {
        model.setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("隐藏"), QStringLiteral("价格")});
        for (int r = 0; r < 5; ++r) {
            QList<QStandardItem *> row;
            row << new QStandardItem(QStringLiteral("00%1").arg(r)) << new QStandardItem(QStringLiteral("菜品%1").arg(r))
                << new QStandardItem(QStringLiteral("secret"));
            // The price goes in as a double, not as text, so that the sheet can hold it as a
            // number.
            auto *price = new QStandardItem;
            price->setData(r * 1.5, Qt::EditRole);
            row << price;
            model.appendRow(row);
        }
        view.setModel(&model);
        view.setColumnHidden(2, true);
        view.horizontalHeader()->moveSection(3, 0);  // the user dragged 价格 to the front
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.selectRow(2);
    }
    // Declared before the view, so the view is destroyed first and does not outlive the model it
    // points to.
    QStandardItemModel model;
    QTableView view;
};

// Answers the save dialog: records the proposed name, chooses `path` with
// file type `filter` (1-based).
ModalScript::Step Choose(const QString &path, int filter, QString *proposed = nullptr) {
    // The step runs later, inside ExportGrid, so it captures by copy; `proposed` is copied as a
    // pointer, and its string must still exist then.
    return [=](QDialog *d) {
        auto *dlg = qobject_cast<QFileDialog *>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return int(QDialog::Rejected);
        // Read before selectFile below replaces the proposed name.
        if (proposed) *proposed = QFileInfo(dlg->selectedFiles().value(0)).fileName();
        EXPECT_EQ(dlg->nameFilters().size(), 5);
        dlg->selectNameFilter(dlg->nameFilters().value(filter - 1));
        dlg->selectFile(path);
        return int(QDialog::Accepted);
    };
}

// The texts of the message boxes (the file dialog carries none).
QStringList Messages(const ModalScript &s) {
    QStringList out;
    for (const QString &t : s.Texts())
        if (!t.isEmpty()) out << t;
    return out;
}

QByteArray Contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(GridExport, WritesEveryRowInViewOrderAndSaysSo) {
    QTemporaryDir dir;
    Grid g;
    ModalScript script;
    QString proposed;
    // The name has no extension: file type 2 has to add .txt, the name read back below.
    script.Then(Choose(dir.filePath(QStringLiteral("menu")), 2, &proposed));
    ExportGrid(&g.view, QStringLiteral("快乐餐厅一号店 总商品列表"));
    EXPECT_EQ(proposed, QStringLiteral("快乐餐厅一号店 总商品列表"));
    EXPECT_EQ(Messages(script), QStringList{QStringLiteral("导出成功  ")});
    // Captions keep the file dialog at index 0, so the message box is at 1, while Messages has
    // dropped the dialog's empty text.
    EXPECT_EQ(script.Captions().value(1), QStringLiteral("提示"));
    const QStringList lines = gbk::Decode(Contents(dir.filePath(QStringLiteral("menu.txt")))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);  // captions, five rows (a row was selected), the final line end
    EXPECT_EQ(lines[0], QStringLiteral("价格\t编号\t名称"));
    EXPECT_EQ(lines[4], QStringLiteral("4.5\t003\t菜品3"));

    // Excel: the price is a number cell, the code stays text.
    ModalScript xls;
    // The upper-case extension has to stay as typed without a second one added, since the sheet is
    // read back under exactly this name.
    xls.Then(Choose(dir.filePath(QStringLiteral("menu.XLS")), 1));
    ExportGrid(&g.view, QStringLiteral("x"));
    const SheetRows rows = ReadSheet(dir.filePath(QStringLiteral("menu.XLS")));
    ASSERT_EQ(rows.rows.size(), 6);
    EXPECT_EQ(rows.rows[2], (QStringList{QStringLiteral("1.5"), QStringLiteral("001"), QStringLiteral("菜品1")}));
}

TEST(GridExport, OverwriteIsAskedAndCancelKeepsTheOldFile) {
    QTemporaryDir dir;
    Grid g;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    ModalScript script;
    // The chosen name is `a`, yet the file in the way is a.csv: existence has to be checked after
    // the extension is added.
    script.Then(Choose(dir.filePath(QStringLiteral("a")), 3)).Answer(IDCANCEL);
    ExportGrid(&g.view, QStringLiteral("x"));
    EXPECT_EQ(Messages(script), QStringList{QStringLiteral("文件名已存在，是否覆盖   ")});
    EXPECT_EQ(script.Captions().value(1), QStringLiteral("提示"));
    EXPECT_EQ(Contents(path), QByteArray("old"));

    ModalScript yes;
    yes.Then(Choose(path, 3)).Answer(IDOK);
    ExportGrid(&g.view, QStringLiteral("x"));
    EXPECT_EQ(Messages(yes), (QStringList{QStringLiteral("文件名已存在，是否覆盖   "), QStringLiteral("导出成功  ")}));
    // The new captions at the very start show that the old content was replaced, not appended to.
    EXPECT_TRUE(Contents(path).startsWith(gbk::Encode(QStringLiteral("价格,编号,名称"))));
}

TEST(GridExport, CancelEmptyNameAndFailure) {
    QTemporaryDir dir;
    Grid g;
    ModalScript script;
    script.Answer(QDialog::Rejected);
    ExportGrid(&g.view, QStringLiteral("x"));
    // The one text is the file dialog's own empty one, so no message box followed the cancel.
    EXPECT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(Messages(script).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A plain file used as a directory makes `plain/a` impossible to create, whatever the user's
    // permissions.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ModalScript fail;
    fail.Then(Choose(dir.filePath(QStringLiteral("plain/a")), 4));
    ExportGrid(&g.view, QStringLiteral("x"));
    ASSERT_EQ(fail.Captions().size(), 2);
    EXPECT_EQ(fail.Captions()[1], QStringLiteral("错误"));
    EXPECT_EQ(Messages(fail).size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plain")});
}
