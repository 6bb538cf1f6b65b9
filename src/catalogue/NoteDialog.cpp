/*
 * Asks for the name, group and surcharge of one cooking note and saves them through a data set row
 * that is already pending. ShowNoteDialog checks the limits, fills the group list, puts the row
 * into insert or edit state and then shows the window; FormShow binds the boxes to that row.
 * Saving passes the old and new values to notestore, and a refusal keeps the window open with the
 * row still pending. Closing without a save ends in FormClose, which cancels the row. The data
 * set, OldCode and OldName are the state shared between the caller's side and the window.
 */
#include "catalogue/NoteDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "access/Authorise.h"
#include "catalogue/CategoryStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "sync/DataUp.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// ShowNoteDialog fetches the window by the text "Tszzf" and casts the result, so the registered
// class and that text must stay the same.
REGISTER_WINDOW(Tszzf)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 560, kH = 380;
constexpr int kNameBytes = 30;
}  // namespace

Tszzf::Tszzf() : TCatalogueDialog(nullptr, QStringLiteral("szzf"), S("做法备注设置"), kW, kH, 2) {
    setWindowTitle(S("设置做法备注"));
    catui::Caption(this, S("做法说明："), QRect(24, 76, 120, 52));
    nameEdit = catui::Edit(this, QStringLiteral("nameEdit"), QRect(150, 76, 370, 52));
    nameEdit->setToolTip(S("做法说明名称"));
    catui::Caption(this, S("类别："), QRect(24, 142, 120, 52));
    groupCombo = catui::Combo(this, QStringLiteral("groupCombo"), QRect(150, 142, 370, 52), false);
    groupCombo->setToolTip(S("做法类别"));
    catui::Caption(this, S("加收："), QRect(24, 208, 120, 52));
    surchargeEdit = catui::Edit(this, QStringLiteral("surchargeEdit"), QRect(150, 208, 200, 52));
    surchargeEdit->setToolTip(S("做法需要加收的金额"));
    auto *yuan = new QLabel(S("元"), this);
    yuan->setGeometry(360, 208, 40, 52);
    yuan->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:17px;}"));
    saveButton = catui::Primary(this, QStringLiteral("saveButton"), S("保存"), QRect(150, 290, 170, 60));
    exitButton = catui::Secondary(this, QStringLiteral("exitButton"), S("退出"), QRect(350, 290, 170, 60));
    catui::Hook(this, nameEdit, [this](QChar k) { return nameKeyPress(k); }, touch::Holds::Text);
    catui::Hook(this, surchargeEdit, [this](QChar k) { return surchargeKeyPress(k); }, touch::Holds::Digits);
    OnClick(saveButton, this, [this] { saveClicked(); });
    OnClick(exitButton, this, [this] { exitClicked(); });
}

TADOQuery *Tszzf::DataSet() { return dmsz->cookingNotes; }

// Needs the row in insert or edit state already, with its start values set, because the boxes are
// bound to it here.
void Tszzf::FormShow() {
    BindDbEdit(nameEdit, DataSet(), QStringLiteral("zfmc"));
    BindDbComboBox(groupCombo, DataSet(), QStringLiteral("zfbm"));
    BindDbEdit(surchargeEdit, DataSet(), QStringLiteral("js"));
    // the surcharge shows as typed: "2" rather than "2.0000"
    const QString js = surchargeEdit->text();
    // Up to 15 significant digits without trailing zeros; text that is no number, an empty box
    // included, stays as it is.
    bool ok = false;
    const double v = js.toDouble(&ok);
    if (ok) surchargeEdit->setText(QString::number(v, 'g', 15));
    nameEdit->setFocus();
    nameEdit->end(false);
}

void Tszzf::FormClose() {
    TADOQuery *ds = DataSet();
    // A row still pending here was not posted. Left in that state, it would block the next Append
    // or Edit on this shared data set from starting clean.
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
    TCatalogueDialog::FormClose();
}

