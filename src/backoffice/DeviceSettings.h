#pragma once
// The device settings page of this till: receipt printer, receipt note
// layout, cash drawer, pole display, label printer and the customer's second
// screen. The devices live in set.ini ([szqt], [fp]) of this computer, the
// receipt note layout in the store row setall.
#include <QString>
#include <QStringList>
#include <QVector>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TADOConnection;

namespace devicepage {

inline const QString kNoPrint = QStringLiteral("不打印");
// The receipt printer box's first item: no receipt printer chosen. It is
// stored as an empty [szqt] xpjmc, which prints on the computer's first
// printer, and on a computer without one says that none is set up.
inline const QString kNoReceiptPrinter = QStringLiteral("未设置");
inline const QString kWin10 = QStringLiteral("6.2.9200");
inline const QString kPicturesOnly = QStringLiteral("只轮换图片");

// The fixed lists of the page.
QStringList CopiesItems();        // "1" ... "9"
QStringList PortItems();          // "并口", "USB", "网口"
QStringList CutterItems();        // "不带切刀", "带切刀"
QStringList DrawerItems();        // "有钱箱", "无钱箱"
QStringList DisplayItems();       // "无顾显屏", "1" ... "16"
QStringList ClearedItems();       // "清屏显零", "清屏暗屏"
QStringList MonitorItems();       // "0" ... "3"
QStringList SlideItems();         // "图片和视频轮换播放", "只轮换图片", "只轮换播放视频"
QStringList NotePrefixItems();    // setall.xpzfq
QStringList NoteArrangeItems();   // setall.xpzfh
// The caller-ID ports: "无来电显示", "1" ... "16", then the USB-serial
// devices present and `stored` when it is a device not among them.
QStringList CallerIdItems(const QString &stored = QString());

// The receipt printer box's items: kNoReceiptPrinter, then the printers.
QStringList ReceiptPrinterItems(const QStringList &printers);

// What the boxes show; an empty text is an empty box (the interface box then
// shows "未设置").
struct Boxes {
    QString xpjmc, xpjfs = QStringLiteral("1"), xpjdk, xpjqd, qx = QStringLiteral("有钱箱"), gxpms, gxpqp, bqjmc;
    bool show = false;
    QString pi = QStringLiteral("1");
    QString picMov;
    int pictime = 10;
    QString xpzfq, xpzfh;
    QString ldxsck;  // caller-ID port ([szqt] ldxsck)
};
// The boxes as the page opens over `current` (the choices of the last
// opening): every key of set.ini as the till reads it when it is missing (no
// receipt printer and no interface chosen, the drawer kicked), a stored text
// that is not among the items gives an empty box. `printers` are the
// installed ones.
Boxes ReadBoxes(const QString &iniPath, const QStringList &printers, const Boxes &current);
// setall.xpzfq / xpzfh; a stored text not among the items gives the first item.
void ReadLayout(TADOConnection *conn, Boxes *boxes);

// Writes the [szqt] keys and [fp] pictime; kNoReceiptPrinter is stored as
// an empty xpjmc.
void WriteBoxes(const QString &iniPath, const Boxes &b);

// The till's copies of the device keys, read as start-up reads them.
struct Copies {
    QString receiptPrinter, receiptPort, displayPort, labelPrinter;
    int receiptCopies = 1;
};
Copies ReadCopies(const QString &iniPath);

// Stores the receipt note layout and, in sync modes 1 and 3, queues setall
// and bm, in one transaction. The queue rows stand even when the layout
// update fails; returns that failure's text (empty when it succeeded).
QString SaveLayout(TADOConnection *conn, const QString &till, unsigned syncMode, const QString &xpzfq, const QString &xpzfh);

// The read-me files of the media folders ("files", "files2") and the short
// ones the second screen writes.
QStringList ReadMeLines(const QString &folder);
QStringList ShortReadMeLines(const QString &folder);
// Creates the folder under the program folder and writes `fileName` (GBK,
// one line each) when it is missing. Returns the folder.
QString EnsureMediaFolder(const QString &folder, const QString &fileName, const QStringList &lines);
// The slide files of "files" for the slide mode.
QStringList SlideFiles(const QString &picMov);

}  // namespace devicepage

// "收银周边设备设置": the devices of this till.
class Tszqt : public TForm {
    Q_OBJECT
public:
    explicit Tszqt(QWidget *parent = nullptr);

    QLabel *titleLabel;   // title
    QPushButton *bd1, *bd2, *bd3, *bd4, *bd5, *bd6, *bd7;
    QScrollArea *groupScroll;
    QGroupBox *gd1, *gd2, *gd3, *gd4, *gd5, *gd6, *gd7;
    QComboBox *receiptPrinterCombo;   // xpjmc
    QComboBox *receiptCopiesCombo;   // xpjfs
    QComboBox *receiptPortCombo;   // xpjdk
    QComboBox *receiptCutterCombo;   // xpjqd
    QComboBox *notePrefixCombo;   // setall.xpzfq
    QComboBox *noteArrangeCombo;   // setall.xpzfh
    QComboBox *drawerCombo;   // qx
    QComboBox *poleDisplayCombo;   // gxpms
    QComboBox *poleClearedCombo;   // gxpqp
    QComboBox *labelPrinterCombo;  // bqjmc
    QCheckBox *secondScreenCheck;   // fp show
    QComboBox *monitorCombo;  // fp pi
    QComboBox *slideCombo;  // fp PicMov
    QSpinBox *slideSecondsSpin;    // fp pictime
    QComboBox *callerIdPortCombo;  // caller-ID port
    QPushButton *callerIdButton; // the caller-ID window
    QPushButton *slideFolderButton, *productPictureFolderButton;   // media folders
    QPushButton *openSecondScreenButton, *closeSecondScreenButton;   // second screen test
    QPushButton *saveButton, *cancelButton; // 保存, 取消
    QPushButton *closeButton;

    // Vertical positions of the seven groups in the scroll box.
    QVector<int> GroupTops;

    void FormShow() override;
    void FormClose() override;
    void saveClicked();
    void cancelClicked();
    void secondScreenClicked();
    void monitorChanged();
    void slideChanged();
    void slideFolderClicked();
    void productPictureFolderClicked();
    void openSecondScreenClicked();
    void closeSecondScreenClicked();
    void callerIdClicked();
    void bdClick(int n);
    void ShowDeviceGroup(const QString &buttonName, const QString &groupName);

    devicepage::Boxes Shown() const;

private:
    void buildTitleBar(QWidget *s);
    void buildNavButtons(QWidget *s);
    void buildGroups(QWidget *s);
    void buildPrinterGroups(QWidget *content, int &y);
    void buildDisplayGroups(QWidget *content, int &y);
    void buildSecondScreenGroup(QWidget *content, int &y);
    void buildCallerIdGroup(QWidget *content, int &y);
    void buildButtons(QWidget *s);
    void connectButtons();
    void SetBoxes(const devicepage::Boxes &b);
    QPushButton *Nav(int n) const;
    QGroupBox *Group(int n) const;
};

inline constexpr LazyWindow<Tszqt> szqt{};

// The page, modal over the grey layer.
void ShowDeviceSettings();
