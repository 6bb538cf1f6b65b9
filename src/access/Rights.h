#pragma once
// User rights: the 47 right columns of kcuser, the operation names that map
// to each, and the check every guarded operation calls first.
#include <QString>
#include <QStringList>
#include <QVector>

struct RightDef {
    QString column;     // bit column of kcuser
    QString caption;    // caption of the right's check box in the user editor
    QString group;      // the editor's group box holding it
    int box = 0;        // the editor's check box number (DBCheckBox<box>)
    bool prohibition;   // true in the column hides something instead of allowing it
    QStringList names;  // accepted operation names, in the order they are tried
};

// The 47 rights in the order the check tries them. No name occurs twice.
const QVector<RightDef> &RightsTable();
// The row whose names hold `operation` exactly (no trimming, no case folding),
// or nullptr.
const RightDef *FindRight(const QString &operation);
// The right shown as DBCheckBox<box> in the user editor, or nullptr.
const RightDef *RightByBox(int box);

// The two names of the prohibitions that answer false without any message.
inline const QString kHidePurchasePrice = QStringLiteral("禁止查看进货价");
inline const QString kHideSalesReports = QStringLiteral("禁止查看销售报表");

// May user `userNo` perform `operation`? For the prohibitions, true means the
// thing is hidden. A reserved super-user number (exact text) passes every
// name. Otherwise the user's row is read (number trimmed): no row shows
// "该员工编号不存在！"; an unknown name shows "无法识别<name>是什么操作！";
// a refused right shows "抱歉！您没有<name>操作的权限。" except for the two
// exact prohibition names. Database errors propagate.
bool CheckUserRight(const QString &userNo, const QString &operation);

namespace rightsmsg {
QString NoSuchUser();                          // "该员工编号不存在！"
QString Unknown(const QString &operation);     // "无法识别" + name + "是什么操作！"
QString Refused(const QString &operation);     // "抱歉！您没有" + name + "操作的权限。"
QString RefusedTitle();                        // "没有操作权限"
QString RefusedButton();                       // "好的"
}  // namespace rightsmsg
