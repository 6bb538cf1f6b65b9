/*
 * Shows the login window and fills the session with the user who logs in. The constructor builds
 * and connects the controls; FormShow empties the edits and reloads the user names at every
 * showing. A number is typed, or found from a name through chooseUserClicked and userChosen, which
 * put it into userEdit. loginClicked lets password::CheckEntry judge the entry, asks for a new
 * password where one is due, and writes number, name and role to Session just before accept().
 * cancelClicked ends the program instead.
 */
#include "access/Login.h"
#include "data/TillSession.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/Application.h"
#include "data/DataModules.h"
#include "access/NewPassword.h"
#include "access/PasswordEntry.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/StartTimes.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tdl)

namespace {

// The user list opens inside the login window, under the box, instead of in
// a pop-up window of its own: on a till's screen without a compositing
// desktop such a pop-up can show as a black box.
class InWindowCombo : public QComboBox {
public:
    explicit InWindowCombo(QWidget *parent) : QComboBox(parent) {
        // A child of the box's parent, not of the box itself: Qt clips a child to its parent, and
        // the list has to reach below the box. The parent also deletes it.
        m_list = new QListView(parent);
        m_list->setObjectName(QStringLiteral("userListPopup"));
        // Box and list share one model, so names added to the box show up in the list and a row
        // number means the same in both.
        m_list->setModel(model());
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Without focus of its own, a tap on the list leaves the focus where it was.
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setStyleSheet(QStringLiteral(
            "QListView{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:2px solid " TOUCH_PRIMARY ";border-radius:4px;font-size:22px;"
            "outline:0;}"
            "QListView::item{padding:6px 10px;border:none;}"
            "QListView::item:selected{padding:6px 10px;border:none;background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";}"));
        m_list->hide();
        // This view is not the one QComboBox manages, so the work of a pick is done by hand:
        // close, select the row, announce it. setCurrentIndex does not emit activated, and
        // userChosen hangs on that signal; emitting it here also makes a tap on the row already
        // selected count.
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
            const int row = index.row();
            hidePopup();
            setCurrentIndex(row);
            emit activated(row);
        });
    }

    void showPopup() override {
        QWidget *owner = m_list->parentWidget();
        const QPoint at = mapTo(owner, QPoint(0, height() + 2));
        // Applies the style sheet before measuring, so the row height includes its font and
        // padding. The floor of 24 serves when there is no row to measure.
        m_list->ensurePolished();
        const int rowHeight = qMax(m_list->sizeHintForRow(0), 24);
        const int frame = 2 * m_list->frameWidth();
        // The space from the list's top to the window's bottom, less a margin of 4, but at least
        // one row. At the design size the box ends at 146 + 54 = 200, the list starts at 202, and
        // 600 - 202 - 4 = 394 is left.
        const int room = qMax(rowHeight + frame, owner->height() - at.y() - 4);
        // An empty list still opens one row high, and more than six names scroll. With rows of 44
        // and a frame of 4 in all, twenty users give 6 * 44 + 4 = 268, which fits into the 394.
        const int rows = qBound(1, count(), 6);
        m_list->setGeometry(at.x(), at.y(), width(), qMin(rows * rowHeight + frame, room));
        m_list->setCurrentIndex(model()->index(currentIndex(), 0));
        m_list->show();
        // The keyboard's buttons are created after the list and would otherwise lie on top of it.
        m_list->raise();
    }
    void hidePopup() override { m_list->hide(); }

private:
    QListView *m_list;
};

// Draws the banner in code, with no image file to load. The circles are placed from the right edge
// and the mark is centred in the height, so both follow the size asked for: at a height of 130 the
// mark starts at (130 - 76) / 2 = 27.
QPixmap Banner(int w, int h) {
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(9, 103, 206));
    g.setColorAt(1, QColor(4, 60, 128));
    p.fillRect(pm.rect(), g);
    // soft circles on the right
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(QPointF(w - 90, 20), 150, 150);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(w - 230, h + 30), 110, 110);
    // logo mark: a rounded square with a till receipt
    const QRectF mark(44, (h - 76) / 2.0, 76, 76);
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(mark, 16, 16);
    p.setBrush(QColor(9, 103, 206));
    p.drawRoundedRect(QRectF(mark.x() + 22, mark.y() + 14, 32, 44), 4, 4);
    p.setBrush(QColor(255, 255, 255));
    // Three lines of print, 22, 32 and 42 below the top of the mark and 3 high, so they stay
    // within the receipt, which reaches from 14 to 58.
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(mark.x() + 28, mark.y() + 22 + i * 10, 20, 3));
    p.setBrush(QColor(242, 154, 56));
    p.drawEllipse(QPointF(mark.right() - 16, mark.bottom() - 16), 9, 9);
    // title
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    // The title sits on the bottom of its box and the line below hangs from the top of the next:
    // at a height of 130 the first ends at 80.6 and the second starts at 83.2, so they cannot
    // touch.
    p.drawText(QRectF(140, 0, w - 160, h * 0.62), Qt::AlignLeft | Qt::AlignBottom, app::Title());
    f.setPixelSize(17);
    f.setBold(false);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRectF(142, h * 0.64, w - 160, 30), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("QUILLA POS"));
    return pm;
}

}  // namespace

