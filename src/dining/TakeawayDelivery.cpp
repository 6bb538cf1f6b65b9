/*
 * Collects the phone, address and notes of one takeaway order and leaves them in members such as
 * Phone, Address and PrepaidState. Each change of the phone reopens the customer dataset on the
 * numbers that begin with it, and the current row fills the fields. The hidden label currentPhone
 * holds that row's number and decides whether saving updates a stored customer or inserts a new
 * one. Saving, choosing a handwritten address and the close button each report a sale kind through
 * TakeawaySaleKindTarget before they end the dialog.
 */
#include "dining/TakeawayDelivery.h"
#include "data/TillSession.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Twmxx)

namespace {
// Not the dataset of the customer list window, which uses dmsz->takeawayCustomerList. Both read
// dhxx, but filtering or moving in one leaves the other where it was.
TADODataSet *Customers() { return dm->takeawayCustomers; }

QLabel *FieldCaption(QWidget *parent, const QString &text, int x, int y) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, 110, 48);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    l->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:18px;font-weight:600;padding-right:8px;"));
    return l;
}
}  // namespace

// The fields must be made before the keypad, because buildKeypad raises formOfAddressChoice. The
// grid comes before both and connects ShowCurrentRow, which writes to the fields, so nothing in
// the constructor may move the dataset's row before buildFields has run.
Twmxx::Twmxx() : TForm(nullptr, QStringLiteral("wmxx")) {
    setWindowTitle(QStringLiteral("外卖信息"));
    setWindowFlag(Qt::FramelessWindowHint);
    closeOnEsc = true;
    SetDesignSize(960, 640);
    setStyleSheet(QStringLiteral("Twmxx{background:%1;border:2px solid %2;}").arg(QLatin1String(touch::kPage), QLatin1String(touch::kBlue)));

    buildTitleBar();
    buildCustomerGrid();
    buildFields();
    buildKeypad();
    buildButtons();
}

