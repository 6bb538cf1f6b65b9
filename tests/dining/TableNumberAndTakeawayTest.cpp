// The table or plate number dialog and the takeaway delivery form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "checkout/CheckoutWindow.h"
#include "data/TillSession.h"
#include "dining/TableNumberDialog.h"
#include "dining/TakeawayDelivery.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"

namespace {
// Sends a press and a release through the event system, so the button reacts as it would to a tap.
void Click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
}  // namespace

// Runs the number dialog against the settings row, which gives the number of digits and the mode.
// The result is read from the session's current table.
class TableNumberTest : public DbTest {
protected:
    // A column name cannot be a bound parameter, so it is spliced into the statement; only the
    // value is bound. Pass column names written in the test, as the callers do.
    void Setting(const char *column, const QString &value) {
        Exec(QStringLiteral("update setall set %1=:v where id='1'").arg(QLatin1String(column)), {{"v", value}});
    }
    // Runs the dialog, presses the keypad captions and reports whether it closed by itself.
    bool Type(const QStringList &keys, QString *prompt = nullptr) {
        bool closed = false;
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *t = qobject_cast<Tths *>(d);
            if (prompt) *prompt = t->prompt->text();
            for (const QString &k : keys) {
                // "00" and "退格" have buttons of their own. Any other caption is turned into an
                // index, so it must be a single digit.
                QPushButton *b = k == QLatin1String("00") ? t->BNumd : k == QStringLiteral("退格") ? t->BNumt : t->BNum[k.toInt()];
                Click(b);
            }
            // Read straight after the last key: a dialog that is hidden by then closed itself
            // because the number was complete. One still open is rejected here, so that ShowModal
            // can return.
            closed = !t->isVisible();
            if (!closed) t->reject();
            return 0;
        });
        ths->ShowModal();
        return closed;
    }
};

// Lengths 2 and 3 are taken as set; an empty setting and 5 both fall back to 3 digits, which the
// prompt shows too. With two digits, 1 and "00" give 10: the first zero completes the number and
// the second is not added.
TEST_F(TableNumberTest, DigitCountDecidesWhenTheNumberIsComplete) {
    const struct {
        const char *thmss;
        QStringList keys;
        bool closes;
        const char *number;
        const char *prompt;
    } cases[] = {
        {"3", {"1", "2", "3"}, true, "123", "请输入3位数字台/牌号："},
        {"2", {"4", "5"}, true, "45", "请输入2位数字台/牌号："},
        {"", {"1", "2", "3"}, true, "123", "请输入3位数字台/牌号："},
        {"5", {"7", "8"}, false, "", "请输入3位数字台/牌号："},
        {"3", {"1", "00"}, true, "100", "请输入3位数字台/牌号："},   // two zeros by one key
        {"2", {"1", "00"}, true, "10", "请输入2位数字台/牌号："},    // the first zero completes it
        {"3", {"1", "退格", "2", "3", "4"}, true, "234", "请输入3位数字台/牌号："},
    };
    for (const auto &c : cases) {
        Setting("thmss", QString::fromUtf8(c.thmss));
        // Emptied each round, so that the unfinished case can show that no number was stored.
        Session().CurrentTable.clear();
        QString prompt;
        EXPECT_EQ(Type(c.keys, &prompt), c.closes) << c.thmss << c.keys.join(',').toStdString();
        EXPECT_EQ(Session().CurrentTable, QString::fromUtf8(c.number)) << c.thmss << c.keys.join(',').toStdString();
        EXPECT_EQ(prompt, QString::fromUtf8(c.prompt));
    }
    EXPECT_FALSE(Tths::NumberKey(QLatin1Char('a')));
    EXPECT_FALSE(Tths::NumberKey(QLatin1Char('-')));
    EXPECT_TRUE(Tths::NumberKey(QLatin1Char('\b')));
}

