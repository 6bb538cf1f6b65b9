#pragma once
// Program start: the create-time checks of the main window and the local
// database connection.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class Tqt;
class EServerNotVerified;
namespace localengine {
struct EngineFailure;
}

// The message texts of the start checks.
namespace startmsg {
QString DateFormatQuestion();
QString SetIniMissing();
QString UdlMissing();
// The first start's notice: the engine is activated and makes the database.
QString EngineActivating();
// The title of the window that waits for the engine on the first start.
QString EngineWaitTitle();
// The waiting window's title and text when the database is there and only
// its engine is not running (after the computer restarted).
QString EngineStartingTitle();
QString EngineStarting();
// The waiting window's text when the engine runs but does not answer yet
// (just started, or recovering after a power cut).
QString EngineRecovering();
// The waiting window's title and text of a till whose data link names
// another computer's server (`server` as "host,port"): this folder's engine
// is started as on every till, and the till goes on to that server.
QString ServerWaitTitle();
QString ServerWait(const QString &server);
QString EngineProgramMissing();
// The local engine cannot be reached (it runs but never answered, or the
// connection failed): what to do, with the reason when there is one.
QString LocalEngineUnreachable(const QString &why);
// The data link's server cannot be reached.
QString ConnectFailed(const QString &server, const QString &why);
// The local engine did not run after it was started.
QString EngineNotRunning(const QString &exeDir);
// The local engine ended and said why it cannot serve the database (see
// localengine::EngineFailure): what happened in plain words, what to do, and
// its own lines.
QString EngineFailed(const QString &exeDir, const QString &cause, const QStringList &lines);
// Why the data link's server is not connected to: no certificate named for
// another computer, an unreadable certificate, or a server that did not show it.
QString ServerNotVerified(const EServerNotVerified &e);
}  // namespace startmsg

// Step 1: asks to set the short date format when it is not "yyyy-M-d".
// True when it asked.
bool CheckShortDateFormat(Tqt *owner);
// Step 2: false (and the program terminated) when set.ini is missing.
bool CheckSettingsFile(Tqt *owner);
// Chooses the connection text from [sjk] SQLbb; empty (and terminated) when
// the data link file is missing.
QString ChooseConnectionString(Tqt *owner);
// Makes sure the engine runs and answers (starting DBSql/LiteSQL, or waiting
// for one that runs but does not answer yet) and opens dm.conn. The
// activation notice comes only when the program folder's own engine serves
// the till's database and holds none yet (the first start); with a database,
// or for a data link naming another computer's server, the start waits under
// a short waiting window that says so. False (and terminated) on failure.
bool OpenLocalConnection(Tqt *owner, const QString &connectionString);
// All of Tqt.FormCreate.
void RunFormCreate(Tqt *owner);
// Opens the internet connection when member cards live there or a sync mode
// is set, binding the member data sets (silent on failure).
void OpenInternetConnection(Tqt *owner);
// Milliseconds waited at most for a started engine to show up (20000).
constexpr int kEngineWaitMs = 20000;
// While the engine's process runs (creating the database on a slow
// computer, recovering after a power cut), the wait goes on up to this many
// milliseconds.
constexpr int kEngineRunningWaitMs = 300000;
// Starts of the engine at most in one wait (again when a started one ended).
constexpr int kEngineStarts = 3;
// Milliseconds between two connection attempts while waiting for the engine.
constexpr int kEnginePollMs = 200;

namespace startup {
// Asks whether the local engine answers: the process runs and a connection
// with the given text opens. Tests replace it.
std::function<bool(const QString &connectionString)> &EngineProbe();
// Whether the engine's process of this program folder runs. Tests replace it.
std::function<bool()> &EngineRuns();
// Waits until the engine answers (a server that refuses the login once the
// engine is set up answers too), trying every kEnginePollMs while the
// waiting window shows `title` and `text` with a moving indicator: at most
// kEngineRunningWaitMs, and kEngineWaitMs after the last start while the
// engine does not run. `startEngine`, when given, starts it when it does
// not run (again, up to kEngineStarts, when one that ran has ended). The
// event loop runs (the window paints) but takes no input. True when the
// engine answered in time. `onTick` (tests) runs after each try. An engine
// that ended and left why it cannot serve in the folder's lock file (its
// server could not start) ends the wait as soon as no start is left, with
// that in *failure; one that found its port held by another program ends it
// at once, since starting it again changes nothing.
bool WaitForEngine(const QString &connectionString, const QString &title, const QString &text,
                   const std::function<void(QWidget *window)> &onTick = {},
                   const std::function<void()> &startEngine = {}, localengine::EngineFailure *failure = nullptr);

// The waiting window of the start: a title, a text and a moving indicator,
// modal for the whole program. Made and shown by the first WaitingWindow
// alive (and closed when that one ends); later ones show their own title
// and text in the same window. Message boxes come over it.
class WaitingWindow {
public:
    WaitingWindow(const QString &title, const QString &text);
    ~WaitingWindow();
    WaitingWindow(const WaitingWindow &) = delete;
    WaitingWindow &operator=(const WaitingWindow &) = delete;
    QWidget *Window() const;

private:
    bool m_made;
};
// The waiting window now showing, or nullptr.
QWidget *ShownWaitingWindow();
}  // namespace startup
