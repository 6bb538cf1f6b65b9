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
    QTimer *Timer1;
    QTimer *Timer2;
    // Reloads the product page a short pause after the code box stops
    // changing: a scanner's burst of digits costs one page load or none.
    QTimer *CodeBoxTimer;

    // ---- start-up: the first show runs the start-up sequence once ----
    void FormShow() override;
    void FormClose() override;  // releases the pole display
    void StartUp();

    // ---- handlers of the ordering screen ----
    void RzEdit1Enter();
    bool RzEdit1KeyPress(QChar key);  // false drops the key
    void RzEdit1Change();
    void RzShapeButton8Click(QPushButton *key);  // every digit key
    void RzShapeButton72Click();                 // backspace
    void RzShapeButton74Click();                 // clear
    void blb1Click(QPushButton *button);         // every category button
    void RzShapeButton13Click();
    void RzShapeButton14Click();
    void bgn13Click();
    void bgn14Click();
    void RzButton14Click();
    void RzButton15Click();
    void RzShapeButton26Click(QPushButton *area);  // every tile, plain or picture
    void sbClick(int row);                          // sb1 .. sb9
    void FlatButtonClick(int row);                  // FlatButton1 .. FlatButton9
    void bgn1Click(QPushButton *button);            // bgn1..bgn12, RzButton3, RzButton4
    void RzButton5Click();
    void RzLabel3DblClick();
    void RzLabel20DblClick();
    void FlatSpeedButton4Click();
    void FlatSpeedButton5Click();
    void RzCheckBox1Click();
    void RzCheckBox2Click();
    void DBGridEh1CellClick(int column);
    void BitBtn1Click();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button9Click();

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

    // A control of the screen by its name ("blb3", "lcpmc12", "RzLabel9").
    template <class T = QWidget>
    T *Control(const QString &name) const { return findChild<T *>(name); }
    // The hint of a tile click area or a keypad key: the control name of the
    // tile's name label ("lcpmc1", "tlcpmc1") or the digit of the key.
    static QString HintOf(const QObject *control);

    // ---- the ordering screen (1024 x 768 design surface) ----
    // Numbered series are held in arrays indexed by their number (index 0 is
    // unused, except psp[0] = the list header psp0); each control's objectName
    // is its series name plus number.
    QFrame *Panel1;           // the visible surface
    QLabel *RzPanel1;         // banner
    // category bar
    QFrame *RzPanel8, *RzPanel9;
    QPushButton *RzShapeButton13;  // previous category page
    QPushButton *RzShapeButton14;  // next category page
    QPushButton *blb[11];          // blb1..blb10: caption = category name
    // product tiles
    QFrame *RzPanel2;              // 18 plain tiles
    QFrame *RzPanel6;              // 12 picture tiles
    QFrame *pzcp[19];              // pzcp1..pzcp18
    QLabel *pzcpImage[19];         // frame pictures Image3..Image20 of tiles 1..18
    QLabel *lcpmc[19], *lcpjg[19];
    QPushButton *pzcpButton[19];   // click areas RzShapeButton26..RzShapeButton43 of tiles 1..18
    QFrame *tpzcp[13];             // tpzcp1..tpzcp12
    QLabel *timage[13], *tlcpmc[13], *tlcpjg[13];
    QPushButton *tpzcpButton[13];  // click areas RzShapeButton48..RzShapeButton59 of tiles 1..12
    // function column
    QFrame *RzPanel4;
    QPushButton *bgn[15];          // bgn1..bgn12 commands, bgn13 previous / bgn14 next product page
    // order list
    QFrame *RzPanel14, *RzPanel16, *RzPanel18;
    QFrame *psp[10];               // psp0 (header) and the rows psp1..psp9
    QLabel *ssx[10], *smc[10], *ssl[10], *sje[10], *sxsfs[10], *szf[10], *szk[10];
    QPushButton *sb[10];           // click areas of the rows
    QPushButton *FlatButton[10];   // delete buttons FlatButton1..FlatButton9 of the rows
    QFrame *pspzj;                 // totals row
    QLabel *RzLabel7;              // open lines
    QLabel *RzLabel9;              // amount payable
    QLabel *RzLabel16;             // saving and discount
    QFrame *RzPanel5;              // pager
    QPushButton *RzButton14, *RzButton15;
    QLabel *lcpym;                 // order-line page number
    QFrame *RzPanel19;             // last bill
    QLabel *RzLabel1;              // payment method text
    QLabel *RzLabel2;              // fixed line under the amounts
    QLabel *RzLabel11, *RzLabel12, *RzLabel13;  // due, received, change
    // keypad and information
    QFrame *RzPanel15;
    QLabel *RzPanel21;             // "编码"
    QLineEdit *RzEdit1;            // code box
    QPushButton *RzShapeButton8, *RzShapeButton9, *RzShapeButton10, *RzShapeButton11, *RzShapeButton12;
    QPushButton *RzShapeButton44, *RzShapeButton45, *RzShapeButton46, *RzShapeButton47, *RzShapeButton73;
    QPushButton *RzShapeButton72;  // backspace
    QPushButton *RzShapeButton74;  // clear
    QFrame *RzPanel17;             // information panel
    QLabel *RzLabel3;              // "时间:"
    QLabel *lsj;                   // the clock
    QLabel *RzLabel23;             // "单号:"
    QLabel *RzLabel20;             // last bill number
    QLabel *RzLabel18;             // cashier
    QLabel *RzLabel19;             // table
    QLabel *RzLabel26, *RzLabel27; // member name and form of address
    QPushButton *RzButton5;        // "会员"
    QPushButton *RzButton4;        // "功能"
    QPushButton *RzButton3;        // "结账"
    QTimer *TimerClock;
    // hidden state panel (never shown; right of the surface)
    QFrame *Panel2;
    QLabel *lbm;                   // current category, "全部" = all
    QLabel *lbmym;                 // category page number
    QLabel *lzcpym;                // product page number
    QLabel *Imagetem;              // placeholder picture of a product without photo
    QLabel *Imagegq;               // sold-out picture
    QLabel *cpsx;                  // current line number (bound to the open-order data set)
    QTableView *DBGridEh1;
    QFrame *RzPanel13;             // member panel
    QLabel *RzLabel46, *RzLabel47, *RzLabel21;
    QPushButton *FlatSpeedButton4, *FlatSpeedButton5;
    QFrame *RzPanel10;
    QCheckBox *RzCheckBox1, *RzCheckBox2;
    QPushButton *Button1, *Button2, *Button4, *Button5, *Button9, *BitBtn1;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildOrderingScreen();
    void BuildCategoryBar();
    void BuildTiles();
    void BuildFunctionColumn();
    void BuildOrderList();
    void BuildKeypadPanel();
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