// The window is laid out for a touch screen of 1024 x 768: the banner, the
// user number and password side by side, the password keyboard (every
// character a password may hold) across the window, then 取消 and 登录系统.
namespace {
constexpr int kWidth = 787, kHeight = 600, kBannerH = 130;
// Each band starts below the one before: fields 146 + 54 = 200, keys from 216, buttons 482 + 64 =
// 546, and the info bar from 560 down to 600.
constexpr int kFieldsY = 146, kFieldH = 54, kKeysY = 216, kActionsY = 482, kInfoY = 560;
}  // namespace

Tdl::Tdl(QWidget *parent) : TForm(parent, QStringLiteral("dl")) {
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetDesignSize(kWidth, kHeight);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#dl{background:%1;border:1px solid " TOUCH_PRIMARY ";}").arg(QLatin1String(touch::kPage)));

    // The order counts: ConnectHandlers needs the edits and buttons from BuildFields, and
    // FormCreate rounds cancelKey, which BuildKeypad makes.
    BuildFields();
    BuildKeypad();
    BuildInfoBar();
    ConnectHandlers();

    KeypadTarget = userEdit;
    FormCreate();
}

// The banner, user and password with their buttons, and "登录系统".
void Tdl::BuildFields() {
    banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setGeometry(0, 0, kWidth, kBannerH);
    banner->setPixmap(Banner(kWidth, kBannerH));

    userCaption = new QLabel(QStringLiteral("用户名"), this);
    userCaption->setObjectName(QStringLiteral("userCaption"));
    userCaption->setGeometry(40, kFieldsY, 90, kFieldH);
    userEdit = new QLineEdit(this);
    userEdit->setObjectName(QStringLiteral("userEdit"));
    userEdit->setGeometry(138, kFieldsY, 170, kFieldH);
    chooseUserButton = touch::MakeButton(this, QStringLiteral("chooseUserButton"), QStringLiteral("选择"), touch::SecondaryStyle());
    chooseUserButton->setGeometry(314, kFieldsY, 72, kFieldH);
    userList = new InWindowCombo(this);
    userList->setObjectName(QStringLiteral("userList"));
    // The same rectangle as userEdit: the list covers the edit while names are being chosen and is
    // hidden otherwise.
    userList->setGeometry(138, kFieldsY, 170, kFieldH);
    userList->setFocusPolicy(Qt::NoFocus);
    userList->setStyleSheet(QStringLiteral(
        "QComboBox{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:2px solid " TOUCH_PRIMARY ";border-radius:4px;padding:0 10px;"
        "font-size:22px;}"
        "QComboBox::drop-down{width:36px;border:none;}"));
    userList->hide();

    passwordCaption = new QLabel(QStringLiteral("密码"), this);
    passwordCaption->setObjectName(QStringLiteral("passwordCaption"));
    passwordCaption->setGeometry(401, kFieldsY, 90, kFieldH);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(499, kFieldsY, 170, kFieldH);
    forgotButton = touch::MakeButton(this, QStringLiteral("forgotButton"), QStringLiteral("忘记"), touch::SecondaryStyle());
    forgotButton->setGeometry(675, kFieldsY, 72, kFieldH);

    for (QLabel *l : {userCaption, passwordCaption}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(touch::LabelPanelStyle());
    }
    userEdit->setStyleSheet(touch::EditStyle());
    touch::MakePasswordEdit(passwordEdit);

    loginButton = touch::MakeButton(this, QStringLiteral("loginButton"), QStringLiteral("登录系统"), touch::PrimaryStyle());
    loginButton->setGeometry(256, kActionsY, 491, 64);
}

