// The device settings page: the peripherals of this till in set.ini and the
// receipt note layout of the store, with the second screen's test buttons.
#include "backoffice/DeviceSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>

#include "access/Authorise.h"
#include "data/DataModules.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"
#include "platform/CallerId.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "platform/printing/Printers.h"
#include "printing/CallerIdWindow.h"
#include "printing/SecondScreen.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "sync/DataUp.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

// Shows and stores this till's peripherals: printers, cash drawer, customer display, second screen
// and caller ID port. The devicepage functions convert between set.ini or the setall row and a
// Boxes value, and the window only moves Boxes to and from its controls with SetBoxes and Shown.
// Opening the page fills the printer and port lists before selecting, since a text can only be
// selected once its item exists. Most boxes are stored by the save button, but the second screen's
// tick, monitor and slide mode are written as soon as the user changes them. Saving also refreshes
// the running session from the file just written.
REGISTER_WINDOW(Tszqt)

namespace devicepage {
namespace {
const QString kSzqt = QStringLiteral("szqt");
const QString kFp = QStringLiteral("fp");

// Both ends are included: Numbers(1, 9) gives "1" to "9". A `from` above `to` gives an empty list.
QStringList Numbers(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}
}  // namespace

QStringList CopiesItems() { return Numbers(1, 9); }
QStringList PortItems() { return {QStringLiteral("并口"), QStringLiteral("USB"), QStringLiteral("网口")}; }
QStringList CutterItems() { return {QStringLiteral("不带切刀"), QStringLiteral("带切刀")}; }
QStringList DrawerItems() { return {QStringLiteral("有钱箱"), QStringLiteral("无钱箱")}; }
// Seventeen items, "无顾显屏" and then the port numbers 1 to 16. ReadBoxes takes the first item as the
// default when there is no set.ini, so the order matters here and in the port, cutter and cleared
// lists.
QStringList DisplayItems() { return QStringList{QStringLiteral("无顾显屏")} + Numbers(1, 16); }
QStringList ClearedItems() { return {QStringLiteral("清屏显零"), QStringLiteral("清屏暗屏")}; }
QStringList MonitorItems() { return Numbers(0, 3); }
QStringList SlideItems() {
    return {QStringLiteral("图片和视频轮换播放"), QStringLiteral("只轮换图片"), QStringLiteral("只轮换播放视频")};
}
QStringList NotePrefixItems() { return {QStringLiteral("小票做法备注前加空格"), QStringLiteral("小票做法备注前加配字")}; }
QStringList NoteArrangeItems() { return {QStringLiteral("小票做法备注一行显示"), QStringLiteral("小票做法备注分列显示")}; }
QStringList ReceiptPrinterItems(const QStringList &printers) { return QStringList{kNoReceiptPrinter} + printers; }
// A stored port that is not among the current items, such as a USB adapter now unplugged, is added
// as long as CallerIdDevicePath finds a path for it. Without that the box would come up empty and
// saving would lose the port.
QStringList CallerIdItems(const QString &stored) {
    QStringList items = QStringList{kNoCallerIdPort} + Numbers(1, 16) + UsbSerialPorts();
    if (!stored.isEmpty() && !items.contains(stored) && !CallerIdDevicePath(stored).isEmpty()) items << stored;
    return items;
}

// Builds the box texts from set.ini, starting from `current` so that a field not set here keeps
// its value. A text that matches no item of its list becomes empty, which SetBox shows as an
// unselected box.
Boxes ReadBoxes(const QString &iniPath, const QStringList &printers, const Boxes &current) {
    Boxes b = current;
    const QStringList labelPrinters = printers + QStringList{kNoPrint};
    const bool exists = QFile::exists(iniPath);
    const TIniFile ini(iniPath);
    if (!exists) {
        // Without a file, the number of copies (xpjfs) and the drawer (qx) are not set here and
        // keep the texts of `current`.
        b.xpjmc = kNoReceiptPrinter;
        b.xpjdk = PortItems().first();
        b.xpjqd = CutterItems().first();
        b.gxpms = DisplayItems().first();
        b.gxpqp = ClearedItems().first();
        b.bqjmc = kNoPrint;
    } else {
        // the item equal to the stored text, for a missing key what the till
        // does without it, an empty box for a text that is not among the items
        const auto pick = [&](const QStringList &items, const char *key, const QString &missing) {
            // An empty value counts as missing. With xpjfs absent the result is "1", with "3" it
            // is "3", and with "12", which CopiesItems lacks, it is an empty box.
            const QString stored = ini.ReadString(kSzqt, QString::fromLatin1(key)).trimmed();
            if (stored.isEmpty()) return missing;
            return items.contains(stored) ? stored : QString();
        };
        // No receipt printer: the receipt goes to the computer's first
        // printer, or the sale says none is set up. No interface: the drawer
        // is kicked through the receipt printer, not on the parallel port.
        // No drawer setting: the drawer is kicked ("无钱箱" alone stops it).
        b.xpjmc = pick(ReceiptPrinterItems(printers), "xpjmc", kNoReceiptPrinter);
        b.xpjfs = pick(CopiesItems(), "xpjfs", QStringLiteral("1"));
        b.xpjdk = pick(PortItems(), "xpjdk", QString());
        b.xpjqd = pick(CutterItems(), "xpjqd", QStringLiteral("不带切刀"));
        b.qx = pick(DrawerItems(), "qx", QStringLiteral("有钱箱"));
        b.gxpms = pick(DisplayItems(), "gxpms", QStringLiteral("无顾显屏"));
        b.gxpqp = pick(ClearedItems(), "gxpqp", QStringLiteral("清屏显零"));
        b.bqjmc = pick(labelPrinters, "bqjmc", kNoPrint);
    }
    const QString port = ini.ReadString(kSzqt, QStringLiteral("ldxsck")).trimmed();
    // The stored port is offered to CallerIdItems first, so a port that is merely unplugged still
    // counts as known, and only a text without a device path gives an empty box.
    b.ldxsck = port.isEmpty() ? kNoCallerIdPort : CallerIdItems(port).contains(port) ? port : QString();
    // Only this exact lower-case text ticks the box; a missing key leaves it clear.
    // secondScreenClicked writes "yes" or "no".
    b.show = ini.ReadString(kFp, QStringLiteral("show")).trimmed() == QLatin1String("yes");
    const QString pi = ini.ReadString(kFp, QStringLiteral("pi")).trimmed();
    // A missing monitor means "1". A text outside 0 to 3 leaves b.pi as it was in `current`.
    if (pi.isEmpty()) b.pi = QStringLiteral("1");
    else if (MonitorItems().contains(pi)) b.pi = pi;
    const QString picMov = ini.ReadString(kFp, QStringLiteral("PicMov")).trimmed();
    b.picMov = picMov.isEmpty() ? SlideItems().first() : SlideItems().contains(picMov) ? picMov : QString();
    bool number = false;
    const int seconds = ini.ReadString(kFp, QStringLiteral("pictime")).trimmed().toInt(&number);
    // Keeps the seconds within the spin box's range of 5 to 60: "3" becomes 5, "90" becomes 60,
    // and a text that is no number becomes 10.
    b.pictime = number ? qBound(5, seconds, 60) : 10;
    return b;
}

// Fills the two fields that live in the database, not in set.ini. An empty or unknown text falls
// back to the first item, so these two boxes are never left unselected.
void ReadLayout(TADOConnection *conn, Boxes *b) {
    const SettingsRow row = ReadSettingsRow(conn, {QStringLiteral("xpzfq"), QStringLiteral("xpzfh")});
    const QString q = row.Text(QStringLiteral("xpzfq")), h = row.Text(QStringLiteral("xpzfh"));
    b->xpzfq = NotePrefixItems().contains(q) ? q : NotePrefixItems().first();
    b->xpzfh = NoteArrangeItems().contains(h) ? h : NoteArrangeItems().first();
}

// Leaves out show, pi and PicMov, which their own handlers write at once, and xpzfq and xpzfh,
// which SaveLayout puts into the database. A field added to Boxes must be stored in one of these
// three places.
void WriteBoxes(const QString &iniPath, const Boxes &b) {
    TIniFile ini(iniPath);
    // "No printer" is stored as an empty text. ReadBoxes turns that back into kNoReceiptPrinter,
    // and ReadCopies passes it on as an empty printer name.
    ini.WriteString(kSzqt, QStringLiteral("xpjmc"), b.xpjmc == kNoReceiptPrinter ? QString() : b.xpjmc);
    ini.WriteString(kSzqt, QStringLiteral("xpjfs"), b.xpjfs);
    ini.WriteString(kSzqt, QStringLiteral("xpjdk"), b.xpjdk);
    ini.WriteString(kSzqt, QStringLiteral("xpjqd"), b.xpjqd);
    ini.WriteString(kSzqt, QStringLiteral("gxpms"), b.gxpms);
    ini.WriteString(kSzqt, QStringLiteral("gxpqp"), b.gxpqp);
    // Unlike the receipt printer, the label printer is stored as shown, so the kNoPrint text
    // itself goes into the file and is found again among the items.
    ini.WriteString(kSzqt, QStringLiteral("bqjmc"), b.bqjmc);
    ini.WriteString(kSzqt, QStringLiteral("qx"), b.qx);
    ini.WriteString(kSzqt, QStringLiteral("ldxsck"), b.ldxsck);
    ini.WriteString(kFp, QStringLiteral("pictime"), QString::number(b.pictime));
}

// Reads the values the session keeps, straight from the file and without checking them against the
// item lists. Without a file only the two port fields are set, and the others keep the defaults of
// Copies.
Copies ReadCopies(const QString &iniPath) {
    Copies c;
    if (!QFile::exists(iniPath)) {
        c.receiptPort = QStringLiteral("并口");
        c.displayPort = QStringLiteral("无顾显屏");
        return c;
    }
    const TIniFile ini(iniPath);
    c.receiptPrinter = ini.ReadString(kSzqt, QStringLiteral("xpjmc")).trimmed();
    bool number = false;
    const int copies = ini.ReadString(kSzqt, QStringLiteral("xpjfs")).trimmed().toInt(&number);
    // Any whole number is taken as it stands. An empty or unreadable text gives 1, so saving with
    // an unselected copies box still ends in one copy.
    c.receiptCopies = number ? copies : 1;
    c.receiptPort = ini.ReadString(kSzqt, QStringLiteral("xpjdk")).trimmed();
    c.displayPort = ini.ReadString(kSzqt, QStringLiteral("gxpms")).trimmed();
    // An empty display port reads as "no display", the same meaning it has in ReadBoxes.
    if (c.displayPort.isEmpty()) c.displayPort = QStringLiteral("无顾显屏");
    c.labelPrinter = ini.ReadString(kSzqt, QStringLiteral("bqjmc")).trimmed();
    return c;
}

// Stores the receipt note layout and, when the sync mode asks for it, queues the change for
// upload, in one transaction. A failed update is returned as a text, empty on success, while a
// failed queue entry throws.
QString SaveLayout(TADOConnection *conn, const QString &till, unsigned syncMode, const QString &xpzfq, const QString &xpzfh) {
    QString failure;
    DbTransaction tx(conn);
    try {
        // The savepoint encloses the update alone. If the update throws, Release is skipped and
        // the error text is kept, while the surrounding transaction goes on to the queue and the
        // commit.
        DbSavepoint sp(conn);
        // Each value is forced to one of its two items: the first only on an exact match,
        // otherwise the last. An empty xpzfq is thus stored as "小票做法备注前加配字".
        conn->Execute(QStringLiteral("update setall set xpzfq=:xpzfq,xpzfh=:xpzfh where id=:id"),
                      {{QStringLiteral("xpzfq"), xpzfq == NotePrefixItems().first() ? xpzfq : NotePrefixItems().last()},
                       {QStringLiteral("xpzfh"), xpzfh == NoteArrangeItems().first() ? xpzfh : NoteArrangeItems().last()},
                       {QStringLiteral("id"), QStringLiteral("1")}});
        sp.Release();
    } catch (const EDatabaseError &e) {
        failure = e.Message().trimmed();
    }
    // The mode decides whether settings are queued at all. Both tables go in as "全表更新" with empty
    // texts in the two places after it.
    if (dataqueue::ModeQueues(syncMode, dataqueue::QueueKind::Settings)) {
        for (const char *table : {"setall", "bm"}) {
            if (!dataqueue::Insert(conn, till, QString::fromLatin1(table), QStringLiteral("全表更新"), QString(), QString(), qclock::Now()))
                throw EDatabaseError(QStringLiteral("无法写入数据上传队列"));
        }
    }
    // Reached only if the queue entries succeeded; the throw above leaves before the commit.
    tx.Commit();
    return failure;
}

// "files" holds the rotating slides; any other name gets the text about product pictures. The
// lines end up in the text file that EnsureMediaFolder places in the folder.
QStringList ReadMeLines(const QString &folder) {
    if (folder == QLatin1String("files"))
        return {QStringLiteral("功能说明：请把需要电脑副屏轮换播放的图片或视频文件放于该文件夹下，系统会自动轮换播放。"),
                QStringLiteral("副屏播放文件格式说明："), QStringLiteral("图片请使用bmp格式。"), QStringLiteral("视频请使用wmv格式。")};
    return {QStringLiteral("功能说明：当收银点单时，副屏可以自动显示对应商品的图片。请把商品图片放于该文件夹下，图片命名的名称必须和对应商品在系统里的名称一样。"),
            QStringLiteral("副屏播放对应商品图片文件格式说明："),
            QStringLiteral("图片请使用bmp格式；图片名称必须和对应商品在系统里的名称一样。")};
}

QStringList ShortReadMeLines(const QString &folder) {
    if (folder == QLatin1String("files"))
        return {QStringLiteral("副屏播放文件格式说明："), QStringLiteral("图片使用bmp格式。"), QStringLiteral("视频使用wmv格式。")};
    return {QStringLiteral("副屏播放对应商品图片文件格式说明："), QStringLiteral("图片使用bmp格式；图片名称必须和对应商品的名称一模一样。")};
}

// Returns the folder's full path, creating the folder and its text file where they are missing.
// mkpath also creates missing parents and does nothing for an existing folder.
QString EnsureMediaFolder(const QString &folder, const QString &fileName, const QStringList &lines) {
    const QString dir = sys::ProgramFile(folder);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(fileName);
    // An existing text file is left alone, so changed wording in ReadMeLines does not reach
    // folders that already have one. If the file cannot be created, the path is still returned, as
    // the folder is what the callers need.
    if (!QFile::exists(path)) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            // Written as GBK with Windows line ends, so that a Chinese Windows editor shows it
            // correctly. The device is opened without text mode, which would otherwise translate
            // the line ends.
            for (const QString &line : lines) out.write(gbk::Encode(line + QStringLiteral("\r\n")));
        }
    }
    return dir;
}

