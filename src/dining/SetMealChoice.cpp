/*
 * Lets the cashier pick one component from a group of alternatives in a set meal, nine to a page,
 * over the grey layer. ChooseItem stores the meal name and group number before it opens the
 * window, because FormShow loads the first page from them. A tap copies the button's text into
 * ChosenItem and giving up empties it; the modal result is not looked at, so ChosenItem alone
 * carries the answer back. The current page number lives in the hidden label ltcym, which
 * LoadChoicePage both reads and writes.
 */
#include "dining/SetMealChoice.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

QString Ttaocan::ChooseItem(const QString &name, const QString &groupNo) {
    taocan->SetMealName = name;
    taocan->GroupNo = groupNo;
    taocan->setMealName->setText(name);
    // FormClose takes this layer down again.
    background->show();
    taocan->ShowModal();
    // An empty result means that no component was taken.
    return taocan->ChosenItem.trimmed();
}

REGISTER_WINDOW(Ttaocan)

namespace {
constexpr int kPageSize = 9;

QString ChoiceStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:2px solid " TOUCH_PRIMARY ";border-radius:6px;"
        "font-size:21px;font-weight:600;padding:4px;}"
        "QPushButton:pressed{background:" TOUCH_KEY_PRESSED ";}");
}
}  // namespace

Ttaocan::Ttaocan() : TForm(nullptr, QStringLiteral("taocan")) {
    setWindowTitle(QStringLiteral("套餐多选一"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(640, 560);
    setStyleSheet(QStringLiteral("#taocan{background:%1;border:1px solid " TOUCH_PRIMARY ";}").arg(QLatin1String(touch::kPage)));

    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 640, 56);
    titleBar->setStyleSheet(QStringLiteral("background:" TOUCH_PRIMARY ";"));
    setMealName = new QLabel(titleBar);
    setMealName->setObjectName(QStringLiteral("setMealName"));
    setMealName->setGeometry(20, 0, 600, 56);
    setMealName->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));

    chooseCaption = new QLabel(QStringLiteral("该套餐搭配商品可多选一，请选择"), this);
    chooseCaption->setObjectName(QStringLiteral("chooseCaption"));
    chooseCaption->setGeometry(24, 66, 592, 36);
    chooseCaption->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:20px;"));

    // Slots count from 1 to match the object names, so slot 0 stays null and must not be used.
    bmc[0] = nullptr;
    for (int k = 1; k <= kPageSize; ++k) {
        bmc[k] = touch::MakeButton(this, QStringLiteral("bmc%1").arg(k), QString(), ChoiceStyle());
        // Three buttons to a row: k = 5 gives row 1, col 1, which puts the button at x 224, y 208.
        const int row = (k - 1) / 3, col = (k - 1) % 3;
        bmc[k]->setGeometry(24 + col * 200, 112 + row * 96, 188, 84);
        OnClick(bmc[k], this, [this, k] { bmcClick(k); });
    }

    previousPageButton = touch::MakeButton(this, QStringLiteral("previousPageButton"), QStringLiteral("上一页"),
                                    touch::SecondaryStyle());
    previousPageButton->setGeometry(24, 408, 188, 56);
    nextPageButton = touch::MakeButton(this, QStringLiteral("nextPageButton"), QStringLiteral("下一页"),
                                     touch::SecondaryStyle());
    nextPageButton->setGeometry(428, 408, 188, 56);
    ltcym = new QLabel(QStringLiteral("1"), this);
    ltcym->setObjectName(QStringLiteral("ltcym"));
    ltcym->setGeometry(300, 420, 40, 30);
    ltcym->hide();

    giveUpButton = touch::MakeButton(this, QStringLiteral("giveUpButton"), QStringLiteral("顾客放弃该套餐配套商品"),
                                    QStringLiteral("QPushButton{background:" TOUCH_DANGER ";color:" TOUCH_WHITE ";border:none;"
                                                   "border-radius:4px;font-size:22px;font-weight:700;}"
                                                   "QPushButton:pressed{background:" TOUCH_DANGER_PRESSED ";}"));
    giveUpButton->setGeometry(24, 480, 592, 60);

    OnClick(giveUpButton, this, [this] { giveUpClicked(); });
    OnClick(previousPageButton, this, [this] { previousPageClicked(); });
    OnClick(nextPageButton, this, [this] { nextPageClicked(); });
}

// Counts the group's rows, settles which page to show, and only then reads that page's names. A
// step past either end returns before ltcym or the choice buttons change.
void Ttaocan::LoadChoicePage(PageStep step) {
    const QString name = SetMealName.trimmed();
    const QString group = GroupNo.trimmed();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from taocan where zmc=:zmc and xh=:xh"));
    q.Param(QStringLiteral("zmc"), name);
    q.Param(QStringLiteral("xh"), group);
    q.Open();
    const int count = q.IsEmpty() ? 0 : q["n"].AsInteger();
    // Rounds up: 9 rows give 17 / 9 = 1 page, 10 rows give 18 / 9 = 2.
    const int pages = (count + kPageSize - 1) / kPageSize;
    previousPageButton->setVisible(pages != 1);
    nextPageButton->setVisible(pages != 1);

    int page = ltcym->text().toInt();
    switch (step) {
    case FirstPage: page = 1; break;
    case PreviousPage:
        if (page <= 1) return;
        --page;
        break;
    case NextPage:
        if (page >= pages) return;
        ++page;
        break;
    case SamePage: break;
    }
    // Label text that is no number reads as 0, and SamePage would then ask for a negative offset
    // without this floor.
    if (page < 1) page = 1;
    ltcym->setText(QString::number(page));

    // Rows sharing a cbh are ordered by cmc, so different names keep their places from one page
    // query to the next.
    q.SetSQL(QStringLiteral("select cmc from taocan where zmc=:zmc and xh=:xh order by cbh ASC NULLS FIRST, cmc ASC "
                            "limit :n offset :skip"));
    q.Param(QStringLiteral("zmc"), name);
    q.Param(QStringLiteral("xh"), group);
    q.Param(QStringLiteral("n"), kPageSize);
    // Page 1 skips nothing, page 2 skips 9 rows.
    q.Param(QStringLiteral("skip"), (page - 1) * kPageSize);
    q.Open();
    int k = 1;
    for (q.First(); !q.Eof() && k <= kPageSize; q.Next(), ++k) {
        bmc[k]->setText(q["cmc"].AsString().trimmed());
        bmc[k]->show();
    }
    // Slots after the last row are hidden and emptied, so a short page keeps no names from the
    // page shown before it.
    for (; k <= kPageSize; ++k) {
        bmc[k]->hide();
        bmc[k]->setText(QString());
    }
}

// Empties ChosenItem on opening, so that a choice from an earlier showing cannot be returned.
void Ttaocan::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    LoadChoicePage(FirstPage);
    ChosenItem.clear();
}

void Ttaocan::FormClose() { background->close(); }

// Escape takes the same path as the give-up button, so ChosenItem is emptied here too.
bool Ttaocan::FormKeyDown(QKeyEvent *e) {
    if (e->key() != Qt::Key_Escape) return false;
    giveUpClicked();
    return true;
}

// The text was trimmed when the page was loaded. k must be 1 to 9.
void Ttaocan::bmcClick(int k) {
    ChosenItem = bmc[k]->text();
    accept();
}

void Ttaocan::giveUpClicked() {
    ChosenItem.clear();
    reject();
}

void Ttaocan::previousPageClicked() { LoadChoicePage(PreviousPage); }
void Ttaocan::nextPageClicked() { LoadChoicePage(NextPage); }
