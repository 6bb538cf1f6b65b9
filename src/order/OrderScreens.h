#pragma once
// What the order core shows or asks of a screen, in one place: the pages of
// the ordering screen, its current line and code box, its last-bill panel,
// and the dialogs of a product being added (sold out, set-meal choice, variant
// choice, weight) and the command dispatcher. The main window fills the
// ordering screen's hooks when it is built; the dialogs and the dispatcher
// fill theirs when their units are linked in. Until then each hook does
// nothing harmful: no screen to reload, no current line, no dialog.
#include <QString>
#include <functional>

struct OrderScreenHooks {
    // The ordering screen's page loaders (Tqt::LoadProductPage and
    // Tqt::LoadOrderLinesPage, same page modes).
    std::function<void(int pageMode)> reloadProductPage;
    std::function<void(int pageMode)> reloadOrderLinesPage;
    // The order-line page of an order known to be empty, shown without a read.
    std::function<void()> showEmptyOrderLinesPage;
    // The current line number of the ordering screen (cpsx), and setting it.
    std::function<QString()> currentLine;
    std::function<void(const QString &sx)> setCurrentLine;
    // Empties the code box.
    std::function<void()> clearCode;
    // Hides the last-bill panel.
    std::function<void()> hideLastBill;
    // Starts the main window's switch to the screen of the shop mode (Timer2).
    std::function<void()> startModeSwitch;

    // The sold-out notice of product `name`, sold out since `since` (Tgqts).
    std::function<void(const QString &name, const QString &since)> showSoldOut;
    // The choice among the alternatives of group `groupNo` of set meal `name`
    // (Ttaocan): the component name taken, or empty.
    std::function<QString(const QString &name, const QString &groupNo)> chooseSetMealItem;
    // The variant choice of the newly added line `sx` of a product sold in
    // several variants (Tggzf).
    std::function<void(const QString &sx)> chooseSpec;
    // The quantity window on line `sx` (ShowQuantityDialog of dining).
    std::function<void(const QString &sx, const QString &entryMode)> showQuantity;

    // The command dispatcher (till/OrderDispatch.cpp): runs the command of a
    // button caption; false when it stopped early or is not there.
    std::function<bool(const QString &caption)> execOrderFunction;
};

OrderScreenHooks &OrderScreens();

// The current line of the ordering screen, or empty when there is none.
QString CurrentLineNo();
