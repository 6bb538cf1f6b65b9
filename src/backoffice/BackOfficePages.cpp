/*
 * Supplies the building blocks of the back-office pages: shared control styles, a base page with
 * title bar and body, and three ready page kinds. A derived constructor places its controls in
 * Body(), which the base constructor has already created. Sizes that depend on the window are set
 * in resizeEvent, which also stretches a dock panel and the form inside it. The panel and
 * resizeEvent are linked only by the dynamic property "dockTop".
 */
#include "backoffice/BackOfficePages.h"

#include <QPlainTextEdit>
#include <QResizeEvent>

#include "backoffice/BackOfficeShell.h"
#include "ui/SmallServices.h"
#include "ui/TForm.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

namespace bopage {
QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w, int h) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    l->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#1f2937;font-size:16px;}"));
    return l;
}
// The style includes a disabled look, so a page can call setEnabled without restyling the button.
QPushButton *Action(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w, int h) {
    auto *b = touch::MakeButton(parent, name, caption,
                                QStringLiteral("QPushButton{background:#089cef;color:white;border:none;border-radius:4px;"
                                               "font-size:17px;font-weight:600;}"
                                               "QPushButton:pressed{background:#2981ef;}"
                                               "QPushButton:disabled{background:#9fb3c8;}"));
    b->setGeometry(x, y, w, h);
    return b;
}
// The top margin of 14 pixels makes room for the title, which is drawn in the margin and not
// inside the frame.
QString GroupStyle() {
    return QStringLiteral("QGroupBox{background:white;border:1px solid #c9d3df;border-radius:6px;margin-top:14px;"
                          "font-size:16px;font-weight:600;color:#0967ce;}"
                          "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 6px;}");
}
QString ComboStyle() {
    return QStringLiteral("QComboBox{background:white;border:1px solid #c9d3df;border-radius:4px;padding:0 8px;"
                          "font-size:16px;color:#1f2937;}"
                          "QComboBox QAbstractItemView{font-size:16px;}");
}
QString EditStyle() {
    return QStringLiteral("QLineEdit{background:white;border:1px solid #c9d3df;border-radius:4px;padding:0 8px;"
                          "font-size:16px;color:#1f2937;}"
                          "QLineEdit:focus{border:2px solid #0967ce;}");
}
// Returns only after the dialog has closed, since ShowModal blocks. False means that the class
// gave no window or one that is not a TForm; in that case the grey layer has not been shown.
bool OpenDialog(const QString &className, bool layer) {
    auto *f = qobject_cast<TForm *>(EnsureWindow(className));
    if (!f) return false;
    if (layer) background2->show();
    f->ShowModal();
    // The layer is looked up again, as it may have gone while the dialog was open.
    if (layer && background2.Existing()) background2->close();
    return true;
}
}  // namespace bopage

// The page starts without a parent; whoever creates it has to put it into a sheet, which then owns
// it as its Qt parent.
BackOfficePage::BackOfficePage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : QWidget(nullptr), m_shell(shell), m_title(title) {
    setObjectName(QStringLiteral("page_") + title);
    // Without this attribute a QWidget subclass does not paint the background of its style sheet.
    // The type selector below also matches classes derived from BackOfficePage.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("BackOfficePage{background:#eef2f7;}"));
    auto *head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("PageTitle"));
    head->setGeometry(12, 8, 600, 36);
    head->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#0967ce;font-size:20px;font-weight:700;}"));
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("Body"));
    if (!video.isEmpty()) {
        auto *b = touch::MakeButton(this, QStringLiteral("VideoButton"), QStringLiteral("教学视频"),
                                    QStringLiteral("QPushButton{background:white;color:#0967ce;border:1px solid #0967ce;"
                                                   "border-radius:4px;font-size:15px;}"));
        b->setProperty("anchorRight", 110);
        // The x of 0 is provisional: resizeEvent places the button 110 pixels from the right edge,
        // which with its width of 96 leaves a margin of 14.
        b->setGeometry(0, 10, 96, 32);
        connect(b, &QPushButton::clicked, this, [this, video] { Guard([video] { ShowComingSoon(video); }, this); });
    }
}

