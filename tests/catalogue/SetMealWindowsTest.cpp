// The set-meal and combination-plan windows driven as a user would, with
// their offscreen pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include "catalogue/CatalogueFixture.h"
#include "catalogue/VariantPicker.h"
#include "catalogue/SetMealWindow.h"
#include "catalogue/CombinationPlans.h"
#include "catalogue/WindowShots.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {

// Opens the set-meal window and the combination-plan window against a prepared database and works
// their controls from scripted steps. A test fetches its window by name, queues steps and answers
// in a ModalScript, then calls ShowModal, during which the steps run; what a step needs must
// therefore be queued before the call that opens the dialog. Message boxes, table rows and
// upload-queue entries are read after ShowModal returns. One test reads only the layout.
class SetMealWindows : public CatalogueDb {
protected:
    // The base SetUp has to run first, since these rows go into the tables it prepares. It adds
    // one set meal and two single products, one sold by size and one by named variant.
    void SetUp() override {
        CatalogueDb::SetUp();
        Exec("insert into zcp (id,bh,tm,mc,ggfs,jg,bm,taocan) values ('000011','005000','t5000',:m,:g,30,:bm,:tc)",
             {{"m", U("工作餐")}, {"g", U("常规规格")}, {"bm", U("饭食")}, {"tc", U("套餐")}});
        // Only jg and jgd get a price here, and 中 is the default size. So the size button has just
        // 中 and 大 to switch between, and two clicks lead back to 中可乐.
        Exec("insert into zcp (id,bh,tm,mc,ggfs,jg,jgd,mrgg,bm,taocan) values "
             "('000012','005001','t5001',:m,:g,5,7,:s,:bm,:tc)",
             {{"m", U("可乐")}, {"g", U("大中小规格")}, {"s", U("中")}, {"bm", U("饮品")}, {"tc", U("单品")}});
        // Slots 1 and 3 are filled and slot 2 stays null, so the variants have a gap that the
        // picker must cope with.
        Exec("insert into zcp (id,bh,tm,mc,ggfs,dgg1,djg1,dgg3,djg3,bm,taocan) values "
             "('000013','005002','t5002',:m,:g,:a,8,:b,9,:bm,:tc)",
             {{"m", U("奶茶")}, {"g", U("多种规格")}, {"a", U("热")}, {"b", U("冰")}, {"bm", U("饮品")}, {"tc", U("单品")}});
        // Products left without a taocan become single items. The plan test compares the window's
        // product list with a count of 单品 rows, and a null would match neither kind.
        Exec("update zcp set taocan=:tc where taocan is null", {{"tc", U("单品")}});
    }
    // Counts only whole-table entries for the given table. Comparing with 1 therefore also catches
    // a change that was queued twice.
    int Queued(const char *table) {
        return Count("select count(*) from DataUpload where TableName=:t and cz=:cz", {{"t", table}, {"cz", U("全表更新")}});
    }
};

