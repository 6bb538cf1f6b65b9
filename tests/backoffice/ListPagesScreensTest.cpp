// Offscreen pictures of the product, category, note and member pages of both
// back offices with rows in their lists (QUILLA_SCREEN_DIR keeps them).
#include <gtest/gtest.h>

#include <QApplication>

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/MemberPage.h"
#include "backoffice/RestaurantBackOffice.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/WindowRegistry.h"

namespace {
// Fills the product and member tables and saves a picture of each list page in the restaurant back
// office and the console. Seed must run before the pages are opened so that their lists have rows.
// The test then goes through a table of shots, fetching the window, clicking the page's button and
// saving the picture under the name given there. It checks only that the windows and the member
// page exist; the pictures themselves are compared with nothing.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

class ListPageScreens : public BackOfficeTest {
protected:
    void Seed() {
        // Old rows are removed first, so the pictures show the same products and members whatever
        // the database held before.
        Exec(QStringLiteral("delete from zcp"));
        Exec(QStringLiteral("delete from hyk"));
        // The two arrays are read by the same index and must stay equally long; the loop below
        // runs to a fixed 8.
        const char *names[] = {"香辣鸡腿堡", "劲脆鸡排", "薯条(大)", "可乐(中)", "皮蛋瘦肉粥", "鲜虾云吞面", "冰柠檬茶", "红豆奶茶"};
        const char *cats[] = {"小食", "小食", "小食", "饮品", "饭食", "粉面", "饮品", "饮品"};
        // The values are derived from i so that the rows differ: the first gets id 000001, bh
        // 000101, jg 12 and kc 100, the last id 000008, bh 000108, jg 33 and kc 51.
        for (int i = 0; i < 8; ++i)
            Exec(QStringLiteral("insert into zcp (id,bh,tm,mc,bm,dw,jg,jgv,kc,gg,kbjs,Tzkfa,Tjffa,Tkms,kgqrq,Tjhj) values "
                                "(:id,:bh,:tm,:mc,:bm,:dw,:jg,:jgv,:kc,'',0,'N','N','N','21261118',:jhj)"),
                 {{QStringLiteral("id"), QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'))},
                  {QStringLiteral("bh"), QStringLiteral("%1").arg(i + 101, 6, 10, QLatin1Char('0'))},
                  {QStringLiteral("tm"), QStringLiteral("69012345678%1").arg(i)},
                  {QStringLiteral("mc"), S(names[i])},
                  {QStringLiteral("bm"), S(cats[i])},
                  {QStringLiteral("dw"), S("份")},
                  {QStringLiteral("jg"), 12 + i * 3},
                  {QStringLiteral("jgv"), 11 + i * 3},
                  {QStringLiteral("kc"), 100 - i * 7},
                  {QStringLiteral("jhj"), 5 + i}});
        const char *members[] = {"陈小明", "林美华", "王建国", "赵丽"};
        // Sex alternates by index, while je runs from 100 to 250 and jf from 0 to 90. The members
        // are given the session's own brand and store.
        for (int i = 0; i < 4; ++i)
            Exec(QStringLiteral("insert into hyk (kh,name,sex,dh1,srcn,sry,srr,hydj,je,jf,jffa,zt,drqs,kkrq,kkr,ppid,fdid,kkfd) values "
                                "(:kh,:name,:sex,:dh1,:srcn,'05','20',:hydj,:je,:jf,1,:zt,'20991231','20260101',:kkr,:ppid,:fdid,:kkfd)"),
                 {{QStringLiteral("kh"), QStringLiteral("8800%1").arg(i + 1)},
                  {QStringLiteral("name"), S(members[i])},
                  {QStringLiteral("sex"), i % 2 ? S("女") : S("男")},
                  {QStringLiteral("dh1"), QStringLiteral("1380013%1").arg(1000 + i)},
                  {QStringLiteral("srcn"), S("公历")},
                  {QStringLiteral("hydj"), S("黄金卡")},
                  {QStringLiteral("je"), 100 + i * 50},
                  {QStringLiteral("jf"), i * 30},
                  {QStringLiteral("zt"), S("正常")},
                  {QStringLiteral("kkr"), S("张店长")},
                  {QStringLiteral("ppid"), Session().BrandId},
                  {QStringLiteral("fdid"), Session().StoreId},
                  {QStringLiteral("kkfd"), S("江南店")}});
    }
    void Save(QWidget *w, const QString &name) { SavePicture(w, QStringLiteral("backoffice-list-") + name); }
};
}  // namespace

TEST_F(ListPageScreens, ProductCategoryNoteAndMemberPagesWithRows) {
    Seed();
    // Set before the first window is opened, so both back offices start with these names in the
    // session.
    Session().UserName = S("张店长");
    Session().StoreName = S("江南店");
    ModalScript script;
    struct Shot {
        bool console;
        const char *button, *name;
    };
    // Button names belong to their window: bta3 opens the notes in the restaurant back office,
    // while the console has them under bta6. The flag therefore has to match the button.
    const Shot shots[] = {
        {false, "bta1", "restaurant-products"}, {false, "bta2", "restaurant-categories"},
        {false, "bta14", "restaurant-statcategories"}, {false, "bta3", "restaurant-notes"},
        {false, "bta8", "restaurant-members"}, {true, "bta1", "console-products"},
        {true, "bta5", "console-categories"}, {true, "bta6", "console-notes"},
        {true, "bta7", "console-product-backup"}, {true, "bta8", "console-members"},
        {true, "bta13", "console-member-backup"},
    };
    for (const Shot &shot : shots) {
        auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(shot.console ? QStringLiteral("Tszzx") : QStringLiteral("Tszz")));
        ASSERT_NE(s, nullptr);
        // Each window is shown once, at its first shot; later shots only switch the page inside
        // it.
        if (!s->isVisible()) {
            s->show();
            s->FormShow();
        }
        s->ClickButton(QString::fromLatin1(shot.button));
        // For the console only the design surface is pictured, for the restaurant back office the
        // whole window.
        Save(shot.console ? s->DesignSurface() : s, QString::fromLatin1(shot.name));
    }
    // the search panel open
    auto *z = qobject_cast<TBackOfficeShell *>(EnsureWindow(QStringLiteral("Tszz")));
    z->ClickButton(QStringLiteral("bta8"));
    auto *p = qobject_cast<MemberPage *>(z->Page(QStringLiteral("memberSheet")));
    ASSERT_NE(p, nullptr);
    // Opens the search panel on the member page already showing, which gives that page a second
    // picture.
    p->SearchPanelClick();
    Save(z, QStringLiteral("restaurant-members-search"));
}
