#pragma once
// A network printer (raw TCP, like port 9100) on 127.0.0.1 that a test
// controls, in its own thread. Each connection it accepts takes the next step
// of the script; with the script used up it prints:
//   Print       reads the job to the till's end of data, keeps it, closes
//   Stall       accepts and never reads; the connection stays open until
//               WakeUp() or the end, when what it holds is read and kept as
//               a late job (a printer that prints its buffer afterwards)
//   CloseAfter  reads `bytes` bytes of the job, then hangs up with a reset
//               (with 0 bytes, once the job has started to arrive)
// SetRefusing(true) closes the port: connections are refused until
// SetRefusing(false) opens it again on the same port.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class FakePrinter {
public:
    enum class Step { Print, Stall, CloseAfter };
    struct Action {
        Step step = Step::Print;
        int bytes = 0;  // CloseAfter
    };
    // What reached the paper over one connection, in the order connections
    // were accepted.
    enum class JobKind {
        Taken,    // read to the end, then closed: the till was told it printed
        Partial,  // hung up after `bytes` bytes
        Late,     // stalled, read only at WakeUp()
    };
    struct Job {
        int connection = 0;  // accept order, from 1
        JobKind kind = JobKind::Taken;
        QByteArray bytes;
    };

    FakePrinter();
    ~FakePrinter();
    FakePrinter(const FakePrinter &) = delete;
    FakePrinter &operator=(const FakePrinter &) = delete;

    quint16 Port() const { return m_port; }
    // The printer name a till uses for it: "127.0.0.1:<port>".
    QString Name() const;

    // Steps for the next connections, after those still waiting.
    void Script(const QList<Action> &steps);
    void ClearScript();
    // Closes (true) or opens (false) the port; returns once done.
    void SetRefusing(bool refusing);
    // Reads what the stalled connections hold and closes them.
    void WakeUp();

    int Connections() const { return m_accepted.load(); }
    QList<Job> Jobs() const;
    // Jobs and the connection count start again from nothing.
    void Reset();

private:
    void Run();
    void Listen();
    void Serve(int fd, int connection, const Action &a);
    // Takes a connection that comes within `waitMs` and serves it.
    bool AcceptOne(int waitMs);

    quint16 m_port = 0;
    int m_listen = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    bool m_wantRefusing = false;
    bool m_refusing = false;
    bool m_wakeUp = false;
    int m_requests = 0, m_done = 0;  // SetRefusing / WakeUp handshakes
    QList<Action> m_script;
    QList<Job> m_jobs;
    struct Stalled {
        int fd;
        int connection;
    };
    std::vector<Stalled> m_stalled;
};
