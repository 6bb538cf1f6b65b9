#pragma once
// The main window's switch to the screen of the shop mode (its modeSwitchTimer).
class QTimer;
class QWidget;

// Stops `switchTimer` and switches from the main window `owner` to the
// supermarket screen or the table map (dining/ModeScreens.h), unless it is
// already showing.
void RunModeSwitch(QWidget *owner, QTimer *switchTimer);
