/*
 * Edits the dishes in zcp, filtered by department, through one query shared by the grid, the edit
 * panel and the row editor. Field values travel through the query's pending row, but the picture
 * is kept apart in Picture, since the list doesn't select it. Starting an edit fills the
 * department and print place lists, sets OldCode and OldName and loads or clears Picture;
 * okClicked then checks the row and saves it together with Picture. Filtering, refreshing, moving
 * and saving all end in OpenList, which rebuilds the statement from the department filter.
 */
#include "catalogue/DishListEditor.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>

#include "catalogue/OldListStore.h"
#include "catalogue/PictureCrop.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/GridExport.h"
#include "ui/ListEditor.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszcp)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Fits a 1024 x 768 screen: the edit panel holds three columns of five
// rows (the third column the picture), with 确定 and 取消 under them.
constexpr int kW = 1016, kH = 744, kRows = 5, kPanelH = 12 + kRows * 58 + 66;
const QString kAll = QString::fromUtf8("全部");

// The columns the list shows and the panel edits (never the picture itself).
const char *const kColumns = "id,bh,mc,dw,bm,cpw,mrgg,jg,jgd,jgx,py,qpy,t9num,bqdy,photobs,dbjs,taocan,gqsj,fdid,fd";

// Returns the first column of the result, trimmed and in the statement's order; no rows give an
// empty list.
QStringList Names(const QString &sql, const QVariantMap &params = {}) {
    TADOQuery q(dm->conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

// Reads the query's current row. While editing, that is the pending row, from which okClicked
// collects its input.
QString Field(const QString &name) { return Tszcp::DataSet()->FieldByName(name).AsString().trimmed(); }
}  // namespace

// The window's own list: its statement and pending row never disturb the
// editors that share the data module's data sets.
namespace {
TADOQuery *g_list = nullptr;
}
TADOQuery *Tszcp::DataSet() {
    // Built on first use, so dm->conn must exist by then. OpenList replaces the statement but not
    // the object, which keeps the control bindings valid.
    if (!g_list) g_list = new TADOQuery(dm->conn, nullptr, QStringLiteral("szcpList"));
    return g_list;
}

Tszcp::Tszcp() : TCatalogueDialog(nullptr, QStringLiteral("szcp"), S("出品设置"), kW, kH, 0) {
    hide();
    catui::Caption(this, S("出品部门："), QRect(16, 70, 110, 46));
    departmentFilter = catui::Combo(this, QStringLiteral("departmentFilter"), QRect(126, 70, 240, 46), false);
    refreshDepartmentsButton = catui::Secondary(this, QStringLiteral("refreshDepartmentsButton"), S("刷新部门"), QRect(380, 68, 140, 50));

    // The frame starts at 128, clear of the filter row, whose button ends at 68 + 50 = 118.
    // kPanelH comes to 12 + 5 * 58 + 66 = 368.
    m_frame = oldui::Build(this, kW, kH, 128, kPanelH, true);
    oldui::Adopt(this, m_frame);
    // The order matters: buildPanel creates the boxes that bindList binds, buildEditor is given
    // codeEdit, and connectControls hooks into the finished controls.
    buildPanel();
    bindList();
    buildEditor();
    connectControls();
}

// The edit panel's three columns.
void Tszcp::buildPanel() {
    QWidget *p = editPanel;
    // first column: what the dish is and where it goes
    catui::Caption(p, S("编号："), oldui::CaptionCell(0, 0));
    codeEdit = catui::Edit(p, QStringLiteral("codeEdit"), oldui::Cell(0, 0));
    codeEdit->setPlaceholderText(S("0001到8999"));
    catui::Caption(p, S("名称："), oldui::CaptionCell(0, 1));
    nameEdit = catui::Edit(p, QStringLiteral("nameEdit"), oldui::Cell(0, 1));
    catui::Caption(p, S("单位："), oldui::CaptionCell(0, 2));
    unitEdit = catui::Edit(p, QStringLiteral("unitEdit"), oldui::Cell(0, 2));
    catui::Caption(p, S("出品部门："), oldui::CaptionCell(0, 3));
    // This list and printPlaceCombo stay empty here; FillPanelLists loads them from the database
    // when an edit begins.
    departmentCombo = catui::Combo(p, QStringLiteral("departmentCombo"), oldui::Cell(0, 3), false);
    catui::Caption(p, S("出品位："), oldui::CaptionCell(0, 4));
    printPlaceCombo = catui::Combo(p, QStringLiteral("printPlaceCombo"), oldui::Cell(0, 4), false);
    // second column: the free-code finder beside the code, then size and prices
    const auto wholeCell = [](int col, int row) { return oldui::CaptionCell(col, row).united(oldui::Cell(col, row)); };
    freeCodeButton = catui::Secondary(p, QStringLiteral("freeCodeButton"), S("查找可用编号"), wholeCell(1, 0));
    freeCodeButton->setToolTip(S("电脑帮您查询哪个编号可用"));
    catui::Caption(p, S("默认规格："), oldui::CaptionCell(1, 1));
    defaultSizeCombo = catui::Combo(p, QStringLiteral("defaultSizeCombo"), oldui::Cell(1, 1), false);
    // The item texts are themselves the values of mrgg, so the default set in onAppend has to be
    // one of them. The same holds for stickerCombo and bqdy.
    defaultSizeCombo->addItems({S("中"), S("大"), S("小")});
    catui::Caption(p, S("价格："), oldui::CaptionCell(1, 2));
    priceEdit = catui::Edit(p, QStringLiteral("priceEdit"), oldui::Cell(1, 2));
    catui::Caption(p, S("价格大："), oldui::CaptionCell(1, 3));
    largePriceEdit = catui::Edit(p, QStringLiteral("largePriceEdit"), oldui::Cell(1, 3));
    catui::Caption(p, S("价格小："), oldui::CaptionCell(1, 4));
    smallPriceEdit = catui::Edit(p, QStringLiteral("smallPriceEdit"), oldui::Cell(1, 4));
    // third column: the picture with its two buttons, then the label printing
    const QRect pictureCell = wholeCell(2, 0).united(wholeCell(2, 1));
    // Covers the first two rows of the third column, caption cells included. ShowPicture swaps
    // between this text and the image.
    picture = new QLabel(S("无图片"), p);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setGeometry(pictureCell);
    picture->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";border:1px dashed #9aa8ba;color:" TOUCH_TEXT_SOFT ";font-size:15px;}"));
    choosePictureButton = catui::Secondary(p, QStringLiteral("choosePictureButton"), S("选择菜品图片"), wholeCell(2, 2));
    clearPictureButton = catui::Secondary(p, QStringLiteral("clearPictureButton"), S("清空菜品图片"), wholeCell(2, 3));
    catui::Caption(p, S("打印贴纸："), oldui::CaptionCell(2, 4));
    stickerCombo = catui::Combo(p, QStringLiteral("stickerCombo"), oldui::Cell(2, 4), false);
    stickerCombo->addItems({S("不打贴纸"), S("打印贴纸")});
}