// Collects the slides from "files" and its subfolders. The extension is compared without regard to
// case, so "A.BMP" counts as a picture, and other files, such as the text file placed there, are
// passed over.
QStringList SlideFiles(const QString &picMov) {
    QStringList pictures, videos;
    QDirIterator it(sys::ProgramFile(QStringLiteral("files")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) pictures << f;
        else if (f.endsWith(QLatin1String(".wmv"), Qt::CaseInsensitive)) videos << f;
    }
    // The directory iterator promises no order, so sorting by path gives the same sequence each
    // time.
    pictures.sort();
    videos.sort();
    if (picMov == kPicturesOnly) return pictures;
    if (picMov == QStringLiteral("只轮换播放视频")) return videos;
    // Used for the mixed mode and also for an empty or unknown one. With b.bmp, a.wmv and c.bmp in
    // the folder the order is b.bmp, c.bmp, a.wmv: pictures first, then videos.
    return pictures + videos;
}

}  // namespace devicepage

// ---------------------------------------------------------------- window

namespace {
const QString kInfo = QStringLiteral("信息");
const QString kReadMe = QStringLiteral("功能及文件格式说明.txt");

QString SetIni() { return sys::ProgramFile(QStringLiteral("set.ini")); }
// WindowsVersionText() yields a function that may be unset, so it is tested before the call. An
// empty result never equals kWin10 unless that text is empty too.
QString VersionText() {
    return secondscreen::WindowsVersionText() ? secondscreen::WindowsVersionText()().trimmed() : QString();
}
void Info(QWidget *owner, const QString &text) { MessageBox(owner, text, kInfo, MB_OK | MB_ICONINFORMATION); }

// The reason is put between angle brackets, so the user can tell the database's own words from the
// advice around them.
QString FailureText(const QString &why) {
    return QStringLiteral("发生错误！请尝试重新操作...\r\n错误原因:<") + why.trimmed() + QStringLiteral(">") + QStringLiteral("\r\n") +
           QStringLiteral("如问题依然无法解决，请将以上错误信息和您操作的过程及数据发送给技术工程师，我们将为您提供解决方案。");
}

const QString kVideoWarning = QStringLiteral("特别提示！副屏的视频播放暂时仅支持WIN7或以下的操作系统。（WIN10暂时不支持）\r\n"
                                             "您的操作系统疑似WIN10的，暂时不支持视频播放。");

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r, int px = 16, const char *color = touch::kText) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;background:transparent;border:none;").arg(px).arg(QString::fromLatin1(color)));
    return l;
}

QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items, const QRect &r) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setGeometry(r);
    c->setStyleSheet(QStringLiteral("QComboBox{font-size:16px;background:white;border:1px solid #b8c4d2;border-radius:4px;padding:2px 6px;}"));
    return c;
}

// findText returns -1 for a text that is not an item, and index -1 leaves the box unselected. Fill
// the list before calling this.
void SetBox(QComboBox *c, const QString &text) { c->setCurrentIndex(c->findText(text)); }

// The page fits the back-office console's page panel.
constexpr int kW = 750, kH = 500;

// The groups of the scroll box, beside its scroll bar of the touch size:
// 496 wide, captions at 12, boxes at 212 and 270 wide, rows 48 apart.
constexpr int kGroupWidth = 496, lx = 12, cx = 212, cw = 270, kRowHeight = 48;
// The first 34 pixels leave room for the group's title. Row 3 starts at 34 + 3 * 48 = 178.
int RowTop(int r) { return 34 + r * kRowHeight; }

// A group of `rows` rows placed at y; y moves below it.
QGroupBox *AddGroup(QWidget *content, int &y, const char *name, const QString &title, int rows) {
    // Four rows make a group 40 + 4 * 48 = 232 high. Placed at y = 8 it moves y to 8 + 232 + 14 =
    // 254, where the next group starts.
    auto *g = new QGroupBox(title, content);
    g->setObjectName(QString::fromLatin1(name));
    const int h = 40 + rows * kRowHeight;
    g->setGeometry(8, y, kGroupWidth, h);
    y += h + 14;
    return g;
}
}  // namespace