// The password keyboard types into the edit that last had the focus (the
// user number's filter keeps digits only); 取消 ends the program.
void Tdl::BuildKeypad() {
    const QVector<QPushButton *> made = touch::MakePasswordKeyboard(
        this, touch::CentredPasswordKeyboard(kWidth, kKeysY, 66, 58, 6), [this] { return KeypadTarget; }, this);
    // Takes the first ten keys by position, 1 to 9 and then 0, so it depends on the order in which
    // the keyboard returns them.
    key1 = made[0], key2 = made[1], key3 = made[2], key4 = made[3], key5 = made[4];
    key6 = made[5], key7 = made[6], key8 = made[7], key9 = made[8], key0 = made[9];
    // These two are looked up by the object names the keyboard gives its buttons; findChild
    // returns null if no button has that name.
    backspaceKey = findChild<QPushButton *>(QStringLiteral("backspaceButton"));
    clearKey = findChild<QPushButton *>(QStringLiteral("clearButton"));
    cancelKey = touch::MakeButton(this, QStringLiteral("cancelKey"), QStringLiteral("取消"), touch::SecondaryStyle());
    cancelKey->setGeometry(40, kActionsY, 200, 64);
    OnClick(cancelKey, this, [this] { cancelClicked(); });
}

void Tdl::BuildInfoBar() {
    infoBar = new QFrame(this);
    infoBar->setObjectName(QStringLiteral("infoBar"));
    infoBar->setGeometry(0, kInfoY, kWidth, kHeight - kInfoY);
    infoBar->setStyleSheet(QStringLiteral("#infoBar{background:#dde4ed;border-top:1px solid " TOUCH_BORDER ";}"));
    info = new QLabel(QStringLiteral("信息："), infoBar);
    info->setObjectName(QStringLiteral("info"));
    info->setGeometry(20, 0, 740, kHeight - kInfoY);
    info->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:15px;background:transparent;}"));
}

void Tdl::ConnectHandlers() {
    // A key is dropped only on a plain false from the handler: `keep` stays true if Guard returns
    // before the handler has finished.
    touch::HookEdit(
        userEdit, [this](QChar k) { bool keep = true; Guard([&] { keep = userKeyPress(k); }, this); return keep; },
        [this] { editEntered(userEdit); });
    touch::HookEdit(
        passwordEdit, [this](QChar k) { bool keep = true; Guard([&] { keep = passwordKeyPress(k); }, this); return keep; },
        [this] { editEntered(passwordEdit); });
    OnClick(chooseUserButton, this, [this] { chooseUserClicked(); });
    // activated comes from a user's pick and not from setCurrentIndex, so selecting the first name
    // in FormShow starts no lookup and leaves the number empty.
    GuardedConnect(userList, qOverload<int>(&QComboBox::activated), this, [this] { userChosen(); });
    OnClick(forgotButton, this, [this] { forgotClicked(); });
    OnClick(loginButton, this, [this] { loginClicked(); });
}

void Tdl::FormCreate() {
    for (QWidget *w : QList<QWidget *>{passwordCaption, userCaption, loginButton, cancelKey})
        touch::RoundCorners(w, 4, 4);
}

void Tdl::FormShow() {
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    userEdit->clear();
    passwordEdit->clear();
    userEdit->setFocus();
    KeypadTarget = userEdit;

    // The window may have been left with the list open, so each showing goes back to typing a
    // number, and the button's text is set to match.
    userList->hidePopup();
    userList->hide();
    chooseUserButton->setText(QStringLiteral("选择"));
    userList->clear();
    try {
        TADOQuery q(dm->conn);
        // Sorted by number although only names are shown. Users who share a name appear once each,
        // and userChosen sorts that case out.
        q.SetSQL(QStringLiteral("select username from kcuser order by bh"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) userList->addItem(q.FieldByName(QStringLiteral("username")).AsString().trimmed());
    } catch (const EDatabaseError &e) {
        // the list stays as far as it got
        qWarning("login: user list incomplete (%s); a user number can still be typed", e.what());
    }
    if (userList->count() > 0) userList->setCurrentIndex(0);
    starttimes::Mark("login window shown");
}

bool Tdl::FormKeyDown(QKeyEvent *e) {
    return e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier);
}

void Tdl::editEntered(QLineEdit *entered) {
    touch::AlphanumericInput(userEdit);
    touch::AlphanumericInput(passwordEdit);
    KeypadTarget = entered;
}

bool Tdl::userKeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::UserNumber, [this] { loginClicked(); });
}

bool Tdl::passwordKeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::Password, [this] { loginClicked(); });
}

