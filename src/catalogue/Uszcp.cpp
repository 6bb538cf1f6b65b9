/*
 * Edits the dish table through one data set that grid, panel fields and save step share. Typed
 * values land in that data set's pending row, and the save step reads them back from there, not
 * from the widgets. The picture travels apart from the row: it is loaded when a change begins,
 * kept in Picture and handed over on saving. A row editor decides when adding, changing and
 * browsing begin, and its callbacks prepare the old code, old name and picture that the checks and
 * the save depend on. Moving a row or changing the filter reopens the list.
 */
#include "catalogue/Uszcp.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>

#include "catalogue/OldListStore.h"
#include "catalogue/Uszcpjt.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/GridExport.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszcp)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Fits a 1024 x 768 screen: the edit panel holds three columns of five
// rows (the third column the picture), with 确定 and 取消 under them.
constexpr int kW = 1016, kH = 744, kRows = 5, kPanelH = 12 + kRows * 58 + 66;
// Serves as the filter entry for no filter and as the name left out of the department queries, so
// that it is not offered twice there or as a dish's own department.
const QString kAll = QString::fromUtf8("全部");

// The columns the list shows and the panel edits (never the picture itself).
const char *const kColumns = "id,bh,mc,dw,bm,cpw,mrgg,jg,jgd,jgx,py,qpy,t9num,bqdy,photobs,dbjs,taocan,gqsj,fdid,fd";