TEST_F(TableNumberTest, CancellingTheNumber) {
    Setting("thms", QStringLiteral("台/牌号模式"));
    Session().CurrentTable = QStringLiteral("08");
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(qobject_cast<Tths *>(d)->clearNumberButton);
        EXPECT_TRUE(d->isVisible());  // refused: the dialog stays
        d->reject();                  // Esc keeps the number
        return 0;
    });
    ths->ShowModal();
    // The first entry is the number dialog itself, the second the message box it raised.
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].text, "您使用的是台/牌号模式，必须输入台/牌号。");
    EXPECT_EQ(script.Shown()[1].caption, "信息");
    EXPECT_EQ(Session().CurrentTable, "08");

    // The number is still 08 from the first half. In this mode the same button may clear it, and
    // no message has to be answered.
    Setting("thms", QStringLiteral("自动流水号模式"));
    ModalScript script2;
    script2.Then([&](QDialog *d) {
        Click(qobject_cast<Tths *>(d)->clearNumberButton);
        return 0;
    });
    ths->ShowModal();
    EXPECT_EQ(Session().CurrentTable, "");
}

// Works on three customers: two numbers begin with 138, and the only one beginning with 139 is on
// the blacklist. The sale starts as dine-in, so a switch to takeaway or back can be seen.
class TakeawayTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Customer("13800001111", "李", "先生", "东街1号", 0);
        Customer("13800002222", "王", "女士", "西街2号", 0);
        Customer("13900003333", "赵", "小姐", "南街3号", 1);
        jz->SaleKind = QStringLiteral("堂食");
    }
    void Customer(const char *dh, const char *xm, const char *cw, const char *dz, int black) {
        Exec("insert into dhxx (dh,xm,cw,dz,bz,backlist) values (:dh,:xm,:cw,:dz,'',:b)",
             {{"dh", QString::fromUtf8(dh)}, {"xm", QString::fromUtf8(xm)}, {"cw", QString::fromUtf8(cw)},
              {"dz", QString::fromUtf8(dz)}, {"b", black}});
    }
};

TEST_F(TakeawayTest, KnownCustomerFoundByTheNumbersBeginningAndUpdated) {
    int rowsAfter138 = 0;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Twmxx *>(d);
        Click(w->BNum[1]);
        Click(w->BNum[3]);
        Click(w->BNum[8]);
        rowsAfter138 = w->customerGrid->model()->rowCount();
        // Three digits are enough: the form fills in the first match, and the full number is
        // stored when the form is saved.
        EXPECT_EQ(w->nameEdit->text(), "李");  // the first match is the customer
        w->addressEdit->setText(QString());
        Click(w->savePrintButton);                  // no address: refused
        EXPECT_TRUE(w->isVisible());
        w->addressEdit->setText(QStringLiteral("东街1号2楼"));
        w->nameEdit->setText(QString());       // no name: the form of address alone
        w->orderNoteEdit->setText(QStringLiteral("放门口"));
        Click(w->savePrintButton);
        return 0;
    });
    // Answers are used in the order the boxes appear: first the missing address, then the question
    // about payment. They must be queued before ShowModal, which blocks until the form has closed.
    script.Answer(IDOK);  // the refusal
    script.Answer(0);     // prepaid question: second button "已预付款"
    wmxx->ShowModal();
    EXPECT_EQ(rowsAfter138, 2);
    ASSERT_GE(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[1], "必须填写外卖送餐地址。");
    EXPECT_EQ(wmxx->Phone, "13800001111");
    EXPECT_EQ(wmxx->Address, "东街1号2楼");
    // The contact is the name followed by the form of address, so with the name emptied only 先生 is
    // left.
    EXPECT_EQ(wmxx->Contact, "先生");
    EXPECT_EQ(wmxx->OrderNote, "放门口");
    EXPECT_EQ(wmxx->PrepaidState, "已预付款");
    EXPECT_EQ(jz->SaleKind, "外卖");
    // The corrected address is also written back to the customer's record, not just to this order.
    EXPECT_EQ(Scalar("select dz from dhxx where dh='13800001111'"), "东街1号2楼");
}

