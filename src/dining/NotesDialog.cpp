/*
 * Lets the cashier attach cooking notes to an open order line, and keeps the line's summary text
 * and surcharge in step with them. A tap on a tile or an own text goes through AddCpzfsm for the
 * current line; a tap on the red cross deletes a note at once. Confirming with the all-lines scope
 * first copies the notes to the other open lines. The summaries in cp are not touched until
 * FormClose, which recalculates them and then refreshes the displays. The free functions in
 * notesdlg do the work on the lines and need no dialog.
 */
#include "dining/NotesDialog.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "dining/DiningShared.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "order/OrderScreens.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

using openorder::LocalQuery;

REGISTER_WINDOW(Tzf)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Every statement below that is built with this filter calls openorder::Bind before Open or
// ExecSQL; a new statement needs the same pairing.
QString Filter() { return QLatin1String(openorder::kFilter); }
// Tiles on a page, laid out as 4 columns by 6 rows, and also the row limit of the page query.
// Tiles are numbered from 1, so the widget arrays in the header have 25 places; a larger value
// here needs larger arrays there.
constexpr int kTiles = 24;

// The "删除" column: a red cross over the cell.
class CrossDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Column 1 is the delete column that noteGridCellClicked reacts to. Its cells skip the
        // normal painting, so neither the field value nor the selection colour appears there. The
        // painter is shared with the other cells, hence the save and restore around the pen and
        // font changes.
        if (index.column() != 1) return QStyledItemDelegate::paint(p, option, index);
        p->save();
        p->fillRect(option.rect, QColor(0xfd, 0xec, 0xec));
        p->setPen(QColor(0xd3, 0x2f, 0x2f));
        QFont f = p->font();
        f.setPixelSize(20);
        f.setBold(true);
        p->setFont(f);
        p->drawText(option.rect, Qt::AlignCenter, QStringLiteral("✕"));
        p->restore();
    }
};
}  // namespace

namespace notesdlg {

// Works from the notes as they are stored now, so it can be repeated without adding anything
// twice. A line whose last note was deleted gets an empty sm and zero for jsdj and js. A number
// that matches no open line is passed over silently.
void RecalcLine(const QString &sxIn) {
    const QString sx = sxIn.trimmed();
    LocalQuery l;
    openorder::OpenLine(l, QStringLiteral("sx,sl,ggfs"), sx);
    if (l.IsEmpty()) return;
    LocalQuery n;
    openorder::OpenNotes(n, QStringLiteral("zf,zfje"), sx);
    QStringList names;
    double jsdj = 0;
    for (n.First(); !n.Eof(); n.Next()) {
        names << n["zf"].AsString().trimmed();
        // A note with no surcharge stored still adds its name to sm and counts as 0 in the sum.
        if (!n["zfje"].IsNull()) jsdj += n["zfje"].AsFloat();
    }
    // sm holds 50 GBK bytes: a longer list is cut on a character boundary
    // so that the surcharge is still written
    const QString sm = gbk::Cut(names.join(QLatin1Char(',')), 50);
    // Two notes at 2 and 1.5 give jsdj 3.5. With sl 3 a counted line gets js 10.5, while a weighed
    // line gets 3.5 whatever its weight, because there sl is a measure and not a number of
    // portions.
    const double js = l["ggfs"].AsString().trimmed() == S("称重") ? jsdj : jsdj * l["sl"].AsFloat();
    LocalQuery u;
    u.SetSQL(QStringLiteral("update cp set sm=:sm,jsdj=:jsdj,js=:js where sx=:sx and %1").arg(Filter()));
    u.Param(QStringLiteral("sm"), sm);
    u.Param(QStringLiteral("jsdj"), jsdj);
    u.Param(QStringLiteral("js"), js);
    u.Param(QStringLiteral("sx"), sx);
    openorder::Bind(u);
    u.ExecSQL();
}

void Recalc(const QString &sx, bool allLines) {
    // An exception from one of the lines leaves before Commit is reached, so the recalculation of
    // several lines is never committed half done. The caller has to catch it, as FormClose does.
    DbTransaction tx(dm->conn);
    if (!allLines) {
        RecalcLine(sx);
    } else {
        LocalQuery q;
        q.SetSQL(QStringLiteral("select sx from cp where %1 order by sx ASC").arg(Filter()));
        openorder::Bind(q);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) RecalcLine(q["sx"].AsString());
    }
    tx.Commit();
}

