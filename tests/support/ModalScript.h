#pragma once
// Answers the modal runs of a test in order and keeps what they showed.
#include <QDialog>
#include <QString>
#include <functional>

#include "platform/Modal.h"

class ModalScript {
public:
    using Step = std::function<int(QDialog *)>;
    ModalScript();
    ~ModalScript();
    // Next modal run returns this code (message boxes: IDYES, IDNO, IDOK; 0 = default button).
    ModalScript &Answer(int code);
    // Next modal run: call f with the dialog (it may type, click, then return a code).
    ModalScript &Then(Step f);
    // Unscripted runs return this code (default 0: the default button / rejected).
    void SetDefault(int code) { m_default = code; }
    int Remaining() const { return m_steps.size(); }
    // Messages shown since the script was made.
    QVector<modal::Shown> Shown() const;
    QStringList Texts() const;     // message texts
    QStringList Captions() const;  // window titles

private:
    QVector<Step> m_steps;
    int m_default = 0;
    int m_logStart = 0;
};
