/*
 * Names a date's weekday; Qt's 7 for Sunday wraps to 0.
 */
#include "shared/Weekday.h"

QString WeekdayText(const QDate &date) {
    static const char *const names[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    return QString::fromUtf8(names[date.dayOfWeek() % 7]);
}
