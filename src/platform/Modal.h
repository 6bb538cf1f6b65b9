#pragma once
// Every modal run of the program goes through RunModal, so tests can answer
// dialogs and message boxes and read what they said.
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QDialog;
class QWidget;

namespace modal {

struct Shown {
    QString className;  // C++ class of the dialog ("QMessageBox", "TMsgBox1", ...)
    QString caption;    // window title
    QString text;       // the message text, for boxes that carry one
};

// Runs the dialog modally and returns its result code. With a test handler
// installed, the handler is called instead of exec().
int RunModal(QDialog *dlg);

// Tests: the handler decides the result of each modal run.
using Handler = std::function<int(QDialog *)>;
void SetHandler(Handler handler);
// Answers the modal runs that no handler takes (test programs: never wait for
// a person).
void SetFallbackHandler(Handler handler);
bool HasHandler();

// Log of every modal run (kept always; tests clear and read it).
const QVector<Shown> &Log();
void ClearLog();

// The message text a box carries for the log (set before RunModal).
void SetText(QDialog *dlg, const QString &text);
QString TextOf(const QDialog *dlg);

// The window that takes the keys when a box opens takes them again when the
// box has closed, as long as it is still on screen: a till without a window
// manager hands the focus back to nobody, and the next key (a scanner's
// digits, a password typed again) would go nowhere.
class KeepActiveWindow {
public:
    KeepActiveWindow();
    ~KeepActiveWindow();
    KeepActiveWindow(const KeepActiveWindow &) = delete;
    KeepActiveWindow &operator=(const KeepActiveWindow &) = delete;

private:
    QPointer<QWidget> m_window;
};

}  // namespace modal

// The buttons of every box a cashier or a manager meets: the program's own
// boxes (ui/TouchBoxes) and the Windows-style ones below share their size,
// big enough for a finger, and their faces: the answer that goes on in the
// accent colour, the way back in grey.
namespace boxlook {
inline constexpr int kButtonWidth = 177;
inline constexpr int kButtonHeight = 49;
inline constexpr int kButtonGap = 24;  // between two buttons side by side
inline constexpr const char *kGoOnFace = "#c9648c";
inline constexpr const char *kGoBackFace = "#989898";
// The style sheet of a box button with face colour `face` (white bold text).
QString ButtonStyle(const char *face);
}  // namespace boxlook

// Windows-style message box ("信息" boxes and yes/no questions), its buttons
// of the touch size above.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

int MessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned flags);
// The usual information box: caption "信息", information icon, OK.
void InfoBox(const QString &text, QWidget *owner = nullptr);
// Yes/No question, caption "信息", question icon, second button default. True on Yes.
bool YesNoBox(const QString &text, QWidget *owner = nullptr);
