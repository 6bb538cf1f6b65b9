#pragma once
// Program start: the create-time checks of the main window and the local
// database connection.
#include <QString>

#include <functional>

class QWidget;

class Tqt;
class EServerNotVerified;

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
QString EngineProgramMissing();
QString ConnectFailed();
QString EngineNotRunning(const QString &exeDir);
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
// Makes sure the engine runs (starting DBSql/LiteSQL and waiting) and opens
// dm.conn. The activation notice comes only when the program folder holds no
// database yet (the first start); with a database the engine is started
// under a short waiting window. False (and terminated) on failure.
bool OpenLocalConnection(Tqt *owner, const QString &connectionString);
// All of Tqt.FormCreate.
void RunFormCreate(Tqt *owner);
// Opens the internet connection when member cards live there or a sync mode
// is set, binding the member data sets (silent on failure).
void OpenInternetConnection(Tqt *owner);
// Milliseconds waited at most after starting the engine (20000).
constexpr int kEngineWaitMs = 20000;
// While the engine's process still runs (a first start creating the database
// on a slow computer), the wait goes on up to this many milliseconds.
constexpr int kEngineCreateWaitMs = 120000;
// Milliseconds between two connection attempts while waiting for the engine.
constexpr int kEnginePollMs = 200;

namespace startup {
// Asks whether the local engine answers: the process runs and a connection
// with the given text opens. Tests replace it.
std::function<bool(const QString &connectionString)> &EngineProbe();
// Whether the engine's process of this program folder runs. Tests replace it.
std::function<bool()> &EngineRuns();
// Waits until the engine answers, at most kEngineWaitMs (kEngineCreateWaitMs
// while the engine's process still runs), trying every
// kEnginePollMs while the waiting window shows `title` and `text` with a
// moving indicator. The event loop runs (the window paints) but takes no
// input. True when the engine answered in time. `onTick` (tests) runs after
// each try.
bool WaitForEngine(const QString &connectionString, const QString &title, const QString &text,
                   const std::function<void(QWidget *window)> &onTick = {});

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
