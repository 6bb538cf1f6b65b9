#include "ui/AppStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include "ui/Palette.h"
#include "ui/TouchUi.h"

namespace touch {
namespace {

// A list whose rows a finger chooses; one that takes no choice (a log) is no target.
bool RowsAreTargets(const QAbstractItemView *v) { return v->selectionMode() != QAbstractItemView::NoSelection; }

// The rows of a drop-down box's open list, drawn as a list whose rows the
// shared rules size; the current entry marked in one flat colour with its
// text in the highlighted colour.
class DropDownRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        if (!(option.state & QStyle::State_Selected)) return QStyledItemDelegate::paint(painter, option, index);
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        plain.palette.setBrush(QPalette::Text, option.palette.brush(QPalette::HighlightedText));
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

// The platform's style with the touch size for what it draws itself.
class TouchStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin: return kTargetSize;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    // A drop-down box opens its list under itself, not as a menu laid over
    // the place just tapped: a menu ignores a tap on its entry there (a
    // release where the press that opened it was), which the finger that
    // opened it gives when it taps the entry standing under it.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void polish(QWidget *w) override {
        QProxyStyle::polish(w);
        PolishForTouch(w);
    }
    using QProxyStyle::polish;
};

}  // namespace

QString ApplicationStyle() {
    const QString target = QString::number(kTargetSize);
    return QStringLiteral("QComboBox,QComboBox QAbstractItemView{selection-background-color:" TOUCH_PRIMARY
                          ";selection-color:" TOUCH_WHITE ";}") +
           QStringLiteral("QAbstractItemView[touchRows=\"true\"]::item{min-height:%1px;}").arg(target) +
           QStringLiteral("QFileDialog QPushButton{min-width:%1px;min-height:%2px;}")
               .arg(boxlook::kButtonWidth)
               .arg(boxlook::kButtonHeight) +
           QStringLiteral("QFileDialog QToolButton{min-width:%1px;min-height:%1px;}"
                          "QFileDialog QComboBox,QFileDialog QLineEdit{min-height:%1px;}")
               .arg(target);
}

void PolishForTouch(QWidget *w) {
    auto *view = qobject_cast<QAbstractItemView *>(w);
    if (view && RowsAreTargets(view)) {
        view->setProperty("touchRows", true);
        if (auto *grid = qobject_cast<QTableView *>(view)) {
            QHeaderView *rows = grid->verticalHeader();
            rows->setMinimumSectionSize(kTargetSize);
            if (rows->defaultSectionSize() < kTargetSize) rows->setDefaultSectionSize(kTargetSize);
        }
    }
    // Qt's file dialog as large as the screen allows: its rows of the touch
    // size show a list of files, not a few
    if (auto *files = qobject_cast<QFileDialog *>(w)) files->setMinimumSize(QSize(900, 640));
    // its open list drawn as a list, whose rows the shared rules size
    if (auto *box = qobject_cast<QComboBox *>(w); box && !dynamic_cast<DropDownRows *>(box->itemDelegate()))
        box->setItemDelegate(new DropDownRows(box));
}

void InstallApplicationStyle() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) return;
    static QPointer<QStyle> style;
    if (!style) {
        style = new TouchStyle;
        app->setStyle(style);
    }
    app->setStyleSheet(ApplicationStyle());
}

}  // namespace touch