// Calls AddCpzfsm once for each pair of line and note: 3 notes and 4 other lines make 12 calls.
// The source line is left out of the list, otherwise it would be given its own notes again. The
// summaries of the target lines are not updated here; a Recalc over all lines has to follow.
void CopyNotesToAllLines(const QString &sxIn) {
    const QString sx = sxIn.trimmed();
    LocalQuery notes;
    openorder::OpenNotes(notes, QStringLiteral("zf,zfsl"), sx);
    LocalQuery lines;
    lines.SetSQL(QStringLiteral("select sx from cp where sx<>:sx and %1 order by sx ASC").arg(Filter()));
    lines.Param(QStringLiteral("sx"), sx);
    openorder::Bind(lines);
    lines.Open();
    DbTransaction tx(dm->conn);
    for (lines.First(); !lines.Eof(); lines.Next())
        for (notes.First(); !notes.Eof(); notes.Next())
            AddCpzfsm(notes["zf"].AsString().trimmed(), lines["sx"].AsString().trimmed(), notes["zfsl"].AsInteger(),
                      true);
    tx.Commit();
}

}  // namespace notesdlg

Tzf::Tzf(QWidget *parent)
    : TDiningDialog(parent, QStringLiteral("zf"), S("做法说明"), 900, 640) {
    closeButton = dining::TitleBar(this, 900, S("商品做法/备注"), QStringLiteral("closeButton"));

    buildScopeSwitch();
    buildNoteTiles();
    buildOwnNote();
    buildNoteGrid();
    buildButtons();
}

// The switch between this line and all lines, and the line chosen.
void Tzf::buildScopeSwitch() {
    scopeSwitch = dining::Label(this, QStringLiteral("scopeSwitch"), QString(), QRect(20, 66, 252, 40),
                              QStringLiteral("QLabel{background:#dfe6ee;border-radius:4px;}"));
    for (int i = 0; i < 2; ++i) {
        QLabel *side = dining::Label(scopeSwitch, QString(), i ? S("全部商品备注") : S("单一商品备注"),
                                     QRect(4 + i * 120, 4, 124, 32),
                                     QStringLiteral("QLabel{background:transparent;color:" TOUCH_SECONDARY_PRESSED ";font-size:15px;}"));
        side->setAlignment(Qt::AlignCenter);
        // The two captions let the mouse through, so a tap on either one arrives at scopeSwitch.
        // They stand at x 4 and 124, the same two positions the knob moves between.
        side->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    scopeSwitch->setToolTip(S("本次添加的商品做法备注是该单一商品有效还是所有已点的商品有效"));
    scopeKnob = dining::Label(scopeSwitch, QStringLiteral("scopeKnob"), S("单一商品备注"), QRect(4, 4, 124, 32),
                              QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";border-radius:4px;font-size:15px;"
                                             "font-weight:700;}"));
    scopeKnob->setAlignment(Qt::AlignCenter);
    scopeKnob->setToolTip(scopeSwitch->toolTip());
    // A QLabel has no clicked signal, so taps are picked up in eventFilter. The knob lies on top
    // of the switch and needs the filter as well.
    scopeSwitch->installEventFilter(this);
    scopeKnob->installEventFilter(this);
    lineChoice = new QComboBox(this);
    lineChoice->setObjectName(QStringLiteral("lineChoice"));
    lineChoice->setGeometry(290, 66, 274, 40);
    lineChoice->setStyleSheet(QStringLiteral("QComboBox{font-size:17px;padding-left:8px;background:#fff;"
                                              "border:1px solid " TOUCH_BORDER ";border-radius:4px;}"));
}