// The grid's columns and the panel's fields on the list's rows.
void Tszcp::bindList() {
    TADOQuery *ds = DataSet();
    BindDbGrid(listGrid, ds,
               {{QStringLiteral("bh"), S("编号")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("dw"), S("单位")},
                {QStringLiteral("bm"), S("部门")}, {QStringLiteral("mrgg"), S("默认规格")}, {QStringLiteral("jg"), S("价格")},
                {QStringLiteral("jgd"), S("价格大")}, {QStringLiteral("py"), S("拼音")},
                {QStringLiteral("bqdy"), S("打印贴纸")}, {QStringLiteral("photobs"), S("有无图片")}});
    connect(ds, &TADOQuery::Reloaded, this, [this] {
        // the columns share the grid's width, the last one takes what is left
        const int widths[] = {66, 140, 48, 70, 76, 56, 64, 90, 84};
        // Nine widths, 694 in total, for ten columns; photobs, the tenth, stretches over the rest.
        // A column added to the grid needs its width here and a higher loop bound.
        for (int i = 0; i < 9; ++i) listGrid->setColumnWidth(i, widths[i]);
        listGrid->horizontalHeader()->setStretchLastSection(true);
    });
    BindDbEdit(codeEdit, ds, QStringLiteral("bh"));
    BindDbEdit(nameEdit, ds, QStringLiteral("mc"));
    BindDbEdit(unitEdit, ds, QStringLiteral("dw"));
    BindDbComboBox(departmentCombo, ds, QStringLiteral("bm"));
    BindDbComboBox(printPlaceCombo, ds, QStringLiteral("cpw"));
    BindDbComboBox(stickerCombo, ds, QStringLiteral("bqdy"));
    BindDbComboBox(defaultSizeCombo, ds, QStringLiteral("mrgg"));
    BindDbEdit(priceEdit, ds, QStringLiteral("jg"));
    BindDbEdit(largePriceEdit, ds, QStringLiteral("jgd"));
    BindDbEdit(smallPriceEdit, ds, QStringLiteral("jgx"));
}

