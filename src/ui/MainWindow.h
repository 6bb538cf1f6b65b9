#pragma once
// The main window of the program as a plain widget: the windows and services
// below the till centre on it and read its controls by name through this.
// Null until the main window is built.
class QWidget;

QWidget *MainWindow();
// Called once by the main window when it is built.
void SetMainWindow(QWidget *window);
