#pragma once
// A one-shot listener on 127.0.0.1 in its own thread: accepts one connection
// and keeps everything the peer sends until it closes (a network printer).
#include <QByteArray>
#include <thread>

class OneShotListener {
public:
    OneShotListener();
    ~OneShotListener();
    OneShotListener(const OneShotListener &) = delete;
    OneShotListener &operator=(const OneShotListener &) = delete;

    quint16 Port() const { return m_port; }
    // Waits for the peer to close, then gives what it sent.
    QByteArray Received();

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QByteArray m_got;
};
