/*
 * Edits the preparation notes of the current order line and turns them into the line's summary
 * text and surcharge. Tiles show the note catalogue zfsm page by page, and a tap or a self-written
 * text goes through AddCpzfsm to the current line at once. The grid shows the notes stored for
 * that line and deletes them one at a time. The confirm button can copy them to the other lines.
 * FormClose then recalculates the summaries in cp, so that table follows the notes only once the
 * window closes.
 */
#include "dining/Uzf.h"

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
// The SQL condition that limits a statement to the open order. A statement containing it must also
// go through openorder::Bind before it runs, as each one here does.
QString Filter() { return QLatin1String(openorder::kFilter); }
// Tiles per page, four columns by six rows; the paging sums and the query limit depend on it too.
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
        // Column 1 is "删除". It is painted entirely here, so the value of its field qr is never
        // drawn.
        if (index.column() != 1) return QStyledItemDelegate::paint(p, option, index);
        // The view uses one painter for its cells, so the pen and font set here must not leak into
        // the next one.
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

// Writes the line's joined note names (sm), surcharge per unit (jsdj) and total surcharge (js)
// from its stored notes. A line that is not found is left alone. A line without notes gets an
// empty text and zeros, which is how deleting the last note clears an old surcharge.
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
        // A note without an amount still appears in the text but adds nothing to the surcharge.
        if (!n["zfje"].IsNull()) jsdj += n["zfje"].AsFloat();
    }
    // sm holds 50 GBK bytes: a longer list is cut on a character boundary
    // so that the surcharge is still written
    const QString sm = gbk::Cut(names.join(QLatin1Char(',')), 50);
    // Goods sold by weight ("称重") carry the surcharge once, others once per unit. Notes of 3 and 2
    // give jsdj = 5; with sl = 2 that makes js = 10, but 5 for a weighed line.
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