bool Tszzf::nameKeyPress(QChar key) {
    // Enter saves and is then swallowed, so it never reaches the box as a character.
    if (key == QLatin1Char('\r')) {
        saveClicked();
        return false;
    }
    return dining::ChineseNameKeyPasses(key) && catui::FitsBytes(nameEdit, key, kNameBytes);
}

bool Tszzf::surchargeKeyPress(QChar key) {
    // The amount filter sees Enter too, so Enter saves only when the filter lets it through.
    if (!touch::AmountKeyPasses(surchargeEdit, key)) return false;
    if (key == QLatin1Char('\r')) {
        saveClicked();
        return false;
    }
    return true;
}

void Tszzf::saveClicked() {
    // the notes name no right of their own: the back-office right, or a manager's authorisation
    if (!AllowedOrAuthorised(kBackOfficeRight)) return;
    const QString name = nameEdit->text().trimmed();
    const notestore::Outcome o = notestore::Save(DataSet(), OldCode, OldName, name, groupCombo->currentText(),
                                                 surchargeEdit->text(), Session());
    // Nothing is closed or cancelled on a refusal: the user corrects the marked box and saves the
    // same pending row again.
    if (o.state == notestore::Outcome::Refused) {
        catui::Show(this, {o.message}, o.caption);
        if (o.focusName) nameEdit->setFocus();
        if (o.focusSurcharge) surchargeEdit->setFocus();
        return;
    }
    // The remote rename needs all three: a changed name, the dataUp module and a sync mode that
    // queues settings.
    if (o.renamed && dataUp && dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings))
        dataUp->RenameRemoteCookingNote(name, OldName);
    // Accepted is what makes ShowNoteDialog return true; the exit button closes without setting
    // it.
    SetModalResult(QDialog::Accepted);
}

void Tszzf::exitClicked() { close(); }

bool ShowNoteDialog(bool adding, QWidget *owner) {
    TADOQuery *ds = Tszzf::DataSet();
    if (!ds->Active()) ds->Open();
    if (adding) {
        TADOQuery n(dm->conn);
        n.SetSQL(QStringLiteral("select count(*) from zfsm"));
        n.Open();
        // Tested before the append, so a refusal leaves no pending row: with 998 notes one more
        // may be added, with 999 none.
        if (n.Value(0, 0).toInt() >= 999) {
            catui::Info(owner, S("最多只能输入999个做法备注，超过数量无法输入。"));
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
    auto *w = static_cast<Tszzf *>(EnsureWindow(QStringLiteral("Tszzf")));
    TADOQuery groups(dm->conn);
    groups.SetSQL(QStringLiteral("select zfbm from zfsmbm order by bh asc"));
    groups.Open();
    // Refilled on each call, and ahead of the append, which takes the first entry as the new
    // note's group.
    w->groupCombo->clear();
    for (groups.First(); !groups.Eof(); groups.Next()) w->groupCombo->addItem(groups["zfbm"].AsString().trimmed());
    if (adding) {
        ds->Append();
        w->OldCode.clear();
        w->OldName.clear();
        ds->SetFieldValue(QStringLiteral("js"), 0);
        ds->SetFieldValue(QStringLiteral("fdid"), Session().StoreId);
        ds->SetFieldValue(QStringLiteral("fd"), Session().StoreName);
        ds->SetFieldValue(QStringLiteral("zfbm"), w->groupCombo->count() ? w->groupCombo->itemText(0) : QString());
        ds->SetFieldValue(QStringLiteral("bh"), QStringLiteral("9"));
    } else {
        ds->Edit();
        // Kept before the user can type, so that the save can tell a changed name from the old
        // one.
        w->OldCode = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
        w->OldName = ds->FieldByName(QStringLiteral("zfmc")).AsString().trimmed();
    }
    background2->show();
    return w->ShowModal() == QDialog::Accepted;
}