TEST_F(TakeawayTest, BlacklistedCustomerCancelledReturnsToDineIn) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Twmxx *>(d);
        w->phoneEdit->setText(QStringLiteral("139"));
        Click(w->savePrintButton);
        return 0;
    });
    // Answering 0 to the blacklist question gives the delivery up: the sale is dine-in again, and
    // neither phone nor address stays behind.
    script.Answer(0);  // "取消送餐"
    wmxx->ShowModal();
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[1], "该顾客曾经被列入外卖黑名单。\r\n本单是否继续送餐？");
    EXPECT_EQ(jz->SaleKind, "堂食");
    EXPECT_TRUE(wmxx->Address.isEmpty());
    EXPECT_TRUE(wmxx->Phone.isEmpty());
}

TEST_F(TakeawayTest, NewCustomerNeedsPhoneAndAddressAndIsRecorded) {
    Exec("delete from dhxx");  // with customers on file the first one is current until a number is typed
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Twmxx *>(d);
        // The save button is pressed three times, each time with one more requirement met. The
        // first two presses show that the phone is asked for before the address.
        Click(w->savePrintButton);  // nothing typed
        w->phoneEdit->setText(QStringLiteral("020-8888(1)"));
        Click(w->savePrintButton);  // no address
        w->nameEdit->setText(QStringLiteral("孙"));
        w->formOfAddressChoice->setCurrentText(QStringLiteral("小朋友"));
        w->addressEdit->setText(QStringLiteral("北街4号"));
        Click(w->savePrintButton);
        return 0;
    });
    script.Answer(IDOK).Answer(IDOK);  // the two refusals
    script.Answer(IDYES);              // "上门收款"
    wmxx->ShowModal();
    const QStringList texts = script.Texts();
    ASSERT_GE(texts.size(), 4);
    // Index 0 is the delivery form itself, so the boxes start at 1.
    EXPECT_EQ(texts[1], "必须填写顾客联系电话。");
    EXPECT_EQ(texts[2], "必须填写外卖送餐地址。");
    EXPECT_EQ(texts[3], "本单外卖，顾客是否已经预付款？\r\n一般在外卖平台下单的顾客已预付款，否则上门收款。");
    EXPECT_EQ(wmxx->Contact, "孙小朋友");
    EXPECT_EQ(wmxx->PrepaidState, "上门收款");
    // One query compares the new customer's row, with the columns the form fills in by itself
    // besides the typed ones: language, origin and till name.
    EXPECT_EQ(Scalar("select xm||cw||'/'||yz||'/'||xz||'/'||pcname from dhxx where dh='020-8888(1)'"), "孙小朋友/国语/手工录入/POS1");
    EXPECT_TRUE(Twmxx::PhoneKey(QLatin1Char('(')));
    EXPECT_FALSE(Twmxx::PhoneKey(QLatin1Char('a')));
}

TEST_F(TakeawayTest, HandwrittenAddressAndClosing) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(qobject_cast<Twmxx *>(d)->handwrittenAddressButton);
        return 0;
    });
    // The address form is skipped, but the payment question is still asked; 0 stands for already
    // paid, as in the first test.
    script.Answer(0);
    wmxx->ShowModal();
    EXPECT_EQ(jz->SaleKind, "外卖");
    EXPECT_TRUE(wmxx->Address.isEmpty());
    EXPECT_EQ(wmxx->PrepaidState, "已预付款");

    ModalScript script2;
    script2.Then([&](QDialog *d) {
        Click(qobject_cast<Twmxx *>(d)->closeButton);
        return 0;
    });
    wmxx->ShowModal();
    // The sale was left as takeaway by the first half, so closing the form has to set it back to
    // dine-in.
    EXPECT_EQ(jz->SaleKind, "堂食");
}
