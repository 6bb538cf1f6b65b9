#pragma once
// Base of every window: a dialog with key preview, the handler guard and the
// optional grey layer chosen by the caller.
#include <QDialog>
#include <QString>
#include <exception>
#include <functional>

class QKeyEvent;

// The error text of the usual error box: "发生错误！请重新操作...\r\n错误原因:" + reason,
// or with what was being done in front ("生成日结算报表" + "时发生错误！...").
QString ErrorBoxText(const QString &reason);
QString ErrorBoxText(const QString &doing, const QString &reason);
// Shows "发生错误！请重新操作...\r\n错误原因:" + reason.
void ShowErrorBox(const QString &reason, QWidget *owner = nullptr);
// The text of the box for an error that stopped a step, the same on every
// screen: a link that is gone says its own text alone (what cannot be done
// now); any other error is the usual error text of its message. The
// database driver's own words of an error told in plain words go to the
// log, never into the box.
QString ErrorBoxTextOf(const std::exception &e);

// Runs a handler; any exception becomes the error box and the program goes on.
// Returns false when the handler threw.
bool Guard(const std::function<void()> &handler, QWidget *owner = nullptr);

class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr, const QString &name = QString());

    // Shows the form modally through RunModal (tests answer it); a form
    // docked in another window's page stands on its own for the run.
    int ShowModal();
    // Called before the form is shown / after it closed (override).
    virtual void FormShow() {}
    virtual void FormClose() {}
    // Key preview: called for every key pressed in the form or its controls.
    // Return true to swallow the key.
    virtual bool FormKeyDown(QKeyEvent *) { return false; }

    bool closeOnEsc = false;      // Esc closes (off unless the window asks)
    bool swallowAltF4 = false;    // Alt+F4 does nothing
    // Design surface size; controls use design coordinates. A fixed window is
    // exactly that size. A maximised window covers its screen and keeps its
    // controls on a w x h surface centred on it (the controls made on the
    // window itself move onto the surface when the window is shown), so it
    // looks the same with or without a window manager.
    enum class Size { Fixed, Maximised };
    void SetDesignSize(int w, int h, Size size = Size::Fixed);
    // The widget that holds the controls at design positions: the centred
    // surface of a maximised window, otherwise the window itself.
    QWidget *DesignSurface();
    // The design size given to SetDesignSize (empty when none was given).
    QSize DesignSize() const { return m_designSize; }

    // Convenience: the modal result a handler sets before closing.
    void SetModalResult(int r) { done(r); }

    void setVisible(bool visible) override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void FitScreen();
    void AdoptControls();

    bool m_inShow = false;
    bool m_moving = false;  // being taken out of its dock: its hiding is no closing
    // The key press FormKeyDown has already seen: a key a control ignores
    // travels up through its parents to the window and is not handled twice.
    const QEvent *m_keySeen = nullptr;
    QSize m_designSize;
    QWidget *m_surface = nullptr;  // maximised windows only
};