TEST_F(SetMealWindows, ComposeASetMealWithAChoiceOfDrinks) {
    // The cast is unchecked, so the name given to EnsureWindow and the class must be changed
    // together.
    auto *w = static_cast<Tsztc *>(EnsureWindow(QStringLiteral("Tsztc")));
    ModalScript script;
    // Captures by reference are enough: w and script both outlive the ShowModal call in which the
    // step runs.
    script.Then([&](QDialog *) {
        w->mealCombo->setCurrentText(U("工作餐"));
        // 中可乐 in group 01, the size button gives 大 and back
        w->componentCombo->setCurrentText(U("可乐"));
        // The handler is called directly, so the checks that follow do not depend on which combo
        // box signal is connected.
        w->componentChanged();
        EXPECT_EQ(w->componentName->text(), U("中可乐"));
        // isVisibleTo asks whether the button would show once its window does, so the answer does
        // not hang on the window being on screen.
        EXPECT_TRUE(w->variantButton->isVisibleTo(w));
        w->variantButton->click();
        EXPECT_EQ(w->componentName->text(), U("大可乐"));
        w->variantButton->click();
        w->addButton->click();
        // 奶茶 asks for its variant: only the set ones are offered
        script.Then([](QDialog *d) {
            auto *p = static_cast<Tgg2 *>(d);
            EXPECT_EQ(p->variantList->count(), 3);
            Grab(p, QStringLiteral("gg2"));
            // The argument picks from the list by position: 2 is the third of the three entries,
            // 冰.
            p->variantClicked(2);
            return 0;
        });
        // componentChanged opens the picker and returns only after the choice. The step above must
        // already be queued by then, and the variant can be read straight afterwards.
        w->componentCombo->setCurrentText(U("奶茶"));
        w->componentChanged();
        EXPECT_EQ(w->componentVariant->text(), U("冰"));
        w->addButton->click();
        // 雪碧 alone in group 02, the surcharge typed with Enter
        w->componentCombo->setCurrentText(U("雪碧"));
        w->componentChanged();
        EXPECT_FALSE(w->componentName->isVisibleTo(w));
        w->groupCombo->setCurrentText("02");
        w->surchargeEdit->clear();
        // Single keys go through the field's own limits, which setText would bypass. The last 5 of
        // 1.505 would be a third decimal, so it is refused and 1.50 remains, not 1.51.
        for (QChar c : U("1.505")) touch::InjectKey(w->surchargeEdit, c);
        EXPECT_EQ(w->surchargeEdit->text(), U("1.50"));
        touch::InjectKey(w->surchargeEdit, QLatin1Char('\r'));
        // the same again in 02 is refused, the fields stay
        w->addButton->click();
        EXPECT_EQ(w->surchargeEdit->text(), U("1.50"));
        // The three rows are 中可乐, 奶茶 and the 雪碧 added by Enter; the refused repeat adds none.
        EXPECT_EQ(w->MealRows->RecordCount(), 3);
        Grab(w, QStringLiteral("sztc"));
        return 0;
    });
    w->ShowModal();
    EXPECT_EQ(Boxes(script), QStringList{U("此套餐此序号已经包含此配套商品，不能重复，请重新选择。")});
    // Each row reads name, variant, group, surcharge: 雪碧, none, 02 and 1.5 give 雪碧021.5. Without
    // coalesce a null variant would turn the whole text null and string_agg would drop the row.
    // Collation "C" keeps the order independent of the server's locale.
    EXPECT_EQ(Scalar("select string_agg(cmc||coalesce(cgg,'')||xh||dj::numeric(4,1), ',' order by xh, cmc collate \"C\") from taocan"),
              U("中可乐010.0,奶茶冰010.0,雪碧021.5"));
    // Three additions leave a single entry, so queueing goes by visit to the window and not by
    // row.
    EXPECT_EQ(Queued("taocan"), 1);
}

TEST_F(SetMealWindows, ClosingQueuesAfterAnyDeleteCommandEvenOnNo) {
    for (unsigned mode : {0u, 2u}) {
        // Empties the queue so that the second mode does not count the first one's entry.
        Exec("delete from DataUpload");
        Session().SyncMode = mode;
        auto *w = static_cast<Tsztc *>(EnsureWindow(QStringLiteral("Tsztc")));
        ModalScript script;
        script.Then([&](QDialog *) {
            // The answer has to be waiting before the click, because the question opens inside it.
            script.Answer(IDNO);
            w->deleteTableRowButton->click();
            return 0;
        });
        w->ShowModal();
        EXPECT_EQ(Queued("taocan"), 1) << mode;
        // A second visit that does nothing must leave the count at 1. A delete remembered from the
        // first visit would raise it to 2.
        script.Then([](QDialog *) { return 0; });
        w->ShowModal();
        EXPECT_EQ(Queued("taocan"), 1) << mode;  // nothing done: nothing queued
    }
}

