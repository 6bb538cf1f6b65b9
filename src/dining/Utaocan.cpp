/*
 * Offers the alternatives for one group of a set meal as a paged grid of nine buttons and returns
 * the chosen name. ChooseItem is the way in: it stores the meal and group on the shared form,
 * shows the backdrop and runs the form modally. FormShow then loads the first page, and paging
 * runs the same loader with a different step. ChosenItem carries the result out, and an empty
 * string means the customer gave up the item.
 */
#include "dining/Utaocan.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

// The meal and group must be set before ShowModal, because FormShow queries with them. The modal
// result is ignored; callers tell a choice from a refusal by whether the returned text is empty.
QString Ttaocan::ChooseItem(const QString &name, const QString &groupNo) {
    taocan->SetMealName = name;
    taocan->GroupNo = groupNo;
    taocan->RzLabel1->setText(name);
    background->show();
    taocan->ShowModal();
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

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 640, 56);
    RzPanel1->setStyleSheet(QStringLiteral("background:" TOUCH_PRIMARY ";"));
    RzLabel1 = new QLabel(RzPanel1);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(20, 0, 600, 56);
    RzLabel1->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));

    RzLabel2 = new QLabel(QStringLiteral("该套餐搭配商品可多选一，请选择"), this);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(24, 66, 592, 36);
    RzLabel2->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:20px;"));

    // Buttons are numbered from 1 to match their object names and the argument of bmcClick, so
    // slot 0 stays null and must not be used.
    bmc[0] = nullptr;
    for (int k = 1; k <= kPageSize; ++k) {
        bmc[k] = touch::MakeButton(this, QStringLiteral("bmc%1").arg(k), QString(), ChoiceStyle());
        // Places the buttons three to a row. For k = 5, row and col are both 1, which gives x =
        // 224 and y = 208.
        const int row = (k - 1) / 3, col = (k - 1) % 3;
        bmc[k]->setGeometry(24 + col * 200, 112 + row * 96, 188, 84);
        OnClick(bmc[k], this, [this, k] { bmcClick(k); });
    }

    FlatButton9 = touch::MakeButton(this, QStringLiteral("FlatButton9"), QStringLiteral("上一页"),
                                    touch::SecondaryStyle());
    FlatButton9->setGeometry(24, 408, 188, 56);
    FlatButton10 = touch::MakeButton(this, QStringLiteral("FlatButton10"), QStringLiteral("下一页"),
                                     touch::SecondaryStyle());
    FlatButton10->setGeometry(428, 408, 188, 56);
    // This hidden label is where the current page number is kept; LoadChoicePage reads it back as
    // text and writes the new value.
    ltcym = new QLabel(QStringLiteral("1"), this);
    ltcym->setObjectName(QStringLiteral("ltcym"));
    ltcym->setGeometry(300, 420, 40, 30);
    ltcym->hide();

    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("顾客放弃该套餐配套商品"),
                                    QStringLiteral("QPushButton{background:" TOUCH_DANGER ";color:" TOUCH_WHITE ";border:none;"
                                                   "border-radius:4px;font-size:22px;font-weight:700;}"
                                                   "QPushButton:pressed{background:" TOUCH_DANGER_PRESSED ";}"));
    FlatButton1->setGeometry(24, 480, 592, 60);

    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton9, this, [this] { FlatButton9Click(); });
    OnClick(FlatButton10, this, [this] { FlatButton10Click(); });
}

// Recounts the choices on each call, then moves the page and refills the buttons. The page count
// rounds up: 9 choices give 17 / 9 = 1 page and hide the paging buttons, while 10 give 18 / 9 = 2.
void Ttaocan::LoadChoicePage(PageStep step) {
    const QString name = SetMealName.trimmed();
    const QString group = GroupNo.trimmed();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from taocan where zmc=:zmc and xh=:xh"));
    q.Param(QStringLiteral("zmc"), name);
    q.Param(QStringLiteral("xh"), group);
    q.Open();
    const int count = q.IsEmpty() ? 0 : q["n"].AsInteger();
    const int pages = (count + kPageSize - 1) / kPageSize;
    FlatButton9->setVisible(pages != 1);
    FlatButton10->setVisible(pages != 1);

    int page = ltcym->text().toInt();
    switch (step) {
    case FirstPage: page = 1; break;
    case PreviousPage:
        // At either end the method returns before touching the label or the buttons, so the page
        // on display stays as it is.
        if (page <= 1) return;
        --page;
        break;
    case NextPage:
        if (page >= pages) return;
        ++page;
        break;
    case SamePage: break;
    }
    if (page < 1) page = 1;
    ltcym->setText(QString::number(page));

    // Sorting by cmc after cbh settles ties, so choices with equal cbh keep their order between
    // pages. Page 2 skips 9 rows.
    q.SetSQL(QStringLiteral("select cmc from taocan where zmc=:zmc and xh=:xh order by cbh ASC NULLS FIRST, cmc ASC "
                            "limit :n offset :skip"));
    q.Param(QStringLiteral("zmc"), name);
    q.Param(QStringLiteral("xh"), group);
    q.Param(QStringLiteral("n"), kPageSize);
    q.Param(QStringLiteral("skip"), (page - 1) * kPageSize);
    q.Open();
    int k = 1;
    for (q.First(); !q.Eof() && k <= kPageSize; q.Next(), ++k) {
        bmc[k]->setText(q["cmc"].AsString().trimmed());
        bmc[k]->show();
    }
    // The last page can be short, so the unused buttons are hidden and emptied; otherwise they
    // would still offer names from the previous page.
    for (; k <= kPageSize; ++k) {
        bmc[k]->hide();
        bmc[k]->setText(QString());
    }
}

// The form is reused between calls, so the last choice is cleared here, and the page goes back to
// 1 whatever was left in the label.
void Ttaocan::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    LoadChoicePage(FirstPage);
    ChosenItem.clear();
}

void Ttaocan::FormClose() { background->close(); }

// Escape takes the same path as the give-up button, so it also leaves ChosenItem empty.
bool Ttaocan::FormKeyDown(QKeyEvent *e) {
    if (e->key() != Qt::Key_Escape) return false;
    FlatButton1Click();
    return true;
}

// The button text is itself the result, so whatever LoadChoicePage puts on a button is what the
// caller receives.
void Ttaocan::bmcClick(int k) {
    ChosenItem = bmc[k]->text();
    accept();
}

void Ttaocan::FlatButton1Click() {
    ChosenItem.clear();
    reject();
}

void Ttaocan::FlatButton9Click() { LoadChoicePage(PreviousPage); }
void Ttaocan::FlatButton10Click() { LoadChoicePage(NextPage); }
