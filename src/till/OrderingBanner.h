#pragma once
// The banner across the top of the ordering screen.
class QLabel;

// Draws the banner of the service mode in force (Session().ServiceMode):
// fast food orders at the counter, table service opens a table first.
void ShowOrderingBanner(QLabel *banner);
