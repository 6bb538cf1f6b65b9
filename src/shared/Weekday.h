#pragma once
// The weekday of a date as the program writes it everywhere: "星期一" ...
// "星期六", and "星期天" for Sunday.
#include <QDate>
#include <QString>

QString WeekdayText(const QDate &date);
