/*
 * Runs a form's show, close and key handlers inside Guard, which turns an exception into a message
 * box instead of letting it escape into Qt's event loop. While shown, the form filters the whole
 * application's events, so FormKeyDown sees a key before the focused child does. Hiding the form
 * removes the filter and then runs FormClose.
 */
#include "foundation/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include "platform/Modal.h"
#include "platform/ado/Ado.h"

QString ErrorBoxText(const QString &reason) {
    return QStringLiteral("发生错误！请重新操作...\r\n错误原因:") + reason;
}

void ShowErrorBox(const QString &reason, QWidget *owner) {
    MessageBox(owner, ErrorBoxText(reason), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

// False means the handler threw: it stopped at that point, and what it had already changed stays
// changed.
bool Guard(const std::function<void()> &handler, QWidget *owner) {
    try {
        handler();
        return true;
    } catch (const EDatabaseError &e) {
        ShowErrorBox(e.Message(), owner);
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()), owner);
    } catch (...) {
        ShowErrorBox(QStringLiteral("未知错误"), owner);
    }
    return false;
}

TForm::TForm(QWidget *parent, const QString &name) : QDialog(parent) {
    if (!name.isEmpty()) setObjectName(name);
    setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
}

int TForm::ShowModal() { return modal::RunModal(this); }

void TForm::SetDesignSize(int w, int h) { setFixedSize(w, h); }

void TForm::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    qApp->installEventFilter(this);
    // A show event raised while FormShow is still running does not start FormShow again.
    if (!m_inShow) {
        m_inShow = true;
        Guard([this] { FormShow(); }, this);
        m_inShow = false;
    }
}

void TForm::hideEvent(QHideEvent *e) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(e);
    Guard([this] { FormClose(); }, this);
}

bool TForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Keys for other windows pass through; those sent to the form itself are left to
        // keyPressEvent, which makes the same call.
        if (w && w->window() == this && w != this) {
            auto *ke = static_cast<QKeyEvent *>(event);
            bool swallow = false;
            // If FormKeyDown throws, swallow stays false and the key goes on to the child.
            Guard([&] { swallow = FormKeyDown(ke); }, this);
            if (swallow) return true;
            if (ke->key() == Qt::Key_F4 && (ke->modifiers() & Qt::AltModifier) && swallowAltF4) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm::closeEvent(QCloseEvent *e) {
    // Only a close request from the window system is spontaneous; close() called in code still
    // closes the form.
    if (swallowAltF4 && e->spontaneous()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TForm::keyPressEvent(QKeyEvent *e) {
    bool swallow = false;
    Guard([&] { swallow = FormKeyDown(e); }, this);
    if (swallow) return;
    if (e->key() == Qt::Key_Escape) {
        if (closeOnEsc) reject();
        return;  // QDialog would close on Esc; only windows that ask for it do
    }
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier) && swallowAltF4) return;
    QDialog::keyPressEvent(e);
}