// The tiles of the predefined notes, a page at a time.
void Tzf::buildNoteTiles() {
    for (int n = 1; n <= kTiles; ++n) {
        // Tile 6 falls in column 1, row 1, at x 158 and y 190. Row 5 ends at y 532, just above the
        // page buttons at 546.
        const int col = (n - 1) % 4, row = (n - 1) / 4;
        pzf[n] = new QWidget(this);
        pzf[n]->setObjectName(QStringLiteral("pzf%1").arg(n));
        pzf[n]->setGeometry(20 + col * 138, 120 + row * 70, 130, 62);
        pzf[n]->setAttribute(Qt::WA_StyledBackground, true);
        pzf[n]->setStyleSheet(QStringLiteral("#pzf%1{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";border-radius:4px;}")
                                  .arg(n));
        lzfmc[n] = dining::Label(pzf[n], QStringLiteral("lzfmc%1").arg(n), QString(), QRect(4, 4, 122, 32),
                                 QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;font-weight:600;}"));
        lzfmc[n]->setAlignment(Qt::AlignCenter);
        lzfjg[n] = dining::Label(pzf[n], QStringLiteral("lzfjg%1").arg(n), QString(), QRect(4, 36, 122, 22),
                                 QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:15px;}"));
        lzfjg[n]->setAlignment(Qt::AlignCenter);
        bzf[n] = touch::MakeButton(pzf[n], QStringLiteral("bzf%1").arg(n), QString(),
                                   QStringLiteral("QPushButton{background:transparent;border:none;}"
                                                  "QPushButton:pressed{background:rgba(9,103,206,40);}"));
        // The transparent button is made last and covers the whole tile, so it receives the tap
        // instead of the two labels beneath it.
        bzf[n]->setGeometry(0, 0, 130, 62);
        bzf[n]->setToolTip(QStringLiteral("lzfmc%1").arg(n));
        OnClick(bzf[n], this, [this, n] { TileClick(n); });
    }
    previousPageButton = touch::MakeButton(this, QStringLiteral("previousPageButton"), S("上  页"), touch::SecondaryStyle());
    previousPageButton->setGeometry(20, 546, 268, 56);
    nextPageButton = touch::MakeButton(this, QStringLiteral("nextPageButton"), S("下  页"), touch::SecondaryStyle());
    nextPageButton->setGeometry(296, 546, 268, 56);
    // The page number lives in this hidden label and LoadNotePage reads it back from the text, so
    // it must always hold a number.
    lzfym = dining::Label(this, QStringLiteral("lzfym"), S("1"), QRect(0, 0, 10, 10), QString());
    lzfym->hide();
}

// A note of the cashier's own words.
void Tzf::buildOwnNote() {
    dining::Label(this, QStringLiteral("ownNoteCaption"), S("自写："), QRect(584, 66, 60, 40),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"));
    ownNoteEdit = new QLineEdit(this);
    ownNoteEdit->setObjectName(QStringLiteral("ownNoteEdit"));
    ownNoteEdit->setGeometry(646, 66, 158, 40);
    ownNoteEdit->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:18px;}"));
    addNoteButton = touch::MakeButton(this, QStringLiteral("addNoteButton"), S("添加"), touch::PrimaryStyle());
    addNoteButton->setGeometry(810, 66, 70, 40);
    addNoteButton->setStyleSheet(addNoteButton->styleSheet() + QStringLiteral("QPushButton{font-size:18px;}"));
}

// The notes of the line, with their delete column.
void Tzf::buildNoteGrid() {
    noteGrid = new QTableView(this);
    noteGrid->setObjectName(QStringLiteral("noteGrid"));
    noteGrid->setGeometry(584, 120, 296, 412);
    noteGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    noteGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    noteGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    noteGrid->verticalHeader()->hide();
    noteGrid->verticalHeader()->setDefaultSectionSize(40);
    noteGrid->setItemDelegate(new CrossDelegate(noteGrid));
    noteGrid->setStyleSheet(QStringLiteral("QTableView{background:#fff;font-size:17px;border:1px solid " TOUCH_BORDER ";}"
                                            "QHeaderView::section{background:" TOUCH_PRIMARY ";color:#fff;font-size:16px;"
                                            "border:none;padding:6px;}"));
    // Without the data modules the window can still be built: the grid then stays without a model,
    // and zfsx is an unbound label, so the code after this can use it either way.
    if (dm) {
        TDataSetModel *model = BindGrid(noteGrid, dm->orderLineNotes);
        model->SetColumns({{QStringLiteral("zf"), S("名称")}, {QStringLiteral("qr"), S("删除")}});
        zfsx = new QLabel(this);
        BindLabel(zfsx, dm->orderLineNotes, QStringLiteral("zfsx"));
    } else {
        zfsx = new QLabel(this);
    }
    zfsx->setObjectName(QStringLiteral("zfsx"));
    zfsx->setGeometry(0, 0, 10, 10);
    zfsx->hide();
    noteGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GuardedConnect(noteGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { noteGridCellClicked(i.column()); });
}

