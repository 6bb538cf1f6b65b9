#pragma once
#include <QStringList>

class Tszhyk;

// The card editor on a new card, as the member page opens it: the page's list
// read, a new row filled for the first level offered (the levels offered into
// `levels` when given) and the editor left to load its levels as it is shown.
Tszhyk *NewCardEditor(QStringList *levels = nullptr);
