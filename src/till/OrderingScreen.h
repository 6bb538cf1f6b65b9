#pragma once
// The main window: the till's shared state, and the fast-food ordering screen.
#include <QStringList>
#include <QTimer>

#include "data/TillSession.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TIniFile;

// "快餐点单" / "中餐点菜": the ordering screen of the main window.
class Tqt : public TForm {
    Q_OBJECT
public:
    explicit Tqt(QWidget *parent = nullptr);

    // Runs the create-time checks (date format, set.ini, connection).
    // On failure the program is terminated (app::Terminated()).
    void FormCreate();

    // The session of the running till (filled at start-up and by login).
    TillSession &session() const { return Session(); }

    // Exit timer (300 ms, off until an exit path enables it) and mode switch.
    QTimer *exitTimer;
    QTimer *modeSwitchTimer;
    // Reloads the product page a short pause after the code box stops
    // changing: a scanner's burst of digits costs one page load or none.
    QTimer *CodeBoxTimer;

    // ---- start-up: the first show runs the start-up sequence once ----
    void FormShow() override;
    void FormClose() override;  // releases the pole display
    void StartUp();

    // ---- handlers of the ordering screen ----
    void codeBoxEntered();
    bool codeBoxKeyPress(QChar key);            // false drops the key
    void codeBoxChanged();
    void digitKeyClicked(QPushButton *key);     // every digit key
    void backspaceClicked();
    void clearCodeClicked();
    void categoryClicked(QPushButton *button);  // every category button
    void previousCategoriesClicked();
    void nextCategoriesClicked();
    void previousProductsClicked();
    void nextProductsClicked();
    void previousLinesClicked();
    void nextLinesClicked();
    void tileClicked(QPushButton *area);        // every tile, plain or picture
    void lineRowClicked(int row);               // sb1 .. sb9
    void deleteLineClicked(int row);            // deleteLineButton1 .. deleteLineButton9
    void commandClicked(QPushButton *button);   // bgn1..bgn12, checkoutButton, functionsButton
    void memberClicked();
    void clockCaptionDoubleClicked();
    void lastBillNumberDoubleClicked();
    void rechargeClicked();
    void cancelMemberClicked();
    void printReceiptClicked();
    void openDrawerClicked();
    void lineGridCellClicked(int column);
    void setMealsClicked();
    void inputMethodClicked();
    void databaseUpdateClicked();
    void supermarketClicked();
    void mergeLinesClicked();
    void messageBoxClicked();

    // ---- page loaders of the ordering screen ----
    // Page modes: 0 first, 1 previous, 2 next, 3 current, 4 next with wrap
    // (categories), nothing (products), last page (order lines).
    void LoadCategoryButtons(int pageMode);
    void ConnectMemberWindows();
    void ConnectBackOffice();
    void LoadProductPage(int pageMode);
    // knownEmpty: the caller knows the open order has no lines (it was just
    // settled), so nothing is read.
    void LoadOrderLinesPage(int pageMode, bool knownEmpty = false);

    // Input method of the text boxes that take Chinese text: when none is
    // chosen yet, takes the only installed one or asks with the chooser.
    void CheckImeChoice();
    // Version of the running system as "major.minor.build service-pack",
    // trimmed; empty when it cannot be read.
    QString GetWindowsVersionText() const;

    // Rounded corners of the order-line panels, the last-bill panel, the code
    // caption and the first function button (start-up gives them their shape).
    void ApplyWindowShapes();

    // A control of the screen by its name ("blb3", "lcpmc12", "orderTotal").
    template <class T = QWidget>
    T *Control(const QString &name) const { return findChild<T *>(name); }
    // The hint of a tile click area or a keypad key: the control name of the
    // tile's name label ("lcpmc1", "tlcpmc1") or the digit of the key.
    static QString HintOf(const QObject *control);