// Runs a query and returns the first column of its rows as trimmed text, in the order the
// statement gives. Values go in as named parameters, and no rows give an empty list.
QStringList Names(const QString &sql, const QVariantMap &params = {}) {
    TADOQuery q(dm->conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

// Reads the current row of the window's list, which during an edit is the pending row. Trimming
// here means that the checks and comparisons see no padding.
QString Field(const QString &name) { return Tszcp::DataSet()->FieldByName(name).AsString().trimmed(); }
}  // namespace

// The window's own list: its statement and pending row never disturb the
// editors that share the data module's data sets.
namespace {
TADOQuery *g_list = nullptr;
}
// Created on the first call rather than at program start, because it needs dm and its connection.
// Later calls return the same object, so the bindings made in the constructor stay valid across
// every opening of the window.
TADOQuery *Tszcp::DataSet() {
    if (!g_list) g_list = new TADOQuery(dm->conn, nullptr, QStringLiteral("szcpList"));
    return g_list;
}

Tszcp::Tszcp() : TCatalogueDialog(nullptr, QStringLiteral("szcp"), S("出品设置"), kW, kH, 0) {
    hide();
    catui::Caption(this, S("出品部门："), QRect(16, 70, 110, 46));
    RzComboBox1 = catui::Combo(this, QStringLiteral("RzComboBox1"), QRect(126, 70, 240, 46), false);
    BitBtn9 = catui::Secondary(this, QStringLiteral("BitBtn9"), S("刷新部门"), QRect(380, 68, 140, 50));

    // The panel height works out as 12 + 5 * 58 + 66 = 368: five rows of 58 and a strip of 66 for
    // the two buttons below them.
    m_frame = oldui::Build(this, kW, kH, 128, kPanelH, true);
    // The grid, the panel and the standard buttons get their member pointers here, so this has to
    // come before RzPanel1 is used as a parent and before anything is bound or connected.
    oldui::Adopt(this, m_frame);

    QWidget *p = RzPanel1;
    // first column: what the dish is and where it goes
    catui::Caption(p, S("编号："), oldui::CaptionCell(0, 0));
    RzDBEdit1 = catui::Edit(p, QStringLiteral("RzDBEdit1"), oldui::Cell(0, 0));
    RzDBEdit1->setPlaceholderText(S("0001到8999"));
    catui::Caption(p, S("名称："), oldui::CaptionCell(0, 1));
    RzDBEdit3 = catui::Edit(p, QStringLiteral("RzDBEdit3"), oldui::Cell(0, 1));
    catui::Caption(p, S("单位："), oldui::CaptionCell(0, 2));
    RzDBEdit2 = catui::Edit(p, QStringLiteral("RzDBEdit2"), oldui::Cell(0, 2));
    catui::Caption(p, S("出品部门："), oldui::CaptionCell(0, 3));
    RzDBComboBox1 = catui::Combo(p, QStringLiteral("RzDBComboBox1"), oldui::Cell(0, 3), false);
    catui::Caption(p, S("出品位："), oldui::CaptionCell(0, 4));
    RzDBComboBox2 = catui::Combo(p, QStringLiteral("RzDBComboBox2"), oldui::Cell(0, 4), false);
    // second column: the free-code finder beside the code, then size and prices
    const auto wholeCell = [](int col, int row) { return oldui::CaptionCell(col, row).united(oldui::Cell(col, row)); };
    // This cell has no caption, so the button covers the caption area as well as the field area.
    BitBtn14 = catui::Secondary(p, QStringLiteral("BitBtn14"), S("查找可用编号"), wholeCell(1, 0));
    BitBtn14->setToolTip(S("电脑帮您查询哪个编号可用"));
    catui::Caption(p, S("默认规格："), oldui::CaptionCell(1, 1));
    RzDBComboBox4 = catui::Combo(p, QStringLiteral("RzDBComboBox4"), oldui::Cell(1, 1), false);
    // These texts are what the mrgg field stores, so the default that onAppend sets has to be one
    // of them.
    RzDBComboBox4->addItems({S("中"), S("大"), S("小")});
    catui::Caption(p, S("价格："), oldui::CaptionCell(1, 2));
    RzDBEdit4 = catui::Edit(p, QStringLiteral("RzDBEdit4"), oldui::Cell(1, 2));
    catui::Caption(p, S("价格大："), oldui::CaptionCell(1, 3));
    RzDBEdit5 = catui::Edit(p, QStringLiteral("RzDBEdit5"), oldui::Cell(1, 3));
    catui::Caption(p, S("价格小："), oldui::CaptionCell(1, 4));
    RzDBEdit6 = catui::Edit(p, QStringLiteral("RzDBEdit6"), oldui::Cell(1, 4));
    // third column: the picture with its two buttons, then the label printing
    const QRect picture = wholeCell(2, 0).united(wholeCell(2, 1));
    Image1 = new QLabel(S("无图片"), p);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setGeometry(picture);
    Image1->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";border:1px dashed #9aa8ba;color:" TOUCH_TEXT_SOFT ";font-size:15px;}"));
    BitBtn13 = catui::Secondary(p, QStringLiteral("BitBtn13"), S("选择菜品图片"), wholeCell(2, 2));
    BitBtn11 = catui::Secondary(p, QStringLiteral("BitBtn11"), S("清空菜品图片"), wholeCell(2, 3));
    catui::Caption(p, S("打印贴纸："), oldui::CaptionCell(2, 4));
    RzDBComboBox3 = catui::Combo(p, QStringLiteral("RzDBComboBox3"), oldui::Cell(2, 4), false);
    // The bqdy field stores these texts as they stand; the first is also the default for a new
    // dish.
    RzDBComboBox3->addItems({S("不打贴纸"), S("打印贴纸")});

    TADOQuery *ds = DataSet();
    BindDbGrid(DBGridEh1, ds,
               {{QStringLiteral("bh"), S("编号")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("dw"), S("单位")},
                {QStringLiteral("bm"), S("部门")}, {QStringLiteral("mrgg"), S("默认规格")}, {QStringLiteral("jg"), S("价格")},
                {QStringLiteral("jgd"), S("价格大")}, {QStringLiteral("py"), S("拼音")},
                {QStringLiteral("bqdy"), S("打印贴纸")}, {QStringLiteral("photobs"), S("有无图片")}});
    // Widths are set again after each reload rather than once. Nine of the ten columns get a fixed
    // width, 694 in all, and the tenth, photobs, stretches.
    connect(ds, &TADOQuery::Reloaded, this, [this] {
        // the columns share the grid's width, the last one takes what is left
        const int widths[] = {66, 140, 48, 70, 76, 56, 64, 90, 84};
        for (int i = 0; i < 9; ++i) DBGridEh1->setColumnWidth(i, widths[i]);
        DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    });
    // The bindings tie each field to the data set, which is why BitBtn5Click can collect its input
    // without touching a widget.
    BindDbEdit(RzDBEdit1, ds, QStringLiteral("bh"));
    BindDbEdit(RzDBEdit3, ds, QStringLiteral("mc"));
    BindDbEdit(RzDBEdit2, ds, QStringLiteral("dw"));
    BindDbComboBox(RzDBComboBox1, ds, QStringLiteral("bm"));
    BindDbComboBox(RzDBComboBox2, ds, QStringLiteral("cpw"));
    BindDbComboBox(RzDBComboBox3, ds, QStringLiteral("bqdy"));
    BindDbComboBox(RzDBComboBox4, ds, QStringLiteral("mrgg"));
    BindDbEdit(RzDBEdit4, ds, QStringLiteral("jg"));
    BindDbEdit(RzDBEdit5, ds, QStringLiteral("jgd"));
    BindDbEdit(RzDBEdit6, ds, QStringLiteral("jgx"));

    // BitBtn5 is not handed to the editor. It is connected further down, so that a save goes
    // through BitBtn5Click and its checks.
    m_editor = new TRowListEditor(this, ds, QStringLiteral("bh"),
                                  {DBGridEh1, RzPanel1, RzDBEdit1, BitBtn1, BitBtn2, BitBtn3, nullptr, BitBtn6,
                                   {BitBtn7, BitBtn8, BitBtn12, RzComboBox1, BitBtn9}});
    // Refuses a new row once the number of dishes has reached kMaxDishCode, the same constant that
    // bounds the free-code finder. The panel lists are refilled only when adding is allowed, so
    // departments changed elsewhere show up.
    m_editor->canAdd = [this] {
        if (oldlists::DishCount(DataSet()->Connection()) >= oldlists::kMaxDishCode) {
            catui::Info(this, S("最多只能输入8999个菜品，超过数量无法输入。"));
            return false;
        }
        FillPanelLists();
        return true;
    };
    // Clears what an earlier edit left behind: old values would make the uniqueness check treat
    // the new dish as a change of that row, and an old picture would be saved with it. The fields
    // set here include some the panel does not show, such as the store and taocan, which the user
    // could not fill in.
    m_editor->onAppend = [this] {
        TADOQuery *d = DataSet();
        OldCode.clear();
        OldName.clear();
        Picture.clear();
        const TillSession &s = Session();
        d->SetFieldValue(QStringLiteral("gqsj"), QVariant());
        d->SetFieldValue(QStringLiteral("py"), QString());
        d->SetFieldValue(QStringLiteral("qpy"), QString());
        d->SetFieldValue(QStringLiteral("fdid"), s.StoreId);
        d->SetFieldValue(QStringLiteral("fd"), s.StoreName);
        d->SetFieldValue(QStringLiteral("cpw"), S("不打印"));
        d->SetFieldValue(QStringLiteral("dbjs"), S("打包不加收"));
        d->SetFieldValue(QStringLiteral("bqdy"), S("不打贴纸"));
        d->SetFieldValue(QStringLiteral("taocan"), S("单品"));
        d->SetFieldValue(QStringLiteral("mrgg"), S("中"));
        d->SetFieldValue(QStringLiteral("photobs"), S("无图片"));
        ShowPicture();
    };
    // Notes the code and name before the user can type over them, since the save needs the values
    // the row had. The picture is fetched by that code because the list's own statement leaves the
    // photo column out. A missing row or a null photo both give empty bytes, meaning no picture.
    m_editor->canModify = [this] {
        FillPanelLists();
        OldCode = Field(QStringLiteral("bh"));
        OldName = Field(QStringLiteral("mc"));
        TADOQuery q(DataSet()->Connection());
        q.SetSQL(QStringLiteral("select photo from zcp where bh=:bh"));
        q.Param(QStringLiteral("bh"), OldCode);
        q.Open();
        Picture = q.IsEmpty() || q.FieldByName(QStringLiteral("photo")).IsNull() ? QByteArray()
                                                                                  : q.FieldByName(QStringLiteral("photo")).AsBytes();
        ShowPicture();
        return true;
    };
    m_editor->deleteQuestion = [] { return S("妳確定要刪除嗎？"); };
    m_editor->onStateChanged = [this](bool editing) { oldui::ShowPanel(m_frame, editing); };

    const auto save = [this] { BitBtn5Click(); };
    oldui::HookEnterSaves(this, RzDBEdit1, save, oldui::CodeKeyPasses, true);
    oldui::HookEnterSaves(this, RzDBEdit3, save, {}, false);
    oldui::HookEnterSaves(this, RzDBEdit2, save, {}, false);
    // The filter captures e by value because it is used long after the loop variable is gone.
    for (QLineEdit *e : {RzDBEdit4, RzDBEdit5, RzDBEdit6})
        oldui::HookEnterSaves(this, e, save, [e](QChar c) { return touch::AmountKeyPasses(e, c); }, true);

    auto click = [this](QPushButton *b, void (Tszcp::*handler)()) {
        OnClick(b, this, [this, handler] { (this->*handler)(); });
    };
    // BitBtn5Click returns bool, so its address does not fit the void member pointer that click
    // takes; it gets a lambda that drops the result.
    OnClick(BitBtn5, this, [this] { BitBtn5Click(); });
    click(BitBtn7, &Tszcp::BitBtn7Click);
    click(BitBtn8, &Tszcp::BitBtn8Click);
    click(BitBtn12, &Tszcp::BitBtn12Click);
    click(BitBtn14, &Tszcp::BitBtn14Click);
    click(BitBtn13, &Tszcp::BitBtn13Click);
    click(BitBtn11, &Tszcp::BitBtn11Click);
    click(BitBtn9, &Tszcp::BitBtn9Click);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { close(); });
    // The activated signal comes only from a user's choice, not from setCurrentIndex. FormShow and
    // BitBtn9Click can therefore refill the filter without reopening the list halfway through, and
    // call OpenList themselves.
    GuardedConnect(RzComboBox1, &QComboBox::activated, this, [this] { RzComboBox1Change(); });
}

