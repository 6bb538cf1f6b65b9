/*
 * Logs a user in at the till and, on success, fills UserNo, UserName and UserRole of Session()
 * before the dialog is accepted. The number is typed in RzEdit1 or looked up from a name picked in
 * the user list; either way btloginClick reads it from RzEdit1. The login button and the key
 * filters of both edits share that method. KeypadTarget ties the on-screen keypad to the edits: it
 * points to the one entered last, and digits and backspace go there. FormShow puts the window back
 * to typing mode with empty edits on each showing.
 */
#include "access/Udl.h"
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
#include "data/Defaults.h"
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
        // The list is a child of the combo's parent, not of the combo: a child widget is clipped
        // to its parent, so inside the combo it could not open below the box.
        m_list = new QListView(parent);
        m_list->setObjectName(QStringLiteral("RzComboBox1List"));
        // Shares the combo's own model, so addItem() and clear() on the combo show in the list
        // without copying.
        m_list->setModel(model());
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setStyleSheet(QStringLiteral(
            "QListView{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:2px solid " TOUCH_PRIMARY ";border-radius:4px;font-size:22px;"
            "outline:0;}"
            "QListView::item{padding:6px 10px;border:none;}"
            "QListView::item:selected{padding:6px 10px;border:none;background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";}"));
        m_list->hide();
        // Does by hand what Qt's own pop-up does on a pick. setCurrentIndex() does not emit
        // activated, the signal the login window listens to, so it is emitted here; picking the
        // row that is already current therefore works too. The index is set first because the
        // handler reads currentText().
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
        // Applies the style sheet before measuring, so that the row height below includes its font
        // size and padding.
        m_list->ensurePolished();
        // An empty model gives a size hint of -1; the floor of 24 pixels still yields a usable
        // height.
        const int rowHeight = qMax(m_list->sizeHintForRow(0), 24);
        const int frame = 2 * m_list->frameWidth();
        // The list shows one to six rows and is cut to the space left in the window, less 4
        // pixels, but never below one row. In design coordinates the box ends at 231 + 56 = 287,
        // so the list starts at 289 and room is 581 - 289 - 4 = 288. With rows of 40 and a frame
        // of 4, six rows need 244 and fit.
        const int room = qMax(rowHeight + frame, owner->height() - at.y() - 4);
        const int rows = qBound(1, count(), 6);
        m_list->setGeometry(at.x(), at.y(), width(), qMin(rows * rowHeight + frame, room));
        m_list->setCurrentIndex(model()->index(currentIndex(), 0));
        m_list->show();
        // The password row starts at 303, within the area the list covers, so the list has to be
        // lifted above its sibling widgets.
        m_list->raise();
    }
    void hidePopup() override { m_list->hide(); }

private:
    QListView *m_list;
};

// Paints the header picture back to front: gradient, circles, mark, then text. Each shape covers
// what was drawn before it, so the order of the steps matters.
QPixmap Banner(int w, int h) {
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(9, 103, 206));
    g.setColorAt(1, QColor(4, 60, 128));
    // Fills every pixel first, because a new QPixmap has undefined content.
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
    // Three bars 10 pixels apart, at offsets 22, 32 and 42 from the top of the mark. The slip
    // spans offsets 14 to 58, so the last bar, ending at 45, stays inside it.
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(mark.x() + 28, mark.y() + 22 + i * 10, 20, 3));
    p.setBrush(QColor(242, 154, 56));
    p.drawEllipse(QPointF(mark.right() - 16, mark.bottom() - 16), 9, 9);
    // title
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    // The title sits on the bottom of its box and the line below hangs from the top of its own, so
    // they meet without overlapping: for h = 150 the edges are at 93 and 96.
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

