/*
 * Looks up products by part of their barcode, name or py column and hands back the barcode of the
 * row chosen. ShowProductFinder puts in the caller's text, runs the first search itself and then
 * blocks in ShowModal, while later edits of the box search again through RzEdit1Change. Results is
 * the shared state: the arrow keys move its current row, and the button, Enter or a double click
 * copy that row's tm into ChosenBarcode and close. An empty return means that nothing was chosen.
 */
#include "catalogue/Uczsp.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "data/DataModules.h"
#include "dining/DiningShared.h"
#include "platform/ado/Ado.h"
#include "ui/GuardedConnect.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tczsp)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 860, kH = 600;
}  // namespace

namespace finder {

// The backslash is doubled first, or the ones added for % and _ would be doubled as well. The text
// 5%_a becomes %5\%\_a%, which finds those four characters literally.
QString Pattern(const QString &text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

void Search(TADOQuery *ds, const QString &text) {
    // Blank text closes the result instead of searching for %%, which would match every row with a
    // non-null tm, mc or py.
    if (text.trimmed().isEmpty()) {
        ds->Close();
        return;
    }
    ds->SetSQL(QStringLiteral("select tm,mc,dw,gg,jg,jgv,bh from zcp where tm ilike :p escape '\\' or "
                              "mc ilike :p escape '\\' or py ilike :p escape '\\' order by bh asc"));
    ds->Param(QStringLiteral("p"), Pattern(text));
    ds->Open();
}

}  // namespace finder

Tczsp::Tczsp(QWidget *parent) : TCatalogueDialog(parent, QStringLiteral("czsp"), S("商品查找"), kW, kH, 3) {
    setWindowTitle(S("查找商品"));
    Results = new TADOQuery(dm->conn, this, QStringLiteral("Results"));

    RzLabel1 = new QLabel(S("可以输入商品条码、商品名称或商品拼音首拼进行模糊查找："), this);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(24, 64, 812, 30);
    RzLabel1->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"));
    RzEdit1 = catui::Edit(this, QStringLiteral("RzEdit1"), QRect(24, 100, 650, 54));
    RzEdit1->setStyleSheet(RzEdit1->styleSheet() + QStringLiteral("QLineEdit{font-size:24px;font-weight:700;}"));
    FlatButton1 = catui::Primary(this, QStringLiteral("FlatButton1"), S("查找"), QRect(686, 100, 150, 54));

    DBGridEh1 = catui::Grid(this, QStringLiteral("DBGridEh1"), QRect(24, 168, 812, 372));
    TDataSetModel *model = BindGrid(DBGridEh1, Results);
    model->SetColumns({{QStringLiteral("tm"), S("条码")},
                       {QStringLiteral("mc"), S("名称")},
                       {QStringLiteral("dw"), S("单位")},
                       {QStringLiteral("gg"), S("规格")},
                       {QStringLiteral("jg"), S("价格")},
                       {QStringLiteral("jgv"), S("会员价")}});
    // No result is open while the constructor runs, so the widths are set at each reload. They
    // follow the column order given to SetColumns.
    connect(Results, &TADOQuery::Reloaded, this, [this] {
        static const int widths[] = {200, 250, 70, 90, 90, 90};
        for (int c = 0; c < 6; ++c) DBGridEh1->setColumnWidth(c, widths[c]);
    });
    RzLabel2 = new QLabel(S("提示：键盘上下键可选择商品，回车键确定选择需要的商品。"), this);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(24, 552, 812, 30);
    RzLabel2->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:17px;}"));

    catui::Hook(this, RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, true);
    GuardedConnect(RzEdit1, &QLineEdit::textChanged, this, [this] { RzEdit1Change(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    GuardedConnect(DBGridEh1, &QTableView::doubleClicked, this, [this] { DBGridEh1DblClick(); });
}

void Tczsp::FormShow() {
    ChosenBarcode.clear();
    RzEdit1->setFocus();
    // Puts the cursor behind the text without selecting it, so that typing extends the caller's
    // text instead of replacing it.
    RzEdit1->end(false);
}

void Tczsp::FormClose() { TCatalogueDialog::FormClose(); }

bool Tczsp::FormKeyDown(QKeyEvent *e) {
    // Up and Down move the result row while the focus stays in the search box. They count as
    // handled even with no result; a focused grid gets them through the base class.
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !DBGridEh1->hasFocus()) {
        if (Results->Active() && !Results->IsEmpty()) {
            if (e->key() == Qt::Key_Up) Results->Prior();
            else Results->Next();
            // Brings the cursor back when Next ran past the last row, as FlatButton1Click takes
            // nothing at Eof.
            if (Results->Eof()) Results->Last();
        }
        return true;
    }
    return TCatalogueDialog::FormKeyDown(e);
}

void Tczsp::RzEdit1Change() { finder::Search(Results, RzEdit1->text()); }

bool Tczsp::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton1Click();
        return false;
    }
    return dining::ChineseNameKeyPasses(key);
}

void Tczsp::FlatButton1Click() {
    if (Results->Active() && !Results->IsEmpty() && !Results->Eof()) {
        const QString tm = Results->FieldByName(QStringLiteral("tm")).AsString().trimmed();
        if (!tm.isEmpty()) ChosenBarcode = tm;
    }
    close();
}

void Tczsp::DBGridEh1DblClick() {
    if (Results->Active() && !Results->IsEmpty())
        ChosenBarcode = Results->FieldByName(QStringLiteral("tm")).AsString().trimmed();
    close();
}

QString ShowProductFinder(const QString &text, bool greyLayer) {
    // The cast is unchecked, so this name must stay tied to the class Tczsp.
    auto *w = static_cast<Tczsp *>(EnsureWindow(QStringLiteral("Tczsp")));
    w->ChosenBarcode.clear();
    w->Results->Close();
    {
        // the caller's text is searched as it is put in
        QSignalBlocker block(w->RzEdit1);
        w->RzEdit1->setText(text);
    }
    // The blocked setText sends no textChanged, so the first search has to be started by hand.
    w->RzEdit1Change();
    if (greyLayer) background3->show();
    w->ShowModal();
    return w->ChosenBarcode;
}