// The list editor and what it does on adding, modifying and deleting.
void Tszcp::buildEditor() {
    m_editor = new TRowListEditor(this, DataSet(), QStringLiteral("bh"),
                                  {listGrid, editPanel, codeEdit, addButton, modifyButton, deleteButton, nullptr, cancelButton,
                                   {moveUpButton, moveDownButton, exportButton, departmentFilter, refreshDepartmentsButton}});
    // Each dish needs a code of its own, so the highest code is also the largest number of dishes:
    // with 8998 rows one more may be added, with 8999 none.
    m_editor->canAdd = [this] {
        if (oldlists::DishCount(DataSet()->Connection()) >= oldlists::kMaxDishCode) {
            catui::Info(this, S("最多只能输入8999个菜品，超过数量无法输入。"));
            return false;
        }
        FillPanelLists();
        return true;
    };
    // Clears what an earlier edit left behind; an old Picture would otherwise be saved with the
    // new dish. Name, department and prices get no default and are left to the user. gqsj is set
    // to null, whereas py and qpy become empty strings.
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
        // FillPanelLists puts this text at the head of the print place list, so the default can be
        // shown there.
        d->SetFieldValue(QStringLiteral("cpw"), S("不打印"));
        d->SetFieldValue(QStringLiteral("dbjs"), S("打包不加收"));
        d->SetFieldValue(QStringLiteral("bqdy"), S("不打贴纸"));
        d->SetFieldValue(QStringLiteral("taocan"), S("单品"));
        d->SetFieldValue(QStringLiteral("mrgg"), S("中"));
        d->SetFieldValue(QStringLiteral("photobs"), S("无图片"));
        ShowPicture();
    };
    m_editor->canModify = [this] {
        FillPanelLists();
        // The values before the edit: CheckDishUnique receives both, and SaveDish receives the old
        // name.
        OldCode = Field(QStringLiteral("bh"));
        OldName = Field(QStringLiteral("mc"));
        TADOQuery q(DataSet()->Connection());
        // kColumns leaves photo out, so the bytes are fetched here for this one row. A null photo
        // or a missing row gives an empty Picture.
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
}

void Tszcp::connectControls() {
    const auto save = [this] { okClicked(); };
    oldui::HookEnterSaves(this, codeEdit, save, oldui::CodeKeyPasses, true);
    oldui::HookEnterSaves(this, nameEdit, save, {}, false);
    oldui::HookEnterSaves(this, unitEdit, save, {}, false);
    // The lambda copies the pointer e, because it runs on key presses long after the loop has
    // ended; each price box thus has its own text tested.
    for (QLineEdit *e : {priceEdit, largePriceEdit, smallPriceEdit})
        oldui::HookEnterSaves(this, e, save, [e](QChar c) { return touch::AmountKeyPasses(e, c); }, true);

    // Takes handlers that return void. okClicked returns bool and so doesn't fit the pointer type,
    // which is why okButton gets its own lambda below.
    auto click = [this](QPushButton *b, void (Tszcp::*handler)()) {
        OnClick(b, this, [this, handler] { (this->*handler)(); });
    };
    OnClick(okButton, this, [this] { okClicked(); });
    click(moveUpButton, &Tszcp::moveUpClicked);
    click(moveDownButton, &Tszcp::moveDownClicked);
    click(exportButton, &Tszcp::exportClicked);
    click(freeCodeButton, &Tszcp::freeCodeClicked);
    click(choosePictureButton, &Tszcp::choosePictureClicked);
    click(clearPictureButton, &Tszcp::clearPictureClicked);
    click(refreshDepartmentsButton, &Tszcp::refreshDepartmentsClicked);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Qt emits activated when the user picks an item, not when code changes the index. FormShow
    // and refreshDepartmentsClicked can therefore refill the filter without setting off a reload,
    // and call OpenList themselves.
    GuardedConnect(departmentFilter, &QComboBox::activated, this, [this] { departmentFilterChanged(); });
}

