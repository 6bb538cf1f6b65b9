/*
 * Swaps in a Qt message handler for its lifetime and puts the previous one back at the end, so
 * nested captures must end in reverse order.
 */
#pragma once
// Collects the warnings (and worse) logged while it lives.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        m_old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type >= QtWarningMsg) s_lines << msg;
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_old); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList Lines() { return s_lines; }
    static QString Text() { return s_lines.join(QLatin1Char('\n')); }

private:
    // Static because Qt takes a plain function pointer, which cannot carry an object.
    static inline QStringList s_lines;
    QtMessageHandler m_old;
};
