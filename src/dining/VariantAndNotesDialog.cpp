/*
 * Lets the cashier choose a variant and notes for a line that is already on the open order. Each
 * tap acts on the order at once, so confirming only checks that a variant was chosen, while
 * cancelling has to delete the line again. LineSx ties all steps to that line and must be set
 * before the window is shown, as ChooseSpec does. The two read-only fields also carry state:
 * variantEdit shows that a variant was written, and a non-empty notesEdit tells FormClose to
 * recalculate the line's note summary.
 */
#include "dining/VariantAndNotesDialog.h"
#include "data/TillSession.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dining/DiningShared.h"
#include "dining/VariantDialog.h"
#include "dining/NotesDialog.h"
#include "data/DataModules.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

// The line is set first because FormShow reads LineSx while ShowModal runs. The grey layer is
// shown before the dialog so that it lies beneath it; FormClose takes it away again.
void Tggzf::ChooseSpec(const QString &sx) {
    ggzf->LineSx = sx;
    background->show();
    ggzf->ShowModal();
}

REGISTER_WINDOW(Tggzf)

namespace {

using openorder::LocalQuery;

// The SQL condition that limits a statement to the open order. Statements built with it here also
// call openorder::Bind before they run, which supplies its parameters.
QString Filter() { return QLatin1String(openorder::kFilter); }

void ShowLineError(const EDatabaseError &e, QWidget *owner) {
    MessageBox(owner, dining::WriteErrorText(e.Message().trimmed()), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

// Only the grid of the current screen mode is refreshed, and only if its dataset is open.
void RefreshOrderGrid() {
    if (!dm) return;
    TADODataSet *ds = screen::SupermarketMode() ? dm->shopOrderLines : dm->orderLines;
    if (ds->Active()) ds->Refresh();
}

// The price as the database returns it, without reformatting.
QString Price(const TField &f) { return f.AsString().trimmed(); }

QString NoteStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:1px solid #8fb3de;border-radius:4px;font-size:18px;}"
        "QPushButton:pressed{background:" TOUCH_KEY_PRESSED ";}");
}

QString SpecStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_WHITE ";color:#0b3d7a;border:2px solid " TOUCH_PRIMARY ";border-radius:6px;font-size:20px;"
        "font-weight:600;}QPushButton:pressed{background:" TOUCH_KEY_PRESSED ";}");
}

QLabel *Caption(QWidget *parent, const QString &name, const QString &text, const QRect &r, int px, bool bold) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("color:" TOUCH_TEXT ";font-size:%1px;%2").arg(px).arg(bold ? "font-weight:700;" : ""));
    return l;
}

}  // namespace