Tszqt::Tszqt(QWidget *parent) : TForm(parent) {
    setObjectName(QStringLiteral("szqt"));
    setWindowTitle(QStringLiteral("设备设置"));
    closeOnEsc = true;
    SetDesignSize(kW, kH);
    QWidget *s = DesignSurface();
    s->setStyleSheet(QStringLiteral("background:%1;").arg(QString::fromLatin1(touch::kPage)));
    buildTitleBar(s);
    buildNavButtons(s);
    buildGroups(s);
    buildButtons(s);
    // Comes last because it connects widgets that the build steps before it create.
    connectButtons();
}

void Tszqt::buildTitleBar(QWidget *s) {
    titleLabel = Caption(s, QStringLiteral("收银周边设备设置"), QRect(0, 0, kW, 48), 20, "white");
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:20px;font-weight:bold;").arg(QString::fromLatin1(touch::kBlue)));
    // Created after the title label, so it lies above it and receives the clicks at the right end
    // of the bar.
    closeButton = touch::MakeButton(s, QStringLiteral("closeButton"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:white;font-size:24px;border:none;}"
                                              "QPushButton:pressed{color:" TOUCH_CLOSE_PRESSED ";}"));
    // of the touch size, over the title bar's right end
    closeButton->setGeometry(kW - 56, 0, 56, touch::kTargetSize + 3);
}

// The seven buttons on the left, one per group.
void Tszqt::buildNavButtons(QWidget *s) {
    // Captions, members and groups run in the same order: button n belongs to group gd n, and its
    // object name "bd" + n is what ShowDeviceGroup looks for.
    const char *navCaptions[] = {"小票打印机", "小票打印内容", "钱箱", "顾客显示屏", "标签贴纸机", "广告副屏", "来电显示"};
    QPushButton **navs[] = {&bd1, &bd2, &bd3, &bd4, &bd5, &bd6, &bd7};
    for (int i = 0; i < 7; ++i) {
        *navs[i] = touch::MakeButton(s, QStringLiteral("bd%1").arg(i + 1), QString::fromUtf8(navCaptions[i]), QString());
        (*navs[i])->setGeometry(12, 58 + i * 62, 150, 54);
        connect(*navs[i], &QPushButton::clicked, this, [this, i] { Guard([&] { bdClick(i + 1); }, this); });
    }
}

// The scroll box with the seven groups one under the other.
void Tszqt::buildGroups(QWidget *s) {
    groupScroll = new QScrollArea(s);
    groupScroll->setObjectName(QStringLiteral("groupScroll"));
    groupScroll->setGeometry(174, 58, kW - 186, 374);
    groupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupScroll->setStyleSheet(QStringLiteral("QScrollArea{border:1px solid #c8d3e0;background:white;}"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));
    content->setStyleSheet(QStringLiteral("#ScrollContent{background:white;}"));
    // Runs through the builders by reference, each group moving it down. The order of these calls
    // is therefore the order on screen, and it must stay gd1 to gd7 for the offsets in GroupTops
    // to fit.
    int y = 8;
    buildPrinterGroups(content, y);
    buildDisplayGroups(content, y);
    buildSecondScreenGroup(content, y);
    buildCallerIdGroup(content, y);
    // The content has no layout, so the scroll area learns its extent only from this size. The
    // width is the group's 496 plus 8 on each side, and the height is the final y, 1442 with the
    // present rows.
    content->setFixedSize(kGroupWidth + 16, y);
    groupScroll->setWidget(content);
}

