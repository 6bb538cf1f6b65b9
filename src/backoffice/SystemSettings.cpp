/*
 * Builds and runs the frameless system settings window, which edits the setall row shared with the
 * settings pages. FormShow opens that row for editing and ties the controls to it, so changes
 * gather in the shared row until SaveButtonClick hands it to settingsave::SaveRows. Closing
 * without a save ends in FormClose, which drops them. The buttons on the left and the groups in
 * the scroll box share the numbers 1 to 6, by which ShowGroup and Highlight find them in bd and
 * gd.
 */
#include "backoffice/SystemSettings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

#include "access/Rights.h"
#include "backoffice/BackOfficePages.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/SettingsStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszxt2)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

QComboBox *Combo(QWidget *parent, const QString &name, const QStringList &items, int x, int y, int w) {
    auto *c = new QComboBox(parent);
    // The object name doubles as the setall column: FormShow binds each box by it, so renaming one
    // changes the field it edits.
    c->setObjectName(name);
    c->addItems(items);
    c->setGeometry(x, y, w, 36);
    c->setStyleSheet(bopage::ComboStyle());
    return c;
}
}  // namespace

Tszxt2::Tszxt2(QWidget *parent) : TForm(parent, QStringLiteral("szxt2")) {
    setWindowTitle(S("系统设置"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(760, 520);
    closeOnEsc = false;
    setStyleSheet(QStringLiteral("Tszxt2{background:#eef2f7;border:1px solid #06519f;}"));
    // The order counts: buildButtons connects CloseImage and kbzqyj, made by the earlier steps,
    // and Highlight reaches for all six entries of bd and gd.
    buildTitleBar();
    buildNavButtons();
    buildSettingGroups();
    buildButtons();
    Highlight(1);
}

void Tszxt2::buildTitleBar() {
    auto *title = new QLabel(S("  系统设置"), this);
    title->setObjectName(QStringLiteral("titlePanel"));
    title->setGeometry(0, 0, 760, 48);
    title->setStyleSheet(QStringLiteral("QLabel{background:#089cef;color:white;font-size:20px;font-weight:700;}"));
    CloseImage = touch::MakeButton(this, QStringLiteral("closeButton"), QStringLiteral("✕"),
                                   QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-size:24px;}"));
    CloseImage->setGeometry(760 - 56, 0, 56, 52);  // of the touch size, a little over the bar
}

// "界面设置", "收银规则", "进销存" on the left (three "其它" kept hidden).
void Tszxt2::buildNavButtons() {
    const char *captions[] = {"界面设置", "收银规则", "进销存", "其它", "其它", "其它"};
    for (int i = 1; i <= 6; ++i) {
        QPushButton *b = touch::MakeButton(this, QStringLiteral("bd%1").arg(i), S(captions[i - 1]), QString());
        b->setGeometry(10, 60 + (i - 1) * 56, 140, 48);
        // Buttons 4 to 6 stay hidden but are made and stored, since Highlight loops over all six.
        b->setVisible(i <= 3);
        bd.insert(i, b);
        connect(b, &QPushButton::clicked, this, [this, i] { ShowGroup(i); });
    }
}

// Stores the group in gd under n. Its y within the inner widget later serves as the scroll target.
QGroupBox *Tszxt2::AddGroup(QWidget *inner, int n, const char *title, int y, int h) {
    auto *g = new QGroupBox(S(title), inner);
    g->setObjectName(QStringLiteral("gd%1").arg(n));
    g->setGeometry(4, y, 560, h);
    g->setVisible(n <= 3);
    gd.insert(n, g);
    return g;
}

// The groups of settings in the scroll box, each bound to its `setall` column.
void Tszxt2::buildSettingGroups() {
    settingsScroll = new QScrollArea(this);
    settingsScroll->setObjectName(QStringLiteral("settingsScroll"));
    settingsScroll->setGeometry(160, 56, 590, 392);
    settingsScroll->setWidgetResizable(false);
    settingsScroll->setStyleSheet(QStringLiteral("QScrollArea{border:none;background:transparent;}"));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("inner"));
    inner->resize(570, 790);
    QGroupBox *g1 = AddGroup(inner, 1, "界面设置", 4, 300);
    bopage::Caption(g1, S("点菜单是否显示已沽清停售商品："), 16, 34, 400);
    zcpgqxs = Combo(g1, QStringLiteral("zcpgqxs"), {S("菜单显示已沽清的商品"), S("菜单隐藏已沽清的商品")}, 16, 70, 300);
    bopage::Caption(g1, S("点单界面："), 16, 120, 400);
    zcpxs = Combo(g1, QStringLiteral("zcpxs"), {S("有图片版"), S("无图片版")}, 16, 156, 300);
    bopage::Caption(g1, S("点单时遇到属性相同的商品是否自动叠加数量："), 16, 206, 400);
    xdsldj = Combo(g1, QStringLiteral("xdsldj"), {S("叠加数量"), S("不叠加数量")}, 16, 242, 300);
    QGroupBox *g2 = AddGroup(inner, 2, "收银规则", 318, 200);
    bopage::Caption(g2, S("收银抹零规则："), 16, 34, 300);
    mlgz = Combo(g2, QStringLiteral("mlgz"), {S("不抹零"), S("零头舍去"), S("四舍五入")}, 16, 70, 300);
    bopage::Caption(g2, S("需精确到："), 16, 116, 300);
    mljq = Combo(g2, QStringLiteral("mljq"), {S("分"), S("角"), S("元")}, 16, 150, 300);
    QGroupBox *g3 = AddGroup(inner, 3, "进销存", 532, 200);
    bopage::Caption(g3, S("过期商品提前预警天数："), 16, 34, 300);
    kbzqyj = new QSpinBox(g3);
    kbzqyj->setObjectName(QStringLiteral("kbzqyj"));
    kbzqyj->setRange(0, 3650);
    kbzqyj->setGeometry(16, 70, 140, 36);
    kbzqyj->setStyleSheet(QStringLiteral("QSpinBox{font-size:16px;}"));
    kcts = new QCheckBox(S("库存为零时提示停止销售"), g3);
    kcts->setObjectName(QStringLiteral("kcts"));
    kcts->setGeometry(16, 120, 300, 36);
    kcts->setStyleSheet(QStringLiteral("QCheckBox{font-size:16px;}"));
    for (int i = 4; i <= 6; ++i) AddGroup(inner, i, "其它", 740, 40);
    settingsScroll->setWidget(inner);
}

void Tszxt2::buildButtons() {
    SaveButton = bopage::Action(this, QStringLiteral("saveButton"), S("保存"), 420, 460, 150, 48);
    CancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), S("取消"), touch::SecondaryStyle());
    CancelButton->setGeometry(590, 460, 150, 48);
    connect(SaveButton, &QPushButton::clicked, this, [this] { Guard([this] { SaveButtonClick(); }, this); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Guard([this] { CancelButtonClick(); }, this); });
    connect(CloseImage, &QPushButton::clicked, this, [this] { Guard([this] { CancelButtonClick(); }, this); });
    connect(kbzqyj, &QSpinBox::valueChanged, this, [this](int v) {
        TADODataSet *ds = settingspages::SetallRow();
        // The spin box is written to the row by hand. Outside edit mode nothing is written, and an
        // equal value is skipped so that the field does not count as changed by the user.
        if (ds->State() == dsEdit && ds->FieldByName(QStringLiteral("kbzqyj")).AsInteger() != v)
            ds->FieldByName(QStringLiteral("kbzqyj")).SetAsInteger(v);
    });
}

