/*
 * Edits one preset discount, the myzk row whose id is held in the hidden RzLabel4. FormShow loads
 * that row into the fields. Saving checks the input first and clearing skips the checks, but both
 * then go through WriteSlot and QueueAndSync, and they close the window only when the write
 * succeeded. Clearing blanks the row instead of deleting it, so the same id can be filled again
 * later. The id is read from RzLabel4 again at each step, so its text has to be set before the
 * window is shown and stay unchanged while it is open.
 */
#include "dining/Uzksz.h"
#include "data/TillSession.h"

#include "dining/DiningShared.h"
#include "dining/Uzk.h"
#include "data/DataModules.h"
#include "sync/InternetGate.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzksz)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
}  // namespace

Tzksz::Tzksz(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("zksz"), S("设置自定义折扣"), 520, 400) {
    Image1 = dining::TitleBar(this, 520, S("自定义折扣设置"), QStringLiteral("Image1"));
    const QString plain = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}");
    RzLabel4 = dining::Label(this, QStringLiteral("RzLabel4"), QString(), QRect(0, 0, 10, 10), QString());
    RzLabel4->hide();
    dining::Label(this, QStringLiteral("RzLabel1"), S("折扣名称："), QRect(30, 76, 120, 52), plain);
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(150, 76, 330, 52);
    RzEdit1->setMaxLength(20);
    dining::Label(this, QStringLiteral("RzLabel2"), S("折扣值："), QRect(30, 142, 120, 52), plain);
    RzEdit2 = new QLineEdit(this);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    RzEdit2->setGeometry(150, 142, 140, 52);
    // Three characters are enough for a rate in tenths with one decimal, such as "8.8".
    RzEdit2->setMaxLength(3);
    RzEdit2->setToolTip(S("例：打八折请输8，打八点八折请输8.8"));
    dining::Label(this, QStringLiteral("RzLabel5"), S("例：打八折请输8，打八点八折请输8.8"), QRect(298, 142, 200, 52),
                  QStringLiteral("QLabel{color:" TOUCH_SECONDARY_PRESSED ";font-size:13px;}"))
        ->setWordWrap(true);
    for (QLineEdit *e : {RzEdit1, RzEdit2}) e->setStyleSheet(touch::EditStyle());
    dining::Label(this, QStringLiteral("RzLabel3"), S("折扣属性："), QRect(30, 208, 120, 44), plain);
    RadioButton1 = new QRadioButton(S("单品折扣"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(150, 208, 150, 44);
    RadioButton2 = new QRadioButton(S("全单折扣"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(310, 208, 150, 44);
    for (QRadioButton *r : {RadioButton1, RadioButton2})
        r->setStyleSheet(QStringLiteral("QRadioButton{color:" TOUCH_TEXT ";font-size:19px;}"
                                        "QRadioButton::indicator{width:22px;height:22px;}"));
    RadioButton1->setChecked(true);
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("取消该自定义设置"), touch::SecondaryStyle());
    FlatButton2->setGeometry(30, 290, 220, 66);
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("保存自定义设置"), touch::PrimaryStyle());
    FlatButton1->setGeometry(270, 290, 220, 66);

    HookKeys(RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, false);
    HookKeys(RzEdit2, [this](QChar k) { return RzEdit2KeyPress(k); }, true);
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    connect(Image1, &QPushButton::clicked, this, [this] { close(); });
}

// Reloads the fields from the database on each showing, so input left from an earlier showing is
// not kept. An id without a row gives empty fields.
void Tzksz::FormShow() {
    CentreOnOrdering();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zkmc,zk,zksx from myzk where id=:id"));
    q.Param(QStringLiteral("id"), RzLabel4->text().trimmed());
    q.Open();
    RzEdit1->setText(q.IsEmpty() ? QString() : q["zkmc"].AsString().trimmed());
    // presets kept as percentages show in tenths, as they are applied
    RzEdit2->setText(q.IsEmpty() || q["zk"].IsNull() ? QString()
                                                      : FloatToStr(discountdlg::PresetRate(q["zk"].AsFloat())));
    // Only the exact text 单品折扣 selects the first button; any other value, or no row, selects 全单折扣.
    // A slot emptied by FlatButton2Click was written with 单品折扣, so it opens with that button
    // chosen and no name or rate.
    const bool line = !q.IsEmpty() && q["zksx"].AsString().trimmed() == S("单品折扣");
    RadioButton1->setChecked(line);
    RadioButton2->setChecked(!line);
    RzEdit1->setFocus();
}

void Tzksz::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool Tzksz::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton1Click();
        return false;
    }
    return dining::ChineseNameKeyPasses(key);
}