// Recalculates one line, or every line of the open order, inside a single transaction, so the
// summaries of all lines are committed together. The argument sx is not used when allLines is set.
void Recalc(const QString &sx, bool allLines) {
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

// Adds each note of line sx, with its quantity zfsl, to every other line of the open order. Three
// notes and four other lines make twelve AddCpzfsm calls in one transaction. The summaries in cp
// are not touched here; Recalc has to follow, and FormClose calls it.
void CopyNotesToAllLines(const QString &sxIn) {
    const QString sx = sxIn.trimmed();
    LocalQuery notes;
    openorder::OpenNotes(notes, QStringLiteral("zf,zfsl"), sx);
    LocalQuery lines;
    // The source line is left out, or it would receive its own notes a second time.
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
    Image2 = dining::TitleBar(this, 900, S("商品做法/备注"), QStringLiteral("Image2"));

    RzPanel41 = dining::Label(this, QStringLiteral("RzPanel41"), QString(), QRect(20, 66, 252, 40),
                              QStringLiteral("QLabel{background:#dfe6ee;border-radius:4px;}"));
    // The two captions lie under the sliding RzPanel42 at x = 4 and x = 124. They let the mouse
    // through, so a tap on either reaches RzPanel41 and its event filter.
    for (int i = 0; i < 2; ++i) {
        QLabel *side = dining::Label(RzPanel41, QString(), i ? S("全部商品备注") : S("单一商品备注"),
                                     QRect(4 + i * 120, 4, 124, 32),
                                     QStringLiteral("QLabel{background:transparent;color:" TOUCH_SECONDARY_PRESSED ";font-size:15px;}"));
        side->setAlignment(Qt::AlignCenter);
        side->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    RzPanel41->setToolTip(S("本次添加的商品做法备注是该单一商品有效还是所有已点的商品有效"));
    RzPanel42 = dining::Label(RzPanel41, QStringLiteral("RzPanel42"), S("单一商品备注"), QRect(4, 4, 124, 32),
                              QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";border-radius:4px;font-size:15px;"
                                             "font-weight:700;}"));
    RzPanel42->setAlignment(Qt::AlignCenter);
    RzPanel42->setToolTip(RzPanel41->toolTip());
    RzPanel41->installEventFilter(this);
    RzPanel42->installEventFilter(this);
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setGeometry(290, 66, 274, 40);
    RzComboBox1->setStyleSheet(QStringLiteral("QComboBox{font-size:17px;padding-left:8px;background:#fff;"
                                              "border:1px solid " TOUCH_BORDER ";border-radius:4px;}"));

    // Tiles are numbered from 1, so index 0 of these arrays is not filled here. Tile 6 falls in
    // column 1 and row 1, at x = 158 and y = 190.
    for (int n = 1; n <= kTiles; ++n) {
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
        // Created after the two labels, so this transparent button lies on top of them and the
        // whole tile takes the tap.
        bzf[n] = touch::MakeButton(pzf[n], QStringLiteral("bzf%1").arg(n), QString(),
                                   QStringLiteral("QPushButton{background:transparent;border:none;}"
                                                  "QPushButton:pressed{background:rgba(9,103,206,40);}"));
        bzf[n]->setGeometry(0, 0, 130, 62);
        bzf[n]->setToolTip(QStringLiteral("lzfmc%1").arg(n));
        OnClick(bzf[n], this, [this, n] { TileClick(n); });
    }
    RzButton1 = touch::MakeButton(this, QStringLiteral("RzButton1"), S("上  页"), touch::SecondaryStyle());
    RzButton1->setGeometry(20, 546, 268, 56);
    RzButton2 = touch::MakeButton(this, QStringLiteral("RzButton2"), S("下  页"), touch::SecondaryStyle());
    RzButton2->setGeometry(296, 546, 268, 56);
    // Never visible: its text is the current page number, which LoadNotePage reads and writes.
    lzfym = dining::Label(this, QStringLiteral("lzfym"), S("1"), QRect(0, 0, 10, 10), QString());
    lzfym->hide();

    dining::Label(this, QStringLiteral("RzLabel1"), S("自写："), QRect(584, 66, 60, 40),
                  QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"));
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(646, 66, 158, 40);
    RzEdit1->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:18px;}"));
    FlatButton5 = touch::MakeButton(this, QStringLiteral("FlatButton5"), S("添加"), touch::PrimaryStyle());
    FlatButton5->setGeometry(810, 66, 70, 40);
    FlatButton5->setStyleSheet(FlatButton5->styleSheet() + QStringLiteral("QPushButton{font-size:18px;}"));

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(584, 120, 296, 412);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setDefaultSectionSize(40);
    DBGridEh1->setItemDelegate(new CrossDelegate(DBGridEh1));
    DBGridEh1->setStyleSheet(QStringLiteral("QTableView{background:#fff;font-size:17px;border:1px solid " TOUCH_BORDER ";}"
                                            "QHeaderView::section{background:" TOUCH_PRIMARY ";color:#fff;font-size:16px;"
                                            "border:none;padding:6px;}"));
    if (dm) {
        TDataSetModel *model = BindGrid(DBGridEh1, dm->orderLineNotes);
        model->SetColumns({{QStringLiteral("zf"), S("名称")}, {QStringLiteral("qr"), S("删除")}});
        // A hidden label bound to the notes data set; it carries the zfsx of the current row,
        // which DBGridEh1CellClick uses as the key for deleting.
        zfsx = new QLabel(this);
        BindLabel(zfsx, dm->orderLineNotes, QStringLiteral("zfsx"));
    } else {
        // Without the data module the label is still created, because the lines below use it
        // either way.
        zfsx = new QLabel(this);
    }
    zfsx->setObjectName(QStringLiteral("zfsx"));
    zfsx->setGeometry(0, 0, 10, 10);
    zfsx->hide();
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGridEh1CellClick(i.column()); });

    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("取消"), touch::SecondaryStyle());
    FlatButton2->setGeometry(584, 546, 140, 56);
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("确定"), touch::PrimaryStyle());
    FlatButton1->setGeometry(740, 546, 140, 56);

    HookKeys(RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, false);
    // The activated signal comes only from a choice by the user, so setCurrentIndex in
    // RzPanel41Click does not call back into RzComboBox1Change.
    GuardedConnect(RzComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { RzComboBox1Change(); });
    OnClick(RzButton1, this, [this] { LoadNotePage(Previous); });
    OnClick(RzButton2, this, [this] { LoadNotePage(Next); });
    OnClick(FlatButton5, this, [this] { FlatButton5Click(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    connect(FlatButton2, &QPushButton::clicked, this, [this] { close(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

// The text of the combo box decides, not the position of the slider. Either wording, dishes or
// goods, means all lines; any other text means the current line only.
bool Tzf::AllLines() const {
    const QString t = RzComboBox1->currentText();
    return t == S("所有菜品") || t == S("所有商品");
}

// Shows one page of the catalogue on the tiles. Previous on the first page and Next on the last
// return early and leave the tiles as they are; Same reads the current page again.
void Tzf::LoadNotePage(PageMode mode) {
    int count = 0;
    {
        LocalQuery c;
        c.SetSQL(QStringLiteral("select count(*) as n from zfsm"));
        c.Open();
        count = c["n"].AsInteger();
    }
    // Rounds up: 24 notes give 47 / 24 = 1 page and 25 give 48 / 24 = 2. An empty catalogue gives
    // 0 pages, and Next then does nothing.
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
    q.SetSQL(QStringLiteral("select zfmc,js from zfsm order by id ASC, bh ASC limit :n offset :skip"));
    q.Param(QStringLiteral("n"), kTiles);
    // Page 1 skips nothing and page 2 skips the first 24 notes.
    q.Param(QStringLiteral("skip"), (page - 1) * kTiles);
    q.Open();
    int n = 1;
    for (q.First(); !q.Eof() && n <= kTiles; q.Next(), ++n) {
        lzfmc[n]->setText(q["zfmc"].AsString().trimmed());
        const QString js = q["js"].IsNull() ? QString() : FloatToStr(q["js"].AsFloat());
        // A missing or zero surcharge leaves the price blank; 2.5 is shown as "2.5元".
        lzfjg[n]->setText(js.isEmpty() || js == S("0") ? QString() : js + S("元"));
        // a note without surcharge shows its name in the middle of the tile
        lzfmc[n]->setGeometry(4, 4, 122, lzfjg[n]->text().isEmpty() ? 54 : 32);
    }
    // n carries on from the loop above, so the tiles past the last note lose the texts of the page
    // shown before.
    for (; n <= kTiles; ++n) {
        lzfmc[n]->clear();
        lzfjg[n]->clear();
    }
}

// Closed and opened again so that the grid and the hidden zfsx label follow the current line and
// its stored notes.
void Tzf::ReloadLineNotes() {
    TADODataSet *ds = dm->orderLineNotes;
    ds->Close();
    openorder::OpenNotes(*ds, QStringLiteral("*"), CurrentLineNo());
}

// Each opening starts at the first catalogue page, with the current line's notes in the grid and
// an empty text field.
void Tzf::FormShow() {
    CentreOnOrdering();
    LoadNotePage(First);
    ReloadLineNotes();
    RzPanel42->move(4, RzPanel42->y());
    RzPanel42->setText(S("单一商品备注"));
    RzEdit1->clear();
}

// Labels have no click signal, so the release of the mouse on the track or the slider is caught
// here. Returning true ends the event; otherwise a release on the slider could go on to its parent
// RzPanel41 and switch back again.
bool Tzf::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == RzPanel41 || watched == RzPanel42) && event->type() == QEvent::MouseButtonRelease) {
        Guard([this] { RzPanel41Click(); }, this);
        return true;
    }
    return TDiningDialog::eventFilter(watched, event);
}

// The slider's x position holds the state: 4 is the single line, 124 all lines. The combo box
// follows only when it has a second entry, with index 1 standing for all lines.
void Tzf::RzPanel41Click() {
    const bool toAll = RzPanel42->x() == 4;
    RzPanel42->move(toAll ? 124 : 4, RzPanel42->y());
    RzPanel42->setText(toAll ? S("全部商品备注") : S("单一商品备注"));
    if (RzComboBox1->count() > 1) RzComboBox1->setCurrentIndex(toAll ? 1 : 0);
}

// The opposite direction to RzPanel41Click: the slider follows the combo box, where any index
// other than 0 counts as all lines.
void Tzf::RzComboBox1Change() {
    const bool toAll = RzComboBox1->currentIndex() != 0;
    RzPanel42->move(toAll ? 124 : 4, RzPanel42->y());
    RzPanel42->setText(toAll ? S("全部商品备注") : S("单一商品备注"));
}

// The note is added to the current line at the tap, with quantity 1, not when the window is
// confirmed.
void Tzf::TileClick(int n) { AddCpzfsm(lzfmc[n]->text(), CurrentLineNo().trimmed(), 1, false); }

void Tzf::FlatButton5Click() {
    const QString text = RzEdit1->text().trimmed();
    if (text.isEmpty()) {
        dining::Info(S("请输入自写做法备注说明。"));
        return;
    }
    AddCpzfsm(text, CurrentLineNo().trimmed(), 1, false);
    RzEdit1->clear();
    RzEdit1->setFocus();
}

// Enter adds the typed note and is not put into the field itself.
bool Tzf::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton5Click();
        return false;
    }
    return dining::ChineseNameKeyPasses(key);
}

void Tzf::DBGridEh1CellClick(int column) {
    // Only the "删除" column deletes, and an empty zfsx means there is no note row to delete.
    if (column != 1 || zfsx->text().trimmed().isEmpty()) return;
    LocalQuery d;
    // Both keys are needed: sx names the order line and zfsx the one note in it, so the line's
    // other notes stay.
    d.SetSQL(QStringLiteral("delete from cpzfsm where sx=:sx and zfsx=:zfsx and %1").arg(Filter()));
    d.Param(QStringLiteral("sx"), CurrentLineNo().trimmed());
    d.Param(QStringLiteral("zfsx"), zfsx->text().trimmed());
    openorder::Bind(d);
    d.ExecSQL();
    ReloadLineNotes();
}

// The copy must come before close, because FormClose recalculates the lines and has to find the
// copied notes already stored.
void Tzf::FlatButton1Click() {
    if (AllLines()) notesdlg::CopyNotesToAllLines(CurrentLineNo());
    close();
}

// Brings the order up to date with the notes, whichever button closed the window. A database error
// in the recalculation is only logged, so the figures, the order grid and the second screen are
// still refreshed and the window still closes.
void Tzf::FormClose() {
    try {
        notesdlg::Recalc(CurrentLineNo(), AllLines());
    } catch (const EDatabaseError &e) {
        // the lines keep their previous summary; the figures are refreshed anyway
        qWarning("notes: summaries not recalculated (%s); the lines keep their previous summary", e.what());
    }
    dining::RefreshLineFigures();
    // Each mode has its own data set for the order lines; only the one in use is refreshed, and
    // only while it is open.
    if (!screen::SupermarketMode() && dm->orderLines->Active())
        dm->orderLines->Refresh();
    else if (screen::SupermarketMode() && dm->shopOrderLines->Active())
        dm->shopOrderLines->Refresh();
    MirrorSecondScreen();
    TDiningDialog::FormClose();
}