void Tszxt2::FormShow() {
    m_saved = false;
    TADODataSet *ds = settingspages::SetallRow();
    // The row must be open before the controls are bound to it; this also throws away edits still
    // pending in the shared row.
    settingsave::OpenRowForEdit(ds, QStringLiteral("setall"));
    for (QComboBox *c : {zcpgqxs, zcpxs, xdsldj, mlgz, mljq}) BindDbComboBox(c, ds, c->objectName());
    BindDbCheckBox(kcts, ds, QStringLiteral("kcts"));
    {
        // Without the block, showing the value would fire valueChanged and could write a
        // substituted number into the row as if the user had typed it. An empty table passes an
        // empty QVariant.
        QSignalBlocker block(kbzqyj);
        kbzqyj->setValue(settings::ExpiryWarningDays(ds->IsEmpty() ? QVariant() : ds->FieldByName(QStringLiteral("kbzqyj")).Value()));
    }
    for (int i = 1; i <= 3; ++i) m_tops.insert(i, gd[i]->y());
    Highlight(1);
    settingsScroll->verticalScrollBar()->setValue(0);
}

void Tszxt2::Highlight(int n) {
    m_chosen = n;
    for (int i = 1; i <= 6; ++i) {
        const bool on = i == n;
        bd[i]->setStyleSheet(on ? QStringLiteral("QPushButton{background:#e6e5e5;color:black;border:1px solid #e6e5e5;"
                                                 "border-radius:4px;font-size:17px;font-weight:600;}")
                                : QStringLiteral("QPushButton{background:#089cef;color:white;border:none;border-radius:4px;"
                                                 "font-size:17px;font-weight:600;}"
                                                 "QPushButton:pressed{background:#2981ef;}"));
        gd[i]->setStyleSheet(on ? QStringLiteral("QGroupBox{background:white;border:2px solid #eb6907;border-radius:6px;"
                                                 "margin-top:14px;font-size:16px;font-weight:700;color:#eb6907;}"
                                                 "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 6px;}")
                                : bopage::GroupStyle());
    }
}