// The number filter runs before the test for Enter, so Enter saves only if NumberKeyPasses lets it
// through.
bool Tzksz::RzEdit2KeyPress(QChar key) {
    if (!dining::NumberKeyPasses(RzEdit2, key, 1)) return false;
    if (key == QLatin1Char('\r')) {
        FlatButton1Click();
        return false;
    }
    return true;
}

// Shared by saving and clearing. It updates an existing row and never inserts one, and it stamps
// the row with the store of the current session. A null rate marks a cleared slot, which FormShow
// tests with IsNull. Database errors end here: the user sees the message and the caller gets
// false.
bool Tzksz::WriteSlot(const QVariant &name, const QVariant &rate, const QString &scope) {
    try {
        TADOQuery u(dm->conn);
        u.SetSQL(QStringLiteral("update myzk set zkmc=:zkmc,zk=:zk,zksx=:zksx,fdid=:fdid where id=:id"));
        u.Param(QStringLiteral("zkmc"), name);
        u.Param(QStringLiteral("zk"), rate);
        u.Param(QStringLiteral("zksx"), scope);
        u.Param(QStringLiteral("fdid"), Session().StoreId);
        u.Param(QStringLiteral("id"), RzLabel4->text().trimmed());
        u.ExecSQL();
    } catch (const EDatabaseError &e) {
        dining::Info(dining::WriteErrorText(e.Message()));
        return false;
    }
    return true;
}

// Call it only after WriteSlot returned true, since it announces the row as changed. The two steps
// have separate conditions: a till may queue the change while offline, or sync without having
// queued it. Queuing comes first so that the entry is already there when the sync starts.
void Tzksz::QueueAndSync() {
    if (dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings))
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp"))))
            up->QueueUpload(QStringLiteral("myzk"), S("修改"), RzLabel4->text().trimmed(), QString());
    if (IsInternetOnline() && Session().InternetOk)
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
}

// Checks run from the cheapest to the one that needs a query, and each failure puts the focus on
// the field to correct and leaves the window open.
void Tzksz::FlatButton1Click() {
    const QString name = RzEdit1->text().trimmed();
    const QString rate = RzEdit2->text().trimmed();
    if (name.isEmpty()) {
        dining::Info(S("请填写自定义折扣名称。"));
        RzEdit1->setFocus();
        return;
    }
    if (rate.isEmpty()) {
        dining::Info(S("请填写自定义折扣折扣率。"));
        RzEdit2->setFocus();
        return;
    }
    bool ok = false;
    // The ok flag tells text that is no number from a real zero: both give 0 and are refused, but
    // with different messages. The limits are exclusive, so 0 and 10 are refused while 8.8 passes.
    const double v = StrToFloatDef(rate, 0, &ok);
    if (!ok || v <= 0 || v >= 10) {
        dining::Info(ok ? S("折扣必须大于零，且小于10。") : S("折扣必须为合法的数字。"));
        RzEdit2->setFocus();
        return;
    }
    {
        TADOQuery q(dm->conn);
        // The row's own id is left out of the search; otherwise saving a changed rate under an
        // unchanged name would be reported as a duplicate.
        q.SetSQL(QStringLiteral("select * from myzk where zkmc=:zkmc and id<>:id"));
        q.Param(QStringLiteral("zkmc"), name);
        q.Param(QStringLiteral("id"), RzLabel4->text().trimmed());
        q.Open();
        if (!q.IsEmpty()) {
            dining::Info(S("该自定义折扣的名称与其他自定义折扣的名称重复了。"));
            RzEdit1->setFocus();
            return;
        }
    }
    // After a failed write the window stays open with the input intact, and nothing is queued.
    if (!WriteSlot(name, v, RadioButton1->isChecked() ? S("单品折扣") : S("全单折扣"))) return;
    QueueAndSync();
    close();
}

void Tzksz::FlatButton2Click() {
    if (!WriteSlot(QString(), QVariant(), S("单品折扣"))) return;
    QueueAndSync();
    close();
}
