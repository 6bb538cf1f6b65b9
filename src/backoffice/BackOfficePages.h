#pragma once
// The pages of the back-office windows. Each page is one class that both
// shells use; the shell creates it inside a sub-page sheet. A page has a
// title bar, an optional "使用说明：" note with its "教学视频" button, and a
// body the page fills.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class TBackOfficeShell;

class BackOfficePage : public QWidget {
    Q_OBJECT
public:
    // `video`: the name given to "教学视频" ("" no such button).
    BackOfficePage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
    TBackOfficeShell *Shell() const { return m_shell; }
    QWidget *Body() const { return m_body; }
    QString Title() const { return m_title; }
    // Called at every showing of the shell, before the docking.
    virtual void ShellShown() {}

protected:
    void resizeEvent(QResizeEvent *e) override;
    TBackOfficeShell *m_shell;
    QWidget *m_body;
    QString m_title;
};

// Common look of the page controls.
namespace bopage {
QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w, int h = 36);
QPushButton *Action(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w, int h = 48);
QString GroupStyle();
QString ComboStyle();
QString EditStyle();
// Shows a dialog of the window registry modally, over the grey layer
// Tbackground2 when `layer`; false when that window does not exist yet.
bool OpenDialog(const QString &className, bool layer = true);
}  // namespace bopage

// "该功能即将推出，敬请期待。" and nothing else.
class ComingSoonPage : public BackOfficePage {
    Q_OBJECT
public:
    ComingSoonPage(TBackOfficeShell *shell, const QString &title, const QString &video = QString());
};

// A page that docks another unit's form into its panel (`panelName`), with
// an optional line of text above it.
class DockPage : public BackOfficePage {
    Q_OBJECT
public:
    DockPage(TBackOfficeShell *shell, const QString &title, const QString &panelName, const QString &note = QString(),
             const QString &video = QString());
    QWidget *DockPanel() const { return m_panel; }

private:
    QWidget *m_panel;
};

// A page of explanations, each with a button that opens a dialog.
struct PageDialogButton {
    QString name, caption, text;
    std::function<void()> click;
};
class DialogButtonsPage : public BackOfficePage {
    Q_OBJECT
public:
    DialogButtonsPage(TBackOfficeShell *shell, const QString &title, const QVector<PageDialogButton> &buttons,
                      const QString &video = QString());
};