// Cancel and confirm, and the handlers.
void Tzf::buildButtons() {
    cancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), S("取消"), touch::SecondaryStyle());
    cancelButton->setGeometry(584, 546, 140, 56);
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), S("确定"), touch::PrimaryStyle());
    confirmButton->setGeometry(740, 546, 140, 56);

    HookKeys(ownNoteEdit, [this](QChar k) { return ownNoteKeyPress(k); }, touch::Holds::Text);
    GuardedConnect(lineChoice, qOverload<int>(&QComboBox::activated), this, [this] { lineChoiceChanged(); });
    OnClick(previousPageButton, this, [this] { LoadNotePage(Previous); });
    OnClick(nextPageButton, this, [this] { LoadNotePage(Next); });
    OnClick(addNoteButton, this, [this] { addNoteClicked(); });
    OnClick(confirmButton, this, [this] { confirmClicked(); });
    // Cancel and the title bar button skip the copying in confirmClicked but undo nothing: a note
    // deleted in the grid stays deleted.
    connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

// The scope is read from the text of the combo box, not from the knob, which is only its picture.
// Both wordings count as all lines, so a change to the item text has to be made here too.
bool Tzf::AllLines() const {
    const QString t = lineChoice->currentText();
    return t == S("所有菜品") || t == S("所有商品");
}

// Counts the notes afresh on each call, so the page limit follows changes in zfsm. Previous on the
// first page and Next on the last one return early and leave the tiles as they are; Same reads the
// present page again.
void Tzf::LoadNotePage(PageMode mode) {
    int count = 0;
    {
        LocalQuery c;
        c.SetSQL(QStringLiteral("select count(*) as n from zfsm"));
        c.Open();
        count = c["n"].AsInteger();
    }
    // Rounds up: 50 notes give (50 + 23) / 24 = 3 pages. Page 3 then skips 48 rows and fills two
    // tiles.
    const int pages = (count + kTiles - 1) / kTiles;
    int page = lzfym->text().toInt();
    switch (mode) {
    case First: page = 1; break;
    case Previous:
        if (page <= 1) return;
        --page;
        break;
    case Next:
        if (page >= pages) return;
        ++page;
        break;
    case Same: break;
    }
    lzfym->setText(QString::number(page));
    LocalQuery q;
    // The fixed order keeps the pages consistent with one another, since each page is a separate
    // query with its own offset.
    q.SetSQL(QStringLiteral("select zfmc,js from zfsm order by id ASC, bh ASC limit :n offset :skip"));
    q.Param(QStringLiteral("n"), kTiles);
    q.Param(QStringLiteral("skip"), (page - 1) * kTiles);
    q.Open();
    int n = 1;
    for (q.First(); !q.Eof() && n <= kTiles; q.Next(), ++n) {
        lzfmc[n]->setText(q["zfmc"].AsString().trimmed());
        const QString js = q["js"].IsNull() ? QString() : FloatToStr(q["js"].AsFloat());
        lzfjg[n]->setText(js.isEmpty() || js == S("0") ? QString() : js + S("元"));
        // a note without surcharge shows its name in the middle of the tile
        lzfmc[n]->setGeometry(4, 4, 122, lzfjg[n]->text().isEmpty() ? 54 : 32);
    }
    // n carries on from the loop above, so a short last page does not keep the notes of the page
    // shown before.
    for (; n <= kTiles; ++n) {
        lzfmc[n]->clear();
        lzfjg[n]->clear();
    }
}

// The data set is shared through dm and feeds both the grid and the hidden zfsx label, so
// reopening it for the current line updates the two together.
void Tzf::ReloadLineNotes() {
    TADODataSet *ds = dm->orderLineNotes;
    ds->Close();
    openorder::OpenNotes(*ds, QStringLiteral("*"), CurrentLineNo());
}

