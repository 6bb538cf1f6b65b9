// The cash book: literal search, one write per save, queued dates, the amount keys.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "reports/CashBook.h"
#include "reports/CashBookWindows.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/TouchUi.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include "shared/Clock.h"

using namespace dayfx;

namespace {

// Exercises the cash book functions and its two windows against the database reached through
// dm->conn. The clock is pinned to 12 December 2026, so an entry made by Add carries the date
// 20261212 and Found, which searches that single day, can see it. The session supplies the user
// who is recorded as maker. The window tests work on local dialogs, which a modal script or
// simulated input closes.
class CashBook : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 0)));
        Session().UserName = QStringLiteral("管理员");
        Session().StoreId = QStringLiteral("001");
    }
    void TearDown() override {
        // Replaces the pinned moment with a null date-time, so that 9:30 on 12 December does not
        // outlive the test.
        qclock::SetNow(QDateTime());
        DbTest::TearDown();
    }
    // Starts from NewEntry so that date, maker and till name are filled from the session, then
    // returns what Save returns: the id of the row, which Load and Delete accept.
    int Add(const QString &xm, double je, const QString &lb = QStringLiteral("支出")) {
        cashbook::Entry e = cashbook::NewEntry(Session());
        e.xm = xm;
        e.je = je;
        e.lb = lb;
        return cashbook::Save(dm->conn, Session(), e);
    }
    // Binds whatever names SearchParams hands back, so its map and the placeholders in SearchSql
    // must agree. The text goes in unescaped: treating % and _ as plain characters is left to the
    // two functions under test.
    QStringList Found(const QString &text) {
        TADOQuery q(dm->conn);
        q.SetSQL(cashbook::SearchSql());
        const QVariantMap p = cashbook::SearchParams(QDate(2026, 12, 12), QDate(2026, 12, 12), text);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(QStringLiteral("xm")).AsString().trimmed();
        return out;
    }
};

TEST_F(CashBook, SearchMatchesPercentAndUnderscoreLiterally) {
    Add(QStringLiteral("买米"), 10);
    Add(QStringLiteral("九折_优惠"), 1);
    Add(QStringLiteral("100%纯油"), 2);
    Add(QStringLiteral("abc'); drop table rcsz;--"), 3);
    // An empty search text sets no condition on the name, so all four entries of the day come
    // back.
    EXPECT_EQ(Found(QString()).size(), 4);
    // As a LIKE wildcard, _ would match each of the four names; one hit shows it was taken
    // literally.
    EXPECT_EQ(Found(QStringLiteral("_")), QStringList{QStringLiteral("九折_优惠")});
    EXPECT_EQ(Found(QStringLiteral("%")), QStringList{QStringLiteral("100%纯油")});
    // No stored name holds spaces around 米, so a hit means the search text was trimmed first.
    EXPECT_EQ(Found(QStringLiteral(" 米 ")), QStringList{QStringLiteral("买米")});
    EXPECT_EQ(Found(QStringLiteral("');")).size(), 1);
}

TEST_F(CashBook, SaveInsertsOnceThenUpdatesByIdKeepingDateAndMaker) {
    const int id = Add(QStringLiteral("煤气"), 80);
    ASSERT_GT(id, 0);
    cashbook::Entry e = cashbook::Load(dm->conn, id);
    EXPECT_EQ(e.rqs, QStringLiteral("20261212"));
    EXPECT_EQ(e.czr, QStringLiteral("管理员"));
    EXPECT_EQ(e.pcname, QStringLiteral("POS1"));
    // The clock moves on a day as well, so a date taken from the clock during the update would
    // show up as 20261213 just like the edited one.
    qclock::SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0)));
    e.je = 85.5;
    e.lb = QStringLiteral("收入");
    e.rqs = QStringLiteral("20261213");  // the date never changes by editing
    EXPECT_EQ(cashbook::Save(dm->conn, Session(), e), id);
    // One text covers the whole row: a count of 1 rules out a second insert, and the cast to
    // float8 prints 85.5 without padding zeros.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*)||'|'||max(je)::float8||'|'||max(lb)||'|'||max(rqs) from rcsz")),
              QStringLiteral("1|85.5|收入|20261212"));
    const struct {
        const char *xm;
        double je;
        const char *message;
    } checks[] = {{"", 5, "必须填写收支项目。"}, {"  ", 5, "必须填写收支项目。"}, {"米", 0, "必须填写收支金额。"}, {"米", 5, ""}};
    // An empty message means the entry is accepted. A name of blanks counts as missing, and so
    // does an amount of 0.
    for (const auto &c : checks) {
        cashbook::Entry x;
        x.xm = QString::fromUtf8(c.xm);
        x.je = c.je;
        EXPECT_EQ(cashbook::Check(x), QString::fromUtf8(c.message)) << c.xm;
    }
}