Tdl::Tdl(QWidget *parent) : TForm(parent, QStringLiteral("dl")) {
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetDesignSize(787, 581);
    swallowAltF4 = true;
    setStyleSheet(QStringLiteral("#dl{background:%1;border:1px solid " TOUCH_PRIMARY ";}").arg(QLatin1String(touch::kPage)));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 787, 150);
    Image1->setPixmap(Banner(787, 150));

    RzPanel20 = new QLabel(QStringLiteral("用户名"), this);
    RzPanel20->setObjectName(QStringLiteral("RzPanel20"));
    RzPanel20->setGeometry(40, 231, 100, 56);
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(148, 231, 182, 56);
    FlatButton20 = touch::MakeButton(this, QStringLiteral("FlatButton20"), QStringLiteral("选择"), touch::SecondaryStyle());
    FlatButton20->setGeometry(338, 231, 78, 56);
    // Has the same geometry as RzEdit1 and covers it while shown. RzEdit1 goes on holding the
    // number underneath.
    RzComboBox1 = new InWindowCombo(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setGeometry(148, 231, 182, 56);
    RzComboBox1->setFocusPolicy(Qt::NoFocus);
    RzComboBox1->setStyleSheet(QStringLiteral(
        "QComboBox{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:2px solid " TOUCH_PRIMARY ";border-radius:4px;padding:0 10px;"
        "font-size:22px;}"
        "QComboBox::drop-down{width:36px;border:none;}"));
    RzComboBox1->hide();

    RzPanel1 = new QLabel(QStringLiteral("密码"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(40, 303, 100, 56);
    RzEdit2 = new QLineEdit(this);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    RzEdit2->setGeometry(148, 303, 182, 56);
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("忘记"), touch::SecondaryStyle());
    FlatButton1->setGeometry(338, 303, 78, 56);

    for (QLabel *l : {RzPanel20, RzPanel1}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(touch::LabelPanelStyle());
    }
    RzEdit1->setStyleSheet(touch::EditStyle());
    touch::MakePasswordEdit(RzEdit2);

    btlogin = touch::MakeButton(this, QStringLiteral("btlogin"), QStringLiteral("登录系统"), touch::PrimaryStyle());
    btlogin->setGeometry(40, 389, 376, 72);

    // Keypad: 1 2 3 / 4 5 6 / 7 8 9 / 退格 0 取消
    QVector<touch::Key> keys = touch::DigitRows([](int d) { return QStringLiteral("BNum%1").arg(d); },
                                                touch::KeyStyle(), [this](QPushButton *b) { BNum1Click(b); });
    keys << touch::Key{QStringLiteral("BNumt"), QStringLiteral("退格"), 0, 3, 1, 1, touch::WarnStyle(),
                       [this](QPushButton *) { BNumtClick(); }}
         << touch::Key{QStringLiteral("BNum0"), QStringLiteral("0"), 1, 3, 1, 1, touch::KeyStyle(),
                       [this](QPushButton *b) { BNum1Click(b); }}
         << touch::Key{QStringLiteral("BNumd"), QStringLiteral("取消"), 2, 3, 1, 1, touch::SecondaryStyle(),
                       [this](QPushButton *) { BNumdClick(); }};
    // The buttons are taken in the order of keys: 0 to 8 are the digits 1 to 9, then come
    // backspace, 0 and cancel. A key added or moved in the list above needs the same change in
    // these assignments.
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {452, 187, 92, 72, 10, 10}, keys, this);
    BNum1 = made[0], BNum2 = made[1], BNum3 = made[2], BNum4 = made[3], BNum5 = made[4];
    BNum6 = made[5], BNum7 = made[6], BNum8 = made[7], BNum9 = made[8];
    BNumt = made[9], BNum0 = made[10], BNumd = made[11];
    // Ordered by value, so that m_digits[d] is the key for digit d, although 0 is the eleventh key
    // on the pad.
    m_digits = {BNum0, BNum1, BNum2, BNum3, BNum4, BNum5, BNum6, BNum7, BNum8, BNum9};
    // BNum1Click reads the digit from this property, not from the caption, so the key's value does
    // not depend on the text it shows.
    for (QPushButton *b : m_digits) b->setProperty("Hint", b->text());

    RzPanel3 = new QFrame(this);
    RzPanel3->setObjectName(QStringLiteral("RzPanel3"));
    RzPanel3->setGeometry(0, 541, 787, 40);
    RzPanel3->setStyleSheet(QStringLiteral("#RzPanel3{background:#dde4ed;border-top:1px solid " TOUCH_BORDER ";}"));
    RzLabel1 = new QLabel(QStringLiteral("信息："), RzPanel3);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(20, 0, 740, 40);
    RzLabel1->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:15px;background:transparent;}"));

    // Handlers
    touch::HookEdit(
        RzEdit1, [this](QChar k) { bool keep = true; Guard([&] { keep = RzEdit1KeyPress(k); }, this); return keep; },
        [this] { RzEdit1Enter(RzEdit1); });
    touch::HookEdit(
        RzEdit2, [this](QChar k) { bool keep = true; Guard([&] { keep = RzEdit2KeyPress(k); }, this); return keep; },
        [this] { RzEdit1Enter(RzEdit2); });
    OnClick(FlatButton20, this, [this] { FlatButton20Click(); });
    // Uses activated rather than currentIndexChanged, so filling the list and selecting its first
    // row in FormShow start no lookup.
    GuardedConnect(RzComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { RzComboBox1Change(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(btlogin, this, [this] { btloginClick(); });

    KeypadTarget = RzEdit1;
    FormCreate();
}

// Called as the last step of the constructor, because it needs the buttons and m_digits to be in
// place.
void Tdl::FormCreate() {
    QList<QWidget *> round{RzPanel1, RzPanel20, btlogin, BNumt, BNumd};
    for (QPushButton *b : m_digits) round << b;
    for (QWidget *w : round) touch::RoundCorners(w, 4, 4);
}

void Tdl::FormShow() {
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    RzEdit1->clear();
    RzEdit2->clear();
    RzEdit1->setFocus();
    KeypadTarget = RzEdit1;

    // The last showing may have ended with the list open, so the list, the combo and the button's
    // caption all go back to typing mode. Clearing the combo before the query keeps the names from
    // being added twice.
    RzComboBox1->hidePopup();
    RzComboBox1->hide();
    FlatButton20->setText(QStringLiteral("选择"));
    RzComboBox1->clear();
    try {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select username from kcuser order by bh"));
        q.Open();
        // Only names are loaded, so two users with the same name give two equal rows;
        // RzComboBox1Change deals with that when one is picked.
        for (q.First(); !q.Eof(); q.Next()) RzComboBox1->addItem(q.FieldByName(QStringLiteral("username")).AsString().trimmed());
    } catch (const EDatabaseError &e) {
        // the list stays as far as it got
        qWarning("login: user list incomplete (%s); a user number can still be typed", e.what());
    }
    // This only sets what the combo displays. RzEdit1 stays empty until a row is really picked.
    if (RzComboBox1->count() > 0) RzComboBox1->setCurrentIndex(0);
    starttimes::Mark("login window shown");
}

// True for F4 whenever Alt is among the modifiers held, also together with others.
bool Tdl::FormKeyDown(QKeyEvent *e) {
    return e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier);
}

// Both edits are set up whichever was entered; only the keypad target depends on the argument.
void Tdl::RzEdit1Enter(QLineEdit *entered) {
    touch::AlphanumericInput(RzEdit1);
    touch::AlphanumericInput(RzEdit2);
    KeypadTarget = entered;
}

// Filters by the rules for user numbers, where RzEdit2KeyPress uses those for passwords. Both hand
// over the login itself as the action the filter may start.
bool Tdl::RzEdit1KeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::UserNumber, [this] { btloginClick(); });
}