void Tzf::FormShow() {
    CentreOnOrdering();
    LoadNotePage(First);
    ReloadLineNotes();
    // Puts the knob back to the single-line position whatever the previous showing left. The combo
    // box is not touched here.
    scopeKnob->move(4, scopeKnob->y());
    scopeKnob->setText(S("单一商品备注"));
    ownNoteEdit->clear();
}

bool Tzf::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == scopeSwitch || watched == scopeKnob) && event->type() == QEvent::MouseButtonRelease) {
        Guard([this] { scopeSwitchClicked(); }, this);
        // Ends the event here. If a release on the knob travelled on to scopeSwitch, its parent,
        // the same tap would be handled twice and the knob would jump back.
        return true;
    }
    return TDiningDialog::eventFilter(watched, event);
}

void Tzf::scopeSwitchClicked() {
    const bool toAll = scopeKnob->x() == 4;
    scopeKnob->move(toAll ? 124 : 4, scopeKnob->y());
    scopeKnob->setText(toAll ? S("全部商品备注") : S("单一商品备注"));
    // setCurrentIndex does not emit activated, so lineChoiceChanged does not run in answer. The
    // opposite direction, a choice made in the combo box, moves the knob there.
    if (lineChoice->count() > 1) lineChoice->setCurrentIndex(toAll ? 1 : 0);
}

void Tzf::lineChoiceChanged() {
    const bool toAll = lineChoice->currentIndex() != 0;
    scopeKnob->move(toAll ? 124 : 4, scopeKnob->y());
    scopeKnob->setText(toAll ? S("全部商品备注") : S("单一商品备注"));
}

void Tzf::TileClick(int n) { AddCpzfsm(lzfmc[n]->text(), CurrentLineNo().trimmed(), 1, false); }

void Tzf::addNoteClicked() {
    const QString text = ownNoteEdit->text().trimmed();
    if (text.isEmpty()) {
        dining::Info(S("请输入自写做法备注说明。"));
        return;
    }
    AddCpzfsm(text, CurrentLineNo().trimmed(), 1, false);
    ownNoteEdit->clear();
    ownNoteEdit->setFocus();
}

bool Tzf::ownNoteKeyPress(QChar key) {
    // Enter works like the add button and is reported as used up, so it does not count as a
    // character of the note.
    if (key == QLatin1Char('\r')) {
        addNoteClicked();
        return false;
    }
    return dining::ChineseNameKeyPasses(key);
}

// Takes the note from zfsx, which follows the grid's current row; the click has already made its
// row current. An empty zfsx means there is no note to delete. The line's sm, jsdj and js stay as
// they were until FormClose recalculates them.
void Tzf::noteGridCellClicked(int column) {
    if (column != 1 || zfsx->text().trimmed().isEmpty()) return;
    LocalQuery d;
    d.SetSQL(QStringLiteral("delete from cpzfsm where sx=:sx and zfsx=:zfsx and %1").arg(Filter()));
    d.Param(QStringLiteral("sx"), CurrentLineNo().trimmed());
    d.Param(QStringLiteral("zfsx"), zfsx->text().trimmed());
    openorder::Bind(d);
    d.ExecSQL();
    ReloadLineNotes();
}

void Tzf::confirmClicked() {
    // Copying must come before the close: FormClose then recalculates all lines, and the copied
    // notes are counted in their summaries.
    if (AllLines()) notesdlg::CopyNotesToAllLines(CurrentLineNo());
    close();
}

void Tzf::FormClose() {
    try {
        notesdlg::Recalc(CurrentLineNo(), AllLines());
    } catch (const EDatabaseError &e) {
        // the lines keep their previous summary; the figures are refreshed anyway
        qWarning("notes: summaries not recalculated (%s); the lines keep their previous summary", e.what());
    }
    // The displays are refreshed after the recalculation so that they read the new sums. Only the
    // line list of the present mode is refreshed, and only if it is open.
    dining::RefreshLineFigures();
    if (!screen::SupermarketMode() && dm->orderLines->Active())
        dm->orderLines->Refresh();
    else if (screen::SupermarketMode() && dm->shopOrderLines->Active())
        dm->shopOrderLines->Refresh();
    MirrorSecondScreen();
    TDiningDialog::FormClose();
}