// "小票机标签机设置", "小票机打印内容" and "钱箱".
void Tszqt::buildPrinterGroups(QWidget *content, int &y) {
    gd1 = AddGroup(content, y, "gd1", QStringLiteral("小票机标签机设置"), 4);
    Caption(gd1, QStringLiteral("前台小票机名称："), QRect(lx, RowTop(0), 198, 38));
    // Left empty here: the installed printers are read at each show, in FormShow.
    receiptPrinterCombo = Combo(gd1, "receiptPrinterCombo", {}, QRect(cx, RowTop(0), cw, 38));
    Caption(gd1, QStringLiteral("打印份数："), QRect(lx, RowTop(1), 198, 38));
    receiptCopiesCombo = Combo(gd1, "receiptCopiesCombo", devicepage::CopiesItems(), QRect(cx, RowTop(1), 90, 38));
    Caption(gd1, QStringLiteral("份"), QRect(cx + 100, RowTop(1), 40, 38));
    Caption(gd1, QStringLiteral("前台小票机接口："), QRect(lx, RowTop(2), 198, 38));
    receiptPortCombo = Combo(gd1, "receiptPortCombo", devicepage::PortItems(), QRect(cx, RowTop(2), cw, 38));
    // Shown while no interface is selected, which is what ReadBoxes gives for a file without one.
    receiptPortCombo->setPlaceholderText(devicepage::kNoReceiptPrinter);
    Caption(gd1, QStringLiteral("前台小票机切刀："), QRect(lx, RowTop(3), 198, 38));
    receiptCutterCombo = Combo(gd1, "receiptCutterCombo", devicepage::CutterItems(), QRect(cx, RowTop(3), cw, 38));

    gd2 = AddGroup(content, y, "gd2", QStringLiteral("小票机打印内容"), 2);
    Caption(gd2, QStringLiteral("小票做法备注打印："), QRect(lx, RowTop(0), 198, 38));
    notePrefixCombo = Combo(gd2, "notePrefixCombo", devicepage::NotePrefixItems(), QRect(cx, RowTop(0), cw, 38));
    noteArrangeCombo = Combo(gd2, "noteArrangeCombo", devicepage::NoteArrangeItems(), QRect(cx, RowTop(1), cw, 38));

    gd3 = AddGroup(content, y, "gd3", QStringLiteral("钱箱"), 2);
    Caption(gd3, QStringLiteral("有无钱箱："), QRect(lx, RowTop(0), 198, 38));
    drawerCombo = Combo(gd3, "drawerCombo", devicepage::DrawerItems(), QRect(cx, RowTop(0), cw, 38));
    QLabel *note = Caption(gd3, QStringLiteral("注意:请根据真实有无钱箱设备来设置！\n若无连接钱箱而设为有钱箱会出现假死机现象"),
                           QRect(lx, RowTop(1) - 4, kGroupWidth - 2 * lx, 48), 14, "#c2410c");
    note->setWordWrap(true);
}

// "顾客显示屏" and "标签贴纸机".
void Tszqt::buildDisplayGroups(QWidget *content, int &y) {
    gd4 = AddGroup(content, y, "gd4", QStringLiteral("顾客显示屏"), 2);
    Caption(gd4, QStringLiteral("顾客显示屏使用的串口号："), QRect(lx, RowTop(0), 198, 38));
    poleDisplayCombo = Combo(gd4, "poleDisplayCombo", devicepage::DisplayItems(), QRect(cx, RowTop(0), cw, 38));
    Caption(gd4, QStringLiteral("清屏显示模式："), QRect(lx, RowTop(1), 198, 38));
    poleClearedCombo = Combo(gd4, "poleClearedCombo", devicepage::ClearedItems(), QRect(cx, RowTop(1), cw, 38));

    gd5 = AddGroup(content, y, "gd5", QStringLiteral("标签贴纸机"), 1);
    Caption(gd5, QStringLiteral("标签打印机名称："), QRect(lx, RowTop(0), 198, 38));
    labelPrinterCombo = Combo(gd5, "labelPrinterCombo", {}, QRect(cx, RowTop(0), cw, 38));
}

// "广告副屏": the second screen, its slides and its test.
void Tszqt::buildSecondScreenGroup(QWidget *content, int &y) {
    gd6 = AddGroup(content, y, "gd6", QStringLiteral("广告副屏"), 8);
    secondScreenCheck = new QCheckBox(QStringLiteral("启用电脑副屏"), gd6);
    secondScreenCheck->setObjectName(QStringLiteral("secondScreenCheck"));
    secondScreenCheck->setGeometry(lx, RowTop(0), 300, 38);
    secondScreenCheck->setStyleSheet(QStringLiteral("QCheckBox{font-size:16px;}QCheckBox::indicator{width:20px;height:20px;}"));
    Caption(gd6, QStringLiteral("副屏属于电脑第几屏："), QRect(lx, RowTop(1), 198, 38));
    monitorCombo = Combo(gd6, "monitorCombo", devicepage::MonitorItems(), QRect(cx, RowTop(1), 90, 38));
    Caption(gd6, QStringLiteral("一般副屏是第 1 屏；主屏是第 0  屏。"), QRect(cx + 98, RowTop(1), kGroupWidth - cx - 104, 38), 13, "#6b7280")
        ->setWordWrap(true);
    Caption(gd6, QStringLiteral("图片视频播放模式："), QRect(lx, RowTop(2), 198, 38));
    slideCombo = Combo(gd6, "slideCombo", devicepage::SlideItems(), QRect(cx, RowTop(2), cw, 38));
    Caption(gd6, QStringLiteral("图片轮换间隔时间："), QRect(lx, RowTop(3), 198, 38));
    slideSecondsSpin = new QSpinBox(gd6);
    slideSecondsSpin->setObjectName(QStringLiteral("slideSecondsSpin"));
    // The same limits as qBound in ReadBoxes; change both together.
    slideSecondsSpin->setRange(5, 60);
    slideSecondsSpin->setValue(10);
    slideSecondsSpin->setGeometry(cx, RowTop(3), 90, 38);
    slideSecondsSpin->setStyleSheet(QStringLiteral("QSpinBox{font-size:16px;}"));
    Caption(gd6, QStringLiteral("秒"), QRect(cx + 100, RowTop(3), 40, 38));
    slideFolderButton = touch::MakeButton(gd6, QStringLiteral("slideFolderButton"), QStringLiteral("打开图片及视频轮换文件夹"), touch::SecondaryStyle());
    slideFolderButton->setGeometry(lx, RowTop(4), 300, 40);
    productPictureFolderButton = touch::MakeButton(gd6, QStringLiteral("productPictureFolderButton"), QStringLiteral("打开对应商品图片文件夹"), touch::SecondaryStyle());
    productPictureFolderButton->setGeometry(lx, RowTop(5), 300, 40);
    auto *test = new QGroupBox(QStringLiteral("电脑副屏测试"), gd6);
    test->setObjectName(QStringLiteral("secondScreenTestGroup"));
    // Stands in for rows 6 and 7: from 322 and 86 high it ends at 408, within the 424 of an
    // eight-row group.
    test->setGeometry(lx, RowTop(6), kGroupWidth - 2 * lx, 86);
    openSecondScreenButton = touch::MakeButton(test, QStringLiteral("openSecondScreenButton"), QStringLiteral("打开电脑副屏"), touch::SecondaryStyle());
    openSecondScreenButton->setGeometry(12, 32, 218, 42);
    closeSecondScreenButton = touch::MakeButton(test, QStringLiteral("closeSecondScreenButton"), QStringLiteral("关闭电脑副屏"), touch::SecondaryStyle());
    closeSecondScreenButton->setGeometry(240, 32, 218, 42);
}

