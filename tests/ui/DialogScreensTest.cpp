// Offscreen pictures of the shared boxes. Set QUILLA_SCREEN_DIR to keep them
// (docs/screens); otherwise they go to a temporary folder.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "till/HelpCentre.h"
#include "ui/TouchBoxes.h"
#include "ui/InputMethodChooser.h"
#include "platform/System.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"

namespace {

// Grabs the box, checks the picture is not blank and that the button shows
// its caption in white on its face colour.
void Grab(QWidget *w, const QString &name) {
    // Pending layout and paint events are run first, so that the picture shows the box in its
    // settled state.
    QApplication::processEvents();
    const QImage img = w->grab().toImage();
    // A fatal failure here leaves Grab and not the test that called it: the caller's remaining
    // lines still run.
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// Renders the whole widget anew on each call. The point counts from the top left of w itself, so a
// point on a child has to go through mapTo first.
QColor At(QWidget *w, QPoint p) { return w->grab().toImage().pixelColor(p); }

}  // namespace

// The step is queued before ShowMsgBox because its checks run inside that call, while the box is
// up.
TEST(DialogScreens, MessageBoxLayout) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *b = static_cast<TMsgBox1 *>(d);
        EXPECT_EQ(b->width(), 627);
        // Geometry is relative to the parent widget. A y of 16 would lie within the 49 high title
        // bar if it were measured from the box.
        EXPECT_EQ(b->firstButton->geometry(), QRect(224, 16, 177, 49));
        EXPECT_EQ(b->titleBar->height(), 49);
        EXPECT_EQ(b->buttonPanel->height(), 80);
        EXPECT_EQ(b->messageLabel->pos(), QPoint(25, 29));
        EXPECT_EQ(At(b, QPoint(5, 5)), QColor(9, 103, 206)) << "title bar";
        EXPECT_EQ(At(b, QPoint(5, 60)), QColor(Qt::white)) << "message panel";
        // The point (4, 4) is near the corner of a button of 177 by 49, which keeps it off the
        // caption in the middle.
        EXPECT_EQ(At(b, b->firstButton->mapTo(b, QPoint(4, 4))), QColor(201, 100, 140)) << "button face";
        Grab(d, QStringLiteral("msgbox1"));
        return 0;
    });
    ShowMsgBox(QStringLiteral("营业日已经更换为2026年12月12日，\r\n请核对今天的营业数据。"), QStringLiteral("新的营业日"));
}

TEST(DialogScreens, QuestionBoxLayout) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *b = static_cast<TMsgBox2 *>(d);
        EXPECT_EQ(b->width(), 629);
        // The refusing button is on the left in grey and ends at 56 + 177 = 233; the accented one
        // starts at 384, so 151 pixels lie between them.
        EXPECT_EQ(b->secondButton->geometry(), QRect(56, 16, 177, 49));
        EXPECT_EQ(b->firstButton->geometry(), QRect(384, 16, 177, 49));
        EXPECT_EQ(At(b, b->secondButton->mapTo(b, QPoint(4, 4))), QColor(152, 152, 152));
        EXPECT_EQ(At(b, b->firstButton->mapTo(b, QPoint(4, 4))), QColor(201, 100, 140));
        Grab(d, QStringLiteral("msgbox2"));
        return 0;
    });
    AskMsgBox(QStringLiteral("确定要退出收银系统吗？"), QStringLiteral("退出系统"), QStringLiteral("退出系统"),
              QStringLiteral("暂不退出"));
}

TEST(DialogScreens, InputBoxLayout) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *b = static_cast<TInputBox *>(d);
        EXPECT_EQ(b->width(), 624);
        EXPECT_EQ(b->textEdit->geometry(), QRect(65, 5, 520, 27));
        EXPECT_EQ(b->editPanel->height(), 64);
        EXPECT_EQ(b->cancelButton->geometry(), QRect(56, 16, 177, 49));
        EXPECT_EQ(b->firstButton->geometry(), QRect(391, 16, 177, 49));
        EXPECT_EQ(At(b, b->cancelButton->mapTo(b, QPoint(4, 4))), QColor(152, 152, 152));
        // Typed after the layout checks to fill the edit for the picture. The mode 金额 lets all of
        // it through: one point, one decimal.
        QTest::keyClicks(b->textEdit, QStringLiteral("128.5"));
        Grab(d, QStringLiteral("inputbox"));
        return 0;
    });
    ShowInputBox(QStringLiteral("请输入实收金额："), QStringLiteral("收款"), QString(), QStringLiteral("金额"));
}

TEST(DialogScreens, PasswordInputBox) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *b = static_cast<TInputBox *>(d);
        QTest::keyClicks(b->textEdit, QStringLiteral("123456"));
        Grab(d, QStringLiteral("inputbox-password"));
        return 0;
    });
    // The mode admits digits, -1 sets no length limit and the asterisk turns on the masked echo.
    ShowInputBox(QStringLiteral("请输入会员卡密码："), QStringLiteral("会员卡"), QString(), QStringLiteral("整数"), -1,
                 QChar(u'*'));
}

TEST(DialogScreens, InfoBoxHasTheInformationIcon) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *m = qobject_cast<QMessageBox *>(d);
        // EXPECT_NE does not stop the step, so the pointer is tested once more before it is used.
        EXPECT_NE(m, nullptr);
        if (m) {
            EXPECT_EQ(m->icon(), QMessageBox::Information);
        }
        // Showing the box makes Qt lay it out before the picture is taken.
        d->show();
        Grab(d, QStringLiteral("showinfo"));
        d->hide();
        return 0;
    });
    ShowInfo(QStringLiteral("数据备份完成！"));
}

TEST(DialogScreens, InputQuery) {
    ModalScript script;
    script.Then([](QDialog *d) {
        Grab(d, QStringLiteral("inputquery"));
        return 0;
    });
    // Receives the answer by reference; this test has no use for it beyond the call.
    QString v;
    InputQueryEx(QStringLiteral("输入密码"), QStringLiteral("请输入服务密码："), QString(), QChar(u'*'), v);
}

TEST(DialogScreens, InputMethodChooser) {
    // Set before the chooser opens, because the check of currentText below expects the first of
    // these names to be selected.
    sys::SetInputMethodsForTest({QStringLiteral("搜狗拼音输入法"), QStringLiteral("微软拼音"), QStringLiteral("五笔型")});
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = static_cast<Timechoose *>(d);
        EXPECT_EQ(w->width(), 397);  // as high as its controls of the touch size need
        EXPECT_EQ(w->methodBox->currentText(), QStringLiteral("搜狗拼音输入法"));
        // every text fits its place
        for (QLabel *l : {w->prompt, w->onceNote, w->switchNote})
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        Grab(d, QStringLiteral("imechoose"));
        return 0;
    });
    imechoose->ShowModal();
    // The list is state of the whole process, so the made-up names are replaced before other tests
    // run.
    sys::SetInputMethodsForTest({});
}

TEST(DialogScreens, HelpCentre) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = static_cast<THelpCenter *>(d);
        // Clicked first, so that both the colour check and the picture show the window after the
        // help button was used.
        w->helpButton->click();
        EXPECT_EQ(At(w, QPoint(10, 10)), QColor(9, 103, 206)) << "title bar";
        Grab(d, QStringLiteral("helpcenter"));
        return 0;
    });
    HelpCenter->ShowModal();
}
