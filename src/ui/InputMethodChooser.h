#pragma once
// The chooser of the Chinese input method that text boxes taking Chinese text
// switch to (Tqt::ImeName). Tqt::CheckImeChoice shows it when more than one
// input method is installed and none has been chosen yet.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class Timechoose : public TForm {
    Q_OBJECT
public:
    Timechoose();
    QLabel *prompt;        // the prompt
    QComboBox *methodBox;  // installed input methods, list only
    QPushButton *confirmButton;
    QLabel *onceNote, *switchNote;  // the two notes

    // Empties Tqt::ImeName, lists the installed input methods with the first
    // selected, and takes the list's text as the name.
    void FormShow() override;
    // A choice in the list takes that name and closes at once.
    void methodChosen();
    // "确定": the selected name (unchanged when nothing is selected); closes.
    void confirmClicked();
};

inline constexpr LazyWindow<Timechoose> imechoose{};

// What the chooser says when no input-method framework runs.
inline const QString kNoInputMethodText =
    QStringLiteral("未检测到正在运行的中文输入法（fcitx5 或 IBus）。");

// When no input method is chosen yet (TillSession::ImeName), takes the only
// installed one or asks with the chooser; then switches the desktop to the
// chosen one (the box calling it takes Chinese text).
void CheckImeChoice();