    // ---- the ordering screen (1024 x 768 design surface) ----
    // Numbered series are held in arrays indexed by their number (index 0 is
    // unused, except psp[0] = the list header psp0); each control's objectName
    // is its series name plus number.
    QFrame *surface;                     // the visible surface
    QLabel *banner;
    // category bar
    QFrame *categoryBar, *categoryButtons;
    QPushButton *previousCategoriesButton;  // previous category page
    QPushButton *nextCategoriesButton;      // next category page
    QPushButton *blb[11];                   // blb1..blb10: caption = category name
    // product tiles
    QFrame *plainTiles;                     // 18 plain tiles
    QFrame *pictureTiles;                   // 12 picture tiles
    QFrame *pzcp[19];                       // pzcp1..pzcp18
    QLabel *pzcpImage[19];                  // frame pictures tileFrame1..tileFrame18
    QLabel *lcpmc[19], *lcpjg[19];
    QPushButton *pzcpButton[19];            // click areas tileButton1..tileButton18
    QFrame *tpzcp[13];                      // tpzcp1..tpzcp12
    QLabel *timage[13], *tlcpmc[13], *tlcpjg[13];
    QPushButton *tpzcpButton[13];           // click areas pictureTileButton1..pictureTileButton12
    // function column
    QFrame *functionColumn;
    QPushButton *bgn[15];                   // bgn1..bgn12 commands, bgn13 previous / bgn14 next product page
    // order list
    QFrame *leftColumn, *orderList, *orderRows;
    QFrame *psp[10];                        // psp0 (header) and the rows psp1..psp9
    QLabel *ssx[10], *smc[10], *ssl[10], *sje[10], *sxsfs[10], *szf[10], *szk[10];
    QLabel *sentMark[10];                   // "已送厨" on a row already sent (a reopened table order)
    QPushButton *sb[10];                    // click areas of the rows
    QPushButton *deleteLineButton[10];      // delete buttons of the rows 1..9
    QFrame *pspzj;                          // totals row
    QLabel *lineCount;                      // open lines
    QLabel *orderTotal;                     // amount payable
    QLabel *orderSaving;                    // saving and discount
    QFrame *linePager;
    QPushButton *previousLinesButton, *nextLinesButton;
    QLabel *lcpym;                          // order-line page number
    // last bill; the settlement and the refund reach its labels by object name
    QFrame *lastBill;
    QLabel *lastBillMethods;                // payment method text
    QLabel *lastBillLine;                   // fixed line under the amounts
    QLabel *lastBillDue, *lastBillReceived, *lastBillChange;
    // keypad and information
    QFrame *keypadPanel;
    QLabel *codeCaption;                    // "编码"
    QLineEdit *codeBox;
    QPushButton *key1, *key2, *key3, *key4, *key5, *key6, *key7, *key8, *key9, *key0;
    QPushButton *backspaceKey;              // "退格"
    QPushButton *clearKey;                  // "清除"
    QFrame *infoPanel;
    QLabel *clockCaption;                   // "时间:"
    QLabel *lsj;                            // the clock
    QLabel *billNumberCaption;              // "单号:"
    QLabel *lastBillNumber;
    QLabel *cashier;
    QLabel *tableNumber;                    // looked up by object name by the checkout and the tables
    QLabel *memberName, *memberAddress;     // member name and form of address
    QPushButton *memberButton;              // "会员"
    QPushButton *functionsButton;           // "功能"
    QPushButton *checkoutButton;            // "结账"
    QTimer *TimerClock;
    // hidden state panel (never shown; right of the surface)
    QFrame *statePanel;
    QLabel *lbm;                            // current category, "全部" = all
    QLabel *lbmym;                          // category page number
    QLabel *lzcpym;                         // product page number
    QLabel *Imagetem;                       // placeholder picture of a product without photo
    QLabel *Imagegq;                        // sold-out picture
    QLabel *cpsx;                           // current line number (bound to the open-order data set)
    QTableView *lineGrid;
    QFrame *memberPanel;
    QLabel *memberCard, *memberSummary, *memberBalance;
    QPushButton *rechargeButton, *cancelMemberButton;
    QFrame *checkoutOptions;
    QCheckBox *printReceiptBox, *openDrawerBox;  // "结账打小票", "结账开钱箱"
    QPushButton *inputMethodButton, *databaseUpdateButton, *supermarketButton, *mergeLinesButton, *messageBoxButton,
        *setMealsButton;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildOrderingScreen();
    void BuildCategoryBar();
    void BuildTiles();
    void BuildFunctionColumn();
    void BuildOrderList();
    void BuildOrderRows();
    void BuildTotalsRow();
    void BuildLinePager();
    void BuildLastBill();
    void BuildKeypadPanel();
    void BuildInfoPanel();
    void BuildStatePanel();
    void ConnectHandlers();
    void StartUpSteps();
    // The steps of StartUpSteps, in their order (StartUpSteps.cpp).
    bool StartTitleAndTillName();
    void StartScreenAndFolders();
    bool StartDatabaseAndLogin();
    void StartSessionFromStore();
    void StartInternetAndDevices(const QString &iniPath);
    void StartRemindersAndDisplays(const TIniFile &ini);
    void StartOrderingScreen(const TIniFile &ini, bool haveIni);
    void EndProgram();
    bool LocateLine(int row);
    bool m_started = false;
    bool m_closing = false;  // hidden by closing, not by the supermarket screen
    void SetRowFramed(int row, bool framed);
};

inline constexpr LazyWindow<Tqt> qt{};
