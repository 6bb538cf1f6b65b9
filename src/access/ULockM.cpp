/*
 * Holds a frameless dialog open until the typed code is the installation's master code or the
 * password of the user in Session(). The button and the key filter of the password box share
 * FlatButton1Click, which makes the whole decision. FormShow prepares each showing: it takes the
 * name from the session and empties the box. The session is only read here, so unlocking leaves
 * the same user logged in.
 */
#include "access/ULockM.h"
#include "data/TillSession.h"
#include "ui/GuardedConnect.h"
#include "ui/MainWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "data/DataModules.h"
#include "access/Password.h"
#include "access/SuperUser.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

REGISTER_WINDOW(TLockM)

TLockM::TLockM(QWidget *parent) : TForm(parent, QStringLiteral("LockM")) {
    setWindowTitle(QStringLiteral("锁屏"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetDesignSize(451, 319);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#LockM{background:" TOUCH_WHITE ";border:1px solid " TOUCH_PRIMARY ";}"));

    RzPanel1 = new QLabel(QStringLiteral("锁屏"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 451, 52);
    RzPanel1->setIndent(24);
    RzPanel1->setStyleSheet(
        QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:20px;font-weight:700;}"));

    RzLabel1 = new QLabel(QStringLiteral("本屏膜已经以下人员锁定，请输入密码解锁。"), this);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(30, 66, 391, 40);
    RzLabel1->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:16px;}"));

    RzLabel2 = new QLabel(QStringLiteral("员工："), this);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(40, 116, 80, 48);
    RzLabel3 = new QLabel(this);
    RzLabel3->setObjectName(QStringLiteral("RzLabel3"));
    RzLabel3->setGeometry(120, 116, 290, 48);
    RzLabel3->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_PRIMARY ";font-size:22px;font-weight:700;}"));
    RzLabel4 = new QLabel(QStringLiteral("密码："), this);
    RzLabel4->setObjectName(QStringLiteral("RzLabel4"));
    RzLabel4->setGeometry(40, 174, 80, 52);
    for (QLabel *l : {RzLabel2, RzLabel4}) l->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));

    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(120, 174, 290, 52);
    touch::MakePasswordEdit(RzEdit1);

    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("解锁屏幕"), touch::PrimaryStyle());
    FlatButton1->setGeometry(40, 244, 370, 58);
    touch::RoundCorners(FlatButton1);

    // keep starts as true, so a key is dropped only when RzEdit1KeyPress itself returns false.
    touch::HookEdit(
        RzEdit1, [this](QChar k) { bool keep = true; Guard([&] { keep = RzEdit1KeyPress(k); }, this); return keep; },
        [this] { RzEdit1Enter(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
}

void TLockM::FormShow() {
    // Centres on the main window while that is visible, otherwise on the dialog's screen. move()
    // takes the top-left corner, hence the subtraction: a 451 by 319 window has rect().center() at
    // (225, 159), so a centre of (960, 540) gives the corner (735, 381).
    if (QWidget *main = MainWindow(); main && main->isVisible()) move(main->geometry().center() - rect().center());
    else if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    RzLabel3->setText(Session().UserName);
    RzEdit1->clear();
    RzEdit1->setFocus();
}

// The modifier test looks at one bit, so Alt+Shift+F4 matches too, while F4 alone gives false.
bool TLockM::FormKeyDown(QKeyEvent *e) {
    return e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier);
}

void TLockM::RzEdit1Enter() { touch::AlphanumericInput(RzEdit1); }

bool TLockM::RzEdit1KeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::Password, [this] { FlatButton1Click(); });
}

void TLockM::FlatButton1Click() {
    const QString code = RzEdit1->text().trimmed();
    // An entry of nothing but spaces is empty after trimming and returns here, before NoteFailure
    // and the pause.
    if (code.isEmpty()) {
        InfoBox(QStringLiteral("请输入密码。"), this);
        RzEdit1->setFocus();
        return;
    }
    // Tried before the user check, so it can unlock even when the session holds no user number.
    if (superuser::IsMasterCode(code)) {
        accept();
        return;
    }
    // The password of the user logged in at this till, found by number: two
    // users may share a display name.
    const QString userNo = Session().UserNo.trimmed();
    // With an empty session number CheckUser is not called and the code falls through to the
    // failure steps. A result other than Ok ends there too, whatever its cause.
    if (!userNo.isEmpty() && password::CheckUser(dm->conn, userNo, code) == password::Result::Ok) {
        password::NoteSuccess();
        accept();
        return;
    }
    password::NoteFailure();
    password::PauseAfterFailure(this);
    InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
    RzEdit1->clear();
    RzEdit1->setFocus();
}
