/*
 * Lets the cashier set a discount rate on one line or on the whole open order. Typed keys, the
 * keypad, the cancel button and the presets all end in rateEdit and the scope knob; confirming
 * reads both and clicks one of two hidden buttons, whose caption reaches applyClicked as the
 * scope. There the rate is checked, written to cp by WriteRate, and the order list, total and
 * second screen are refreshed. The knob's caption is the only record of the scope, so it must be
 * set before confirming. Presets come from myzk and are edited in Tzksz.
 */
#include "dining/DiscountDialog.h"
#include "data/TillSession.h"

#include <QMouseEvent>
#include <cmath>

#include "dining/DiningShared.h"
#include "dining/DiscountPresetEditor.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "order/OrderScreens.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

using openorder::LocalQuery;

REGISTER_WINDOW(Tzk)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The condition that limits a statement to the open order. A statement containing it needs
// openorder::Bind before it runs, as Exec and applyClicked do.
QString Filter() { return QLatin1String(openorder::kFilter); }
const QString kUnset = QStringLiteral("未自定义折扣");

QString SetStyle() {
    return QStringLiteral("QPushButton{background:#089CEF;color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:20px;"
                          "font-weight:700;}QPushButton:focus{background:#2981EF;}QPushButton:pressed{background:#2981EF;}");
}
QString UnsetStyle() {
    return QStringLiteral("QPushButton{background:#C0C0C0;color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:18px;"
                          "font-weight:600;}");
}

void Exec(const QString &sql, const QVariantMap &params, bool openOrder = true) {
    LocalQuery u;
    u.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) u.Param(it.key(), it.value());
    if (openOrder) openorder::Bind(u);
    u.ExecSQL();
}
}  // namespace

