/*
 * Tells the cashier that a chosen product is sold out and offers two ways on. ShowSoldOut puts up
 * the grey layer, fills the labels and runs the dialog; "取消沽清" clears the mark in zcp and adds the
 * product to the order, while "继续沽清" and the close glyph leave the mark alone. FormClose takes the
 * grey layer down again.
 */
#include "dining/Ugqts.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/Ubackground.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"
#include "order/OrderApi.h"
#include "platform/ado/Ado.h"
#include "ui/Palette.h"

// The layer is shown first so that the dialog comes up over it. Both labels must be set before
// ShowModal, since FormShow only places the window and would leave the texts of an earlier
// showing.
void Tgqts::ShowSoldOut(const QString &name, const QString &since) {
    background->show();
    gqts->RzLabel1->setText(name);
    gqts->RzLabel3->setText(QStringLiteral("沽清时间：") + since);
    gqts->ShowModal();
}

REGISTER_WINDOW(Tgqts)

void ClearSoldOut(const QString &name) {
    // The product is found by its name mc, not by a number, so rows that share the name all lose
    // the mark. A name that matches no row changes nothing.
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
    // The "#gqts" selector keeps the background and border to the window itself; a bare rule
    // without a selector would pass down to the child widgets as well.
    setStyleSheet(QStringLiteral("#gqts{background:" TOUCH_WHITE ";border:1px solid " TOUCH_PRIMARY ";}"));

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 520, 52);
    RzPanel1->setStyleSheet(QStringLiteral("background:" TOUCH_PRIMARY ";"));
    RzLabel4 = new QLabel(QStringLiteral("商品沽清停售 提示"), RzPanel1);
    RzLabel4->setObjectName(QStringLiteral("RzLabel4"));
    RzLabel4->setGeometry(20, 0, 400, 52);
    RzLabel4->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:21px;font-weight:700;"));
    Image2 = touch::MakeButton(RzPanel1, QStringLiteral("Image2"), QStringLiteral("×"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;"
                                              "font-size:30px;}QPushButton:pressed{color:#cfe0f5;}"));
    Image2->setGeometry(464, 2, 48, 48);

    RzLabel1 = new QLabel(this);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(20, 74, 480, 48);
    RzLabel1->setAlignment(Qt::AlignCenter);
    RzLabel1->setStyleSheet(QStringLiteral("color:#c62828;font-size:30px;font-weight:700;"));
    RzLabel2 = new QLabel(QStringLiteral("已经沽清停售！请告知客人！"), this);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(20, 128, 480, 40);
    RzLabel2->setAlignment(Qt::AlignCenter);
    RzLabel2->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:22px;"));
    RzLabel3 = new QLabel(this);
    RzLabel3->setObjectName(QStringLiteral("RzLabel3"));
    RzLabel3->setGeometry(20, 172, 480, 32);
    RzLabel3->setAlignment(Qt::AlignCenter);
    RzLabel3->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT_SOFT ";font-size:18px;"));

    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("取消沽清"),
                                    QStringLiteral("QPushButton{background:#fb8c00;color:" TOUCH_WHITE ";border:none;"
                                                   "border-radius:4px;font-size:22px;font-weight:700;}"
                                                   "QPushButton:pressed{background:#c56d00;}"));
    FlatButton1->setGeometry(40, 238, 205, 64);
    FlatButton18 = touch::MakeButton(this, QStringLiteral("FlatButton18"), QStringLiteral("继续沽清"),
                                     touch::PrimaryStyle());
    FlatButton18->setGeometry(275, 238, 205, 64);

    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton18, this, [this] { FlatButton18Click(); });
    OnClick(Image2, this, [this] { Image2Click(); });
}

void Tgqts::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
}

// The layer is closed here and not in the button handlers, so they need only end the dialog with
// accept or reject.
void Tgqts::FormClose() { background->close(); }

// RzLabel1 is the only place the dialog keeps the product name, and its text goes unchanged into
// the update and the order. It must therefore hold the bare name, with nothing added for display.
void Tgqts::FlatButton1Click() {
    const QString name = RzLabel1->text();
    // The mark is cleared before the product is added. Should the update throw, neither the add
    // nor the accept is reached.
    ClearSoldOut(name);
    AddCpItem(name);
    accept();
}

// Rejecting writes nothing: the mark and its time stay in zcp, and the product is not added.
void Tgqts::FlatButton18Click() { reject(); }

void Tgqts::Image2Click() { reject(); }