// Starts on the first department, taken in code order from the table as it stands. With no
// departments the index is -1, the filter text is empty and OpenList shows all dishes. The editor
// goes to browsing last, when the rows are there.
void Tszcp::FormShow() {
    RzComboBox1->clear();
    RzComboBox1->addItems(Names(QStringLiteral("select bm from bm order by bh asc")));
    RzComboBox1->setCurrentIndex(RzComboBox1->count() > 0 ? 0 : -1);
    OpenList();
    m_editor->ShowBrowse();
}

// The data set is shared and outlives this showing of the window, so it is closed explicitly.
void Tszcp::FormClose() {
    oldui::CloseList(DataSet());
    TCatalogueDialog::FormClose();
}

// Rebuilds the statement from the filter and reopens the list. An empty filter or kAll drops the
// bm condition; any other text adds "and bm=:bm", with the text passed as a parameter instead of
// being put into the SQL. Rows whose mc is empty or null stay hidden. Whatever was pending in the
// data set belongs to the old result, so callers move or filter only outside an edit or after a
// save.
void Tszcp::OpenList() {
    TADOQuery *ds = DataSet();
    const QString category = RzComboBox1->currentText().trimmed();
    const bool all = category.isEmpty() || category == kAll;
    ds->Close();
    ds->SetSQL(QStringLiteral("select %1 from zcp where mc<>''%2 order by id asc")
                   .arg(QLatin1String(kColumns), all ? QString() : QStringLiteral(" and bm=:bm")));
    if (!all) ds->Param(QStringLiteral("bm"), category);
    // Names the table and the key column for writing rows back, since the statement alone is free
    // text.
    ds->SetUpdateTable(QStringLiteral("zcp"), {QStringLiteral("bh")});
    ds->Open();
}

