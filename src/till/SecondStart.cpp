/*
 * Takes a lock named after this computer and turns the outcome into go or stop. A lock that is
 * held or cannot be tried lets the start go on; one held elsewhere shows a box and asks this
 * program to end.
 */
#include "till/SecondStart.h"

#include "platform/Application.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/TillLock.h"

namespace startup {

QString AlreadyRunningText(const QString &tillName) {
    return QStringLiteral("收银系统已经在这台电脑上运行（收银机：") + tillName +
           QStringLiteral("），不能再打开一个。\r\n请直接使用已经打开的收银系统窗口。");
}

bool TakeTheTill() {
    // the name the start-up sequence gives the till
    const QString name = sys::ComputerName().trimmed();
    QString why;
    switch (tilllock::Take(name, &why)) {
    case tilllock::Outcome::Held: return true;
    case tilllock::Outcome::Unavailable:
        qWarning("the till's lock could not be taken (%s): a second start would not be refused", qPrintable(why));
        return true;
    case tilllock::Outcome::HeldElsewhere: break;
    }
    qWarning("till %s runs already on this computer: this start ends", qPrintable(name));
    MessageBox(nullptr, AlreadyRunningText(name), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
    app::Terminate(app::kExitPlanned);
    // Terminate only asks for the end and comes back here, so the caller has to stop its own start
    // on false.
    return false;
}

}  // namespace startup