namespace discountdlg {

// 10 is accepted because cancelDiscountClicked sends it through this check: 10 > 10 is false, so
// the result is empty. 0 and 10.5 give the range message. rangeError may be null and is reset
// first, so the caller need not initialise it.
QString CheckRate(const QString &text, bool *rangeError) {
    bool ok = false;
    const double v = StrToFloatDef(text.trimmed(), 0, &ok);
    if (rangeError) *rangeError = false;
    if (!ok) return S("折扣必须为合法的数字。");
    if (v <= 0 || v > 10) {
        if (rangeError) *rangeError = true;
        return S("折扣必须大于0，且小于10。请重新输入");
    }
    return QString();
}

// Text that is no number would become 0 here, so CheckRate has to come first.
QString StoredRate(const QString &text) {
    const QString t = text.trimmed();
    if (t == S("1")) return QString();
    // Scaling by 100 before rounding keeps two decimals: 8.756 becomes 875.6, then 876, then 8.76.
    return FloatToStr(std::round(StrToFloatDef(t, 0) * 100) / 100);
}

// Expects a rate that has passed CheckRate. A scope other than "单品折扣" is taken as the whole order.
// A database error outside the inner try blocks leaves before Commit and reaches the caller, which
// shows the message.
void WriteRate(const QString &scope, const QString &text, const QString &sxIn) {
    const QString rate = StoredRate(text);
    // A rate of 10 is the full price and means cancel: zk is still written, as "10", but the
    // cashier mark is taken back instead of set.
    const bool cancel = text.trimmed() == S("10");
    const QString sx = sxIn.trimmed();
    DbTransaction tx(dm->conn);
    if (scope == S("单品折扣")) {
        Exec(QStringLiteral("update cp set zk=:zk where sx=:sx and %1").arg(Filter()), {{"zk", rate}, {"sx", sx}});
        // Set-meal components carry their meal's line number in taocan, so the meal's sx finds
        // them. They get the rate here; the mark below goes on the line sx alone.
        Exec(QStringLiteral("update cp set zk=:zk where taocan=:taocan and %1").arg(Filter()),
             {{"zk", rate}, {"taocan", sx}});
        if (cancel) {
            // The condition on the old mark leaves lines alone that are priced for another reason;
            // only "收银折扣" goes back to "零售价".
            Exec(QStringLiteral("update cp set zkcz=:zkcz where sx=:sx and zkcz=:was and %1").arg(Filter()),
                 {{"zkcz", S("零售价")}, {"sx", sx}, {"was", S("收银折扣")}});
        } else {
            // The mark may fail without losing the rate: the savepoint confines the failure to
            // this one update, the error is logged, and the transaction goes on to its commit.
            DbSavepoint sp(dm->conn);
            try {
                Exec(QStringLiteral("update cp set zkcz=:zkcz where sx=:sx and %1").arg(Filter()),
                     {{"zkcz", S("收银折扣")}, {"sx", sx}});
                sp.Release();
            } catch (const EDatabaseError &e) {
                qWarning("discount: set-meal lines not marked as cashier discount (%s); the rate stands and the discount engine prices them",
                         e.what());
            }
        }
    } else {
        // every open line, set-meal components and excluded products included;
        // the discount engine decides what each finally costs
        Exec(QStringLiteral("update cp set zk=:zk where %1").arg(Filter()), {{"zk", rate}});
        // Same arrangement as for a single line, except that here taking the mark back is covered
        // by the savepoint too.
        DbSavepoint sp(dm->conn);
        try {
            if (cancel)
                Exec(QStringLiteral("update cp set zkcz=:zkcz where zkcz=:was and %1").arg(Filter()),
                     {{"zkcz", S("零售价")}, {"was", S("收银折扣")}});
            else
                Exec(QStringLiteral("update cp set zkcz=:zkcz where %1").arg(Filter()), {{"zkcz", S("收银折扣")}});
            sp.Release();
        } catch (const EDatabaseError &e) {
            qWarning("discount: lines not marked as cashier discount (%s); the rate stands and the discount engine prices them",
                     e.what());
        }
    }
    tx.Commit();
}

// Examples: 88 gives 8.8 and 100 gives 10, while 8.8 and 10 stay as they are. A value above 100 is
// also returned unchanged, and CheckRate then refuses it when the preset is applied.
double PresetRate(double stored) { return stored > 10 && stored <= 100 ? stored / 10 : stored; }

// "八折" with scope "单品折扣" becomes "单品八折"; with another scope it becomes "全单八折". A name such as
// "全单八折" is returned as it is, whatever its scope.
QString PresetCaption(const QString &name, const QString &scope) {
    const QString single = QStringLiteral("单品"), whole = QStringLiteral("全单");
    if (name.startsWith(single) || name.startsWith(whole)) return name;
    return (scope == QStringLiteral("单品折扣") ? single : whole) + name;
}

}  // namespace discountdlg

Tzk::Tzk(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("zk"), S("折扣"), 700, 580) {
    closeButton = dining::TitleBar(this, 700, S("商品折扣"), QStringLiteral("closeButton"));

    // buildButtons has to be last: it hooks rateEdit and Keys, which buildRateField creates.
    buildScopeSwitch();
    buildRateField();
    buildPresets();
    buildButtons();
}

// What is discounted, and the switch between "单品折扣" and "全单折扣".
void Tzk::buildScopeSwitch() {
    discountedName = dining::Label(this, QStringLiteral("discountedName"), QString(), QRect(24, 62, 380, 40),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:24px;font-weight:700;}"));
    scopeSwitch = dining::Label(this, QStringLiteral("scopeSwitch"), QString(), QRect(428, 66, 154, 36),
                              QStringLiteral("QLabel{background:#dfe6ee;border-radius:4px;}"));
    for (int i = 0; i < 2; ++i) {
        // The two captions sit at left 4 and 79, the same positions SetScope gives the knob, so
        // the knob covers the chosen one. It is created after them and therefore lies on top.
        QLabel *side = dining::Label(scopeSwitch, QString(), i ? S("全单折扣") : S("单品折扣"), QRect(4 + i * 75, 4, 71, 28),
                                     QStringLiteral("QLabel{background:transparent;color:" TOUCH_SECONDARY_PRESSED ";font-size:15px;}"));
        side->setAlignment(Qt::AlignCenter);
        // Lets a tap on a caption reach scopeSwitch, where the event filter is installed; the
        // captions themselves have none.
        side->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    scopeKnob = dining::Label(scopeSwitch, QStringLiteral("scopeKnob"), S("单品折扣"), QRect(4, 4, 71, 28),
                              QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";border-radius:4px;font-size:15px;"
                                             "font-weight:700;}"));
    scopeKnob->setAlignment(Qt::AlignCenter);
    scopeSwitch->installEventFilter(this);
    scopeKnob->installEventFilter(this);
}

