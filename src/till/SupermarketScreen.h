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

// The legend column: the keys from the top, each with what it does and the
// number of the button that runs it. The arrow keys' entries are a note
// (their buttons do nothing).
struct LegendRow {
    const char *key, *name;
    int button;
};
const QVector<LegendRow> &LegendRows();
// Whether a legend entry's button runs a command (the arrow keys' do not).
bool LegendButtonRuns(int button);

}  // namespace supermarket

// "超市收银": the supermarket checkout screen.
class Tcs : public TForm {
    Q_OBJECT
public:
    explicit Tcs(QWidget *parent = nullptr);

    void FormShow() override;
    void FormClose() override {}
    bool FormKeyDown(QKeyEvent *e) override;

    // ---- banner, background
    QLabel *backgroundPicture;
    QFrame *bannerBar;
    QLabel *banner;
    // ---- list area
    QFrame *listArea;
    QTableView *lineGrid;
    // member bar
    QFrame *memberBar;
    QLabel *memberCard, *memberSummary, *memberBalance;
    QPushButton *rechargeButton;                       // "充值"
    QPushButton *cancelMemberButton;                   // "取消会员"
    QLabel *selectedName, *selectedPrice, *lineCount;  // hidden
    // entry bar
    QFrame *entryBar;
    QLabel *codeCaption;  // "条码："
    QLineEdit *codeBox;
    QLabel *portionsCaption, *portionCount, *savingCaption, *orderSaving;
    QPushButton *memberButton;    // "会员 F12"
    QPushButton *holdButton;      // "挂单 F11"
    QPushButton *checkoutButton;  // "结账 Enter"
    QFrame *amountPanel;
    QLabel *amountCaption, *orderTotal;
    QPushButton *findProductButton;              // hidden: the product finder
    QCheckBox *printReceiptBox, *openDrawerBox;  // hidden checkout toggles
    // ---- legend column
    QFrame *legendColumn;
    QMap<int, QPushButton *> legendButtons;  // 1 .. 20, each with its key and what it does
    QPushButton *functionButton;             // "功能"
    QLabel *styleCaption;                    // "界面风格："
    QComboBox *styleBox;
    QLabel *arrowKeysNote;                   // the arrow keys: 上下换行, 数量加减
    // ---- status bar: the last bill's figures stand in the gaps of a fixed
    // line; the settlement and the refund reach them by object name
    QFrame *statusBar;
    QLabel *clockLabel, *cashier, *lastBillLine;
    QLabel *lastBillDue, *lastBillReceived, *firstMethod, *firstAmount, *secondMethod, *secondAmount, *lastBillChange;
    QLabel *billNumberCaption, *lastBillNumber, *lastSavingCaption, *lastBillSaving;  // hidden
    QPushButton *minimiseButton;  // "最小化"
    QPushButton *exitButton;      // "退出系统"
    QTimer *ClockTimer;

    // ---- handlers
    bool FormKeyPress(QChar key, bool codeBoxFocused);  // false drops the key
    bool codeBoxKeyPress(QChar key);                    // false drops the key
    void styleChanged();
    void printReceiptClicked();
    void openDrawerClicked();
    void legendClicked(int number);
    void findProductClicked();
    void CashDrawerClick();  // F2
    void QuantityUp();
    void QuantityDown();
    void LineCommand(const QString &caption);
    void memberClicked();        // F12, its legend button, memberButton
    void holdClicked();          // "挂单"
    void checkoutClicked();      // "结账"
    void functionClicked();      // "功能"
    void rechargeClicked();      // "充值"
    void cancelMemberClicked();  // "取消会员"
    void minimiseClicked();      // "最小化"
    void exitClicked();          // "退出系统"

    // The style the list draws with (the style list's text).
    QString CurrentStyle() const;

private:
    void BuildScreen();
    void BuildListArea();
    QFrame *BuildMemberBar();
    QFrame *BuildEntryBar();
    void BuildLegendColumn();
    void BuildStatusBar();
    void ShowMemberBar();
    void MoveLine(int step);
    bool HasSelectedLine() const;
    double SelectedQuantity() const;
};

inline constexpr LazyWindow<Tcs> cs{};

// Fills the main window's mode-switch hooks and the start-up's figure hook
// with this screen (done when the screen is created).
void ConnectSupermarketScreen();
