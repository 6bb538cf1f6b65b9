#pragma once
// Connecting a control's signal to a window handler that runs through the
// handler guard (Guard in ui/TForm.h): an exception in the handler becomes the
// usual error box and the window goes on.
#include <QAbstractButton>
#include <QObject>
#include <functional>
#include <type_traits>

#include "ui/TForm.h"

// Connects `signal` of `sender` to `handler`, run as Guard(handler, owner).
// The handler takes the signal's arguments or none. The connection lives as
// long as `owner` (the sender when there is no owner).
template <class Sender, class Signal, class Handler>
QMetaObject::Connection GuardedConnect(Sender *sender, Signal signal, QWidget *owner, Handler handler) {
    QObject *context = owner ? static_cast<QObject *>(owner) : static_cast<QObject *>(sender);
    return QObject::connect(sender, signal, context, [owner, handler](const auto &...args) {
        if constexpr (std::is_invocable_v<const Handler &, decltype(args)...>)
            Guard([&] { handler(args...); }, owner);
        else
            Guard([&] { handler(); }, owner);
    });
}

// The common case: a click of a button runs `handler` through the guard.
inline QMetaObject::Connection OnClick(QAbstractButton *button, QWidget *owner, std::function<void()> handler) {
    return GuardedConnect(button, &QAbstractButton::clicked, owner, std::move(handler));
}
