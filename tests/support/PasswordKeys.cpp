/*
 * Finds the password keys of a window by object name or through touch::PasswordKey, reads their
 * layout from their positions and clicks them as a mouse would.
 */
#include "support/PasswordKeys.h"

#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/Keypad.h"

namespace passwordkeys {

QStringList Rows(const QWidget *window) {
    static const QRegularExpression keyName(QStringLiteral("^(digit.|letter.|backspace|clear)Button$"));
    // Sorted maps put the keys in screen order: "2" at x 40 and "1" at x 0, both at y 10, give the
    // row "12".
    QMap<int, QMap<int, QString>> rows;  // y -> x -> caption
    for (QPushButton *b : window->findChildren<QPushButton *>(keyName)) {
        // Judged relative to the window, so this works even before the window itself is shown.
        if (!b->isVisibleTo(window)) continue;
        const QPoint at = b->mapTo(window, QPoint(0, 0));
        rows[at.y()][at.x()] = b->text();
    }
    QStringList out;
    for (const auto &row : rows) out << QStringList(row.values()).join(QString());
    return out;
}

bool Tap(QWidget *window, const QString &text) {
    for (const QChar c : text) {
        QPushButton *key = c == QLatin1Char('\b') ? window->findChild<QPushButton *>(QStringLiteral("backspaceButton"))
                                                  : touch::PasswordKey(window, c);
        // Unlike in Rows, the window must really be shown here. Keys tapped before a failure stay
        // tapped.
        if (!key || !key->isVisible()) {
            ADD_FAILURE() << "no key " << QString(c).toStdString() << " on " << window->objectName().toStdString();
            return false;
        }
        QTest::mouseClick(key, Qt::LeftButton);
    }
    return true;
}

bool TapClear(QWidget *window) {
    auto *key = window->findChild<QPushButton *>(QStringLiteral("clearButton"));
    if (!key || !key->isVisible()) {
        ADD_FAILURE() << "no key 清除 on " << window->objectName().toStdString();
        return false;
    }
    QTest::mouseClick(key, Qt::LeftButton);
    return true;
}

}  // namespace passwordkeys
