/*
 * Feeds queued steps, first in first out, to the modal handler and reads messages back from the
 * shared modal log, starting where this script began.
 */
#include "support/ModalScript.h"

#include <QApplication>

ModalScript::ModalScript() {
    m_logStart = modal::Log().size();
    modal::SetHandler([this](QDialog *dlg) -> int {
        if (m_steps.isEmpty()) return m_default;
        // Taken off the queue before it runs, so a modal run opened inside the step gets the next
        // one.
        Step s = m_steps.takeFirst();
        return s(dlg);
    });
}

ModalScript::~ModalScript() { modal::SetHandler(nullptr); }

ModalScript &ModalScript::Answer(int code) {
    m_steps.push_back([code](QDialog *) { return code; });
    return *this;
}

ModalScript &ModalScript::Then(Step f) {
    m_steps.push_back(std::move(f));
    return *this;
}

QVector<modal::Shown> ModalScript::Shown() const { return modal::Log().mid(m_logStart); }

QStringList ModalScript::Texts() const {
    QStringList out;
    for (const auto &s : Shown()) out << s.text;
    return out;
}

QStringList ModalScript::Captions() const {
    QStringList out;
    for (const auto &s : Shown()) out << s.caption;
    return out;
}