Tggzf::Tggzf() : TForm(nullptr, QStringLiteral("ggzf")) {
    setWindowTitle(QStringLiteral("规格及做法备注"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(860, 580);
    setStyleSheet(QStringLiteral("#ggzf{background:%1;border:1px solid " TOUCH_PRIMARY ";}").arg(QLatin1String(touch::kPage)));

    buildTitleBar();
    buildVariantArea();
    buildNotesArea();
    buildButtons();
}

// The title bar with the product's name.
void Tggzf::buildTitleBar() {
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 860, 56);
    titleBar->setStyleSheet(QStringLiteral("background:" TOUCH_PRIMARY ";"));
    productName = new QLabel(titleBar);
    productName->setObjectName(QStringLiteral("productName"));
    productName->setGeometry(20, 0, 820, 56);
    productName->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
}

// The variant chosen and the variant buttons.
void Tggzf::buildVariantArea() {
    chooseVariantCaption = Caption(this, QStringLiteral("chooseVariantCaption"), QStringLiteral("请选择规格"), QRect(20, 66, 390, 34), 20, true);
    variantCaption = Caption(this, QStringLiteral("variantCaption"), QStringLiteral("规格："), QRect(20, 108, 70, 44), 19, false);
    variantEdit = new QLineEdit(this);
    variantEdit->setObjectName(QStringLiteral("variantEdit"));
    variantEdit->setGeometry(90, 108, 320, 44);
    variantEdit->setReadOnly(true);
    // Index 0 stays unused so that k matches the column numbers dgg1 to dgg8.
    bgg[0] = nullptr;
    for (int k = 1; k <= 8; ++k) {
        bgg[k] = touch::MakeButton(this, QStringLiteral("bgg%1").arg(k), QString(), SpecStyle());
        // Two buttons per row: k = 6 gives row 2, column 1, which is x 220 and y 310.
        const int row = (k - 1) / 2, col = (k - 1) % 2;
        bgg[k]->setGeometry(20 + col * 200, 166 + row * 72, 190, 62);
        OnClick(bgg[k], this, [this, k] { bggClick(k); });
    }
}

// The notes chosen and the note buttons.
void Tggzf::buildNotesArea() {
    chooseNotesCaption = Caption(this, QStringLiteral("chooseNotesCaption"), QStringLiteral("请选择做法备注"), QRect(440, 66, 400, 34), 20,
                       true);
    notesCaption = Caption(this, QStringLiteral("notesCaption"), QStringLiteral("做法备注："), QRect(440, 108, 100, 44), 19,
                       false);
    notesEdit = new QLineEdit(this);
    notesEdit->setObjectName(QStringLiteral("notesEdit"));
    notesEdit->setGeometry(540, 108, 210, 44);
    notesEdit->setReadOnly(true);
    for (QLineEdit *e : {variantEdit, notesEdit}) {
        // The fields only display what the buttons chose, so they never take the keyboard focus.
        e->setFocusPolicy(Qt::NoFocus);
        e->setStyleSheet(touch::EditStyle());
    }
    clearNotesButton = touch::MakeButton(this, QStringLiteral("clearNotesButton"), QStringLiteral("清空"), touch::WarnStyle());
    clearNotesButton->setGeometry(758, 108, 82, 44);
    // Counted from 1 like the variant buttons; k = 7 lands in row 3, column 0, at x 440 and y 334.
    bzf[0] = nullptr;
    for (int k = 1; k <= 10; ++k) {
        bzf[k] = touch::MakeButton(this, QStringLiteral("bzf%1").arg(k), QString(), NoteStyle());
        const int row = (k - 1) / 2, col = (k - 1) % 2;
        bzf[k]->setGeometry(440 + col * 205, 166 + row * 56, 195, 48);
        OnClick(bzf[k], this, [this, k] { bzfClick(k); });
    }
}

// Cancel and confirm, and the handlers.
void Tggzf::buildButtons() {
    cancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), QStringLiteral("取消"), touch::SecondaryStyle());
    cancelButton->setGeometry(20, 490, 390, 64);
    confirmButton = touch::MakeButton(this, QStringLiteral("confirmButton"), QStringLiteral("确定"), touch::PrimaryStyle());
    confirmButton->setGeometry(440, 490, 400, 64);

    OnClick(clearNotesButton, this, [this] { clearNotesClicked(); });
    OnClick(cancelButton, this, [this] { cancelClicked(); });
    OnClick(confirmButton, this, [this] { confirmClicked(); });
}

// Both fields must be emptied on each showing: text left from an earlier line would let
// confirmClicked pass without a variant and make FormClose recalculate notes that were not chosen.
void Tggzf::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    FillSpecButtons();
    variantEdit->clear();
    notesEdit->clear();
    FillNoteButtons();
}