TEST_F(CashBook, SavesAndDeletesQueueTheDateOnlyInModesOneAndThree) {
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        // Without this the counts would add up over the modes: mode 3 would find the 2 rows of
        // mode 1 plus its own 2.
        Exec(QStringLiteral("delete from DataUpload"));
        Session().SyncMode = mode;
        const int id = Add(QStringLiteral("纸"), 3);
        EXPECT_TRUE(cashbook::Delete(dm->conn, Session(), id));
        const QString want = (mode == 1 || mode == 3) ? QStringLiteral("2") : QStringLiteral("0");
        // The two rows are one from the save and one from the delete. Both are queued as 修改 under
        // the date of the entry, not under its id.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from DataUpload where TableName='rcsz' and cz='修改' and bh='20261212'")), want)
            << mode;
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from rcsz")), QStringLiteral("0"));
    }
}

// The key is judged by the text and the caret together. A point needs a digit before it, so it is
// refused at caret 0 of "5"; a zero may not lead "5" or follow a lone "0"; and a third decimal
// blocks digits even at the front of "1.25". Codes 8 and 13, backspace and enter, pass regardless.
TEST_F(CashBook, AmountKeys) {
    const struct {
        const char *text;
        int caret;
        char key;
        bool pass;
    } cases[] = {
        {"", 0, '5', true},     {"", 0, 'a', false},    {"", 0, '-', false},   {"", 0, '.', false},  {"5", 0, '.', false},
        {"5", 1, '.', true},    {"5.1", 3, '.', false}, {"", 0, '0', true},    {"5", 0, '0', false}, {"0", 1, '0', false},
        {"0.", 2, '0', true},   {"10", 2, '0', true},   {"1.25", 4, '3', false}, {"1.25", 0, '3', false},
        {"1.25", 4, 8, true},   {"1.25", 4, 13, true},  {"1.2", 3, '5', true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cashbook::AmountKeyAccepted(QString::fromLatin1(c.text), c.caret, QChar(c.key)), c.pass)
            << c.text << " " << c.caret << " " << c.key;
}

TEST_F(CashBook, ListWindowAddThenEscWritesNothingAndShowsTheDay) {
    Trcsz list;
    TrcszAdd entry;
    RegisterInstance("Trcsz", &list);
    RegisterInstance("TrcszAdd", &entry);
    Add(QStringLiteral("买米"), 120);
    Add(QStringLiteral("卖废品"), 25.5, QStringLiteral("收入"));
    list.FormShow();
    EXPECT_EQ(list.Model->rowCount(), 2);
    // The footer adds both kinds together: 120 of 支出 and 25.5 of 收入 give 145.5, not their
    // difference.
    EXPECT_TRUE(list.Footer->text().contains(QStringLiteral("145.5")));
    {
        // The script has to be in place before the click, because the dialog is filled in and
        // answered while the click is still running.
        ModalScript script;
        script.Then([](QDialog *d) {
            auto *add = static_cast<TrcszAdd *>(d);
            add->itemEdit->setText(QStringLiteral("煤气"));
            add->amountEdit->setText(QStringLiteral("60"));
            add->show();
            QApplication::processEvents();
            const QImage img = add->grab().toImage();
            EXPECT_TRUE(img.save(ScreenDir() + QStringLiteral("/TrcszAdd.png")));
            return int(QDialog::Rejected);  // Esc
        });
        list.addButton->click();
    }
    // Still the two entries from Add: the text typed into the dialog was dropped with it.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from rcsz")), QStringLiteral("2"));
    list.show();
    QApplication::processEvents();
    EXPECT_TRUE(list.grab().toImage().save(ScreenDir() + QStringLiteral("/Trcsz.png")));
    // Both windows are locals, so their registrations must go before they are destroyed.
    RegisterInstance("Trcsz", nullptr);
    RegisterInstance("TrcszAdd", nullptr);
}

// The list and its entry dialog close on Esc and on the close picture of
// their title bars.
TEST_F(CashBook, EscAndTheClosePictureCloseBothWindows) {
    Trcsz list;
    TrcszAdd entry;
    for (QDialog *w : {static_cast<QDialog *>(&list), static_cast<QDialog *>(&entry)}) {
        SCOPED_TRACE(qPrintable(w->objectName()));
        // Each window is opened twice, so closing it must leave it fit to be shown again.
        for (int way = 0; way < 2; ++way) {
            w->show();
            QApplication::setActiveWindow(w);
            QApplication::processEvents();
            ASSERT_TRUE(w->isVisible());
            auto *close = w->findChild<QPushButton *>(QStringLiteral("closeButton"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->text(), QStringLiteral("✕"));
            auto *bar = w->findChild<QLabel *>(QStringLiteral("titleBar"));
            ASSERT_NE(bar, nullptr);
            // geometry() is relative to the parent widget, so this comparison takes the label and
            // the button to be siblings.
            EXPECT_TRUE(bar->geometry().contains(close->geometry())) << "on the title bar";
            EXPECT_GE(close->height(), touch::kTargetSize);
            if (way == 0) {
                // The key goes to the focused child, as a real key press would, and to the window
                // itself when nothing has the focus.
                QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : w;
                QTest::keyClick(focus, Qt::Key_Escape);
            } else {
                close->click();
            }
            QApplication::processEvents();
            EXPECT_FALSE(w->isVisible()) << (way == 0 ? "Esc" : "close picture");
            EXPECT_EQ(w->result(), int(QDialog::Rejected));
            // Keeps a window that failed to close from spoiling the next round.
            w->hide();
        }
    }
}

}  // namespace
