/*
 * Configures the shared category dialog for statistics categories through its captions and the
 * StatCategory kind.
 */
#include "catalogue/StatisticsCategoryDialog.h"

#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tsztjbm)

Tsztjbm::Tsztjbm()
    : TCategoryDialog(QStringLiteral("sztjbm"), QStringLiteral("统计部门分类设置"), QStringLiteral("统计分类："),
                      categorystore::Kind::StatCategory) {
    setWindowTitle(QStringLiteral("设置统计部门分类"));
}
