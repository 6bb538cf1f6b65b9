/*
 * Moves the current table's bill to a table picked from a list of free ones. ShowMoveDialog opens
 * the window, FormShow fills the list, and FlatButton8Click asks MoveBill for the move. The
 * outcome travels back through TargetTable, which is set only after a successful move and is read
 * once the modal window has closed.
 */
#include "dining/Uzczt.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzczt)

Tzczt::Tzczt() : TDiningDialog(nullptr, QStringLiteral("zczt"), QStringLiteral("中餐转台"), 480, 330) {
    Image2 = dining::TitleBar(this, 480, QStringLiteral("中餐转台"), QStringLiteral("Image2"));
    OnClick(Image2, this, [this] { close(); });
    RzLabel1 = dining::Label(this, QStringLiteral("RzLabel1"), QString(), QRect(30, 72, 420, 44),
                             QStringLiteral("font-size:24px;font-weight:700;color:" TOUCH_TEXT ";"));
    RzLabel2 = dining::Label(this, QStringLiteral("RzLabel2"), QStringLiteral("转到"), QRect(30, 136, 80, 52),
                             QStringLiteral("font-size:22px;color:" TOUCH_TEXT ";"));
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setEditable(false);
    RzComboBox1->setGeometry(110, 136, 340, 52);
    RzComboBox1->setStyleSheet(QStringLiteral("QComboBox{font-size:22px;font-weight:700;color:" TOUCH_PRIMARY ";background:" TOUCH_WHITE ";"
                                              "border:1px solid " TOUCH_PRIMARY ";border-radius:4px;padding-left:10px;}"
                                              "QComboBox QAbstractItemView{font-size:22px;}"));
    FlatButton8 = touch::MakeButton(this, QStringLiteral("FlatButton8"), QStringLiteral("转台"), touch::PrimaryStyle());
    FlatButton8->setGeometry(30, 228, 420, 70);
    OnClick(FlatButton8, this, [this] { FlatButton8Click(); });
}

// TargetTable is cleared first, since the same window serves every call and would otherwise report
// the table of an earlier move. The first free table is preselected.
void Tzczt::FormShow() {
    TargetTable.clear();
    RzLabel1->setText(QStringLiteral("从台号：") + Session().CurrentTable);
    RzComboBox1->clear();
    RzComboBox1->addItems(tables::FreeTables(Session().CurrentTable, Session().BusinessDate));
    if (RzComboBox1->count() > 0) RzComboBox1->setCurrentIndex(0);
}

void Tzczt::FlatButton8Click() {
    // Empty when the list has no tables, so the check below also covers a full house.
    const QString target = RzComboBox1->currentText().trimmed();
    if (target.isEmpty()) {
        dining::Info(QStringLiteral("台号不能为空。"));
        return;
    }
    const TillSession &s = Session();
    const tables::MoveResult r = tables::MoveBill(s.CurrentTable, target, s.UserName, s.BusinessDate);
    // MoveBill can still find the target occupied although the list offered it. This and a failed
    // write leave the window open with TargetTable empty, so another table can be tried.
    if (r.kind == tables::MoveResult::Occupied) {
        dining::Info(tables::OccupiedText(target));
        return;
    }
    if (r.kind == tables::MoveResult::Failed) {
        dining::Info(dining::WriteErrorText(r.error));
        return;
    }
    TargetTable = target;
    close();
}

// Closing with the title bar image leaves TargetTable empty, which tells the caller that nothing
// moved.
QString ShowMoveDialog() {
    background->show();
    zczt->ShowModal();
    return zczt->TargetTable;
}