// The title bar with its close glyph.
void Twmxx::buildTitleBar() {
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 960, 56);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    title = new QLabel(QStringLiteral("外卖顾客信息查询及录入"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(18, 0, 600, 56);
    title->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
    closeButton = touch::MakeButton(titleBar, QStringLiteral("closeButton"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"));
    closeButton->setGeometry(900, 3, 52, 50);  // of the touch size
    OnClick(closeButton, this, [this] { closeClicked(); });
}

// The customers found by the phone.
void Twmxx::buildCustomerGrid() {
    customerGrid = new QTableView(this);
    customerGrid->setObjectName(QStringLiteral("customerGrid"));
    customerGrid->setGeometry(12, 68, 936, 190);
    customerGrid->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:15px;gridline-color:" TOUCH_GRID_LINE ";"
                                            "selection-background-color:" TOUCH_SELECTION ";selection-color:" TOUCH_TEXT ";}"
                                            "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:15px;font-weight:600;border:none;"
                                            "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:4px;}"));
    customerGrid->verticalHeader()->hide();
    customerGrid->horizontalHeader()->setStretchLastSection(true);
    // A tap picks one whole customer. The grid itself is read only; changes are typed into the
    // fields below and written by savePrintClicked.
    customerGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    customerGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    customerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TDataSetModel *model = BindGrid(customerGrid, Customers());
    model->SetColumns({{QStringLiteral("dh"), QStringLiteral("电话号码")},
                       {QStringLiteral("xm"), QStringLiteral("顾客")},
                       {QStringLiteral("cw"), QStringLiteral("称谓")},
                       {QStringLiteral("dz"), QStringLiteral("外卖送餐地址")},
                       {QStringLiteral("bz"), QStringLiteral("顾客常用备注")},
                       {QStringLiteral("yz"), QStringLiteral("顾客语种")},
                       {QStringLiteral("hyk"), QStringLiteral("挂会员卡")},
                       {QStringLiteral("backlist"), QStringLiteral("黑名单")},
                       {QStringLiteral("rqs"), QStringLiteral("加入日期")},
                       {QStringLiteral("jrsj"), QStringLiteral("加入时间")}});
    // The widths pair by position with the ten columns above: 250, the fourth, is for dz. Changing
    // the columns means changing this table and the loop's bound as well.
    connect(Customers(), &TADOQuery::Reloaded, this, [this] {
        static const int widths[] = {118, 70, 56, 250, 150, 76, 76, 60, 90, 150};
        for (int c = 0; c < 10; ++c) customerGrid->setColumnWidth(c, widths[c]);
    });
    // Picking another row replaces what stands in the customer's fields, including the number in
    // currentPhone that the save goes by.
    connect(Customers(), &TADOQuery::CurrentChanged, this, [this] { if (!m_loading) ShowCurrentRow(); });
}

// The phone, the customer and the notes of this delivery.
void Twmxx::buildFields() {
    const QString edit = touch::EditStyle() + QStringLiteral("QLineEdit{font-size:20px;}");
    FieldCaption(this, QStringLiteral("联系电话"), 12, 270);
    phoneEdit = new QLineEdit(this);
    phoneEdit->setObjectName(QStringLiteral("phoneEdit"));
    phoneEdit->setGeometry(122, 270, 300, 48);
    phoneEdit->setMaxLength(20);
    // Of two equal QLineEdit rules the later one wins, so the phone is shown at 26px and not at
    // the 20px of the other fields.
    phoneEdit->setStyleSheet(edit + QStringLiteral("QLineEdit{font-size:26px;font-weight:700;}"));
    touch::DigitInput(phoneEdit);
    touch::HookEdit(phoneEdit, [this](QChar c) {
        // Enter does the same as the save button and is swallowed. PhoneKey would let it through,
        // so it has to be caught before that call.
        if (c == QLatin1Char('\r')) { Guard([this] { savePrintClicked(); }, this); return false; }
        return PhoneKey(c);
    }, nullptr);
    // Listens to the text and not to the keys, so digits from the keypad, typing and deleting all
    // lead to the same lookup.
    GuardedConnect(phoneEdit, &QLineEdit::textChanged, this, [this] { phoneChanged(); });

    FieldCaption(this, QStringLiteral("顾客姓名"), 12, 328);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setGeometry(122, 328, 170, 48);
    nameEdit->setStyleSheet(edit);
    formOfAddressChoice = new QComboBox(this);
    formOfAddressChoice->setObjectName(QStringLiteral("formOfAddressChoice"));
    formOfAddressChoice->setGeometry(298, 328, 124, 48);
    formOfAddressChoice->setEditable(true);
    formOfAddressChoice->addItems({QStringLiteral("先生"), QStringLiteral("小姐"), QStringLiteral("女士"), QStringLiteral("公公"),
                             QStringLiteral("婆婆"), QStringLiteral("小朋友")});
    formOfAddressChoice->setStyleSheet(QStringLiteral("QComboBox{font-size:20px;background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";border-radius:4px;padding-left:8px;}"));
    FieldCaption(this, QStringLiteral("送餐地址"), 12, 386);
    addressEdit = new QLineEdit(this);
    addressEdit->setObjectName(QStringLiteral("addressEdit"));
    addressEdit->setGeometry(122, 386, 826, 48);
    addressEdit->setStyleSheet(edit);
    FieldCaption(this, QStringLiteral("常用要求"), 12, 444);
    usualNoteEdit = new QLineEdit(this);
    usualNoteEdit->setObjectName(QStringLiteral("usualNoteEdit"));
    usualNoteEdit->setGeometry(122, 444, 826, 48);
    usualNoteEdit->setPlaceholderText(QStringLiteral("例：微辣，免油"));
    usualNoteEdit->setStyleSheet(edit);
    FieldCaption(this, QStringLiteral("本单备注"), 12, 502);
    orderNoteEdit = new QLineEdit(this);
    orderNoteEdit->setObjectName(QStringLiteral("orderNoteEdit"));
    orderNoteEdit->setGeometry(122, 502, 826, 48);
    // Of the four text fields below the phone, this alone is limited while typing. Name, address
    // and usual note are cut when they are written to dhxx, and the order note is not stored
    // there.
    orderNoteEdit->setMaxLength(100);
    orderNoteEdit->setPlaceholderText(QStringLiteral("例：请不要按门铃"));
    orderNoteEdit->setStyleSheet(edit);
    for (QLineEdit *e : {nameEdit, addressEdit, usualNoteEdit, orderNoteEdit})
        touch::HookEdit(e, [this](QChar c) {
            if (c == QLatin1Char('\r')) { Guard([this] { savePrintClicked(); }, this); return false; }
            return true;
        }, nullptr);
    // Serves as state and is never shown: empty means that no stored customer is current, and
    // savePrintClicked branches on it.
    currentPhone = new QLabel(this);
    currentPhone->setObjectName(QStringLiteral("currentPhone"));
    currentPhone->hide();
}

// The phone keypad: 1 to 6 / 7 8 9 0 退格.
void Twmxx::buildKeypad() {
    // The caption doubles as the key's value, so the text of the backspace key must stay equal to
    // the one BNumClick compares with.
    const auto press = [this](QPushButton *b) { BNumClick(b->text()); };
    QVector<touch::Key> keys;
    for (int d = 0; d <= 9; ++d) {
        // Lays the digits out in rows of six, with 0 last. Digit 6 gets slot 5, the end of the
        // first row; 7 gets slot 6, column 0 of the second; 0 gets slot 9, column 3, which leaves
        // columns 4 and 5 for the wide backspace key.
        const int slot = d == 0 ? 9 : d - 1;
        keys << touch::Key{QStringLiteral("BNum%1").arg(d), QString::number(d), slot % 6, slot / 6, 1, 1, touch::KeyStyle(), press};
    }
    keys << touch::Key{QStringLiteral("BNumt"), QStringLiteral("退格"), 4, 1, 2, 1, touch::WarnStyle(), press};
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {440, 270, 70, 50, 6, 6}, keys, this);
    // Relies on the buttons coming back in the order of the keys: 0 to 9 were added first, so
    // index d is digit d and index 10 is backspace.
    for (int d = 0; d <= 9; ++d) BNum[d] = made[d];
    BNumt = made[10];
    // the keypad's last row covers the name field's right part; keep them apart
    formOfAddressChoice->raise();
}

// Save and print, and the handwritten address.
void Twmxx::buildButtons() {
    savePrintButton = touch::MakeButton(this, QStringLiteral("savePrintButton"), QStringLiteral("保存外卖顾客信息 并 打印外卖单"), touch::PrimaryStyle());
    savePrintButton->setGeometry(340, 566, 608, 62);
    OnClick(savePrintButton, this, [this] { savePrintClicked(); });
    handwrittenAddressButton = touch::MakeButton(this, QStringLiteral("handwrittenAddressButton"), QStringLiteral("手写外卖地址"), touch::SecondaryStyle());
    handwrittenAddressButton->setGeometry(12, 566, 316, 62);
    OnClick(handwrittenAddressButton, this, [this] { handwrittenAddressClicked(); });
}

// Wipes all results so that nothing of the previous order carries over. The prepaid answer is kept
// apart from ClearCustomer because an order with a handwritten address has such an answer but no
// customer.
void Twmxx::ClearResults() {
    ClearCustomer();
    PrepaidState.clear();
}

void Twmxx::ClearCustomer() {
    Address.clear();
    Phone.clear();
    Contact.clear();
    UsualNote.clear();
    OrderNote.clear();
}

// Accepts the same characters as Tszdhyh::PhoneKey, so a number typed here can also be typed in
// the customer list. The two need to be changed together.
bool Twmxx::PhoneKey(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('/') || key == QLatin1Char('(') ||
           key == QLatin1Char(')') || key == QLatin1Char('-') || key == QLatin1Char('\b') || key == QLatin1Char('\r');
}

// Gives out a reference, so other code can assign the receiver of the sale kind. There is one for
// the whole program, and a later assignment replaces the earlier. Being a local static it is built
// on first use, whatever the order in which other statics are initialised.
std::function<void(const QString &kind)> &TakeawaySaleKindTarget() {
    static std::function<void(const QString &kind)> target;
    return target;
}

void Twmxx::SetSaleKind(const QString &kind) {
    // An empty std::function throws when it is called, so without a receiver the report is simply
    // dropped.
    if (TakeawaySaleKindTarget()) TakeawaySaleKindTarget()(kind);
}

void Twmxx::FormShow() {
    // Clearing the phone emits textChanged; the flag keeps phoneChanged from running a query that
    // the Open below would replace at once.
    m_loading = true;
    phoneEdit->clear();
    orderNoteEdit->clear();
    m_loading = false;
    phoneEdit->setFocus();
    ClearResults();
    Customers()->SetSQL(QStringLiteral("select * from dhxx order by dh ASC"));
    Customers()->Open();
    // The name, address and usual note are not cleared above; they are overwritten here, with
    // empty text when the table has no rows.
    ShowCurrentRow();
}

void Twmxx::FormClose() {
    if (background.Existing()) background->close();
}

void Twmxx::ShowCurrentRow() {
    TADODataSet *ds = Customers();
    // Without a current row every field reads as empty, currentPhone too, so the next save takes
    // the branch for a new customer. The order note is left alone, as it belongs to the order and
    // not to the customer.
    const bool row = ds->Active() && !ds->IsEmpty() && !ds->Eof();
    auto field = [&](const char *name) { return row ? ds->FieldByName(QLatin1String(name)).AsString().trimmed() : QString(); };
    currentPhone->setText(field("dh"));
    nameEdit->setText(field("xm"));
    formOfAddressChoice->setCurrentText(field("cw"));
    addressEdit->setText(field("dz"));
    usualNoteEdit->setText(field("bz"));
}

// Matches from the start of the number, unlike the customer list, which finds the text anywhere.
// Typing 555 looks for 555%, and an empty phone gives %, which brings back all stored numbers. The
// fields are refilled on each change, so details typed before the number are replaced.
void Twmxx::phoneChanged() {
    if (m_loading) return;
    Customers()->SetSQL(QStringLiteral("select * from dhxx where dh like :dh order by dh ASC"));
    QString prefix = phoneEdit->text().trimmed();
    // Backslashes go first, or those added before % and _ would be doubled in their turn.
    prefix.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
    Customers()->Param(QStringLiteral("dh"), prefix + QLatin1Char('%'));
    Customers()->Open();
    ShowCurrentRow();
}

void Twmxx::BNumClick(const QString &caption) {
    if (caption == QStringLiteral("退格")) touch::Backspace(phoneEdit);
    else touch::InjectKey(phoneEdit, caption.at(0));
}

void Twmxx::AskPrepaid() {
    // A true answer stands for the first of the two button texts, 上门收款; false is recorded as 已预付款.
    const bool collect = AskMsgBox(QStringLiteral("本单外卖，顾客是否已经预付款？\r\n一般在外卖平台下单的顾客已预付款，否则上门收款。"),
                                   QStringLiteral("是否已预付款？"), QStringLiteral("上门收款"), QStringLiteral("已预付款"), 0);
    PrepaidState = collect ? QStringLiteral("上门收款") : QStringLiteral("已预付款");
}

void Twmxx::savePrintClicked() {
    const QString known = currentPhone->text().trimmed();
    const QString name = nameEdit->text().trimmed(), title = formOfAddressChoice->currentText().trimmed();
    const QString address = addressEdit->text().trimmed(), usual = usualNoteEdit->text().trimmed();
    // A stored customer is current, and the order runs under that full number and not under what
    // was typed: with 555 entered and 55512 current, Phone becomes 55512.
    if (!known.isEmpty()) {
        if (address.isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写外卖送餐地址。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
            addressEdit->setFocus();
            return;
        }
        TADOQuery q(dm->conn);
        // The flag is read from the table again, so a change made since the list was opened
        // counts. If the row has been deleted meanwhile, no question is asked and the order goes
        // on.
        q.SetSQL(QStringLiteral("select backlist from dhxx where dh=:dh"));
        q.Param(QStringLiteral("dh"), known);
        q.Open();
        if (!q.IsEmpty() && q["backlist"].AsBoolean() &&
            !AskMsgBox(QStringLiteral("该顾客曾经被列入外卖黑名单。\r\n本单是否继续送餐？"), QStringLiteral("黑名单"),
                       QStringLiteral("继续送餐"), QStringLiteral("取消送餐"), 0)) {
            // Refusing the delivery turns the order into 堂食 with the customer's members empty, yet
            // ends the dialog as accepted, where closeClicked ends it as rejected. The prepaid
            // question is not reached.
            ClearCustomer();
            SetSaleKind(QStringLiteral("堂食"));
            accept();
            return;
        }
        Phone = known;
        Address = address;
        // Name and form of address are joined without a space, so 王 and 先生 give 王先生.
        Contact = name + title;
        UsualNote = usual;
        OrderNote = orderNoteEdit->text().trimmed();
        try {  // changes typed into the customer's fields are kept for the next delivery
            TADOQuery u(dm->conn);
            u.SetSQL(QStringLiteral("update dhxx set xm=:xm,cw=:cw,dz=:dz,bz=:bz where dh=:dh"));
            // Only the stored copy is shortened; the members set above keep the full text for this
            // order.
            u.Param(QStringLiteral("xm"), gbk::Cut(name, 10));
            u.Param(QStringLiteral("cw"), gbk::Cut(title, 10));
            u.Param(QStringLiteral("dz"), gbk::Cut(address, 100));
            u.Param(QStringLiteral("bz"), gbk::Cut(usual, 100));
            u.Param(QStringLiteral("dh"), known);
            u.ExecSQL();
        } catch (const EDatabaseError &e) {
            qWarning("delivery: changed customer details not stored (%s); this delivery still uses them", e.what());
        }
    } else {
        // Reached when the last lookup found no number beginning with the typed one, so the phone
        // is taken from the edit and has to be checked for being empty first.
        const QString phone = phoneEdit->text().trimmed();
        if (phone.isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写顾客联系电话。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
            phoneEdit->setFocus();
            return;
        }
        if (address.isEmpty()) {
            MessageBox(this, QStringLiteral("必须填写外卖送餐地址。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
            addressEdit->setFocus();
            return;
        }
        try {
            TADOQuery i(dm->conn);
            // The fixed values for yz, xz and backlist equal those that onAppend sets in the
            // customer list, so customers from both windows look alike. A new default belongs in
            // both places.
            i.SetSQL(QStringLiteral("insert into dhxx (dh,xm,cw,dz,bz,yz,xz,hyk,backlist,rqs,jrsj,pcname,fdid)"
                                    " values (:dh,:xm,:cw,:dz,:bz,:yz,:xz,:hyk,:backlist,:rqs,:jrsj,:pcname,:fdid)"));
            const QDateTime now = qclock::Now();
            i.Param(QStringLiteral("dh"), phone);
            i.Param(QStringLiteral("xm"), gbk::Cut(name, 10));
            i.Param(QStringLiteral("cw"), gbk::Cut(title, 10));
            i.Param(QStringLiteral("dz"), gbk::Cut(address, 100));
            i.Param(QStringLiteral("bz"), gbk::Cut(usual, 100));
            i.Param(QStringLiteral("yz"), QStringLiteral("国语"));
            i.Param(QStringLiteral("xz"), QStringLiteral("手工录入"));
            i.Param(QStringLiteral("hyk"), QString());
            i.Param(QStringLiteral("backlist"), 0);
            i.Param(QStringLiteral("rqs"), now.toString(QStringLiteral("yyyyMMdd")));
            i.Param(QStringLiteral("jrsj"), now);
            i.Param(QStringLiteral("pcname"), Session().TillName);
            i.Param(QStringLiteral("fdid"), Session().StoreId);
            i.ExecSQL();
        } catch (const EDatabaseError &e) {
            qWarning("delivery: new customer not stored (%s); this delivery still uses the typed details", e.what());
        }
        // A failed insert also gets here, as the catch only logs it: the order does not depend on
        // the customer being stored.
        Phone = phone;
        Address = address;
        Contact = name + title;
        UsualNote = usual;
        OrderNote = orderNoteEdit->text().trimmed();
    }
    // Asked before the sale kind is reported and the dialog ends, so PrepaidState is already
    // filled when either takes effect.
    AskPrepaid();
    SetSaleKind(QStringLiteral("外卖"));
    accept();
}

// Neither reads the fields nor touches dhxx: the address is written by hand, so the order leaves
// with empty customer members and just the prepaid answer.
void Twmxx::handwrittenAddressClicked() {
    ClearCustomer();
    AskPrepaid();
    SetSaleKind(QStringLiteral("外卖"));
    accept();
}

// Undoes the choice of takeaway by reporting 堂食 and ends the dialog as rejected, without asking
// about payment.
void Twmxx::closeClicked() {
    ClearCustomer();
    SetSaleKind(QStringLiteral("堂食"));
    reject();
}
