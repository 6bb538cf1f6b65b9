#pragma once
// The sold-out prompt: a product the cashier chose is marked sold out; keep
// the mark, or clear it and add the product after all.
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QPushButton;
class QWidget;

// "沽清提示": the sold-out prompt.
class Tgqts : public TForm {
    Q_OBJECT
public:
    Tgqts();

    // Over the grey layer, the notice that product `name` is sold out since
    // `since` (the text after "沽清时间：").
    static void ShowSoldOut(const QString &name, const QString &since);

    QWidget *titleBar;                // title bar
    QLabel *title;                    // title text
    QPushButton *closeButton;         // close glyph
    QLabel *productName;              // product name (set by the caller)
    QLabel *soldOutNotice;            // "已经沽清停售！请告知客人！"
    QLabel *soldOutSince;             // "沽清时间：" and the time (set by the caller)
    QPushButton *clearSoldOutButton;  // "取消沽清"
    QPushButton *keepSoldOutButton;   // "继续沽清"

    void FormShow() override;
    void FormClose() override;
    void clearSoldOutClicked();
    void keepSoldOutClicked();
    void closeClicked();
};

// Clears the sold-out mark of the product named `name`.
void ClearSoldOut(const QString &name);

inline constexpr LazyWindow<Tgqts> gqts{};
