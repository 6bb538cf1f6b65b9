#pragma once
// What the installer's verbs say while they run on a thread of their own
// (and from the session that watches their waits).
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/Wait.h"
#include "sync/OnlineDdl.h"

class Said {
public:
    onlineddl::Say Sink() {
        return [this](const QString &line) {
            std::lock_guard<std::mutex> l(m_mutex);
            m_lines << line;
            m_changed.notify_all();
        };
    }
    // Waits until a line holds every one of `parts`; that line (empty when
    // none came within the tests' patience).
    QString Await(const QStringList &parts) {
        std::unique_lock<std::mutex> l(m_mutex);
        QString found;
        m_changed.wait_for(l, std::chrono::milliseconds(testwait::kPatienceMs), [&] {
            found = Find(parts);
            return !found.isEmpty();
        });
        return found;
    }
    // The first line said that holds every one of `parts`, else empty.
    QString Line(const QStringList &parts) {
        std::lock_guard<std::mutex> l(m_mutex);
        return Find(parts);
    }
    QStringList Lines() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_lines;
    }

private:
    QString Find(const QStringList &parts) const {
        for (const QString &line : m_lines) {
            bool all = true;
            for (const QString &p : parts) all &= line.contains(p);
            if (all) return line;
        }
        return QString();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_lines;
};
