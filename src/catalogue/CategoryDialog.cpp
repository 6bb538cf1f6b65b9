/*
 * Edits the name of one category row, for order categories and statistics categories alike, with
 * the kind choosing the data set, the column and the wording. ShowCategoryDialog prepares the row
 * first, appended or in edit state, and sets OldCode and OldName to match; the dialog relies on
 * this and does not open the row itself. Saving goes through categorystore::Save, and the remote
 * rename follows once that has committed. Closing with the row still pending cancels it.
 */
#include "catalogue/CategoryDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "access/Authorise.h"
#include "catalogue/StatisticsCategoryDialog.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "sync/DataUp.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszbm)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 520, kH = 250;
// Room for five Chinese characters at 2 GBK bytes each, as the placeholder tells the user.
constexpr int kNameBytes = 10;
}  // namespace

TCategoryDialog::TCategoryDialog(const QString &name, const QString &title, const QString &caption,
                                 categorystore::Kind kind)
    : TCatalogueDialog(nullptr, name, title, kW, kH, 2), m_kind(kind) {
    catui::Caption(this, caption, QRect(24, 82, 120, 52));
    nameEdit = catui::Edit(this, QStringLiteral("nameEdit"), QRect(150, 82, 330, 52));
    nameEdit->setToolTip(kind == categorystore::Kind::Category ? S("商品部门分类名称") : S("商品统计部门分类名称"));
    nameEdit->setPlaceholderText(S("最多5个汉字"));
    saveButton = catui::Primary(this, QStringLiteral("saveButton"), S("保存"), QRect(150, 164, 150, 56));
    exitButton = catui::Secondary(this, QStringLiteral("exitButton"), S("退出"), QRect(330, 164, 150, 56));
    catui::Hook(this, nameEdit, [this](QChar k) { return nameKeyPress(k); }, touch::Holds::Text);
    OnClick(saveButton, this, [this] { saveClicked(); });
    OnClick(exitButton, this, [this] { exitClicked(); });
}

TADOQuery *TCategoryDialog::DataSet() const {
    return m_kind == categorystore::Kind::Category ? dmsz->orderCategories : dmsz->statisticsCategories;
}

void TCategoryDialog::FormShow() {
    // Bound at each show to the column that carries the same name as its table.
    BindDbEdit(nameEdit, DataSet(), m_kind == categorystore::Kind::Category ? QStringLiteral("bm") : QStringLiteral("tjbm"));
    nameEdit->setFocus();
    // Puts the cursor behind the existing name without selecting it, so typing extends the name
    // instead of replacing it.
    nameEdit->end(false);
}

void TCategoryDialog::FormClose() {
    TADOQuery *ds = DataSet();
    // A posted row is in neither state, so this drops only an abandoned one. Without it the shared
    // data set would stay in insert or edit state after the dialog has gone.
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
    TCatalogueDialog::FormClose();
}

bool TCategoryDialog::nameKeyPress(QChar key) {
    // Enter is used up here as the save; returning false keeps it out of the box.
    if (key == QLatin1Char('\r')) {
        saveClicked();
        return false;
    }
    return dining::ChineseNameKeyPasses(key) && catui::FitsBytes(nameEdit, key, kNameBytes);
}

void TCategoryDialog::saveClicked() {
    // the categories name no right of their own: the back-office right, or a manager's authorisation
    if (!AllowedOrAuthorised(kBackOfficeRight)) return;
    const QString name = nameEdit->text().trimmed();
    const categorystore::Outcome o = categorystore::Save(DataSet(), m_kind, OldCode, OldName, name, Session());
    // A refusal leaves the dialog open and the row pending, so the user can correct the name and
    // save again.
    if (o.state == categorystore::Outcome::Refused) {
        catui::Show(this, {o.message}, o.caption);
        if (o.focusName) nameEdit->setFocus();
        return;
    }
    // Reached after the local commit, so the remote side is not renamed for a save that was
    // refused. OldName still holds the name to look for there.
    if (o.renamed && dataUp && dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings)) {
        if (m_kind == categorystore::Kind::Category) dataUp->RenameRemoteDepartment(name, OldName);
        else dataUp->RenameRemoteStatCategory(name, OldName);
    }
    // Unchanged arrives here as well as Saved, so both close the dialog as accepted.
    SetModalResult(QDialog::Accepted);
}

void TCategoryDialog::exitClicked() { close(); }

Tszbm::Tszbm() : TCategoryDialog(QStringLiteral("szbm"), S("点单分类设置"), S("商品分类："), categorystore::Kind::Category) {
    // The title bar was already drawn with the base's title; this changes just the window title.
    setWindowTitle(S("设置部门分类"));
}

bool ShowCategoryDialog(categorystore::Kind kind, bool adding, QWidget *owner) {
    const bool stat = kind == categorystore::Kind::StatCategory;
    TADOQuery *ds = stat ? dmsz->statisticsCategories : dmsz->orderCategories;
    const QString table = stat ? QStringLiteral("tjbm") : QStringLiteral("bm");
    if (!ds->Active()) ds->Open();
    if (adding) {
        TADOQuery n(dm->conn);
        n.SetSQL(QStringLiteral("select count(*) from %1").arg(table));
        n.Open();
        // Codes have two digits and 00 is reserved, which leaves 01 to 99. With 98 rows one more
        // may be added, with 99 none.
        if (n.Value(0, 0).toInt() >= 99) {
            catui::Info(owner, stat ? S("最多只能输入99个统计部门分类，超过数量无法输入。")
                                    : S("最多只能输入99个部门分类，超过数量无法输入。"));
            // Each refusal returns before the row is touched and before the grey layer is shown,
            // so nothing has to be undone.
            return false;
        }
    } else if (ds->IsEmpty() || ds->FieldByName(QStringLiteral("bh")).AsString().trimmed().isEmpty()) {
        catui::Info(owner, S("无内容可修改。"));
        return false;
    }
    if (!ds->CanModify()) {
        catui::Error(owner, S("当前数据库不能被修改。"));
        return false;
    }
    TCategoryDialog *w = stat ? static_cast<TCategoryDialog *>(static_cast<Tsztjbm *>(EnsureWindow(QStringLiteral("Tsztjbm"))))
                              : static_cast<TCategoryDialog *>(static_cast<Tszbm *>(EnsureWindow(QStringLiteral("Tszbm"))));
    if (adding) {
        ds->Append();
        // An empty OldName is what makes the save treat the row as new, so values from an earlier
        // edit must not remain.
        w->OldCode.clear();
        w->OldName.clear();
        for (const char *f : {"sl", "je", "js"}) ds->SetFieldValue(QLatin1String(f), 0);
        ds->SetFieldValue(QStringLiteral("fdid"), Session().StoreId);
        ds->SetFieldValue(QStringLiteral("fd"), Session().StoreName);
        if (!stat) {
            ds->SetFieldValue(QStringLiteral("printer"), S("不打印"));
            ds->SetFieldValue(QStringLiteral("printerqd"), S("不带切刀"));
        }
    } else {
        ds->Edit();
        w->OldCode = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
        // The table name doubles as the column name here: bm.bm and tjbm.tjbm.
        w->OldName = ds->FieldByName(table).AsString().trimmed();
    }
    // Shown before the modal call; the dialog was built with layer 2, so its FormClose takes this
    // one down.
    background2->show();
    return w->ShowModal() == QDialog::Accepted;
}