// "来电显示".
void Tszqt::buildCallerIdGroup(QWidget *content, int &y) {
    gd7 = AddGroup(content, y, "gd7", QStringLiteral("来电显示"), 3);
    Caption(gd7, QStringLiteral("来电显示猫使用的串口："), QRect(lx, RowTop(0), 198, 38));
    // Only a first filling; FormShow rebuilds the list so that it includes the stored port and the
    // USB ports present then.
    callerIdPortCombo = Combo(gd7, "callerIdPortCombo", devicepage::CallerIdItems(), QRect(cx, RowTop(0), cw, 38));
    QLabel *modemNote = Caption(gd7, QStringLiteral("数字为串口号（COM1 即 1）；USB 来电显示猫为 /dev/ttyUSB 或 /dev/ttyACM。"),
                                QRect(lx, RowTop(1) - 4, kGroupWidth - 2 * lx, 44), 13, "#6b7280");
    modemNote->setWordWrap(true);
    callerIdButton = touch::MakeButton(gd7, QStringLiteral("callerIdButton"), QStringLiteral("打开来电识别窗口"), touch::SecondaryStyle());
    callerIdButton->setGeometry(lx, RowTop(2), 268, 40);
}

void Tszqt::buildButtons(QWidget *s) {
    saveButton = touch::MakeButton(s, QStringLiteral("saveButton"), QStringLiteral("保存"), touch::PrimaryStyle());
    saveButton->setGeometry(kW - 312, 442, 140, 50);
    cancelButton = touch::MakeButton(s, QStringLiteral("cancelButton"), QStringLiteral("取消"), touch::SecondaryStyle());
    cancelButton->setGeometry(kW - 152, 442, 140, 50);
}

// Wraps each handler in Guard, so that an exception is dealt with there and does not leave a Qt
// slot.
void Tszqt::connectButtons() {
    const auto on = [this](QAbstractButton *b, void (Tszqt::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { Guard([&] { (this->*handler)(); }, this); });
    };
    on(saveButton, &Tszqt::saveClicked);
    on(cancelButton, &Tszqt::cancelClicked);
    on(slideFolderButton, &Tszqt::slideFolderClicked);
    on(productPictureFolderButton, &Tszqt::productPictureFolderClicked);
    on(openSecondScreenButton, &Tszqt::openSecondScreenClicked);
    on(closeSecondScreenButton, &Tszqt::closeSecondScreenClicked);
    on(callerIdButton, &Tszqt::callerIdClicked);
    // `clicked` comes from the user, not from setChecked, so SetBoxes can fill the box without
    // asking for a right or writing set.ini.
    on(secondScreenCheck, &Tszqt::secondScreenClicked);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // `activated` is likewise sent only for the user's choice, not when the program changes the
    // index. currentIndexChanged would run the handler during FormShow.
    connect(monitorCombo, &QComboBox::activated, this, [this] { Guard([this] { monitorChanged(); }, this); });
    connect(slideCombo, &QComboBox::activated, this, [this] { Guard([this] { slideChanged(); }, this); });
}

// n counts from 1 to 7, like the object names, and is not checked; the same holds for Group.
QPushButton *Tszqt::Nav(int n) const {
    QPushButton *const all[] = {bd1, bd2, bd3, bd4, bd5, bd6, bd7};
    return all[n - 1];
}

QGroupBox *Tszqt::Group(int n) const {
    QGroupBox *const all[] = {gd1, gd2, gd3, gd4, gd5, gd6, gd7};
    return all[n - 1];
}

// An unselected combo box gives an empty text here, which WriteBoxes then stores. FormShow uses
// the result as fallback values and saveClicked as the values to write.
devicepage::Boxes Tszqt::Shown() const {
    devicepage::Boxes b;
    b.xpjmc = receiptPrinterCombo->currentText();
    b.xpjfs = receiptCopiesCombo->currentText();
    b.xpjdk = receiptPortCombo->currentText();
    b.xpjqd = receiptCutterCombo->currentText();
    b.qx = drawerCombo->currentText();
    b.gxpms = poleDisplayCombo->currentText();
    b.gxpqp = poleClearedCombo->currentText();
    b.bqjmc = labelPrinterCombo->currentText();
    b.show = secondScreenCheck->isChecked();
    b.pi = monitorCombo->currentText();
    b.picMov = slideCombo->currentText();
    b.pictime = slideSecondsSpin->value();
    b.xpzfq = notePrefixCombo->currentText();
    b.xpzfh = noteArrangeCombo->currentText();
    b.ldxsck = callerIdPortCombo->currentText();
    return b;
}

// The counterpart of Shown. The lists must already hold their items, and setting the controls from
// here triggers none of the handlers that write to set.ini.
void Tszqt::SetBoxes(const devicepage::Boxes &b) {
    SetBox(receiptPrinterCombo, b.xpjmc);
    SetBox(receiptCopiesCombo, b.xpjfs);
    SetBox(receiptPortCombo, b.xpjdk);
    SetBox(receiptCutterCombo, b.xpjqd);
    SetBox(drawerCombo, b.qx);
    SetBox(poleDisplayCombo, b.gxpms);
    SetBox(poleClearedCombo, b.gxpqp);
    SetBox(labelPrinterCombo, b.bqjmc);
    secondScreenCheck->setChecked(b.show);
    SetBox(monitorCombo, b.pi);
    SetBox(slideCombo, b.picMov);
    slideSecondsSpin->setValue(b.pictime);
    SetBox(notePrefixCombo, b.xpzfq);
    SetBox(noteArrangeCombo, b.xpzfh);
    SetBox(callerIdPortCombo, b.ldxsck);
}