void Tszxt2::ShowGroup(int n) {
    Highlight(n);
    // Group 1 goes to 0 to keep the small gap above it (its y is 4). Group 2 scrolls to 318; group
    // 3 asks for 532, but the bar stops at its maximum, about 790 - 392 = 398, which still shows
    // that group in full.
    settingsScroll->verticalScrollBar()->setValue(n == 1 ? 0 : m_tops.value(n, gd[n]->y()));
}

void Tszxt2::SaveButtonClick() {
    // The right is looked up at each save for the current user. Without it the window closes with
    // m_saved still false, so FormClose drops the edits.
    if (!CheckUserRight(Session().UserNo, S("系统设置"))) {
        close();
        return;
    }
    const QString error =
        settingsave::SaveRows(dm->conn, Session().SyncMode, Session().TillName, {settingspages::SetallRow()});
    // SaveRows has already tried to reopen the row, which drops the edits in favour of the stored
    // values. The window stays open, and the reason goes only to the log.
    if (!error.isEmpty()) {
        qWarning("system settings not saved: %s", qPrintable(error));
        InfoBox(S("保存失败。\r\n请重启软件再查看是否保存设置成功，如果没有保存成功请重新操作。"), this);
        return;
    }
    // Set before close(), because FormClose reads it.
    m_saved = true;
    InfoBox(S("保存成功。\r\n提示：部分设置需要重启软件后方能生效。"), this);
    close();
}

void Tszxt2::CancelButtonClick() { close(); }

bool Tszxt2::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void Tszxt2::FormClose() {
    // edits not saved do not stay in the shared row for another page to post
    TADODataSet *ds = settingspages::SetallRow();
    // The state alone cannot tell, as SaveRows puts the row back into edit mode after a save.
    // Edit() after Cancel() leaves the row ready for the next page that shares it.
    if (!m_saved && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        ds->Cancel();
        if (ds->CanModify() && !ds->IsEmpty()) ds->Edit();
    }
    // Runs whether or not the settings were saved; background2 may not exist, hence the test.
    if (Tbackground2 *b = background2.Existing()) b->close();
}
