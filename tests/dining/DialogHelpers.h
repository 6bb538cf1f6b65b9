#pragma once
// Driving the order-line dialogs in tests: messages shown, keys typed.
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "ui/TouchUi.h"
#include "support/ModalScript.h"

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// The message texts a script saw (dialogs without a text left out).
inline QStringList Messages(const ModalScript &script) {
    QStringList out;
    for (const QString &t : script.Texts())
        if (!t.isEmpty()) out << t;
    return out;
}

// Types `text` into `edit` key by key, through its key filter.
inline void Type(QLineEdit *edit, const QString &text) {
    for (QChar c : text) touch::InjectKey(edit, c);
}
