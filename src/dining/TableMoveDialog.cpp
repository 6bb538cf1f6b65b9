/*
 * Moves a held bill from the session's current table to a free one picked from a list.
 * ShowMoveDialog stores the bill key, runs the dialog modally and then reads TargetTable, which
 * only a completed move fills. Session().CurrentTable is not changed here, so following the bill
 * to its new table is left to the caller.
 */
#include "dining/TableMoveDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzczt)

Tzczt::Tzczt() : TDiningDialog(nullptr, QStringLiteral("zczt"), QStringLiteral("中餐转台"), 480, 330) {
    closeButton = dining::TitleBar(this, 480, QStringLiteral("中餐转台"), QStringLiteral("closeButton"));
    OnClick(closeButton, this, [this] { close(); });
    fromTable = dining::Label(this, QStringLiteral("fromTable"), QString(), QRect(30, 72, 420, 44),
                             QStringLiteral("font-size:24px;font-weight:700;color:" TOUCH_TEXT ";"));
    toCaption = dining::Label(this, QStringLiteral("toCaption"), QStringLiteral("转到"), QRect(30, 136, 80, 52),
                             QStringLiteral("font-size:22px;color:" TOUCH_TEXT ";"));
    freeTables = new QComboBox(this);
    freeTables->setObjectName(QStringLiteral("freeTables"));
    freeTables->setEditable(false);
    freeTables->setGeometry(110, 136, 340, 52);
    freeTables->setStyleSheet(QStringLiteral("QComboBox{font-size:22px;font-weight:700;color:" TOUCH_PRIMARY ";background:" TOUCH_WHITE ";"
                                              "border:1px solid " TOUCH_PRIMARY ";border-radius:4px;padding-left:10px;}"
                                              "QComboBox QAbstractItemView{font-size:22px;}"));
    moveButton = touch::MakeButton(this, QStringLiteral("moveButton"), QStringLiteral("转台"), touch::PrimaryStyle());
    moveButton->setGeometry(30, 228, 420, 70);
    OnClick(moveButton, this, [this] { moveClicked(); });
}

void Tzczt::FormShow() {
    // The field outlives a showing; without this, closing the dialog unused would return the table
    // of an earlier move.
    TargetTable.clear();
    fromTable->setText(QStringLiteral("从台号：") + Session().CurrentTable);
    // addItems appends, so the old list goes first. With no free table the box stays empty and
    // moveClicked stops at its empty-name message.
    freeTables->clear();
    freeTables->addItems(tables::FreeTables(Session().CurrentTable, Session().BusinessDate));
    if (freeTables->count() > 0) freeTables->setCurrentIndex(0);
}

void Tzczt::moveClicked() {
    const QString target = freeTables->currentText().trimmed();
    if (target.isEmpty()) {
        dining::Info(QStringLiteral("台号不能为空。"));
        return;
    }
    const TillSession &s = Session();
    // The list dates from FormShow, so the target may have been occupied since. Either refusal
    // below keeps the dialog open and TargetTable empty.
    const tables::MoveResult r = tables::MoveBill(s.CurrentTable, target, s.UserName, s.BusinessDate, nullptr, Bill);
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

QString ShowMoveDialog(const tables::HeldBillKey &bill) {
    // Written on every call, so a default null key replaces the bill of the call before.
    zczt->Bill = bill;
    background->show();
    zczt->ShowModal();
    return zczt->TargetTable;
}
