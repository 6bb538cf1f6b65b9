/*
 * Drives the shared message, question and input boxes, the input query and the grey layers behind
 * them, and checks their texts, sizes, keys and answers. A test queues steps or ready answers on a
 * ModalScript and then calls the blocking function; a step runs on the open dialog and copies what
 * it sees into captured locals, which are checked once the call has returned. The script also
 * records the class, caption and text of the dialogs shown. The boxes and layers are global
 * windows used again from call to call, so several tests run calls in a row to show that nothing
 * of the former one is left. The key filter tests skip the modal call and type straight into the
 * shown InputBox.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>

#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/KeyInput.h"
#include "ui/TouchKeyboard.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"

// Readable QString values in failure messages.

namespace {

// Looks the label up by its object name, so a step can measure it without a cast to the box's own
// type. The name has to exist: the result of findChild is used unchecked.
int LabelHeight(QDialog *d) { return d->findChild<QLabel *>(QStringLiteral("messageLabel"))->height(); }

}  // namespace

// Text, title and button caption are trimmed before use. A title or caption with nothing left gets
// the default, so "\t" becomes 操作提示, and the title then gets its leading dot. An empty message
// stays empty.
TEST(MsgBox, TitleButtonAndHeightFollowTheTexts) {
    struct Case {
        const char *text, *title, *button;
        const char *wantTitle, *wantButton, *wantText;
    };
    const Case cases[] = {
        {"", "", "", "·操作提示", "知道了", ""},
        {"  账单已保存  ", "  新的营业日 ", " 好的 ", "·新的营业日", "好的", "账单已保存"},
        {"\r\n请先选择桌台\r\n", "\t", "  ", "·操作提示", "知道了", "请先选择桌台"},
    };
    for (const Case &c : cases) {
        ModalScript script;
        // Filled by the step while the box is open; zero and false are values the checks below
        // reject, so a step that did not run is noticed.
        int labelH = 0, panelH = 0, boxH = 0;
        bool layerShown = false;
        QString title, button;
        script.Then([&](QDialog *d) {
            auto *box = static_cast<TMsgBox1 *>(d);
            labelH = box->messageLabel->height();
            panelH = box->messagePanel->height();
            boxH = box->height();
            title = box->titleLabel->text();
            button = box->firstButton->text();
            layerShown = background3->isVisible();
            // Comes last in the step, because closing the box also hides the grey layer that was
            // just sampled.
            box->firstButton->click();
            return 0;
        });
        ShowMsgBox(QString::fromUtf8(c.text), QString::fromUtf8(c.title), QString::fromUtf8(c.button), 0);
        EXPECT_EQ(title, QString::fromUtf8(c.wantTitle)) << c.text;
        EXPECT_EQ(button, QString::fromUtf8(c.wantButton)) << c.text;
        // Fatal, since the next lines index the first entry.
        ASSERT_EQ(script.Shown().size(), 1);
        EXPECT_EQ(script.Shown()[0].className, QStringLiteral("TMsgBox1"));
        EXPECT_EQ(script.Shown()[0].text, QString::fromUtf8(c.wantText));
        EXPECT_GT(labelH, 0);
        // The label is the part that varies. The message panel adds 61 to it, the title bar has 49
        // and the button panel 80, which makes label + 190; the remaining 3 are fixed as well.
        EXPECT_EQ(boxH, labelH + 193);
        EXPECT_EQ(panelH, labelH + 61);
        EXPECT_TRUE(layerShown) << "the grey layer lies under the box";
        EXPECT_FALSE(background3->isVisible()) << "closing the box closes the layer";
    }
}

TEST(MsgBox, MoreLinesMakeTheBoxTallerByTheLabelsExtraHeight) {
    ModalScript script;
    int one = 0, three = 0, boxOne = 0, boxThree = 0;
    // Two steps for two calls: the first measures the box with one line, the second the box with
    // three.
    script.Then([&](QDialog *d) { one = LabelHeight(d); boxOne = d->height(); return 0; })
        .Then([&](QDialog *d) { three = LabelHeight(d); boxThree = d->height(); return 0; });
    ShowMsgBox(QStringLiteral("一行"));
    ShowMsgBox(QStringLiteral("第一行\r\n第二行\r\n第三行"));
    // The bound is loose on purpose of the font: three lines must be more than twice as high as
    // one, whatever the exact line height is.
    EXPECT_GT(three, one * 2);
    // Comparing differences cancels the fixed parts of the box, so this holds for any font size.
    EXPECT_EQ(boxThree - boxOne, three - one);
    // The message is plain text: markup is shown as typed, not interpreted.
    EXPECT_EQ(MsgBox1->messageLabel->textFormat(), Qt::PlainText);
}

TEST(MsgBox, KindWordIsHiddenAndKeptForUnknownKinds) {
    ModalScript script;
    // The order of the three calls matters. Kind 1 sets the word, the unknown kind 7 must leave it
    // standing, and kind 2 shows that it can still change.
    ShowMsgBox(QStringLiteral("x"), QString(), QString(), 1);
    EXPECT_EQ(MsgBox1->kindLabel->text(), QStringLiteral("错误"));
    ShowMsgBox(QStringLiteral("x"), QString(), QString(), 7);
    EXPECT_EQ(MsgBox1->kindLabel->text(), QStringLiteral("错误"));
    ShowMsgBox(QStringLiteral("x"), QString(), QString(), 2);
    EXPECT_EQ(MsgBox1->kindLabel->text(), QStringLiteral("疑问"));
    // isHidden tells that the label itself was hidden. A check with isVisible would prove nothing
    // here, because it is false for any child of a closed box.
    EXPECT_TRUE(MsgBox1->kindLabel->isHidden());
}

TEST(MsgBox, KeysOfTheOneButtonBox) {
    // Enter and Esc close it; Alt+F4 does not.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        ModalScript script;
        bool closed = false;
        script.Then([&](QDialog *d) {
            QTest::keyClick(d, Qt::Key(key));
            // Sampled right after the key, since after the call has returned the box is closed
            // whatever the key did.
            closed = !d->isVisible();
            return 0;
        });
        ShowMsgBox(QStringLiteral("已保存"));
        EXPECT_TRUE(closed) << key;
    }
    ModalScript script;
    bool open = false;
    // Starts false, so the test passes only if the step ran and found the box still there after
    // Alt+F4.
    script.Then([&](QDialog *d) {
        QTest::keyClick(d, Qt::Key_F4, Qt::AltModifier);
        open = d->isVisible();
        return 0;
    });
    ShowMsgBox(QStringLiteral("已保存"));
    EXPECT_TRUE(open);
}

TEST(AskBox, AnswersByButtonAndKey) {
    using Act = std::function<void(TMsgBox2 *)>;
    struct Case {
        const char *what;
        // What the user does to the open box; it has to close the box by itself, which is checked
        // through closed.
        Act act;
        // The result AskMsgBox must return: true for the first button, false for the second.
        bool want;
    };
    const Case cases[] = {
        {"first button", [](TMsgBox2 *b) { b->firstButton->click(); }, true},
        {"second button", [](TMsgBox2 *b) { b->secondButton->click(); }, false},
        {"Enter", [](TMsgBox2 *b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        {"keypad Enter", [](TMsgBox2 *b) { QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"keypad plus", [](TMsgBox2 *b) { QTest::keyClick(b, Qt::Key_Plus, Qt::KeypadModifier); }, false},
        {"Esc", [](TMsgBox2 *b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
    };
    for (const Case &c : cases) {
        // Answer the previous question with the first button, so a stale
        // answer would show.
        {
            // Lives in a block of its own, so this script is gone before the one for the case is
            // set up.
            ModalScript prev;
            prev.Then([](QDialog *d) { static_cast<TMsgBox2 *>(d)->firstButton->click(); return 0; });
            // The answer left behind is true, so it is the cases wanting false that would expose
            // it. The assertion makes sure that this starting point was reached.
            ASSERT_TRUE(AskMsgBox(QStringLiteral("q"), QString(), QStringLiteral("是"), QStringLiteral("否")));
        }
        ModalScript script;
        bool closed = false;
        script.Then([&](QDialog *d) {
            // The action runs inside the modal call, and the answer it causes comes back as the
            // return value of AskMsgBox below.
            c.act(static_cast<TMsgBox2 *>(d));
            closed = !d->isVisible();
            return 0;
        });
        EXPECT_EQ(AskMsgBox(QStringLiteral("确定要退出系统吗？"), QStringLiteral("退出"), QStringLiteral("退出系统"),
                            QStringLiteral("暂不退出")),
                  c.want)
            << c.what;
        EXPECT_TRUE(closed) << c.what;
        EXPECT_FALSE(background3->isVisible()) << c.what;
    }
}

TEST(AskBox, ButtonCaptionsAndScriptAnswers) {
    ModalScript script;
    QString first, second;
    script.Then([&](QDialog *d) {
        auto *b = static_cast<TMsgBox2 *>(d);
        first = b->firstButton->text();
        second = b->secondButton->text();
        b->secondButton->click();
        return 0;
    });
    // The first caption is blank after trimming and gets the default; the second is empty and
    // stays so.
    EXPECT_FALSE(AskMsgBox(QStringLiteral("继续？"), QString(), QStringLiteral("  "), QString()));
    EXPECT_EQ(first, QStringLiteral("知道了"));
    EXPECT_EQ(second, QString()) << "the second button has no default caption";
    // Scripts of other tests answer the question by code.
    script.Answer(IDYES).Answer(IDOK).Answer(IDNO).Answer(0);
    // The queued answers are used up in order, one per question: IDYES and IDOK count as yes, IDNO
    // and 0 as no.
    EXPECT_TRUE(AskMsgBox(QStringLiteral("a"), QString(), QStringLiteral("是"), QStringLiteral("否")));
    EXPECT_TRUE(AskMsgBox(QStringLiteral("a"), QString(), QStringLiteral("是"), QStringLiteral("否")));
    EXPECT_FALSE(AskMsgBox(QStringLiteral("a"), QString(), QStringLiteral("是"), QStringLiteral("否")));
    EXPECT_FALSE(AskMsgBox(QStringLiteral("a"), QString(), QStringLiteral("是"), QStringLiteral("否")));
    EXPECT_EQ(script.Shown().back().className, QStringLiteral("TMsgBox2"));
}

// ---------------------------------------------------------------- input box

namespace {

// Types into the input box's edit: each character a key click; '<' is
// Backspace. Then returns the edit's text.
struct EditCase {
    // Name of the key filter. An empty or unknown name, such as 其它, lets everything through.
    const char *mode;
    const char *start;  // text before typing
    // A negative value puts the caret at the end, and selLength is then not looked at.
    int selStart;       // caret, or start of the selection
    int selLength;
    // PasteKeys uses the same field as the clipboard text, where '<' has no special meaning.
    const char *keys;
    const char *want;
};

// Puts the edit into the state a row describes, so rows can share one window. The caret is placed
// last because setText moves it to the end and drops the selection. Start 4 with length 1 in
// "12.34" selects the 4.
void Prepare(TInputBox *b, const EditCase &c) {
    b->InputMode = QString::fromUtf8(c.mode);
    b->textEdit->setText(QString::fromUtf8(c.start));
    if (c.selStart < 0) b->textEdit->end(false);
    else if (c.selLength > 0) b->textEdit->setSelection(c.selStart, c.selLength);
    else b->textEdit->setCursorPosition(c.selStart);
}

QString TypeKeys(TInputBox *b, const EditCase &c) {
    Prepare(b, c);
    // One event per character, so that the filter judges each against the text as it stands by
    // then. Characters beyond ASCII have no key that keyClicks could press; they are sent as an
    // unknown key carrying the text, much as an input method would deliver them.
    for (QChar ch : QString::fromUtf8(c.keys)) {
        if (ch == QLatin1Char('<')) QTest::keyClick(b->textEdit, Qt::Key_Backspace);
        else if (ch.unicode() < 128) QTest::keyClicks(b->textEdit, QString(ch));
        else QTest::sendKeyEvent(QTest::Click, b->textEdit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    return b->textEdit->text();
}

// Replaces the content of the application's clipboard and pastes with Ctrl+V, so the text takes
// the way of a real paste through the edit's key handling. Returns what the filter let in.
QString PasteKeys(TInputBox *b, const EditCase &c) {
    Prepare(b, c);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.keys));
    QTest::keyClick(b->textEdit, Qt::Key_V, Qt::ControlModifier);
    return b->textEdit->text();
}

}  // namespace

TEST(InputBox, KeyFilterOfEveryModeTyped) {
    // A refused key leaves the text alone and the next one is tried. In 整数, "007" gives "07": the
    // second 0 is refused after a leading 0, the 7 is not. A 0 typed in front of "12" is refused
    // too. In 金额 a point needs a digit before it, and two decimals block further digits anywhere,
    // even in front of "12.34", unless a selection makes room. In 小数, Backspace leaves "12." as it
    // is but shortens "123" to "12".
    const EditCase cases[] = {
        {"字母", "", -1, 0, "a1B-中z", "aBz"},
        {"字母大写", "", -1, 0, "aB1cD", "BD"},
        {"字母小写", "", -1, 0, "aB1cD", "ac"},
        {"字母数字", "", -1, 0, "a1B-.9", "a1B9"},
        {"整数", "", -1, 0, "00", "0"},
        {"整数", "", -1, 0, "007", "07"},  // a leading 0 refuses 0 only
        {"整数", "12", 0, 0, "0", "12"},
        {"整数", "12", 0, 0, "3", "312"},
        {"整数", "", -1, 0, "1.5a-", "15"},
        {"整数", "120", -1, 0, "<<", "1"},
        {"金额", "", -1, 0, "00", "0"},
        {"金额", "", -1, 0, ".5", "5"},
        {"金额", "", -1, 0, "12.3.4", "12.34"},
        {"金额", "12.3", -1, 0, "4", "12.34"},
        {"金额", "12.34", -1, 0, "9", "12.34"},
        {"金额", "12.34", 0, 0, "9", "12.34"},
        {"金额", "12.34", 2, 0, "9", "12.34"},
        {"金额", "12.34", 4, 1, "5", "12.35"},  // selecting a decimal makes room
        {"金额", "12.34", -1, 0, "<", "12.3"},
        {"金额", "0", -1, 0, ".5", "0.5"},
        {"金额", "0.", -1, 0, "0", "0.0"},
        {"金额", "12", 0, 0, "0", "12"},
        {"金额", "1.5", 1, 2, ".", "1."},      // the point may replace a selected point
        {"小数", "12.", -1, 0, "<", "12."},
        {"小数", "12", 1, 0, "<", "12"},
        {"小数", "123", -1, 0, "<", "12"},
        {"小数", "", -1, 0, "3.14a", "3.14"},
        {"", "", -1, 0, "a1.-中", "a1.-中"},
        {"其它", "", -1, 0, "A b", "A b"},
    };
    ModalScript script;
    TInputBox *b = InputBox;
    // Shown without a modal loop, so the rows can be typed one after another from here; Prepare
    // resets mode, text and caret for each.
    b->show();
    for (const EditCase &c : cases)
        EXPECT_EQ(TypeKeys(b, c), QString::fromUtf8(c.want))
            << c.mode << " start=" << c.start << " keys=" << c.keys;
    b->hide();
}

TEST(InputBox, PastedTextGoesThroughTheSameFilter) {
    // Pasted text is sifted character by character, not taken or refused as a whole. For
    // "12a.3.45" in 金额 the a and the second point drop out and the 5 would be a third decimal,
    // which leaves "12.34". With "56" pasted over the selected 4, the 5 takes its place and the 6
    // no longer fits.
    const EditCase cases[] = {
        {"金额", "", -1, 0, "12a.3.45", "12.34"},
        {"金额", "", -1, 0, ".50", "50"},
        {"金额", "12.34", 4, 1, "56", "12.35"},
        {"整数", "", -1, 0, "abc", ""},
        {"整数", "", -1, 0, "-12", "12"},
        {"字母", "", -1, 0, "Ab-1c 中", "Abc"},
        {"字母大写", "", -1, 0, "Hello", "H"},
        {"字母小写", "", -1, 0, "Hello", "ello"},
        {"字母数字", "", -1, 0, "A-1 b", "A1b"},
        {"小数", "", -1, 0, "1,5", "15"},
        {"", "x", -1, 0, "a\r\nb", "xab"},  // line breaks are not pasted
        {"", "", -1, 0, "可乐", "可乐"},
    };
    ModalScript script;
    TInputBox *b = InputBox;
    b->show();
    for (const EditCase &c : cases)
        EXPECT_EQ(PasteKeys(b, c), QString::fromUtf8(c.want)) << c.mode << " paste=" << c.keys;
    // No context menu and no drops: pasting has no way around the filter.
    EXPECT_EQ(b->textEdit->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(b->textEdit->acceptDrops());
    b->hide();
}

// The first part checks what the ways of leaving the box return, the second that a call's own
// settings reach the edit and that nothing typed earlier is still there.
TEST(InputBox, AnswersAndSettings) {
    struct Case {
        const char *what;
        std::function<void(TInputBox *)> act;
        const char *want;
    };
    const Case cases[] = {
        {"button",
         [](TInputBox *b) {
             // No mode is given, so the blanks do enter the edit; the answer is expected without
             // them.
             QTest::keyClicks(b->textEdit, QStringLiteral(" 12 "));
             b->firstButton->click();
         },
         "12"},
        {"Enter",
         [](TInputBox *b) {
             QTest::keyClicks(b->textEdit, QStringLiteral("88"));
             QTest::keyClick(b->textEdit, Qt::Key_Return);
         },
         "88"},
        {"Esc after typing",
         [](TInputBox *b) {
             // Typed before leaving, to show that an abandoned entry does not come back as the
             // answer.
             QTest::keyClicks(b->textEdit, QStringLiteral("88"));
             QTest::keyClick(b->textEdit, Qt::Key_Escape);
         },
         ""},
        {"取消 after typing",
         [](TInputBox *b) {
             QTest::keyClicks(b->textEdit, QStringLiteral("88"));
             QTest::mouseClick(b->cancelButton, Qt::LeftButton);
         },
         ""},
    };
    for (const Case &c : cases) {
        ModalScript script;
        bool closed = false;
        script.Then([&](QDialog *d) {
            c.act(static_cast<TInputBox *>(d));
            closed = !d->isVisible();
            return 0;
        });
        // Starts true, so the cases that leave by Esc or 取消 need the call to write false into it.
        bool answered = true;
        EXPECT_EQ(
            ShowInputBox(QStringLiteral("请输入人数"), QString(), QString(), QString(), -1, QChar(u' '), &answered),
            QString::fromUtf8(c.want))
            << c.what;
        EXPECT_TRUE(closed) << c.what;
        // The expected flag is derived from the text: the two cases with an answer want a
        // non-empty one, the other two an empty one.
        EXPECT_EQ(answered, !QString::fromUtf8(c.want).isEmpty()) << c.what << ": left without an answer";
    }

    // A new call starts empty, and the settings of the call hold.
    struct Setting {
        // Zero and negative values mean no limit of the box's own; the edit then has 32767, the
        // default of QLineEdit.
        int maxLength;
        // The asterisk masks the entry. A space, a zero character and a tab all leave the echo
        // normal.
        QChar pc;
        int wantMax;
        QLineEdit::EchoMode wantEcho;
    };
    const Setting settings[] = {
        {-1, QChar(u'*'), 32767, QLineEdit::Password},
        {0, QChar(u' '), 32767, QLineEdit::Normal},
        {6, QChar(0), 6, QLineEdit::Normal},
        {4, QChar(u'\t'), 4, QLineEdit::Normal},
    };
    for (const Setting &s : settings) {
        ModalScript script;
        // Starts as a text the check would reject, so an edit that was never read cannot pass for
        // an empty one.
        QString startText = QStringLiteral("?");
        int maxLen = 0;
        QLineEdit::EchoMode echo = QLineEdit::NoEcho;
        QString title, button;
        script.Then([&](QDialog *d) {
            auto *b = static_cast<TInputBox *>(d);
            startText = b->textEdit->text();
            maxLen = b->textEdit->maxLength();
            echo = b->textEdit->echoMode();
            title = b->titleLabel->text();
            button = b->firstButton->text();
            // Ten digits are more than the limits of 4 and 6. They also stay in the shared window,
            // so the next round finds out whether the edit is emptied.
            QTest::keyClicks(b->textEdit, QStringLiteral("1234567890"));
            b->firstButton->click();
            return 0;
        });
        const QString got = ShowInputBox(QStringLiteral("请输入会员卡密码"), QStringLiteral(" 会员卡 "),
                                         QStringLiteral(" 下一步 "), QStringLiteral("整数"), s.maxLength, s.pc);
        EXPECT_EQ(startText, QString());
        EXPECT_EQ(maxLen, s.wantMax);
        EXPECT_EQ(echo, s.wantEcho);
        EXPECT_EQ(title, QStringLiteral("·会员卡"));
        EXPECT_EQ(button, QStringLiteral("下一步"));
        // The edit cuts off what goes beyond the limit: with 6 the answer is "123456", without a
        // limit all ten digits.
        EXPECT_EQ(got, QStringLiteral("1234567890").left(s.wantMax));
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("请输入会员卡密码")});
    }
}

// A box asking for a number takes the digit pad, one asking for letters
// the letter keys; neither passes a key through the input method. The box
// is the same window each time: a mode follows the one before it.
TEST(InputBox, NumberModesTakeTheDigitPadLetterModesTheLetterKeys) {
    ModalScript script;
    TInputBox *b = InputBox;
    // Number and letter modes alternate, so each has to undo the keyboard choice of the mode
    // before it.
    const std::pair<const char *, bool> modes[] = {
        {"金额", true}, {"字母数字", false}, {"整数", true}, {"", false}, {"小数", true}, {"字母", false},
    };
    for (const auto &[mode, digits] : modes) {
        // Fill sets the box up without opening it, which is enough here because the keyboard
        // choice can be read from the edit.
        b->Fill(QStringLiteral("请输入"), QString(), QString(), QString::fromUtf8(mode), -1, QChar(u' '));
        EXPECT_EQ(touchkb::WantsDigits(b->textEdit), digits) << mode;
        // The empty mode is free text and may well take Chinese, so nothing is claimed for it.
        if (*mode) {
            EXPECT_TRUE(keyinput::TakesNoChinese(b->textEdit)) << mode;
        }
    }
    // the input query for a number (a free product code)
    bool digitPad = false;
    script.Then([&digitPad](QDialog *d) {
        digitPad = touchkb::WantsDigits(d->findChild<QLineEdit *>(QStringLiteral("Edit")));
        return 0;
    });
    QString value;
    // The last argument asks for the number entry; the step checks that the query's own edit then
    // wants the digit pad.
    InputQueryEx(QStringLiteral("输入查找条件"), QStringLiteral("请输入四位数开始查找的编号"), QStringLiteral("0001"),
                 QChar(u' '), value, true);
    EXPECT_TRUE(digitPad);
}

TEST(InputBox, KeypadPlusAndAltF4KeepItOpen) {
    ModalScript script;
    bool open = false;
    QString typed;
    // Two entries for two dialogs. This step serves the input box; the keypad plus pressed in it
    // opens a message on top, which takes the IDOK queued after it before the step goes on.
    script.Then([&](QDialog *d) {
              auto *b = static_cast<TInputBox *>(d);
              QTest::keyClicks(b->textEdit, QStringLiteral("12"));
              QTest::keyClick(b->textEdit, Qt::Key_Plus, Qt::KeypadModifier);
              QTest::keyClick(b->textEdit, Qt::Key_F4, Qt::AltModifier);
              // Read after both keys and before the click that is meant to close the box.
              open = b->isVisible();
              typed = b->textEdit->text();
              b->firstButton->click();
              return 0;
          })
        .Answer(IDOK);
    EXPECT_EQ(ShowInputBox(QStringLiteral("数量"), QString(), QString(), QString()), QStringLiteral("12"));
    EXPECT_TRUE(open);
    EXPECT_EQ(typed, QStringLiteral("12")) << "the keypad + types nothing";
    // Shown lists the dialogs in the order they opened: the input box first, then the message from
    // within it.
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].text, QStringLiteral("您按了+"));
}

TEST(InputBox, HeightFollowsTheMessage) {
    ModalScript script;
    int lh = 0, h = 0, panel = 0;
    script.Then([&](QDialog *d) {
        auto *b = static_cast<TInputBox *>(d);
        lh = b->messageLabel->height();
        h = b->height();
        panel = b->messagePanel->height();
        return 0;
    });
    ShowInputBox(QStringLiteral("第一行\r\n第二行"), QString(), QString(), QString());
    // The message panel takes 37 more than the label and the whole box 228 more, so 191 pixels lie
    // outside the panel however many lines the message has.
    EXPECT_EQ(h, lh + 228);
    EXPECT_EQ(panel, lh + 37);
}

TEST(InputQueryEx, OkGivesTheTypedTextCancelKeepsTheDefault) {
    {
        ModalScript script;
        script.Then([](QDialog *d) {
            auto *e = d->findChild<QLineEdit *>(QStringLiteral("Edit"));
            EXPECT_EQ(e->selectedText(), QStringLiteral("abc")) << "the default starts selected";
            EXPECT_EQ(e->echoMode(), QLineEdit::Password);
            EXPECT_EQ(e->maxLength(), 255);
            // The default is still selected, so the first blank typed replaces "abc" and the
            // result holds the typed text alone.
            QTest::keyClicks(e, QStringLiteral(" 8888 "));
            d->findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
            return 0;
        });
        QString value;
        EXPECT_TRUE(InputQueryEx(QStringLiteral("输入密码"), QStringLiteral("请输入服务密码："), QStringLiteral("abc"),
                                 QChar(u'*'), value));
        EXPECT_EQ(value, QStringLiteral(" 8888 ")) << "not trimmed";
        ASSERT_EQ(script.Shown().size(), 1);
        EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("输入密码"));
        EXPECT_EQ(script.Shown()[0].text, QStringLiteral("请输入服务密码："));
    }
    {
        ModalScript script;
        script.Then([](QDialog *d) {
            auto *e = d->findChild<QLineEdit *>(QStringLiteral("Edit"));
            EXPECT_EQ(e->echoMode(), QLineEdit::Normal);
            QTest::keyClicks(e, QStringLiteral("xyz"));
            d->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
            return 0;
        });
        // Neither this old content nor the typed "xyz" survives a cancel: value is set to the
        // default "def". The return value is what tells a cancel from an OK.
        QString value = QStringLiteral("old");
        EXPECT_FALSE(InputQueryEx(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("def"), QChar(u' '), value));
        EXPECT_EQ(value, QStringLiteral("def"));
    }
}

TEST(ShowInfo, InformationBoxCaptionedInfo) {
    ModalScript script;
    // No step or answer is queued; the script still records the box, and that record is all this
    // test needs.
    ShowInfo(QStringLiteral("打印完成"));
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("信息"));
    EXPECT_EQ(script.Shown()[0].text, QStringLiteral("打印完成"));
}

// ---------------------------------------------------------------- buttons of every box

// Every box a cashier or manager meets has buttons a finger hits: the
// Windows-style boxes of each button set, the program's own boxes and the
// input queries, each button at least the touch size, the answer that goes
// on in the accent colour and the way back in grey, and the box within the
// till's screen.
TEST(BoxButtons, EveryBoxHasButtonsOfTheTouchSize) {
    // The colours come from the look's own constants, so a new palette does not need a change
    // here.
    const QColor goOn{QLatin1String(boxlook::kGoOnFace)}, goBack{QLatin1String(boxlook::kGoBackFace)};
    // Captured by reference in the cases of the input query, so it has to outlive the table.
    QString value;
    struct Case {
        const char *what;
        // Opens the box and returns once the script has dealt with it.
        std::function<void()> open;
        // Compared with the button's text as it is, so the mnemonic in 是(&Y) must be written out.
        // The lists belong to the case because a caption can change sides: 知道了 goes on in the
        // one-button box and goes back in the question box.
        QStringList goesOn, goesBack;  // captions
    };
    const Case cases[] = {
        {"信息", [] { InfoBox(QStringLiteral("修改成功，请牢记您的新密码！")); }, {QStringLiteral("确定")}, {}},
        {"确定/取消",
         [] { MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("信息"), MB_OKCANCEL | MB_ICONQUESTION); },
         {QStringLiteral("确定")},
         {QStringLiteral("取消")}},
        {"是/否",
         [] { YesNoBox(QStringLiteral("确认交接班？")); },
         {QStringLiteral("是(&Y)")},
         {QStringLiteral("否(&N)")}},
        {"是/否/取消",
         [] { MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("信息"), MB_YESNOCANCEL | MB_ICONQUESTION); },
         {QStringLiteral("是(&Y)")},
         {QStringLiteral("否(&N)"), QStringLiteral("取消")}},
        {"one-button box", [] { ShowMsgBox(QStringLiteral("x")); }, {QStringLiteral("知道了")}, {}},
        {"question box",
         [] { AskMsgBox(QStringLiteral("x"), QString(), QStringLiteral("添加会员"), QStringLiteral("知道了")); },
         {QStringLiteral("添加会员")},
         {QStringLiteral("知道了")}},
        {"input box",
         [] { ShowInputBox(QStringLiteral("x"), QString(), QString(), QStringLiteral("整数")); },
         {QStringLiteral("确定")},
         {QStringLiteral("取消")}},
        {"password box",
         [] { ShowInputBox(QStringLiteral("x"), QString(), QString(), QStringLiteral("字母数字"), -1, QChar(u'*')); },
         {QStringLiteral("确定")},
         {QStringLiteral("取消")}},
        {"input query",
         [&] { InputQueryEx(QStringLiteral("c"), QStringLiteral("p"), QString(), QChar(u' '), value); },
         {QStringLiteral("确定")},
         {QStringLiteral("取消")}},
        {"code query",
         [&] { InputQueryEx(QStringLiteral("c"), QStringLiteral("p"), QString(), QChar(u'*'), value); },
         {QStringLiteral("确定")},
         {QStringLiteral("取消")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModalScript script;
        int seen = 0;
        script.Then([&](QDialog *d) {
            // Shown and laid out before anything is measured, because visibility, final sizes and
            // the picture depend on it.
            d->show();
            QApplication::processEvents();
            EXPECT_LE(d->width(), 1024);
            EXPECT_LE(d->height(), 740) << "a caption bar may stand above it";
            const QImage picture = d->grab().toImage();
            for (QPushButton *b : d->findChildren<QPushButton *>()) {
                const bool on = c.goesOn.contains(b->text()), back = c.goesBack.contains(b->text());
                // A button with a caption from neither list is passed over. The count of those
                // seen catches the opposite, a listed caption that no button carries.
                if (!on && !back) continue;
                ++seen;
                EXPECT_TRUE(b->isVisible()) << qPrintable(b->text());
                EXPECT_GE(b->width(), boxlook::kButtonWidth) << qPrintable(b->text());
                EXPECT_GE(b->height(), boxlook::kButtonHeight) << qPrintable(b->text());
                // Six pixels in from the left at half height is on the button's face, clear of the
                // corners and of a centred caption.
                EXPECT_EQ(picture.pixelColor(b->mapTo(d, QPoint(6, b->height() / 2))), on ? goOn : goBack)
                    << qPrintable(b->text());
            }
            d->hide();
            return 0;
        });
        c.open();
        EXPECT_EQ(seen, c.goesOn.size() + c.goesBack.size());
    }
}

// Two buttons side by side stand a finger apart.
TEST(BoxButtons, ButtonsSideBySideStandApart) {
    ModalScript script;
    int gap = 0;
    script.Then([&](QDialog *d) {
        d->show();
        QApplication::processEvents();
        QRect yes, no;
        // Whatever is not the yes button is taken for the no button, which works because this box
        // has exactly two.
        for (QPushButton *b : d->findChildren<QPushButton *>())
            (b->text() == QStringLiteral("是(&Y)") ? yes : no) = b->geometry();
        // One of the two differences is negative, so qMax picks the right one whichever button is
        // on the left. QRect::right() is the last pixel inside: with right at 99 and the next left
        // at 110, 110 - 99 - 1 gives the 10 free pixels.
        gap = qMax(yes.left() - no.right(), no.left() - yes.right()) - 1;
        d->hide();
        return 0;
    });
    YesNoBox(QStringLiteral("确认交接班？"));
    EXPECT_GE(gap, boxlook::kButtonGap);
}

// ---------------------------------------------------------------- grey layers

TEST(GreyLayer, OpacityCaptionAndClickToClose) {
    struct Case {
        TGreyLayer *layer;
        // Opacity out of 255: 130 is about 0.51 and 150 about 0.59.
        int alpha;
    };
    const Case cases[] = {{background, 130}, {background2, 150}, {background3, 150}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.layer->Alpha(), c.alpha);
        // The tolerance is wider than one step of 1/255, about 0.004, so rounding to whole steps
        // does not matter.
        EXPECT_NEAR(c.layer->windowOpacity(), c.alpha / 255.0, 0.01);
        EXPECT_EQ(c.layer->windowTitle(), QStringLiteral("背景透明灰层"));
        c.layer->show();
        EXPECT_TRUE(c.layer->isVisible());
        EXPECT_EQ(c.layer->layer->size(), c.layer->size()) << "the panel fills the layer";
        EXPECT_EQ(c.layer->layer->palette().color(QPalette::Window), QColor(182, 182, 182));
        // The click goes to the panel that covers the window, which is where a finger would land,
        // and has to close the whole layer.
        QTest::mouseClick(c.layer->layer, Qt::LeftButton, {}, QPoint(30, 30));
        EXPECT_FALSE(c.layer->isVisible());
    }
}

TEST(GreyLayer, FirstDialogToCloseHidesTheSharedLayer) {
    // A question asked from inside a message box: both use Tbackground3.
    ModalScript script;
    // Starts true, so the final check fails if the step never ran.
    bool layerAfterQuestion = true;
    script.Then([&](QDialog *) {
              // Opened while the message box is still up, and answered by the IDOK queued behind
              // this step. Closing the question hides the layer at once, although the message box
              // that also uses it has not closed yet.
              AskMsgBox(QStringLiteral("q"), QString(), QStringLiteral("是"), QStringLiteral("否"));
              layerAfterQuestion = background3->isVisible();
              return 0;
          })
        .Answer(IDOK);
    ShowMsgBox(QStringLiteral("m"));
    EXPECT_FALSE(layerAfterQuestion);
}
