/*
 * Edits one of the preset discounts in myzk. The caller puts the slot number in the hidden label
 * presetId before showing the window; FormShow loads that row, and saving, clearing and queueing
 * all address it by the same label. Saving and clearing both go through WriteSlot, and only after
 * a successful write does QueueAndSync pass the change on and the window close. The window lies on
 * the second grey layer, above the discount dialog.
 */
#include "dining/DiscountPresetEditor.h"
#include "data/TillSession.h"

#include "dining/DiningShared.h"
#include "dining/DiscountDialog.h"
#include "data/DataModules.h"
#include "sync/InternetGate.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"
#include "ui/Palette.h"

// The discount dialog asks EnsureWindow for this window by the text "Tzksz", so a renamed class
// has to be renamed there too.
REGISTER_WINDOW(Tzksz)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
}  // namespace

Tzksz::Tzksz(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("zksz"), S("设置自定义折扣"), 520, 400) {
    closeButton = dining::TitleBar(this, 520, S("自定义折扣设置"), QStringLiteral("closeButton"));
    const QString plain = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}");
    // Not meant to be seen: it carries the myzk.id of the slot being edited from the discount
    // dialog to the queries here.
    presetId = dining::Label(this, QStringLiteral("presetId"), QString(), QRect(0, 0, 10, 10), QString());
    presetId->hide();
    dining::Label(this, QStringLiteral("nameCaption"), S("折扣名称："), QRect(30, 76, 120, 52), plain);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setGeometry(150, 76, 330, 52);
    nameEdit->setMaxLength(20);
    dining::Label(this, QStringLiteral("rateCaption"), S("折扣值："), QRect(30, 142, 120, 52), plain);
    rateEdit = new QLineEdit(this);
    rateEdit->setObjectName(QStringLiteral("rateEdit"));
    rateEdit->setGeometry(150, 142, 140, 52);
    rateEdit->setMaxLength(3);
    rateEdit->setToolTip(S("例：打八折请输8，打八点八折请输8.8"));
    dining::Label(this, QStringLiteral("rateHint"), S("例：打八折请输8，打八点八折请输8.8"), QRect(298, 142, 200, 52),
                  QStringLiteral("QLabel{color:" TOUCH_SECONDARY_PRESSED ";font-size:13px;}"))
        ->setWordWrap(true);
    for (QLineEdit *e : {nameEdit, rateEdit}) e->setStyleSheet(touch::EditStyle());
    dining::Label(this, QStringLiteral("scopeCaption"), S("折扣属性："), QRect(30, 208, 120, 44), plain);
    lineScopeRadio = new QRadioButton(S("单品折扣"), this);
    lineScopeRadio->setObjectName(QStringLiteral("lineScopeRadio"));
    lineScopeRadio->setGeometry(150, 208, 150, 44);
    orderScopeRadio = new QRadioButton(S("全单折扣"), this);
    orderScopeRadio->setObjectName(QStringLiteral("orderScopeRadio"));
    orderScopeRadio->setGeometry(310, 208, 150, 44);
    for (QRadioButton *r : {lineScopeRadio, orderScopeRadio})
        r->setStyleSheet(QStringLiteral("QRadioButton{color:" TOUCH_TEXT ";font-size:19px;}"
                                        "QRadioButton::indicator{width:22px;height:22px;}"));
    lineScopeRadio->setChecked(true);
    clearPresetButton = touch::MakeButton(this, QStringLiteral("clearPresetButton"), S("取消该自定义设置"), touch::SecondaryStyle());
    clearPresetButton->setGeometry(30, 290, 220, 66);
    savePresetButton = touch::MakeButton(this, QStringLiteral("savePresetButton"), S("保存自定义设置"), touch::PrimaryStyle());
    savePresetButton->setGeometry(270, 290, 220, 66);

    HookKeys(nameEdit, [this](QChar k) { return nameKeyPress(k); }, touch::Holds::Text);
    HookKeys(rateEdit, [this](QChar k) { return rateKeyPress(k); }, touch::Holds::Digits);
    OnClick(savePresetButton, this, [this] { savePresetClicked(); });
    OnClick(clearPresetButton, this, [this] { clearPresetClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

// Refills the fields on each showing, so entries left from another slot do not carry over. A
// missing row gives empty fields and the whole-order scope.
void Tzksz::FormShow() {
    CentreOnOrdering();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zkmc,zk,zksx from myzk where id=:id"));
    q.Param(QStringLiteral("id"), presetId->text().trimmed());
    q.Open();
    nameEdit->setText(q.IsEmpty() ? QString() : q["zkmc"].AsString().trimmed());
    // presets kept as percentages show in tenths, as they are applied
    rateEdit->setText(q.IsEmpty() || q["zk"].IsNull() ? QString()
                                                      : FloatToStr(discountdlg::PresetRate(q["zk"].AsFloat())));
    const bool line = !q.IsEmpty() && q["zksx"].AsString().trimmed() == S("单品折扣");
    // Both calls are needed: Qt does not let the checked button of an exclusive group be unchecked
    // directly, so when line is false it is the second call that moves the choice.
    lineScopeRadio->setChecked(line);
    orderScopeRadio->setChecked(!line);
    nameEdit->setFocus();
}

// Replaces the base version and closes the second grey layer only. The first one belongs to the
// discount dialog, which is still open underneath.
void Tzksz::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool Tzksz::nameKeyPress(QChar key) {
    // Caught before the filter, which would let Enter through to the field.
    if (key == QLatin1Char('\r')) {
        savePresetClicked();
        return false;
    }
    return dining::ChineseNameKeyPasses(key);
}

bool Tzksz::rateKeyPress(QChar key) {
    if (!dining::NumberKeyPasses(rateEdit, key, 1)) return false;
    // The number filter lets Enter pass, so it is turned into saving here and kept out of the
    // field.
    if (key == QLatin1Char('\r')) {
        savePresetClicked();
        return false;
    }
    return true;
}

// Updates the row and does not insert one, so the slot's row has to exist in myzk beforehand. A
// database error is shown here and reported as false, and the callers then skip the upload and
// keep the window open with its entries.
bool Tzksz::WriteSlot(const QVariant &name, const QVariant &rate, const QString &scope) {
    try {
        TADOQuery u(dm->conn);
        u.SetSQL(QStringLiteral("update myzk set zkmc=:zkmc,zk=:zk,zksx=:zksx,fdid=:fdid where id=:id"));
        u.Param(QStringLiteral("zkmc"), name);
        u.Param(QStringLiteral("zk"), rate);
        u.Param(QStringLiteral("zksx"), scope);
        // Each write stamps the row with the store of the running session.
        u.Param(QStringLiteral("fdid"), Session().StoreId);
        u.Param(QStringLiteral("id"), presetId->text().trimmed());
        u.ExecSQL();
    } catch (const EDatabaseError &e) {
        dining::Info(dining::WriteErrorText(e.Message()));
        return false;
    }
    return true;
}

// Call it after a successful write. The two steps are independent: the change is queued whenever
// the sync mode queues settings, even without a connection, and the exchange starts only when both
// online checks hold. Queueing comes first so that the entry is there when the exchange begins.
void Tzksz::QueueAndSync() {
    if (dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings))
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp"))))
            up->QueueUpload(QStringLiteral("myzk"), S("修改"), presetId->text().trimmed(), QString());
    if (IsInternetOnline() && Session().InternetOk)
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
}

// Checks run from the cheapest to the one that needs the database, and each failure puts the focus
// on the field to correct.
void Tzksz::savePresetClicked() {
    const QString name = nameEdit->text().trimmed();
    const QString rate = rateEdit->text().trimmed();
    if (name.isEmpty()) {
        dining::Info(S("请填写自定义折扣名称。"));
        nameEdit->setFocus();
        return;
    }
    if (rate.isEmpty()) {
        dining::Info(S("请填写自定义折扣折扣率。"));
        rateEdit->setFocus();
        return;
    }
    bool ok = false;
    const double v = StrToFloatDef(rate, 0, &ok);
    // Stricter than CheckRate in the discount dialog: 10 is refused here, since applying it would
    // cancel a discount rather than give one. 9.9 passes, 0 and 10 do not.
    if (!ok || v <= 0 || v >= 10) {
        dining::Info(ok ? S("折扣必须大于零，且小于10。") : S("折扣必须为合法的数字。"));
        rateEdit->setFocus();
        return;
    }
    {
        TADOQuery q(dm->conn);
        // The slot's own row is left out, so saving a preset again under its old name is no
        // duplicate. The query object ends with this block, before WriteSlot updates the same
        // table.
        q.SetSQL(QStringLiteral("select * from myzk where zkmc=:zkmc and id<>:id"));
        q.Param(QStringLiteral("zkmc"), name);
        q.Param(QStringLiteral("id"), presetId->text().trimmed());
        q.Open();
        if (!q.IsEmpty()) {
            dining::Info(S("该自定义折扣的名称与其他自定义折扣的名称重复了。"));
            nameEdit->setFocus();
            return;
        }
    }
    if (!WriteSlot(name, v, lineScopeRadio->isChecked() ? S("单品折扣") : S("全单折扣"))) return;
    QueueAndSync();
    close();
}

// Frees the slot without deleting its row: an empty name and no rate are what LoadCustomButtons
// and ZdyzkClick take as unset. The row stays for a later save, which can only update.
void Tzksz::clearPresetClicked() {
    if (!WriteSlot(QString(), QVariant(), S("单品折扣"))) return;
    QueueAndSync();
    close();
}
