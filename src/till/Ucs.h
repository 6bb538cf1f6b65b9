#pragma once
// The supermarket checkout screen: one code box for the scanner and the
// keyboard, the read-only list of the open lines, function keys and a legend
// of clickable key names, and the figures of the open order, its member and
// the last bill. The order work is the order core's (ExecOrderFunction,
// AddCpItem); this screen routes keys and shows what the core writes.
#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace supermarket {

// The two colour styles of the list.
QString BlueWhiteStyle();   // "蓝白风格"
QString BlackWhiteStyle();  // "黑白风格"

// The style a stored [cs] csfg selects: "黑白风格" only for exactly that text.
QString StyleOf(const QString &stored);

// Colours of one list cell by the style's text; `draw` false for any other text.
// `recNo` is the row's record number (1 for the first row).
struct CellColours {
    bool draw = false;
    QColor text, background;
};
CellColours CellColoursOf(const QString &style, bool selected, int recNo);

// The command of quantity up on a line of quantity `sl`: "改数量" from 3 on,
// else "加一".
QString QuantityUpCaption(double sl);
// The command of quantity down: "改数量" from 4 on, "减一" when not 1, and
// empty for exactly 1 (the screen asks before deleting the line).
QString QuantityDownCaption(double sl);
// The question before quantity down takes a line of 1 off.
QString DeleteLastPortionText();  // "该商品当前数量为1，确认从销售列表中删除该商品吗？"

// The member bar's texts of card `kh` read from the member database (bound
// parameters); found false when the card is not there.
struct MemberBar {
    bool found = false;
    QString card, member, balance;
};
MemberBar ReadMemberBar(const QString &kh);

// The legend column: the key names from the top, and the shape button lying
// over each (0 for none).
struct LegendRow {
    const char *text;
    int button;
};
const QVector<LegendRow> &LegendRows();

}  // namespace supermarket

class Tcs : public TForm {
    Q_OBJECT
public:
    explicit Tcs(QWidget *parent = nullptr);

    void FormShow() override;
    void FormClose() override {}
    bool FormKeyDown(QKeyEvent *e) override;

    // ---- banner, background
    QLabel *Image1;
    QFrame *RzPanel1;
    QLabel *Image2;
    // ---- list area
    QFrame *RzPanel3;
    QTableView *DBGridEh1;
    // member bar
    QFrame *RzPanel7;
    QLabel *RzLabel46, *RzLabel47, *RzLabel5;
    QPushButton *FlatSpeedButton3;  // "充值"
    QPushButton *FlatSpeedButton2;  // "取消会员"
    QLabel *RzDBLabel1, *RzDBLabel2, *RzLabel19;  // hidden
    // entry bar
    QFrame *RzPanel6;
    QLabel *RzLabel3;
    QLineEdit *RzEdit1;
    QLabel *RzLabel16, *RzLabel21, *RzLabel48, *RzLabel22;
    QPushButton *FlatButton5;  // "会员 F12"
    QPushButton *FlatButton1;  // "挂单 F11"
    QPushButton *FlatButton6;  // "结账 Enter"
    QFrame *RzPanel11;
    QLabel *RzLabel15, *RzLabel17;
    QPushButton *Button2;  // hidden: the product finder
    QCheckBox *RzCheckBox1, *RzCheckBox2;  // hidden checkout toggles
    // ---- legend column
    QFrame *RzPanel4;
    QMap<int, QPushButton *> RzShapeButton;  // 1 .. 20
    QPushButton *FlatButton2;  // "功能"
    QLabel *RzLabel44;
    QComboBox *RzComboBox1;
    // ---- status bar
    QFrame *RzPanel5;
    QLabel *RzClockStatus1, *RzLabel18, *RzLabel4;
    QLabel *RzLabel24, *RzLabel25, *RzLabel7, *RzLabel9, *RzLabel8, *RzLabel23, *RzLabel26;
    QLabel *RzLabel12, *RzLabel20, *RzLabel49, *RzLabel50;  // hidden
    QPushButton *FlatSpeedButton1;  // "最小化"
    QPushButton *FlatSpeedButton4;  // "退出系统"
    QTimer *ClockTimer;

    // ---- handlers
    bool FormKeyPress(QChar key, bool codeBoxFocused);  // false drops the key
    bool RzEdit1KeyPress(QChar key);                    // false drops the key
    void RzComboBox1Change();
    void RzCheckBox1Click();
    void RzCheckBox2Click();
    void ShapeButtonClick(int number);
    void Button2Click();           // product finder
    void CashDrawerClick();        // F2
    void QuantityUp();
    void QuantityDown();
    void LineCommand(const QString &caption);
    void MemberClick();            // F12, RzShapeButton5, FlatButton5
    void FlatButton1Click();       // "挂单"
    void FlatButton6Click();       // "结账"
    void FlatButton2Click();       // "功能"
    void FlatSpeedButton3Click();  // "充值"
    void FlatSpeedButton2Click();  // "取消会员"
    void FlatSpeedButton1Click();  // "最小化"
    void FlatSpeedButton4Click();  // "退出系统"

    // The style the list draws with (the style list's text).
    QString CurrentStyle() const;

private:
    void BuildScreen();
    void ShowMemberBar();
    void MoveLine(int step);
    bool HasSelectedLine() const;
    double SelectedQuantity() const;
};

inline constexpr LazyWindow<Tcs> cs{};

// Fills the main window's mode-switch hooks and the start-up's figure hook
// with this screen (done when the screen is created).
void ConnectSupermarketScreen();