void Tdl::chooseUserClicked() {
    // The list's visibility is the only state of this switch. The button names what the next press
    // brings: 输入 while the list is open, 选择 while the edit is.
    if (!userList->isVisible()) {
        userList->show();
        userList->raise();
        userList->showPopup();
        chooseUserButton->setText(QStringLiteral("输入"));
        // An earlier number must not stay behind the list, where it could be used for login while
        // a different name is on show. Until a name is picked the number is empty.
        userEdit->clear();
    } else {
        userList->hidePopup();
        userList->hide();
        chooseUserButton->setText(QStringLiteral("选择"));
        userEdit->clear();
        userEdit->setFocus();
    }
}

void Tdl::userChosen() {
    try {
        TADOQuery q(dm->conn);
        // The list holds names alone, so the number has to be fetched by name, and a name need not
        // be unique.
        q.SetSQL(QStringLiteral("select bh from kcuser where username=:username"));
        q.Param(QStringLiteral("username"), userList->currentText().trimmed());
        q.Open();
        if (q.RecordCount() < 2) {
            q.First();
            // One match fills in the number. No match, for instance a user removed since the list
            // was loaded, empties it, so no other user's number is left there.
            userEdit->setText(q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("bh")).AsString().trimmed());
            passwordEdit->setFocus();
        } else {
            // With two or more matches the name cannot tell which user is meant. The list is put
            // away to uncover the edit, where the number can be typed.
            InfoBox(QStringLiteral("多于1个同名用户，请使用用户编号登录。"), this);
            userList->hidePopup();
            userList->hide();
            chooseUserButton->setText(QStringLiteral("选择"));
        }
    } catch (const EDatabaseError &e) {
        // a failed lookup leaves the edits as they are
        qWarning("login: user lookup by name failed (%s); the edits stay as they are", e.what());
    }
}

// The hint names no password: whoever stands at the till could read it.
QString Tdl::ForgotText() {
    return QStringLiteral("如忘记密码可以联系系统管理员重置；\r\n如忘记系统管理员密码请联系本系统客服重置。");
}

void Tdl::forgotClicked() { InfoBox(ForgotText(), this); }

void Tdl::loginClicked() {
    const QString no = userEdit->text().trimmed();
    const password::Entry entry = password::CheckEntry(this, userEdit, passwordEdit);
    switch (entry) {
    case password::Entry::Missing:
        // The entry is incomplete: the window stays open and the session is untouched.
        return;
    case password::Entry::SuperUser:
        // No row of kcuser is read for the super-user, so name and role are fixed texts. The role
        // is one of the two levels that audit::IsManager accepts.
        Session().UserNo = no;
        Session().UserName = QStringLiteral("超级用户");
        Session().UserRole = QStringLiteral("总经理");
        accept();
        return;
    case password::Entry::NoSuchUser:
        MessageBox(nullptr, QStringLiteral("该员工编号不存在！"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        // The number is what has to be corrected, so the focus goes there; after a wrong password
        // it goes to the password.
        userEdit->setFocus();
        return;
    case password::Entry::WrongPassword:
        InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
        passwordEdit->clear();
        passwordEdit->setFocus();
        return;
    // In both cases the password typed was the right one, so the user's row is read next;
    // MustChange has one more step before the login counts.
    case password::Entry::Ok:
    case password::Entry::MustChange:
        break;
    }
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select * from kcuser where bh=:bh"));
    q.Param(QStringLiteral("bh"), no);
    q.Open();
    q.First();
    // The default password, or one the user never set: a new one first, or no login.
    if (entry == password::Entry::MustChange) {
        // Runs before anything is written to Session, so leaving the window without saving logs
        // nobody in and returns to an empty password.
        TNewPassword change(no, q.FieldByName(QStringLiteral("username")).AsString(), this);
        change.ShowModal();
        if (!change.Saved) {
            passwordEdit->clear();
            passwordEdit->setFocus();
            KeypadTarget = passwordEdit;
            return;
        }
    }
    // The number is taken from the row and not from the edit, so the session carries it as stored.
    // Nothing is trimmed here, so code that compares these values or stores them has to trim them
    // itself, as audit::Record does.
    Session().UserNo = q.FieldByName(QStringLiteral("bh")).AsString();
    Session().UserName = q.FieldByName(QStringLiteral("username")).AsString();
    Session().UserRole = q.FieldByName(QStringLiteral("ygjb")).AsString();
    accept();
}

void Tdl::cancelClicked() {
    // Terminate is told of a planned exit first, while this window is still open. reject() then
    // closes it without a login, and exit(0) makes the event loops that are running return.
    app::Terminate(app::kExitPlanned);
    reject();
    QCoreApplication::exit(0);
}
