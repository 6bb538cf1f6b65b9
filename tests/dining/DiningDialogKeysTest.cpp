// Esc from the keyboard closes every order-line dialog, also while its field
// has the focus (the field's key filter would drop the key), and closing a
// dialog on the grey layer closes the layer.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "dining/DialogHelpers.h"
#include "dining/DiningShared.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "order/CommandFixture.h"

namespace {

class DiningDialogKeys : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        Product(U("P01"), U("鸡腿"), 10);
        Line(U("01"), U("P01"), U("鸡腿"), 10);
        Cursor(U("01"));
    }
};

TEST_F(DiningDialogKeys, EscFromTheFieldClosesTheDialogAndItsLayer) {
    // each dialog and its field (the variant dialog has none)
    const struct {
        const char *name;
        const char *field;
    } dialogs[] = {{"Tgdj", "priceEdit"}, {"Tsl", "quantityEdit"}, {"Tgg", ""}, {"Tzk", "rateEdit"}, {"Tzf", "ownNoteEdit"}};
    for (const auto &dialog : dialogs) {
        const char *name = dialog.name;
        const QString field = QLatin1String(dialog.field);
        SCOPED_TRACE(name);
        auto *w = qobject_cast<TDiningDialog *>(EnsureWindow(QLatin1String(name)));
        ASSERT_NE(w, nullptr);
        background->show();
        ModalScript script;
        bool closed = false;
        script.Then([&](QDialog *d) {
            QWidget *target = d;
            if (auto *edit = field.isEmpty() ? nullptr : d->findChild<QLineEdit *>(field)) {
                edit->setFocus();
                target = edit;
            }
            // a real key press carries the Esc character as its text
            QTest::keyClick(target, Qt::Key_Escape);
            closed = !d->isVisible();
            return 0;
        });
        w->ShowModal();
        EXPECT_TRUE(closed);
        EXPECT_FALSE(background->isVisible());
    }
}

}  // namespace
