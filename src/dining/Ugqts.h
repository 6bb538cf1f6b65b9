#pragma once
// The sold-out prompt: a product the cashier chose is marked sold out; keep
// the mark, or clear it and add the product after all.
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QPushButton;
class QWidget;

class Tgqts : public TForm {
    Q_OBJECT
public:
    Tgqts();

    // Over the grey layer, the notice that product `name` is sold out since
    // `since` (the text after "沽清时间：").
    static void ShowSoldOut(const QString &name, const QString &since);

    QWidget *RzPanel1;          // title bar
    QLabel *RzLabel4;           // title text
    QPushButton *Image2;        // close glyph
    QLabel *RzLabel1;           // product name (set by the caller)
    QLabel *RzLabel2;           // "已经沽清停售！请告知客人！"
    QLabel *RzLabel3;           // "沽清时间：" and the time (set by the caller)
    QPushButton *FlatButton1;   // "取消沽清"
    QPushButton *FlatButton18;  // "继续沽清"

    void FormShow() override;
    void FormClose() override;
    void FlatButton1Click();
    void FlatButton18Click();
    void Image2Click();
};

// Clears the sold-out mark of the product named `name`.
void ClearSoldOut(const QString &name);

inline constexpr LazyWindow<Tgqts> gqts{};