// Goes from the line to its bh and from there to the product row in zcp. A variant without a name
// hides its button but keeps its place, so the others do not move up. If the line or product is
// not found all eight are hidden, and since confirming needs a variant, only cancelling is left.
void Tggzf::FillSpecButtons() {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("bh"), LineSx);
    const QString bh = q.IsEmpty() ? QString() : q["bh"].AsString().trimmed();

    QString columns = QStringLiteral("mc,ggfs");
    // Adds the name and both prices of each variant, for example dgg1, djg1 and djgv1.
    for (int k = 1; k <= 8; ++k) columns += QStringLiteral(",dgg%1,djg%1,djgv%1").arg(k);
    q.SetSQL(QStringLiteral("select %1 from zcp where bh=:bh").arg(columns));
    q.Param(QStringLiteral("bh"), bh);
    q.Open();
    const bool found = !q.IsEmpty();
    productName->setText(found ? q["mc"].AsString().trimmed() : QString());
    // With a member card in the session the captions show the djgv prices, otherwise the djg
    // prices.
    const bool member = !Session().MemberCardNo.trimmed().isEmpty();
    for (int k = 1; k <= 8; ++k) {
        const QString spec = found ? q[QStringLiteral("dgg%1").arg(k)].AsString().trimmed() : QString();
        if (spec.isEmpty()) {
            bgg[k]->hide();
            bgg[k]->setText(QString());
            continue;
        }
        const QString price = Price(q[(member ? QStringLiteral("djgv%1") : QStringLiteral("djg%1")).arg(k)]);
        bgg[k]->setText(spec + QStringLiteral(" ") + price + QStringLiteral("元"));
        bgg[k]->show();
    }
}

// Finds the default notes by the line's mc. It has to run before a variant is chosen, because
// WriteSpec changes mc to the product name followed by a backslash and the variant, and the search
// would then use that longer text.
void Tggzf::FillNoteButtons() {
    LocalQuery q;
    openorder::OpenLine(q, QStringLiteral("mc"), LineSx);
    const QString mc = q.IsEmpty() ? QString() : q["mc"].AsString().trimmed();

    LocalQuery notes;
    // The limit equals the number of note buttons.
    notes.SetSQL(QStringLiteral("select zfmc from zfsm2 where mc=:mc order by id ASC NULLS FIRST limit 10"));
    notes.Param(QStringLiteral("mc"), mc);
    notes.Open();
    int k = 1;
    // k also advances past a blank note, which leaves a gap in the grid.
    for (notes.First(); !notes.Eof() && k <= 10; notes.Next(), ++k) {
        const QString note = notes["zfmc"].AsString().trimmed();
        if (note.isEmpty()) {
            bzf[k]->hide();
            bzf[k]->setText(QString());
            bzf[k]->setToolTip(QString());
            continue;
        }
        LocalQuery js;
        // The surcharge is kept per note in zfsm, not with the product's defaults, hence one query
        // for each note. A surcharge of 2 gives the note's name followed by " 2元"; an empty one or
        // "0" shows the name alone.
        js.SetSQL(QStringLiteral("select js from zfsm where zfmc=:zfmc"));
        js.Param(QStringLiteral("zfmc"), note);
        js.Open();
        const QString surcharge = js.IsEmpty() ? QString() : js["js"].AsString().trimmed();
        // The tool tip keeps the bare name because the caption may include the surcharge; bzfClick
        // reads the note from here.
        bzf[k]->setToolTip(note);
        bzf[k]->setText(surcharge.isEmpty() || surcharge == QStringLiteral("0")
                            ? note
                            : note + QStringLiteral(" ") + surcharge + QStringLiteral("元"));
        bzf[k]->show();
    }
    // Continues where the notes ended: after three notes k is 4, and buttons 4 to 10 are hidden
    // and lose the texts of the previous product.
    for (; k <= 10; ++k) {
        bzf[k]->hide();
        bzf[k]->setText(QString());
        bzf[k]->setToolTip(QString());
    }
}

// The variant is written to the line at once, and a second tap overwrites the first. variantEdit
// is filled only after WriteSpec succeeded, so confirmClicked can rely on it.
void Tggzf::bggClick(int k) {
    try {
        QString spec;
        if (specdlg::WriteSpec(LineSx, k, &spec)) variantEdit->setText(spec);
    } catch (const EDatabaseError &e) {
        ShowLineError(e, this);
    }
}