// The set-meal window docks in a back-office page panel (about 754 x 502):
// with every control shown that a component can bring up, each lies inside
// the window, none covers another (the title bar's close button lies on the
// bar), each caption shows whole and each button is big enough to touch.
TEST_F(SetMealWindows, EveryControlFitsTheWindowApartAndWhole) {
    auto *w = static_cast<Tsztc *>(EnsureWindow(QStringLiteral("Tsztc")));
    ModalScript script;
    script.Then([&](QDialog *) {
        // Brings up by hand the controls that depend on the component, so the fullest layout is
        // measured. The casts give the list's elements one common type.
        for (QWidget *c : {static_cast<QWidget *>(w->componentNameCaption), static_cast<QWidget *>(w->componentName),
                           static_cast<QWidget *>(w->variantButton)})
            c->show();
        w->componentName->setText(U("大号鲜榨橙汁"));
        w->componentVariant->setText(U("少冰去糖"));
        const QSize design = w->DesignSize();
        EXPECT_LE(design.width(), 750);
        EXPECT_LE(design.height(), 500);
        const QRect window(QPoint(0, 0), design);
        QList<QWidget *> shown;
        // Only direct children share the design surface's coordinates; geometry of deeper ones is
        // relative to their own parents. Separate windows are left out because theirs is in screen
        // coordinates.
        for (QWidget *c : w->DesignSurface()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!c->isWindow() && c->isVisibleTo(w)) shown << c;
        // Falls back from object name to label text to class name, so a failure can still be
        // traced to an unnamed control. The title bar exception below compares these names too.
        const auto name = [](QWidget *c) {
            if (!c->objectName().isEmpty()) return c->objectName();
            if (auto *l = qobject_cast<QLabel *>(c)) return l->text();
            return QString::fromLatin1(c->metaObject()->className());
        };
        for (QWidget *c : shown) {
            // Polishing applies the style, and with it the final font. Metrics taken earlier could
            // belong to a different font.
            c->ensurePolished();
            EXPECT_TRUE(window.contains(c->geometry())) << qPrintable(name(c));
            const QFontMetrics fm(c->font());
            if (auto *l = qobject_cast<QLabel *>(c); l && !l->text().isEmpty()) {
                // QLabel reports a negative indent when none is set, so only a positive one
                // narrows the room: 100 pixels with an indent of 6 leave 94.
                const QRect room = l->contentsRect().adjusted(l->indent() > 0 ? l->indent() : 0, 0, 0, 0);
                // The rectangle returned may be larger than the room passed in, which is what
                // reveals a cut caption. Wrapped text outgrows the height, unwrapped text the
                // width.
                const QRect needed = fm.boundingRect(room, int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0), l->text());
                EXPECT_LE(needed.width(), room.width()) << qPrintable(name(c));
                EXPECT_LE(needed.height(), room.height()) << qPrintable(name(c));
            }
            if (auto *b = qobject_cast<QPushButton *>(c)) {
                // Keeps 8 pixels spare beside the text: a caption 52 wide needs a button of at
                // least 60.
                EXPECT_LE(fm.horizontalAdvance(b->text()) + 8, b->width()) << qPrintable(name(c));
                EXPECT_GE(b->height(), 40) << qPrintable(name(c));
            }
        }
        // Starting j at i + 1 compares each pair once and no control with itself.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j) {
                const QStringList pair{name(shown[i]), name(shown[j])};
                if (pair.contains(QStringLiteral("TitleBar")) && pair.contains(QStringLiteral("titleCloseButton"))) continue;
                // Controls that merely touch pass: one covering x 0 to 9 does not intersect a
                // neighbour starting at 10.
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry())) << qPrintable(pair.join(QStringLiteral(" / ")));
            }
        return 0;
    });
    w->ShowModal();
}

