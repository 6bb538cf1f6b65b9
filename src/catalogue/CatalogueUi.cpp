/*
 * Gives the catalogue windows a shared frame and one styling for their controls, so a dialog
 * supplies only its geometry and its key rules. A dialog derives from TCatalogueDialog and names
 * the grey layer it stands on; its close then takes that layer down. The helpers in catui create
 * child widgets of the given parent and hand them back for wiring. Typed keys run from Hook
 * through the window's own filter, which can use FitsBytes to hold a text to its column.
 */
#include "catalogue/CatalogueUi.h"
#include "ui/InputMethodChooser.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "dining/DiningShared.h"
#include "platform/Modal.h"
#include "shared/Gbk.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/Palette.h"

TCatalogueDialog::TCatalogueDialog(QWidget *parent, const QString &name, const QString &title, int width, int height,
                                   int layer)
    : TForm(parent, name), m_layer(layer) {
    setWindowTitle(title);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    closeOnEsc = true;
    SetDesignSize(width, height);
    // The #name selector keeps the background and the border on the dialog itself; a bare rule
    // would spread to its child widgets.
    setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid " TOUCH_PRIMARY ";}").arg(name, QLatin1String(touch::kPage)));
    titleCloseButton = dining::TitleBar(this, width, title, QStringLiteral("titleCloseButton"));
    connect(titleCloseButton, &QPushButton::clicked, this, [this] { close(); });
}

void TCatalogueDialog::FormClose() {
    // Existing() may give null, and then there is no layer to close. With m_layer 0 neither branch
    // runs.
    if (m_layer == 2) {
        if (Tbackground2 *b = background2.Existing()) b->close();
    } else if (m_layer == 3) {
        if (Tbackground3 *b = background3.Existing()) b->close();
    }
}

bool TCatalogueDialog::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        // Esc takes the same close() as the title bar's button, so both ways out end alike.
        close();
        return true;
    }
    return false;
}

namespace catui {

void Info(QWidget *owner, const QString &text) {
    MessageBox(owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

void Error(QWidget *owner, const QString &text) {
    MessageBox(owner, text, QStringLiteral("错误"), MB_OK | MB_ICONWARNING);
}

void Show(QWidget *owner, const QStringList &messages, const QString &caption) {
    // The boxes come one after another in list order; a caption other than "错误" is shown as
    // information.
    for (const QString &m : messages) {
        if (caption == QLatin1String("错误")) Error(owner, m);
        else Info(owner, m);
    }
}

bool Warn(QWidget *owner, const QString &text) {
    // With No as the default button, a hasty Enter does not confirm; an answer other than IDYES
    // counts as no.
    return MessageBox(owner, text, QStringLiteral("敬告"),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:17px;}"));
    return l;
}

QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    // The font size is appended after the shared style so that it wins over a size set there for
    // the same selector.
    e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:18px;}"));
    return e;
}

QComboBox *Combo(QWidget *parent, const QString &name, const QRect &r, bool editable) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setEditable(editable);
    c->setStyleSheet(QStringLiteral("QComboBox{background:#fff;border:1px solid " TOUCH_FIELD_BORDER ";border-radius:4px;"
                                    "font-size:18px;padding:2px 8px;color:" TOUCH_TEXT ";}"
                                    "QComboBox:focus{border:2px solid " TOUCH_PRIMARY ";}"
                                    "QComboBox QAbstractItemView{font-size:18px;}"));
    return c;
}

QTableView *Grid(QWidget *parent, const QString &name, const QRect &r) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:17px;gridline-color:" TOUCH_GRID_LINE ";"
                                    "selection-background-color:" TOUCH_PRIMARY ";selection-color:" TOUCH_WHITE ";}"
                                    "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:16px;font-weight:600;"
                                    "border:none;border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:4px;}"));
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(34);
    g->horizontalHeader()->setStretchLastSection(true);
    // Whole rows are selected, one at a time and without in-place editing, so a grid serves to
    // pick a record and not to change it.
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

QPushButton *Primary(QWidget *parent, const QString &name, const QString &caption, const QRect &r) {
    QPushButton *b = touch::MakeButton(parent, name, caption, touch::PrimaryStyle());
    b->setGeometry(r);
    return b;
}

QPushButton *Secondary(QWidget *parent, const QString &name, const QString &caption, const QRect &r) {
    QPushButton *b = touch::MakeButton(parent, name, caption, touch::SecondaryStyle());
    b->setGeometry(r);
    return b;
}

bool FitsBytes(const QLineEdit *edit, QChar key, int maxBytes) {
    if (key == QLatin1Char('\b') || key == QLatin1Char('\r')) return true;
    QString text = edit->text();
    // The selection is taken out first because the key will replace it. With a limit of 10, five
    // Chinese characters fill the box (2 bytes each in GBK) and a sixth would make 12; with one of
    // them selected the sum is 8 + 2 = 10 and the key fits.
    if (edit->hasSelectedText()) text.remove(edit->selectionStart(), edit->selectedText().size());
    return gbk::Length(text) + gbk::Length(QString(key)) <= maxBytes;
}

void Hook(QWidget *window, QLineEdit *edit, std::function<bool(QChar)> keyPress, touch::Holds holds) {
    std::function<void()> enter;
    if (holds == touch::Holds::Text) enter = [] { CheckImeChoice(); };  // a box that takes Chinese
    else enter = [edit] { touch::AlphanumericInput(edit); };
    // A digit box gets this setup at once, besides the alphanumeric input it shares on focus with
    // the other boxes that hold no text.
    if (holds == touch::Holds::Digits) touch::DigitInput(edit);
    touch::HookEdit(
        edit,
        [window, keyPress = std::move(keyPress)](QChar k) {
            // Starts false so that a keyPress which throws under Guard leaves the key refused.
            bool keep = false;
            Guard([&] { keep = keyPress(k); }, window);
            return keep;
        },
        std::move(enter));
}

}  // namespace catui