bool Tdl::RzEdit2KeyPress(QChar key) {
    return touch::CodeKeyPasses(key, touch::CodeKind::Password, [this] { btloginClick(); });
}

void Tdl::FlatButton20Click() {
    // The combo's visibility is the only record of the mode. The caption names the mode the next
    // tap leads to, and RzEdit1 is emptied in both directions, so a number from one mode is not
    // carried into the other.
    if (!RzComboBox1->isVisible()) {
        RzComboBox1->show();
        RzComboBox1->raise();
        RzComboBox1->showPopup();
        FlatButton20->setText(QStringLiteral("输入"));
        RzEdit1->clear();
    } else {
        RzComboBox1->hidePopup();
        RzComboBox1->hide();
        FlatButton20->setText(QStringLiteral("选择"));
        RzEdit1->clear();
        RzEdit1->setFocus();
    }
}

// Turns the picked name into a user number, since the login goes by number.
void Tdl::RzComboBox1Change() {
    try {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select bh from kcuser where username=:username"));
        q.Param(QStringLiteral("username"), RzComboBox1->currentText().trimmed());
        q.Open();
        // One match fills in its number, and no match empties the box. With two or more, say two
        // users of one name, the name cannot decide who is meant, so the list is put away and the
        // number has to be typed.
        if (q.RecordCount() < 2) {
            q.First();
            RzEdit1->setText(q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("bh")).AsString().trimmed());
            RzEdit2->setFocus();
        } else {
            InfoBox(QStringLiteral("多于1个同名用户，请使用用户编号登录。"), this);
            RzComboBox1->hidePopup();
            RzComboBox1->hide();
            FlatButton20->setText(QStringLiteral("选择"));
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

void Tdl::FlatButton1Click() { InfoBox(ForgotText(), this); }

// Only the outcomes SuperUser and Ok can lead to accept(); Ok leaves the switch and goes on to
// load the user's row. The session is written just before accepting, so a refused login leaves it
// as it was.
void Tdl::btloginClick() {
    const QString no = RzEdit1->text().trimmed();
    switch (password::CheckEntry(this, RzEdit1, RzEdit2)) {
    case password::Entry::Missing:
        return;
    case password::Entry::SuperUser:
        // No kcuser row is read on this path: the number is the one typed, and name and role are
        // fixed texts.
        Session().UserNo = no;
        Session().UserName = QStringLiteral("超级用户");
        Session().UserRole = QStringLiteral("总经理");
        accept();
        return;
    case password::Entry::NoSuchUser:
        MessageBox(nullptr, QStringLiteral("该员工编号不存在！"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        RzEdit1->setFocus();
        return;
    case password::Entry::WrongPassword:
        InfoBox(QStringLiteral("密码不正确，请重新输入！"), this);
        RzEdit2->clear();
        RzEdit2->setFocus();
        return;
    case password::Entry::Ok:
        break;
    }
    // CheckEntry returns only a verdict, so the row is fetched here. The query stays in use to the
    // end, as its fields serve both the new-password window and the session.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select * from kcuser where bh=:bh"));
    q.Param(QStringLiteral("bh"), no);
    q.Open();
    q.First();
    // Still the default password (a new or reset user): a new one first, or no login.
    if (IsDefaultPassword(RzEdit2->text().trimmed())) {
        TNewPassword change(no, q.FieldByName(QStringLiteral("username")).AsString(), this);
        change.ShowModal();
        // Saved decides, not the result of ShowModal(). Without a saved new password the login
        // stops, and the user is back at an empty password box with the keypad pointing to it.
        if (!change.Saved) {
            RzEdit2->clear();
            RzEdit2->setFocus();
            KeypadTarget = RzEdit2;
            return;
        }
    }
    // Takes the number from the stored row rather than from the edit, so the session holds it as
    // the table has it.
    Session().UserNo = q.FieldByName(QStringLiteral("bh")).AsString();
    Session().UserName = q.FieldByName(QStringLiteral("username")).AsString();
    Session().UserRole = q.FieldByName(QStringLiteral("ygjb")).AsString();
    accept();
}

void Tdl::BNum1Click(QPushButton *button) {
    const QString digit = button->property("Hint").toString();
    // The size test comes before at(0), which is out of range for the empty text a button without
    // the property would give.
    if (digit.size() == 1) touch::InjectKey(KeypadTarget, digit.at(0));
}

void Tdl::BNumtClick() { touch::Backspace(KeypadTarget); }

// Cancelling the login ends the program, not just the dialog. exit() acts on event loops already
// running and cannot stop an application loop started later, so app::Terminate is called as well.
void Tdl::BNumdClick() {
    app::Terminate(0);
    reject();
    QCoreApplication::exit(0);
}