// Adds the note to the line and to the display, joined by commas: "a" and then "b" shows "a,b".
// The line's own summary is left to RecalcLine in FormClose.
void Tggzf::bzfClick(int k) {
    const QString note = bzf[k]->toolTip();
    AddCpzfsm(note, LineSx, 1, false);
    notesEdit->setText(notesEdit->text().isEmpty() ? note : notesEdit->text() + QLatin1Char(',') + note);
}

void Tggzf::clearNotesClicked() {
    try {
        // Notes and summary change in one transaction, so the line cannot keep a surcharge for
        // notes that are gone.
        DbTransaction tx(dm->conn);
        LocalQuery w;
        w.SetSQL(QStringLiteral("delete from cpzfsm where sx=:sx and %1").arg(Filter()));
        w.Param(QStringLiteral("sx"), LineSx.trimmed());
        openorder::Bind(w);
        w.ExecSQL();
        // The surcharge per portion goes with the notes: a later change of
        // quantity must not bring it back.
        w.SetSQL(QStringLiteral("update cp set sm=:sm,jsdj=:jsdj,js=:js where sx=:sx and %1").arg(Filter()));
        w.Param(QStringLiteral("sm"), QString());
        w.Param(QStringLiteral("jsdj"), 0);
        w.Param(QStringLiteral("js"), 0);
        w.Param(QStringLiteral("sx"), LineSx.trimmed());
        openorder::Bind(w);
        w.ExecSQL();
        tx.Commit();
        // Cleared only after the commit: if the delete fails, the text stays and FormClose still
        // recalculates the line.
        notesEdit->clear();
    } catch (const EDatabaseError &e) {
        ShowLineError(e, this);
    }
}

// An empty variantEdit means no variant has been written in this showing, so the window stays
// open.
void Tggzf::confirmClicked() {
    if (variantEdit->text().isEmpty()) {
        MessageBox(this, QStringLiteral("必须选择规格。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    dining::RefreshLineFigures();
    MirrorSecondScreen();
    accept();
}

void Tggzf::cancelClicked() {
    try {
        DbTransaction tx(dm->conn);
        LocalQuery w;
        // The line and its notes go together or not at all, so no notes are left without their
        // line. A table name cannot be a bound parameter, so it is put into the text from this
        // fixed list.
        for (const char *table : {"cp", "cpzfsm"}) {
            w.SetSQL(QStringLiteral("delete from %1 where sx=:sx and %2").arg(QLatin1String(table), Filter()));
            w.Param(QStringLiteral("sx"), LineSx.trimmed());
            openorder::Bind(w);
            w.ExecSQL();
        }
        tx.Commit();
    } catch (const EDatabaseError &e) {
        // the line stays; closing refreshes the figures either way
        qWarning("notes: line not deleted (%s); the line stays and closing refreshes the figures", e.what());
    }
    // Must come before reject: with the field empty, FormClose does not try to recalculate a line
    // that was just deleted.
    notesEdit->clear();
    reject();
}

// Esc has to take the same path as the cancel button, or the line would stay on the order without
// a variant.
bool Tggzf::FormKeyDown(QKeyEvent *e) {
    if (e->key() != Qt::Key_Escape) return false;
    cancelClicked();
    return true;
}

// The summary is written before the figures and the grid are refreshed, so that both read the new
// amounts. A failed recalculation is only logged, and the window still closes and removes the grey
// layer.
void Tggzf::FormClose() {
    if (!notesEdit->text().isEmpty()) {
        try {
            notesdlg::RecalcLine(LineSx);
        } catch (const EDatabaseError &e) {
            qWarning("notes: line summary not recalculated (%s); the line keeps its previous summary", e.what());
        }
    }
    dining::RefreshLineFigures();
    RefreshOrderGrid();
    background->close();
}
