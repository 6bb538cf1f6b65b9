#pragma once
// The main window's calls into windows that other units build: the member
// birthday reminder of the back-office console, the customer's second
// screen, the supermarket screen, the table map, the product finder and the
// member windows. Each hook does nothing until the unit that builds its
// window sets it.
#include <QRect>
#include <QString>
#include <functional>

class QScreen;

struct LaterWindowHooks {
    // The console's birthday reminder for the next `days` days.
    std::function<void(int days)> remindMemberBirthdays;

    // The second screen: is it showing; its slide interval; show it over
    // the whole monitor and start its slide timer (non-modal).
    std::function<bool()> secondScreenShowing;
    std::function<void(int ms)> setSecondScreenInterval;
    std::function<void(QScreen *monitor)> showSecondScreen;

    // The supermarket screen's figures at start: open lines, portions,
    // payable total, saving; and binding its line grid.
    std::function<void(const QString &lines, const QString &portions, const QString &total, const QString &saving)>
        showSupermarketFigures;
    // The table map hides its last-bill panel.
    std::function<void()> hideTableMapLastBill;

    // The product finder, searching for `text`; the barcode picked, or empty.
    std::function<QString(const QString &text)> findProduct;
    // The member actions window with the caption of its view button.
    std::function<void(const QString &viewCaption)> showMemberActions;
    // The about box and the input-method chooser (the member windows' hooks
    // are MemberWindows() of checkout/MemberStore.h).
    std::function<void()> showAbout;
    std::function<void()> chooseInputMethod;
};

LaterWindowHooks &LaterWindows();