// The body takes all but the top 50 pixels. A page of 1024 by 700 has a body of 1024 by 650, and a
// panel with dockTop 30 then gets x 4, y 30, width 1016 and height 616.
void BackOfficePage::resizeEvent(QResizeEvent *) {
    m_body->setGeometry(0, 50, width(), height() - 50);
    if (auto *v = findChild<QPushButton *>(QStringLiteral("VideoButton"), Qt::FindDirectChildrenOnly))
        v->move(width() - 110, 10);
    // a docking panel fills the body under its note
    for (QObject *o : m_body->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Only widgets carrying "dockTop" are stretched; other controls in the body keep the
        // geometry their page gave them.
        if (!w || !w->property("dockTop").isValid()) continue;
        const int top = w->property("dockTop").toInt();
        w->setGeometry(4, top, m_body->width() - 8, m_body->height() - top - 4);
        // Every direct child widget is stretched over the whole panel, so a panel should hold
        // nothing but the docked form.
        for (QObject *c : w->children())
            if (auto *docked = qobject_cast<QWidget *>(c)) docked->setGeometry(w->rect());
    }
}

ComingSoonPage::ComingSoonPage(TBackOfficeShell *shell, const QString &title, const QString &video)
    : BackOfficePage(shell, title, video) {
    auto *l = new QLabel(QStringLiteral("该功能即将推出，敬请期待。"), Body());
    l->setObjectName(QStringLiteral("ComingSoon"));
    l->setGeometry(20, 20, 600, 40);
    l->setStyleSheet(QStringLiteral("QLabel{color:#6b7682;font-size:20px;}"));
}

// The panel starts at the top of the body, or 30 pixels down when there is a note of 28 pixels
// above it. Its size is not set here; resizeEvent derives it from "dockTop".
DockPage::DockPage(TBackOfficeShell *shell, const QString &title, const QString &panelName, const QString &note,
                   const QString &video)
    : BackOfficePage(shell, title, video) {
    int top = 0;
    if (!note.isEmpty()) {
        auto *l = new QLabel(note, Body());
        l->setObjectName(QStringLiteral("DockNote"));
        l->setGeometry(8, 0, 700, 28);
        l->setStyleSheet(QStringLiteral("QLabel{color:#eb6907;font-size:15px;}"));
        top = 30;
    }
    m_panel = new QWidget(Body());
    m_panel->setObjectName(panelName);
    m_panel->setProperty("dockTop", top);
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    // The selector by object name keeps the border off the widgets docked inside, so panelName
    // must also be usable as a style sheet identifier.
    m_panel->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid #d5dde8;}").arg(panelName));
}

// Stacks one box for each entry, 96 pixels high at steps of 110: the first at y 10, the next at
// 120, then 230. The body does not scroll, so the list has to fit its height.
DialogButtonsPage::DialogButtonsPage(TBackOfficeShell *shell, const QString &title,
                                     const QVector<PageDialogButton> &buttons, const QString &video)
    : BackOfficePage(shell, title, video) {
    int y = 10;
    for (const PageDialogButton &d : buttons) {
        auto *box = new QWidget(Body());
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(QStringLiteral("QWidget{background:white;border-radius:6px;}"));
        box->setGeometry(10, y, 640, 96);
        auto *t = bopage::Caption(box, d.text, 16, 8, 600, 40);
        t->setWordWrap(true);
        QPushButton *b = bopage::Action(box, d.name, d.caption, 16, 50, 300, 40);
        // The copy lets the handler outlive the buttons vector, to which d is only a reference. An
        // entry without a handler gives a button that does nothing.
        auto click = d.click;
        connect(b, &QPushButton::clicked, this, [this, click] {
            if (click) Guard(click, this);
        });
        y += 110;
    }
}