// The filter must be filled before OpenList reads it. The department with the lowest code is
// preselected; if bm is empty the index is -1, the filter text is empty and OpenList shows all
// dishes.
void Tszcp::FormShow() {
    departmentFilter->clear();
    departmentFilter->addItems(Names(QStringLiteral("select bm from bm order by bh asc")));
    departmentFilter->setCurrentIndex(departmentFilter->count() > 0 ? 0 : -1);
    OpenList();
    m_editor->ShowBrowse();
}

void Tszcp::FormClose() {
    oldui::CloseList(DataSet());
    TCatalogueDialog::FormClose();
}

void Tszcp::OpenList() {
    TADOQuery *ds = DataSet();
    const QString category = departmentFilter->currentText().trimmed();
    // An empty filter counts as 全部.
    const bool all = category.isEmpty() || category == kAll;
    ds->Close();
    // Rows with an empty or null mc stay out. The order is by id, the value Move works with, not
    // by the dish code. The category goes in as a parameter, bound below just when the condition
    // is part of the text.
    ds->SetSQL(QStringLiteral("select %1 from zcp where mc<>''%2 order by id asc")
                   .arg(QLatin1String(kColumns), all ? QString() : QStringLiteral(" and bm=:bm")));
    if (!all) ds->Param(QStringLiteral("bm"), category);
    ds->SetUpdateTable(QStringLiteral("zcp"), {QStringLiteral("bh")});
    ds->Open();
}

void Tszcp::departmentFilterChanged() { OpenList(); }

void Tszcp::refreshDepartmentsClicked() {
    departmentFilter->clear();
    // Added by hand and excluded from the query, so 全部 appears once and at the top. The refresh
    // also resets the filter to it, and the reload shows all departments.
    departmentFilter->addItem(kAll);
    departmentFilter->addItems(Names(QStringLiteral("select bm from bm where bm<>:all order by bh asc"), {{QStringLiteral("all"), kAll}}));
    departmentFilter->setCurrentIndex(0);
    FillPanelLists();
    OpenList();
}

// Called before an edit, and on refreshing the departments. 全部 is left out because here it is a
// filter choice, not a department to file a dish under.
void Tszcp::FillPanelLists() {
    const QStringList categories =
        Names(QStringLiteral("select bm from bm where bm<>:all order by bh asc"), {{QStringLiteral("all"), kAll}});
    departmentCombo->clear();
    departmentCombo->addItems(categories);
    printPlaceCombo->clear();
    printPlaceCombo->addItem(S("不打印"));
    printPlaceCombo->addItems(Names(QStringLiteral("select cpw from cpw order by bh asc")));
    // show the current row's values in the refilled lists
    for (QComboBox *c : {departmentCombo, printPlaceCombo}) {
        const QString field = c == departmentCombo ? QStringLiteral("bm") : QStringLiteral("cpw");
        // Refilling loses the selection, so it is restored from the row. A value no longer in its
        // table gives -1 from findText, and the box shows no choice.
        c->setCurrentIndex(c->findText(Field(field)));
    }
}