void Tszcp::RzComboBox1Change() { OpenList(); }

// Rebuilds the filter with kAll on top and selects it, so a department chosen before is given up
// and the whole list appears. The panel's lists are refilled in the same go.
void Tszcp::BitBtn9Click() {
    RzComboBox1->clear();
    RzComboBox1->addItem(kAll);
    RzComboBox1->addItems(Names(QStringLiteral("select bm from bm where bm<>:all order by bh asc"), {{QStringLiteral("all"), kAll}}));
    RzComboBox1->setCurrentIndex(0);
    FillPanelLists();
    OpenList();
}

// Refills the department and station lists from their tables. The station list starts with the
// fixed "not printed" entry, which is also the default for new dishes, so it can be chosen even
// when the cpw table is empty.
void Tszcp::FillPanelLists() {
    const QStringList categories =
        Names(QStringLiteral("select bm from bm where bm<>:all order by bh asc"), {{QStringLiteral("all"), kAll}});
    RzDBComboBox1->clear();
    RzDBComboBox1->addItems(categories);
    RzDBComboBox2->clear();
    RzDBComboBox2->addItem(S("不打印"));
    RzDBComboBox2->addItems(Names(QStringLiteral("select cpw from cpw order by bh asc")));
    // show the current row's values in the refilled lists
    for (QComboBox *c : {RzDBComboBox1, RzDBComboBox2}) {
        const QString field = c == RzDBComboBox1 ? QStringLiteral("bm") : QStringLiteral("cpw");
        // Clearing a list loses its selection, so it is looked up again from the row. A value that
        // is no longer in the table gives -1, which leaves the box without a selection.
        c->setCurrentIndex(c->findText(Field(field)));
    }
}

