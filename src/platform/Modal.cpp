/*
 * Runs dialogs modally through one funnel that logs each run and lets an installed handler answer
 * in place of the user. MessageBox builds a Qt box from Windows-style flags, stores its text for
 * the log, passes it to RunModal and turns the outcome back into a Windows id; InfoBox and
 * YesNoBox are fixed forms of it. The handlers and the log are plain globals beside the widgets of
 * the GUI thread. A static initialiser at the end sends settings-file problems to InfoBox.
 */
#include "platform/Modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "shared/IniFile.h"

namespace modal {
namespace {
Handler g_handler;
Handler g_fallback;
QVector<Shown> g_log;
}  // namespace

int RunModal(QDialog *dlg) {
    Shown s;
    // OwnedBox has no Q_OBJECT of its own, so its boxes are logged under the name QMessageBox.
    s.className = QString::fromLatin1(dlg->metaObject()->className());
    s.caption = dlg->windowTitle();
    s.text = TextOf(dlg);
    g_log.push_back(s);
    const Handler &handler = g_handler ? g_handler : g_fallback;
    if (handler) {
        // A test answers. The dialog is shown (offscreen) so that its show
        // handler runs as on screen; a dialog closed by the test's clicks
        // gives its own result.
        QPointer<QDialog> guard(dlg);
        // Clears any earlier result, so that a result read after the handler belongs to this run.
        dlg->setResult(0);
        if (!qobject_cast<QMessageBox *>(dlg)) dlg->show();
        int r = handler(dlg);
        if (guard) {
            // A handler that returns 0 leaves the answer to the dialog it closed: a click that
            // runs accept() gives 1 here. A non-zero answer stands as it is, and a dialog the
            // handler deleted is not touched.
            if (r == 0 && !guard->isVisible() && !qobject_cast<QMessageBox *>(dlg)) r = guard->result();
            if (guard->isVisible()) guard->hide();
        }
        return r;
    }
    return dlg->exec();
}

void SetHandler(Handler handler) { g_handler = std::move(handler); }
void SetFallbackHandler(Handler handler) { g_fallback = std::move(handler); }
bool HasHandler() { return g_handler || g_fallback; }
const QVector<Shown> &Log() { return g_log; }
void ClearLog() { g_log.clear(); }
void SetText(QDialog *dlg, const QString &text) { dlg->setProperty("quilla_text", text); }
QString TextOf(const QDialog *dlg) { return dlg->property("quilla_text").toString(); }

KeepActiveWindow::KeepActiveWindow() : m_window(QApplication::activeWindow()) {}

KeepActiveWindow::~KeepActiveWindow() {
    // The QPointer is null if the window was destroyed while the box was up.
    if (m_window && m_window->isVisible() && QApplication::activeWindow() != m_window) m_window->activateWindow();
}

}  // namespace modal

namespace boxlook {
QString ButtonStyle(const char *face) {
    const QColor c{QLatin1String(face)};
    return QStringLiteral(
               "QPushButton{background:%1;color:white;border:none;border-radius:3px;font-size:19px;"
               "font-weight:700;padding:0 12px;}"
               "QPushButton:pressed{background:%2;}")
        .arg(c.name(), c.darker(125).name());
}
}  // namespace boxlook

namespace {
// A box centres on its owner; an owner that is not on screen (the windows of
// the start, before any shows) would put it wherever that owner happens to
// lie, so such a box centres on the screen instead.
class OwnedBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *e) override {
        // The base class sizes and places the box first, so the centring below uses its final
        // width and height.
        QMessageBox::showEvent(e);
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && owner->isVisible() && !owner->isMinimized()) return;
        QScreen *s = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (s) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
};
}  // namespace

int MessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned flags) {
    // Declared before the box and so destroyed after it: the keys go back once the box is gone.
    const modal::KeepActiveWindow keys;
    OwnedBox box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(caption);
    QString shown = text;
    box.setText(shown);
    // The flags pack three choices: bits 0-3 the buttons, bits 4-7 the icon, bit 8 the default
    // button. YesNoBox passes 0x124: Yes/No, question icon, second button.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Kept in the order added, as the default button, the escape button and the returned id are
    // all taken from this list.
    QVector<QPair<QAbstractButton *, int>> buttons;
    auto add = [&](const QString &label, QMessageBox::ButtonRole role, int id) {
        QPushButton *b = box.addButton(label, role);
        b->setMinimumSize(boxlook::kButtonWidth, boxlook::kButtonHeight);
        const bool goesOn = id == IDOK || id == IDYES;
        b->setStyleSheet(boxlook::ButtonStyle(goesOn ? boxlook::kGoOnFace : boxlook::kGoBackFace));
        buttons.push_back(qMakePair(static_cast<QAbstractButton *>(b), id));
    };
    switch (flags & 0xF) {
    case MB_OKCANCEL: add(QStringLiteral("确定"), QMessageBox::AcceptRole, IDOK); add(QStringLiteral("取消"), QMessageBox::RejectRole, IDCANCEL); break;
    case MB_YESNOCANCEL:
        add(QStringLiteral("是(&Y)"), QMessageBox::YesRole, IDYES);
        add(QStringLiteral("否(&N)"), QMessageBox::NoRole, IDNO);
        add(QStringLiteral("取消"), QMessageBox::RejectRole, IDCANCEL);
        break;
    case MB_YESNO: add(QStringLiteral("是(&Y)"), QMessageBox::YesRole, IDYES); add(QStringLiteral("否(&N)"), QMessageBox::NoRole, IDNO); break;
    default: add(QStringLiteral("确定"), QMessageBox::AcceptRole, IDOK); break;
    }
    // buttons side by side stand a finger apart
    if (auto *row = box.findChild<QDialogButtonBox *>(); row && row->layout())
        row->layout()->setSpacing(boxlook::kButtonGap);
    const int def = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons[def].first));
    // Escape counts as the last button: Cancel where there is one, No for Yes/No, OK when it
    // stands alone.
    box.setEscapeButton(buttons.back().first);
    modal::SetText(&box, text);
    box.setProperty("quilla_flags", flags);
    const int r = modal::RunModal(&box);
    if (modal::HasHandler()) {
        // Tests answer with a Windows id (IDYES...) or 0 for the default button.
        if (r == 0) return buttons[def].second;
        return r;
    }
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &b : buttons)
        if (b.first == clicked) return b.second;
    // No listed button was clicked. Even a Yes/No box then gives IDCANCEL, which YesNoBox takes as
    // No because it is not IDYES.
    return (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
}

void InfoBox(const QString &text, QWidget *owner) {
    MessageBox(owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

bool YesNoBox(const QString &text, QWidget *owner) {
    return MessageBox(owner, text, QStringLiteral("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

namespace {
// A settings file that cannot be read or saved is shown to the user once.
const bool g_iniProblemsShown = [] {
    // Runs during static initialisation; the constant exists to make that happen.
    TIniFile::SetProblemHandler([](const QString &text) {
        // A box needs a QApplication: without one the text is not shown.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) InfoBox(text);
    });
    return true;
}();
}  // namespace