// Bytes that can't be decoded are treated like no picture and show the text. Scaling applies to
// the displayed copy; Picture keeps the original bytes for the save.
void Tszcp::ShowPicture() {
    QPixmap pm;
    if (!Picture.isEmpty()) pm.loadFromData(Picture);
    if (pm.isNull()) {
        picture->setPixmap(QPixmap());
        picture->setText(S("无图片"));
    } else {
        picture->setPixmap(pm.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Returns false outside an edit and after a refusal, with the edit left open in the latter case so
// the input can be corrected.
bool Tszcp::okClicked() {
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
    // Runs after CheckDish has passed, so the database is not asked about a code or name already
    // refused. The old values go along because an edited dish may keep its own code and name.
    if (r.Passed()) r = oldlists::CheckDishUnique(ds->Connection(), in.code, in.name.trimmed(), OldCode, OldName);
    if (!r.Passed()) {
        catui::Show(this, r.messages, r.caption);
        // The code and name boxes are the two that can receive the focus; for other refusals it
        // isn't set here.
        if (r.focus == QStringLiteral("code")) codeEdit->setFocus();
        else if (r.focus == QStringLiteral("name")) nameEdit->setFocus();
        return false;
    }
    // Picture goes to SaveDish as it stands, changed or not. This is why canModify has to load it
    // first: without that, editing a price would hand over an empty picture.
    return oldui::FinishSave(
        this, ds, m_editor, [&] { oldlists::SaveDish(ds, OldName, Picture); }, [this] { OpenList(); }, in.code);
}

void Tszcp::Move(bool up) {
    if (m_editor->Editing()) return;
    TADOQuery *ds = DataSet();
    const QString code = Field(QStringLiteral("bh"));
    if (code.isEmpty()) return;
    // Identifies the dish by id, its place in the list, and passes the filter text along so that
    // the department shown is known to the move.
    const QString neighbour = oldlists::Move(ds->Connection(), oldlists::List::Dishes, Field(QStringLiteral("id")), up,
                                             departmentFilter->currentText());
    if (neighbour.isEmpty()) {
        catui::Info(this, up ? S("已经到顶了！") : S("已经到底了！"));
        return;
    }
    OpenList();
    // The dish keeps its code when moved, so it is found again by the code read before the move.
    ds->Locate(QStringLiteral("bh"), code);
}

void Tszcp::moveUpClicked() { Move(true); }
void Tszcp::moveDownClicked() { Move(false); }

void Tszcp::exportClicked() {
    ExportGrid(listGrid, Session().BrandName + Session().StoreName + S("总菜谱表"), this);
}

void Tszcp::freeCodeClicked() {
    if (!m_editor->Editing()) return;
    QString answer;
    if (!InputQueryEx(S("输入查找条件"), S("请输入四位数开始查找的编号"), QStringLiteral("0001"), QChar(u' '), answer,
                      true))
        return;
    answer = answer.trimmed();
    bool ok = false;
    int from = answer.toInt(&ok);
    // The length test demands leading zeros: 0012 searches from 12, while 12 is refused. 0000 and
    // 9000 have four digits but lie outside 1 to 8999.
    if (answer.size() != 4 || !ok || from < 1 || from > oldlists::kMaxDishCode) {
        catui::Info(this, S("输入有误，请重新输入！"));
        return;
    }
    // Offers one free code per round until the user accepts or NextFreeDishCode returns empty.
    // Declining 0005 sets from to 6, so the same code isn't offered again.
    for (;;) {
        const QString code = oldlists::NextFreeDishCode(DataSet()->Connection(), from);
        if (code.isEmpty()) {
            catui::Info(this, S("抱歉，查找完毕，没有找到空闲的编号；请换一个查找条件再找找看看？"));
            return;
        }
        if (MessageBox(this, S("编号【") + code + S("】可用;按是使用该编号，按否继续查找下一个可用编号。"), S("请确认"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            // Sets the box and the pending row alike, since okClicked reads the row. The code
            // isn't reserved by this; CheckDishUnique tests it at the save.
            codeEdit->setText(code);
            DataSet()->SetFieldValue(QStringLiteral("bh"), code);
            nameEdit->setFocus();
            return;
        }
        from = code.toInt() + 1;
    }
}

void Tszcp::choosePictureClicked() {
    if (!m_editor->Editing()) return;
    const QByteArray jpeg = ShowPictureCrop();
    // An empty result leaves the present picture in place. A new one is held in memory and reaches
    // the database with okClicked.
    if (jpeg.isEmpty()) return;
    Picture = jpeg;
    ShowPicture();
}

void Tszcp::clearPictureClicked() {
    // Empties the copy in memory; the stored photo is not touched until a save passes the empty
    // Picture on.
    Picture.clear();
    ShowPicture();
}
