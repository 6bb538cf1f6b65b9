#pragma once
// A TCP proxy on 127.0.0.1 that holds every reply of the server for a fixed
// time before passing it on: each round trip through it takes that much
// longer, as over a slow link. What the client sends goes on at once.
#include <QtGlobal>
#include <memory>

class DelayProxy {
public:
    DelayProxy(quint16 serverPort, int delayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    quint16 Port() const;

private:
    struct State;
    std::unique_ptr<State> m;
};