// Reloads the page at each show, so changes that were left unsaved last time disappear and newly
// installed printers turn up.
void Tszqt::FormShow() {
    const QStringList printers = printing::InstalledPrinters();
    // Taken before the lists are cleared, because ReadBoxes falls back on these texts when set.ini
    // does not exist.
    const devicepage::Boxes before = Shown();
    receiptPrinterCombo->clear();
    receiptPrinterCombo->addItems(devicepage::ReceiptPrinterItems(printers));
    labelPrinterCombo->clear();
    labelPrinterCombo->addItems(printers + QStringList{devicepage::kNoPrint});
    devicepage::Boxes b = devicepage::ReadBoxes(SetIni(), printers, before);
    callerIdPortCombo->clear();
    // Filled after ReadBoxes, since the stored port may need an item of its own.
    callerIdPortCombo->addItems(devicepage::CallerIdItems(b.ldxsck));
    // Must follow ReadBoxes, whose result still carries the two layout texts from `before`.
    devicepage::ReadLayout(dm->conn, &b);
    SetBoxes(b);
    ShowDeviceGroup(QStringLiteral("bd1"), QStringLiteral("gd1"));
    groupScroll->verticalScrollBar()->setValue(0);
    // Offsets from the first group, measured on the finished page. With the plain geometry they
    // are 0, 246, 396, 546, 696, 798 and 1236.
    GroupTops.clear();
    for (int n = 1; n <= 7; ++n) GroupTops << Group(n)->y() - Group(1)->y();
}

void Tszqt::FormClose() {
    // Asks Existing() first, so a window that was never made is left alone.
    if (background2.Existing()) background2->close();
}

// The device settings name no right of their own: the back-office right, or
// a manager's authorisation, asked where a setting is written.
static bool MayWriteDevices() { return AllowedOrAuthorised(kBackOfficeRight); }

// Writes the file first, then the session, then the database. An exception from SaveLayout
// therefore skips the messages and the closing, but the file and the session already hold the new
// values.
void Tszqt::saveClicked() {
    if (!MayWriteDevices()) return;
    const QString ini = SetIni();
    const devicepage::Boxes b = Shown();
    devicepage::WriteBoxes(ini, b);
    // Read back from the file instead of taken from the boxes, so the session gets the stored
    // form: the "no printer" item becomes an empty name and an empty copies box becomes 1.
    const devicepage::Copies c = devicepage::ReadCopies(ini);
    TillSession &s = Session();
    s.ReceiptPrinter = c.receiptPrinter;
    s.ReceiptCopies = c.receiptCopies;
    s.ReceiptPort = c.receiptPort;
    s.DisplayPort = c.displayPort;
    s.LabelPrinter = c.labelPrinter;
    const QString failure = devicepage::SaveLayout(dm->conn, s.TillName, s.SyncMode, b.xpzfq, b.xpzfh);
    if (!failure.isEmpty()) Info(this, FailureText(failure));
    Info(this, QStringLiteral("设置成功。"));
    close();
}

// Drops only what the save button would have written; the tick, monitor and slide mode are already
// in set.ini by then.
void Tszqt::cancelClicked() { close(); }