TEST_F(SetMealWindows, PlanSavedAndShownInTheList) {
    // Plans 01 and 03 leave a gap, so the window should propose 02 first and, once that is saved,
    // 04.
    Insert("taocandp2", {{"fa", "01"}, {"mca", U("雪碧")}, {"mcb", U("牛肉饭")}, {"tcje", 20}});
    Insert("taocandp2", {{"fa", "03"}, {"mca", U("鸡腿饭")}, {"mcb", U("中可乐")}, {"tcje", 25}});
    auto *w = static_cast<Tsztcdp *>(EnsureWindow(QStringLiteral("Tsztcdp")));
    ModalScript script;
    script.SetDefault(0);
    script.Then([&](QDialog *) {
        EXPECT_EQ(w->planNumberCombo->currentText(), U("02"));
        EXPECT_EQ(w->categoryCombo->itemText(0), U("全部"));
        EXPECT_EQ(w->Products->RecordCount(), Count("select count(*) from zcp where taocan=:t", {{"t", U("单品")}}));
        EXPECT_TRUE(w->Products->Locate("mc", U("可乐")));
        // TakeItem takes the product the list stands on, true for side A and false for side B, so
        // Locate must come before it.
        w->TakeItem(true);
        w->savePlanButton->click();  // no B yet
        EXPECT_TRUE(w->Products->Locate("mc", U("饺子")));
        w->TakeItem(false);
        EXPECT_EQ(w->itemNameA->text(), U("中可乐"));
        for (QChar c : U("12.345")) touch::InjectKey(w->priceEdit, c);
        EXPECT_EQ(w->priceEdit->text(), U("12.34"));
        // The typed price stopped at 12.34; setText now puts in 12.35, the value expected in the
        // table.
        w->priceEdit->setText(U("12.35"));
        Grab(w, QStringLiteral("sztcdp"));
        touch::InjectKey(w->priceEdit, QLatin1Char('\r'));
        EXPECT_EQ(w->planNumberCombo->currentText(), U("04"));
        // The search finds part of a name on either side: plan 02 has 中可乐 as A, plan 03 has it as
        // B, and plan 01 has neither.
        w->planSearchEdit->setText(U("可乐"));
        EXPECT_EQ(w->Plans->RecordCount(), 2);
        return 0;
    });
    w->ShowModal();
    EXPECT_EQ(Boxes(script), (QStringList{U("必须选择套餐搭配菜品B！"), U("设置套餐搭配成功！")}));
    EXPECT_EQ(Scalar("select mca||mcb||tcje::text from taocandp2 where fa='02'"), U("中可乐饺子12.3500"));
    EXPECT_EQ(Queued("taocandp2"), 1);
}

// Both buttons "删除该套餐方案" ask first and delete the plan chosen in the list.
TEST_F(SetMealWindows, EitherDeleteButtonDeletesTheChosenPlan) {
    auto *w = static_cast<Tsztcdp *>(EnsureWindow(QStringLiteral("Tsztcdp")));
    // The button pointers are read once, so all four cases use the same window object. left holds
    // the plan numbers that should remain.
    const struct {
        QPushButton *button;
        int answer;
        const char *left;
    } cases[] = {{w->deletePlanLeftButton, IDNO, "01,03"},
                 {w->deletePlanLeftButton, IDYES, "01"},
                 {w->deletePlanButton, IDNO, "01,03"},
                 {w->deletePlanButton, IDYES, "01"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString() + (c.answer == IDYES ? " yes" : " no"));
        Exec("delete from taocandp2");
        Insert("taocandp2", {{"fa", "01"}, {"mca", U("雪碧")}, {"mcb", U("牛肉饭")}, {"tcje", 20}});
        Insert("taocandp2", {{"fa", "03"}, {"mca", U("鸡腿饭")}, {"mcb", U("中可乐")}, {"tcje", 25}});
        ModalScript script;
        script.Then([&](QDialog *) {
            // Stands on the second plan on purpose: a button that deleted the first one instead
            // would leave 03, not 01.
            EXPECT_TRUE(w->Plans->Locate("fa", QStringLiteral("03")));
            c.button->click();
            return 0;
        });
        // Queued behind the step because it is needed later: the window comes first, then the
        // question raised by the click.
        script.Answer(c.answer);
        w->ShowModal();
        EXPECT_EQ(Boxes(script), QStringList{U("您确定要删除吗？")});
        EXPECT_EQ(Scalar("select string_agg(fa,',' order by fa) from taocandp2"), QString::fromLatin1(c.left));
    }
}

}  // namespace
