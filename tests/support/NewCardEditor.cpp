/*
 * Puts the member dataset on a freshly appended row and returns the existing szhyk window, not a
 * new one.
 */
#include "support/NewCardEditor.h"

#include <QComboBox>
#include <QLineEdit>

#include "backoffice/MemberCardEditor.h"
#include "backoffice/MemberPageStore.h"
#include "platform/ado/Ado.h"

Tszhyk *NewCardEditor(QStringList *levels) {
    TADOQuery *ds = memberpage::Members();
    memberpage::RefreshList(ds, QString());
    const QStringList offered = memberpage::Levels();
    if (levels) *levels = offered;
    ds->Append();
    // With no level offered, value(0) gives an empty string where plain indexing would be out of
    // range.
    memberpage::FillNewCard(ds, QString(), true, offered.value(0));
    Tszhyk *w = szhyk;
    w->levelCombo->clear();  // the editor loads the levels as it is shown
    w->OldCardNo.clear();
    w->OldPassword.clear();
    w->cardNumberEdit->setEnabled(true);
    return w;
}
