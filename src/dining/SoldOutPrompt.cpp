/*
 * Tells the cashier that a chosen product is sold out and lets them keep that mark or lift it.
 * ShowSoldOut fills the labels and opens the window over the grey layer; it returns nothing, so
 * the outcome is carried out by the button handlers themselves. Lifting the mark updates zcp and
 * then adds the product to the order, while keeping it or closing the window writes nothing. The
 * product name travels only in the productName label, which is both what the cashier reads and the
 * key for the update.
 */
#include "dining/SoldOutPrompt.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"
#include "order/OrderApi.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

void Tgqts::ShowSoldOut(const QString &name, const QString &since) {
    background->show();
    // Must be the exact name: clearSoldOutClicked reads it back from the label to find the
    // product, so no decoration may be added here.
    gqts->productName->setText(name);
    gqts->soldOutSince->setText(QStringLiteral("沽清时间：") + since);
    gqts->ShowModal();
}

REGISTER_WINDOW(Tgqts)

void ClearSoldOut(const QString &name) {
    // Sets gq to 0 and the time gqsj to null in one statement, so the two never disagree. Every
    // row of zcp with this mc is changed; a name that matches no row changes nothing and gives no
    // message here.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("update zcp set gq=:gq,gqsj=:gqsj where mc=:mc"));
    q.Param(QStringLiteral("gq"), 0);
    q.Param(QStringLiteral("gqsj"), QVariant());  // null
    q.Param(QStringLiteral("mc"), name);
    q.ExecSQL();
}

Tgqts::Tgqts() : TForm(nullptr, QStringLiteral("gqts")) {
    setWindowTitle(QStringLiteral("沽清提示"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    closeOnEsc = true;
    SetDesignSize(520, 330);
    setStyleSheet(QStringLiteral("#gqts{background:" TOUCH_WHITE ";border:1px solid " TOUCH_PRIMARY ";}"));

    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 520, 52);
    titleBar->setStyleSheet(QStringLiteral("background:" TOUCH_PRIMARY ";"));
    title = new QLabel(QStringLiteral("商品沽清停售 提示"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(20, 0, 400, 52);
    title->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:21px;font-weight:700;"));
    // A child of titleBar, so its position counts from the bar's corner and not from the window's.
    closeButton = touch::MakeButton(titleBar, QStringLiteral("closeButton"), QStringLiteral("×"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;"
                                              "font-size:30px;}QPushButton:pressed{color:#cfe0f5;}"));
    closeButton->setGeometry(464, 1, 52, 50);  // of the touch size

    productName = new QLabel(this);
    productName->setObjectName(QStringLiteral("productName"));
    productName->setGeometry(20, 74, 480, 48);
    productName->setAlignment(Qt::AlignCenter);
    productName->setStyleSheet(QStringLiteral("color:#c62828;font-size:30px;font-weight:700;"));
    soldOutNotice = new QLabel(QStringLiteral("已经沽清停售！请告知客人！"), this);
    soldOutNotice->setObjectName(QStringLiteral("soldOutNotice"));
    soldOutNotice->setGeometry(20, 128, 480, 40);
    soldOutNotice->setAlignment(Qt::AlignCenter);
    soldOutNotice->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:22px;"));
    soldOutSince = new QLabel(this);
    soldOutSince->setObjectName(QStringLiteral("soldOutSince"));
    soldOutSince->setGeometry(20, 172, 480, 32);
    soldOutSince->setAlignment(Qt::AlignCenter);
    soldOutSince->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT_SOFT ";font-size:18px;"));

    clearSoldOutButton = touch::MakeButton(this, QStringLiteral("clearSoldOutButton"), QStringLiteral("取消沽清"),
                                    QStringLiteral("QPushButton{background:#fb8c00;color:" TOUCH_WHITE ";border:none;"
                                                   "border-radius:4px;font-size:22px;font-weight:700;}"
                                                   "QPushButton:pressed{background:#c56d00;}"));
    clearSoldOutButton->setGeometry(40, 238, 205, 64);
    keepSoldOutButton = touch::MakeButton(this, QStringLiteral("keepSoldOutButton"), QStringLiteral("继续沽清"),
                                     touch::PrimaryStyle());
    keepSoldOutButton->setGeometry(275, 238, 205, 64);

    OnClick(clearSoldOutButton, this, [this] { clearSoldOutClicked(); });
    OnClick(keepSoldOutButton, this, [this] { keepSoldOutClicked(); });
    OnClick(closeButton, this, [this] { closeClicked(); });
}

void Tgqts::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
}

// Takes down the grey layer that ShowSoldOut put up.
void Tgqts::FormClose() { background->close(); }

// Clears the mark before adding, so that AddCpItem meets a product that is no longer marked sold
// out. Both steps run while the prompt is still open; accept comes last.
void Tgqts::clearSoldOutClicked() {
    const QString name = productName->text();
    ClearSoldOut(name);
    AddCpItem(name);
    accept();
}

// Leaves gq and gqsj as they are and adds nothing to the order.
void Tgqts::keepSoldOutClicked() { reject(); }

void Tgqts::closeClicked() { reject(); }