// Draws Picture, scaled to fit the label with its proportions kept. Empty bytes and bytes that
// cannot be decoded end the same way, as the "no picture" text, because both leave the pixmap
// null.
void Tszcp::ShowPicture() {
    QPixmap pm;
    if (!Picture.isEmpty()) pm.loadFromData(Picture);
    if (pm.isNull()) {
        Image1->setPixmap(QPixmap());
        Image1->setText(S("无图片"));
    } else {
        Image1->setPixmap(pm.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Checks the pending row and saves it. CheckDish sees only the input; the uniqueness check, which
// needs the database, runs only when that passes and gets OldCode and OldName to tell the edited
// row from the others. A refusal keeps the edit open and puts the cursor on the code or name when
// that is the field at fault.
bool Tszcp::BitBtn5Click() {
    if (!m_editor->Editing()) return false;
    TADOQuery *ds = DataSet();
    oldlists::DishInput in;
    in.code = Field(QStringLiteral("bh"));
    in.name = Field(QStringLiteral("mc"));
    in.category = Field(QStringLiteral("bm"));
    in.station = Field(QStringLiteral("cpw"));
    in.label = Field(QStringLiteral("bqdy"));
    in.size = Field(QStringLiteral("mrgg"));
    in.jg = Field(QStringLiteral("jg"));
    in.jgd = Field(QStringLiteral("jgd"));
    in.jgx = Field(QStringLiteral("jgx"));
    oldlists::Refusal r = oldlists::CheckDish(in);
    if (r.Passed()) r = oldlists::CheckDishUnique(ds->Connection(), in.code, in.name.trimmed(), OldCode, OldName);
    if (!r.Passed()) {
        catui::Show(this, r.messages, r.caption);
        if (r.focus == QStringLiteral("code")) RzDBEdit1->setFocus();
        else if (r.focus == QStringLiteral("name")) RzDBEdit3->setFocus();
        return false;
    }
    // The write and the reload are passed in as steps. The first captures locals by reference, so
    // it must run before this call returns. The code goes along to identify the saved row after
    // the reload.
    return oldui::FinishSave(
        this, ds, m_editor, [&] { oldlists::SaveDish(ds, OldName, Picture); }, [this] { OpenList(); }, in.code);
}

// Moves the current dish one place up or down within the filtered list. It does nothing during an
// edit, because reopening the list would drop the pending row. An empty neighbour means that the
// row already stands at that end.
void Tszcp::Move(bool up) {
    if (m_editor->Editing()) return;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    if (code.isEmpty()) return;
    const QString neighbour = oldlists::Move(ds->Connection(), oldlists::List::Dishes, Field(QStringLiteral("id")), up,
                                             RzComboBox1->currentText());
    if (neighbour.isEmpty()) {
        catui::Info(this, up ? S("已经到顶了！") : S("已经到底了！"));
        return;
    }
    OpenList();
    // Reopening loses the current row, so it is found again by its code; repeated clicks then keep
    // moving the same dish.
    ds->Locate(QStringLiteral("bh"), code);
}

void Tszcp::BitBtn7Click() { Move(true); }
void Tszcp::BitBtn8Click() { Move(false); }

void Tszcp::BitBtn12Click() {
    ExportGrid(DBGridEh1, Session().BrandName + Session().StoreName + S("总菜谱表"), this);
}

// Asks for a starting code and offers free codes upwards from it until one is accepted or none is
// left. It works only during an edit, since the chosen code goes into the pending row.
void Tszcp::BitBtn14Click() {
    if (!m_editor->Editing()) return;
    QString answer;
    if (!InputQueryEx(S("输入查找条件"), S("请输入四位数开始查找的编号"), QStringLiteral("0001"), QChar(u' '), answer)) return;
    answer = answer.trimmed();
    bool ok = false;
    int from = answer.toInt(&ok);
    // The length is checked as well as the number: "0012" gives 12 and passes, while "12" is
    // refused for its length and "0000" for being below 1.
    if (answer.size() != 4 || !ok || from < 1 || from > oldlists::kMaxDishCode) {
        catui::Info(this, S("输入有误，请重新输入！"));
        return;
    }
    for (;;) {
        const QString code = oldlists::NextFreeDishCode(DataSet()->Connection(), from);
        if (code.isEmpty()) {
            catui::Info(this, S("抱歉，查找完毕，没有找到空闲的编号；请换一个查找条件再找找看看？"));
            return;
        }
        // The default button is No, so pressing Enter goes on searching instead of taking the
        // code.
        if (MessageBox(this, S("编号【") + code + S("】可用;按是使用该编号，按否继续查找下一个可用编号。"), S("请确认"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            // The box and the pending row are both set, so that the panel shows the same code that
            // the save will read.
            RzDBEdit1->setText(code);
            DataSet()->SetFieldValue(QStringLiteral("bh"), code);
            RzDBEdit3->setFocus();
            return;
        }
        // Continues just past the refused code: after refusing 0015 the next search starts at 16,
        // so no code is offered twice.
        from = code.toInt() + 1;
    }
}

void Tszcp::BitBtn13Click() {
    if (!m_editor->Editing()) return;
    const QByteArray jpeg = ShowPictureCrop();
    // Leaving the crop window without a result returns empty bytes, and the picture already there
    // is kept.
    if (jpeg.isEmpty()) return;
    Picture = jpeg;
    ShowPicture();
}

// Only the copy in memory is emptied; the table changes when the row is saved.
void Tszcp::BitBtn11Click() {
    Picture.clear();
    ShowPicture();
}