// The box has already changed when this runs, so a refusal has to turn it back.
void Tszqt::secondScreenClicked() {
    if (!MayWriteDevices()) {
        // Keeps the correction from sending signals to anyone listening to the box. The handlers
        // for the monitor and the slide mode do the same.
        const QSignalBlocker block(secondScreenCheck);
        secondScreenCheck->setChecked(!secondScreenCheck->isChecked());
        return;
    }
    TIniFile(SetIni()).WriteString(QStringLiteral("fp"), QStringLiteral("show"),
                                   secondScreenCheck->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
}

void Tszqt::monitorChanged() {
    if (!MayWriteDevices()) {
        const QSignalBlocker block(monitorCombo);
        const QString stored = TIniFile(SetIni()).ReadString(QStringLiteral("fp"), QStringLiteral("pi")).trimmed();
        // Goes back to the stored monitor, or to "1" when none is stored, the same default as in
        // ReadBoxes. setCurrentText changes nothing if the text is not an item.
        monitorCombo->setCurrentText(stored.isEmpty() ? QStringLiteral("1") : stored);
        return;
    }
    // Any screen other than 1 needs a confirmation, with "No" as the default button.
    if (monitorCombo->currentText() != QLatin1String("1") &&
        MessageBox(this, QStringLiteral("一般副屏是第 1 屏，错误设置会导致副屏无法打开，是否继续您的设置？"), kInfo,
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        const QSignalBlocker block(monitorCombo);
        monitorCombo->setCurrentText(QStringLiteral("1"));
        return;
    }
    TIniFile(SetIni()).WriteString(QStringLiteral("fp"), QStringLiteral("pi"), monitorCombo->currentText().trimmed());
}

void Tszqt::slideChanged() {
    if (!MayWriteDevices()) {
        const QSignalBlocker block(slideCombo);
        const QString stored = TIniFile(SetIni()).ReadString(QStringLiteral("fp"), QStringLiteral("PicMov")).trimmed();
        if (!stored.isEmpty()) slideCombo->setCurrentText(stored);
        return;
    }
    // On this system a mode with videos is replaced by kPicturesOnly before the write below, so
    // the file gets the replaced mode and not the one the user picked.
    if (VersionText() == devicepage::kWin10 && slideCombo->currentText() != devicepage::kPicturesOnly) {
        const QSignalBlocker block(slideCombo);
        slideCombo->setCurrentText(devicepage::kPicturesOnly);
        Info(this, kVideoWarning);
    }
    TIniFile(SetIni()).WriteString(QStringLiteral("fp"), QStringLiteral("PicMov"), slideCombo->currentText().trimmed());
}

void Tszqt::slideFolderClicked() {
    const QString tail = QStringLiteral("\r\n详见《功能及文件格式说明.txt》文档。");
    // The message leaves videos out and adds the warning where slideChanged would refuse them. It
    // is shown before the folder opens.
    if (VersionText() == devicepage::kWin10)
        Info(this, QStringLiteral("请把需要电脑副屏轮换播放的图片文件放于该文件夹下，系统会自动轮换播放。\r\n") + kVideoWarning + tail);
    else
        Info(this, QStringLiteral("请把需要电脑副屏轮换播放的图片或视频文件放于该文件夹下，系统会自动轮换播放。") + tail);
    const QString folder = QStringLiteral("files");
    // The folder is created on demand, so the button also works on a till that has never had one.
    sys::OpenFolder(devicepage::EnsureMediaFolder(folder, kReadMe, devicepage::ReadMeLines(folder)));
}

void Tszqt::productPictureFolderClicked() {
    Info(this, QStringLiteral("当收银点单时，副屏可以自动显示对应商品的图片。\r\n请把商品图片放于该文件夹下，图片名称必须和对应商品的名称一模一样。\r\n"
                              "详见《功能及文件格式说明.txt》文档。"));
    const QString folder = QStringLiteral("files2");
    sys::OpenFolder(devicepage::EnsureMediaFolder(folder, kReadMe, devicepage::ReadMeLines(folder)));
}

void Tszqt::openSecondScreenClicked() {
    bool number = false;
    // An unselected box gives an empty text, which is no number and ends in the failure message
    // below.
    const int monitor = monitorCombo->currentText().trimmed().toInt(&number);
    if (fpggN.Existing() && fpggN->isVisible()) Info(this, QStringLiteral("电脑副屏已经开启。"));
    for (const char *folder : {"files", "files2"}) {
        const QString f = QString::fromLatin1(folder);
        // Uses a file name other than kReadMe, so a folder can hold both this short text and the
        // long one from the folder buttons.
        devicepage::EnsureMediaFolder(f, QStringLiteral("文件格式说明.txt"), devicepage::ShortReadMeLines(f));
    }
    // Takes the mode from set.ini, which slideChanged keeps up to date, and sets the list before
    // the window is fetched, so it is in place when the window is shown.
    Session().MediaFiles =
        devicepage::SlideFiles(TIniFile(SetIni()).ReadString(QStringLiteral("fp"), QStringLiteral("PicMov")).trimmed());
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Screens count from 0, so the number must be below their count: with two screens "1" is
    // accepted and "2" fails.
    if (!number || monitor < 0 || monitor >= screens.size()) {
        Info(this, QStringLiteral("打开电脑副屏失败。"));
        return;
    }
    try {
        TfpggN *w = fpggN.get();
        w->PlaceOn(screens.at(monitor));
        w->show();
        // The placement is repeated once the window is visible, so the last word on its position
        // comes after show().
        w->PlaceOn(screens.at(monitor));
    } catch (const std::exception &) {
        Info(this, QStringLiteral("打开电脑副屏失败。"));
        return;
    }
    Info(this, QStringLiteral("已成功打开电脑副屏。"));
}

void Tszqt::closeSecondScreenClicked() {
    // Existing() has to come first: it keeps the test from reaching for a window that was never
    // opened.
    if (fpggN.Existing() && fpggN->isVisible()) {
        fpggN->close();
        Info(this, QStringLiteral("已关闭电脑副屏。"));
    } else {
        Info(this, QStringLiteral("电脑副屏并没有打开。"));
    }
}

void Tszqt::callerIdClicked() {
    // The window opens the port of set.ini: keep the port shown here.
    TIniFile(SetIni()).WriteString(QStringLiteral("szqt"), QStringLiteral("ldxsck"), callerIdPortCombo->currentText().trimmed());
    // The port above is stored first because the modal window reads it from the file, not from the
    // box.
    PhoneCall->ShowModal();
}

void Tszqt::bdClick(int n) {
    ShowDeviceGroup(QStringLiteral("bd%1").arg(n), QStringLiteral("gd%1").arg(n));
    // For group 3 the offset is 396. Group 7's 1236 lies beyond the end of the scroll range, so
    // the bar stops at its maximum and the group shows at the bottom. An empty list, before the
    // first show, gives 0.
    groupScroll->verticalScrollBar()->setValue(n == 1 ? 0 : GroupTops.value(n - 1, 0));
}

// Marks one button and one group by object name and restyles the other twelve as inactive, so no
// earlier choice has to be remembered.
void Tszqt::ShowDeviceGroup(const QString &buttonName, const QString &groupName) {
    for (int n = 1; n <= 7; ++n) {
        QPushButton *b = Nav(n);
        const bool on = b->objectName() == buttonName;
        b->setStyleSheet(on ? QStringLiteral("QPushButton{background:rgb(8,156,239);color:white;font-size:17px;border:none;border-radius:6px;}")
                            : QStringLiteral("QPushButton{background:rgb(230,229,229);color:black;font-size:17px;border:none;border-radius:6px;}"));
        QGroupBox *g = Group(n);
        const bool active = g->objectName() == groupName;
        // The selector carries the group's own name, which keeps the frame from spreading to the
        // nested test group inside gd6. Both places marked %1 are filled by the one arg call.
        g->setStyleSheet(active ? QStringLiteral("QGroupBox#%1{border:2px solid rgb(235,105,7);border-radius:6px;margin-top:14px;font-size:17px;"
                                                 "font-weight:bold;background:white;}"
                                                 "QGroupBox#%1::title{subcontrol-origin:margin;left:10px;padding:2px 10px;color:white;"
                                                 "background:rgb(235,105,7);border-radius:4px;}")
                                      .arg(g->objectName())
                                : QStringLiteral("QGroupBox#%1{border:1px solid palette(dark);border-radius:6px;margin-top:14px;font-size:17px;"
                                                 "background:white;}"
                                                 "QGroupBox#%1::title{subcontrol-origin:margin;left:10px;padding:2px 10px;color:#374151;}")
                                      .arg(g->objectName()));
    }
}

// Finds the window by its class name as text, the name registered at the top, so renaming the
// class means changing it here as well.
void ShowDeviceSettings() { ShowOverLayer(QStringLiteral("Tszqt"), 2); }