// The rate, its hint and the keypad.
void Tzk::buildRateField() {
    dining::Label(this, QStringLiteral("rateCaption"), S("请输入折扣："), QRect(24, 114, 128, 56),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    rateEdit = dining::FigureEdit(this, QStringLiteral("rateEdit"), QRect(152, 114, 170, 56));
    // Three characters are enough for the longest useful entries, "10" and one like "8.8".
    rateEdit->setMaxLength(3);
    dining::Label(this, QStringLiteral("rateUnitCaption"), S("折"), QRect(330, 114, 40, 56),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    rateHint = dining::Label(this, QStringLiteral("rateHint"), S("例：打八折请输8，打八点八折请输8.8"),
                             QRect(24, 174, 380, 28), QStringLiteral("QLabel{color:" TOUCH_SECONDARY_PRESSED ";font-size:15px;}"));

    Keys = dining::Keypad(this, 24, 210, 112, 76, 10, S("."));
    BNumd = Keys.value(QStringLiteral("BNumd"));
    BNumt = Keys.value(QStringLiteral("BNumt"));
}

// The four preset discounts and their edit buttons.
void Tzk::buildPresets() {
    dining::Label(this, QStringLiteral("presetsCaption"), S("自定义折扣"), QRect(428, 114, 248, 28),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:16px;}"));
    // Slots count from 1 to match myzk.id, so element 0 of both arrays is not set. The rows are 72
    // apart: the last starts at 362 and ends at 424, just above the cancel button at 432.
    for (int n = 1; n <= 4; ++n) {
        zdyzk[n] = touch::MakeButton(this, QStringLiteral("zdyzk%1").arg(n), kUnset, UnsetStyle());
        // The tooltip doubles as data: ZdyzkClick and OpenEditor read it back as the myzk.id of
        // the slot. Replacing it with a descriptive text would break both lookups.
        zdyzk[n]->setToolTip(QString::number(n));
        zdyzk[n]->setGeometry(428, 146 + (n - 1) * 72, 186, 62);
        zdyzkxg[n] = touch::MakeButton(this, QStringLiteral("zdyzkxg%1").arg(n), S("修改"),
                                       QStringLiteral("QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_PRIMARY ";border:1px solid " TOUCH_PRIMARY ";"
                                                      "border-radius:4px;font-size:16px;}"));
        zdyzkxg[n]->setToolTip(QString::number(n));
        zdyzkxg[n]->setGeometry(620, 146 + (n - 1) * 72, 56, 62);
        zdyzkxg[n]->hide();
        OnClick(zdyzk[n], this, [this, n] { ZdyzkClick(n); });
        OnClick(zdyzkxg[n], this, [this, n] { ZdyzkxgClick(n); });
    }
}

// Cancel and confirm, the hidden scope buttons, and the handlers.
void Tzk::buildButtons() {
    cancelDiscountButton = touch::MakeButton(this, QStringLiteral("cancelDiscountButton"), S("取消折扣"), touch::SecondaryStyle());
    cancelDiscountButton->setGeometry(428, 432, 248, 56);
    confirmDiscountButton = touch::MakeButton(this, QStringLiteral("confirmDiscountButton"), S("确定折扣"), touch::PrimaryStyle());
    confirmDiscountButton->setGeometry(428, 500, 248, 62);
    // These captions are the scope values that applyClicked passes to WriteRate, so they must
    // match the strings compared there.
    applyToLineButton = touch::MakeButton(this, QStringLiteral("applyToLineButton"), S("单品折扣"), QString());
    applyToOrderButton = touch::MakeButton(this, QStringLiteral("applyToOrderButton"), S("全单折扣"), QString());
    applyToLineButton->hide();
    applyToOrderButton->hide();

    HookKeys(rateEdit, [this](QChar k) { return rateKeyPress(k); }, touch::Holds::Digits);
    dining::KeypadTypesInto(Keys, rateEdit);
    OnClick(confirmDiscountButton, this, [this] { confirmDiscountClicked(); });
    OnClick(cancelDiscountButton, this, [this] { cancelDiscountClicked(); });
    for (QPushButton *b : {applyToLineButton, applyToOrderButton})
        OnClick(b, this, [this, b] { applyClicked(b->text()); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

// A caption other than "全单折扣" puts the knob on the single line. Position and text change together
// because scopeSwitchClicked goes by the position and Scope() by the text.
void Tzk::SetScope(const QString &caption) {
    const bool whole = caption == S("全单折扣");
    scopeKnob->move(whole ? 79 : 4, scopeKnob->y());
    scopeKnob->setText(whole ? S("全单折扣") : S("单品折扣"));
}

QString Tzk::Scope() const { return scopeKnob->text(); }

bool Tzk::eventFilter(QObject *watched, QEvent *event) {
    // The knob needs the filter as well as the switch, since it covers half of it. The release is
    // consumed here, so it is not handled a second time by the parent.
    if ((watched == scopeSwitch || watched == scopeKnob) && event->type() == QEvent::MouseButtonRelease) {
        Guard([this] { scopeSwitchClicked(); }, this);
        return true;
    }
    return TDiningDialog::eventFilter(watched, event);
}

void Tzk::scopeSwitchClicked() { SetScope(scopeKnob->x() == 4 ? S("全单折扣") : S("单品折扣")); }

// Closes again at once when the user lacks the discount right, before the presets are read. The
// scope and the discounted name are not reset here; they stay as they were set before showing.
void Tzk::FormShow() {
    CentreOnOrdering();
    if (!CheckUserRight(Session().UserNo, S("折扣"))) {
        close();
        return;
    }
    rateEdit->clear();
    rateEdit->setFocus();
    LoadCustomButtons();
}

void Tzk::LoadCustomButtons() {
    // Every slot is reset first, so a preset that was cleared in the editor, or has no row, shows
    // as unset.
    for (int n = 1; n <= 4; ++n) {
        zdyzk[n]->setText(kUnset);
        zdyzk[n]->setStyleSheet(UnsetStyle());
        zdyzkxg[n]->hide();
    }
    // Each button shows the preset of its own slot (myzk.id "1" to "4").
    LocalQuery q;
    q.SetSQL(QStringLiteral("select id,zkmc,zksx from myzk order by id ASC"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        bool ok = false;
        const int n = q["id"].AsString().trimmed().toInt(&ok);
        // An id that is not a number from 1 to 4 has no button; the check also keeps the index
        // inside the arrays.
        if (!ok || n < 1 || n > 4) continue;
        const QString name = q["zkmc"].AsString().trimmed();
        // An empty name marks a free slot; clearing a preset in Tzksz writes exactly that.
        if (name.isEmpty()) continue;
        zdyzk[n]->setText(discountdlg::PresetCaption(name, q["zksx"].AsString().trimmed()));
        zdyzk[n]->setStyleSheet(SetStyle());
        zdyzkxg[n]->show();
    }
}

bool Tzk::rateKeyPress(QChar key) {
    if (!dining::NumberKeyPasses(rateEdit, key, 1)) return false;
    // Enter passes the number filter, so it is caught here: it confirms, and returning false keeps
    // it out of the field.
    if (key == QLatin1Char('\r')) {
        confirmDiscountClicked();
        return false;
    }
    return true;
}

void Tzk::confirmDiscountClicked() {
    if (Scope() == S("单品折扣")) applyToLineButton->click();
    else if (Scope() == S("全单折扣")) applyToOrderButton->click();
}

// Cancelling is a discount of 10 on the scope the knob shows: with the knob on one line, the other
// lines keep their rates.
void Tzk::cancelDiscountClicked() {
    rateEdit->setText(S("10"));
    confirmDiscountClicked();
}

// An empty field closes the dialog without writing. A refused rate or a failed write leaves it
// open for another try; a rate out of range is also cleared from the field.
void Tzk::applyClicked(const QString &scope) {
    const QString text = rateEdit->text().trimmed();
    if (text.isEmpty()) {
        close();
        return;
    }
    bool range = false;
    const QString problem = discountdlg::CheckRate(text, &range);
    if (!problem.isEmpty()) {
        dining::Info(problem);
        if (range) rateEdit->clear();
        rateEdit->setFocus();
        return;
    }
    try {
        // A line discount on a set meal's component goes to the set meal, which
        // the window names and the discount engine prices with its components.
        discountdlg::WriteRate(scope, text, ordercmd::ParentLineNo(CurrentLineNo().trimmed()));
    } catch (const EDatabaseError &) {
        MessageBox(nullptr, S("发生错误，请退出重新操作。"), S("错误"), MB_OK | MB_ICONWARNING);
        return;
    }
    const bool shop = screen::SupermarketMode();
    // The lines were changed by separate statements, so the data set behind the order list is
    // closed and queried again to show the new rates.
    if (TADODataSet *ds = shop ? dm->shopOrderLines : dm->orderLines) {
        ds->Close();
        ds->SetSQL(QStringLiteral("select * from cp where taocan=:taocan and %1 order by sx ASC").arg(Filter()));
        ds->Param(QStringLiteral("taocan"), QString());
        openorder::Bind(*ds);
        ds->Open();
    }
    const QString total = FloatToStr(RefreshOrderTotal());
    if (shop) {
        if (QWidget *cs = FindWindowInstance(QStringLiteral("Tcs")))
            if (auto *l = cs->findChild<QLabel *>(QStringLiteral("orderTotal"))) l->setText(total);
    } else {
        screen::SetMainLabel("orderTotal", total);
    }
    // Comes after the rows and the total have been brought up to date.
    MirrorSecondScreen();
    close();
}

// A free slot leads to the editor. A filled one is read again from myzk, because the button shows
// only the name; a row without a name or a rate does nothing.
void Tzk::ZdyzkClick(int n) {
    const QString caption = zdyzk[n]->text();
    if (caption == kUnset || caption == S("自定义折扣") || caption.isEmpty()) {
        dining::Info(S("您还未设置该自定义折扣值，您可以设置几个自定义的折扣值，方便以后直接点击进行折扣。"));
        OpenEditor(n);
        return;
    }
    LocalQuery q;
    q.SetSQL(QStringLiteral("select zkmc,zk,zksx from myzk where id=:id"));
    q.Param(QStringLiteral("id"), zdyzk[n]->toolTip());
    q.Open();
    if (q.IsEmpty() || q["zkmc"].AsString().trimmed().isEmpty() || q["zk"].IsNull()) return;
    // Rate and scope must both be in place before confirming, which reads them from the widgets. A
    // preset of 88 with "单品折扣" puts 8.8 in the field, moves the knob to the left and writes 8.8 to
    // the current line.
    rateEdit->setText(FloatToStr(discountdlg::PresetRate(q["zk"].AsFloat())));
    SetScope(q["zksx"].AsString().trimmed() == S("单品折扣") ? S("单品折扣") : S("全单折扣"));
    confirmDiscountClicked();
}

void Tzk::ZdyzkxgClick(int n) { OpenEditor(n); }

void Tzk::OpenEditor(int n) {
    Tzksz *ed = qobject_cast<Tzksz *>(EnsureWindow(QStringLiteral("Tzksz")));
    // The slot number has to be set before ShowModal, because the editor's FormShow loads the
    // preset by it. The buttons are reloaded afterwards to show what was saved or cleared.
    ed->presetId->setText(zdyzk[n]->toolTip());
    background2->show();
    ed->ShowModal();
    LoadCustomButtons();
}
