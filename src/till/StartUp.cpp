// The start-up sequence of the main window: the till's state from the
// computer, the store rows and set.ini, the schema, the business day, the
// login, the internet link, the customer devices and the ordering screen.
#include "till/StartUp.h"
#include "data/TillSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QThread>

#include "platform/Application.h"
#include "till/BusinessDay.h"
#include "data/DataModules.h"
#include "sync/InternetGate.h"
#include "till/LaterWindows.h"
#include "till/ProgramStart.h"
#include "data/Schema.h"
#include "till/Uuddata.h"
#include "till/UGnIndex.h"
#include "access/Udl.h"
#include "till/Uqt.h"
#include "ui/Usplash.h"
#include "ui/WindowRegistry.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"

namespace startup {

QString InitialisingText() { return QStringLiteral("系统正在初始化信息..."); }

QString NameUnreadableText() {
    return QStringLiteral("无法读取您的计算机名！\r\n请检查计算机名称后再重启本软件。");
}

QString NameTooLongText(const QString &name) {
    return QStringLiteral("您的计算机名过长了！\r\n现在您的电脑名称：") + name + QStringLiteral("\r\n") +
           QStringLiteral("太长了，请修改计算机名使其在15个字符以内。") + QStringLiteral("\r\n") +
           QStringLiteral("请修改计算机名称后再重启本软件。");
}

QString OfflineMembersText() {
    return QStringLiteral(
        "系统监察到您的电脑不能上网，会员卡不能使用互联网数据库，暂时使用本地数据库，请尽快恢复网络并重启本软件。");
}

QString SecondScreenFailedText() {
    return QStringLiteral("提示：打开电脑副屏失败。请检查副屏是否已经连接好电脑主机。");
}

bool TillNameFits(const QString &name) { return gbk::Length(name) <= 15; }

namespace {
QString OrDefault(const QString &value, const char *def) {
    const QString v = value.trimmed();
    return v.isEmpty() ? QString::fromUtf8(def) : v;
}
}  // namespace

StoreIdentity ReadStoreIdentity(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select ppmc,fdid,fd,ppid from copyright where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    StoreIdentity s;
    s.brandName = OrDefault(q["ppmc"].AsString(), "Quilla收银");
    s.storeId = OrDefault(q["fdid"].AsString(), "900001");
    s.storeName = OrDefault(q["fd"].AsString(), "江南店");
    s.brandId = OrDefault(q["ppid"].AsString(), "qv01");
    return s;
}

unsigned SyncModeOf(const QString &sjtbbf) {
    const QString v = sjtbbf.trimmed();
    if (v == QStringLiteral("数据同步备份到互联网")) return 1;
    if (v == QStringLiteral("只同步营业数据到互联网")) return 2;
    if (v == QStringLiteral("只同步用户设置到互联网")) return 3;
    return 0;
}

StoreSettings ReadStoreSettings(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select * from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    if (q.IsEmpty()) throw EDatabaseError(QStringLiteral("setall: 没有记录"));
    StoreSettings s;
    s.takeawaySurcharge = q["dbjs"].AsFloat();
    s.shopMode = q["yyms"].AsString().trimmed();
    s.serviceMode = q["zcms"].AsString().trimmed();
    s.tableNoMode = q["thms"].AsString().trimmed();
    s.memberDbChoice = q["hyksjk"].AsString().trimmed();
    s.payId = q["payid"].AsString().trimmed();
    s.syncMode = SyncModeOf(q["sjtbbf"].AsString());
    return s;
}

int WholeNumberOr(const QString &text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

Devices ReadDevices(const QString &iniPath) {
    Devices d;
    if (!QFile::exists(iniPath)) {
        d.receiptPort = QStringLiteral("并口");
        d.displayPort = QStringLiteral("无顾显屏");
        return d;
    }
    const TIniFile ini(iniPath);
    const QString s = QStringLiteral("szqt");
    d.receiptPrinter = ini.ReadString(s, QStringLiteral("xpjmc"));
    d.receiptCopies = WholeNumberOr(ini.ReadString(s, QStringLiteral("xpjfs")), 1);
    d.receiptPort = ini.ReadString(s, QStringLiteral("xpjdk"));
    d.displayPort = ini.ReadString(s, QStringLiteral("gxpms"));
    if (d.displayPort.isEmpty()) d.displayPort = QStringLiteral("无顾显屏");
    d.labelPrinter = ini.ReadString(s, QStringLiteral("bqjmc"));
    return d;
}

QStringList MediaFiles(const QStringList &pictures, const QStringList &videos, const QString &windowsVersion,
                       const QString &picMov) {
    if (windowsVersion == QStringLiteral("6.2.9200")) return pictures;
    if (picMov == QStringLiteral("只轮换图片")) return pictures;
    if (picMov == QStringLiteral("只轮换播放视频")) return videos;
    return pictures + videos;
}

QStringList FindFiles(const QString &folder, const QString &suffix) {
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(suffix, Qt::CaseInsensitive)) found << f;
    }
    found.sort();
    return found;
}

void PrepareMediaFolders() {
    struct Folder {
        const char *name;
        QStringList lines;
    } const folders[] = {
        {"files",
         {QStringLiteral("副屏播放文件格式说明："), QStringLiteral("图片使用bmp格式。"), QStringLiteral("视频使用wmv格式。")}},
        {"files2",
         {QStringLiteral("副屏播放对应商品图片文件格式说明："),
          QStringLiteral("图片使用bmp格式；图片名称必须和对应商品的名称一模一样。")}},
    };
    for (const Folder &f : folders) {
        const QString dir = sys::ProgramFile(QString::fromLatin1(f.name));
        QDir().mkpath(dir);
        const QString note = dir + QStringLiteral("/文件格式说明.txt");
        if (QFile::exists(note)) continue;
        QFile out(note);
        if (!out.open(QIODevice::WriteOnly)) continue;
        for (const QString &line : f.lines) out.write(gbk::Encode(line + QStringLiteral("\r\n")));
    }
}

}  // namespace startup

using namespace startup;

namespace {

// A step whose failure does not stop the start-up.
template <class F>
void Guarded(F f) {
    try {
        f();
    } catch (const std::exception &) {
    }
}

void Info(Tqt *owner, const QString &text) {
    MessageBox(owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void Tqt::FormShow() {
    if (!m_started) StartUp();
}

// Hiding the window for the supermarket screen keeps the display; closing
// the window releases it.
void Tqt::closeEvent(QCloseEvent *e) {
    m_closing = true;
    TForm::closeEvent(e);
    m_closing = false;
    // Closing the main window ends the program, also when the exit was asked
    // for from a modal window (the navigation menu) that is still open.
    if (e->isAccepted() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(app::Terminated() ? app::ExitCode() : 0);
}

void Tqt::FormClose() {
    if (m_closing) ClosePoleDisplay();
}

void Tqt::StartUp() {
    // A step that fails without a guard of its own leaves a till without a
    // business date, a user or a screen: the error is shown and the program
    // ends, like the other start-up failures.
    m_started = true;  // once per run, whatever shows the window later
    try {
        StartUpSteps();
    } catch (const EDatabaseError &e) {
        ShowErrorBox(e.Message(), this);
        EndProgram();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()), this);
        EndProgram();
    }
}

void Tqt::EndProgram() {
    app::Terminate(1);
    Timer1->start();
}

void Tqt::StartUpSteps() {
    auto end = [this] { EndProgram(); };
    const QString iniPath = sys::ProgramFile(QStringLiteral("set.ini"));
    const bool haveIni = QFile::exists(iniPath);
    const TIniFile ini(iniPath);

    if (splash) splash->SetStatus(InitialisingText());

    Session().ProductTitle = QStringLiteral("Quilla收银系统");
    qApp->setApplicationDisplayName(Session().ProductTitle);
    setWindowTitle(Session().ProductTitle);

    Session().PayUrls = GatewayPages();

    const QString name = sys::ComputerName().trimmed();
    if (name.isEmpty()) {
        Info(this, NameUnreadableText());
        end();
        return;
    }
    Session().TillName = name;
    if (!TillNameFits(name)) {
        Info(this, NameTooLongText(name));
        end();
        return;
    }

    if (GnIndex) GnIndex->Timer1->stop();

    ApplyWindowShapes();
    RzPanel19->hide();
    RzEdit1->clear();
    RzEdit1->setFocus();

    for (const QString &dir : {sys::MapWindowsPath(QStringLiteral("D:\\DATA")),
                               sys::MapWindowsPath(QStringLiteral("D:\\DATA\\exDATA")),
                               sys::ProgramFile(QStringLiteral("DATA"))})
        Guarded([&] { QDir().mkpath(dir); });

    Guarded([this] {
        const StoreIdentity s = ReadStoreIdentity(dm->conn);
        Session().BrandName = s.brandName;
        Session().StoreId = s.storeId;
        Session().StoreName = s.storeName;
        Session().BrandId = s.brandId;
    });

    RzEdit1->clear();

    UpgradeDatabase();
    if (app::Terminated()) return;

    CheckNewBusinessDay();

    if (splash) splash->close();

    if (!dl) EnsureWindow(QStringLiteral("Tdl"));
    if (dl) dl->ShowModal();
    if (app::Terminated()) return;

    Session().MemberCardNo.clear();
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();

    {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select yyrq from copyright where id=:id"));
        q.Param(QStringLiteral("id"), QStringLiteral("1"));
        q.Open();
        if (q.IsEmpty()) throw EDatabaseError(QStringLiteral("copyright: 没有记录"));
        Session().BusinessDate = q["yyrq"].AsString().trimmed();
        const QDate today = qclock::Now().date();
        Session().TodayYear = today.toString(QStringLiteral("yyyy"));
        Session().TodayMonth = today.toString(QStringLiteral("MM"));
        Session().TodayDay = today.toString(QStringLiteral("dd"));

        const StoreSettings s = ReadStoreSettings(dm->conn);
        Session().TakeawaySurcharge = s.takeawaySurcharge;
        Session().ShopMode = s.shopMode;
        Session().ServiceMode = s.serviceMode;
        Session().TableNoMode = s.tableNoMode;
        Session().OrderFlow.clear();
        Session().MemberDbChoice = s.memberDbChoice;
        Session().PayId = s.payId;
        Session().SyncMode = s.syncMode;
    }

    const bool online = IsInternetOnline();
    if (!online && Session().MemberDbChoice == QStringLiteral("使用互联网数据库")) {
        Info(this, OfflineMembersText());
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    }

    Session().InternetOk = false;
    if (online) StartGatewayProbe(this);

    OpenInternetConnection(this);

    const Devices d = ReadDevices(iniPath);
    Session().ReceiptPrinter = d.receiptPrinter;
    Session().ReceiptCopies = d.receiptCopies;
    Session().ReceiptPort = d.receiptPort;
    Session().DisplayPort = d.displayPort;
    Session().LabelPrinter = d.labelPrinter;

    Guarded([&] {
        const QString days = ini.ReadString(QStringLiteral("tx"), QStringLiteral("srday"));
        if (ini.ReadString(QStringLiteral("tx"), QStringLiteral("srtx")) != QStringLiteral("yes") || days.isEmpty())
            return;
        bool ok = false;
        const int n = days.trimmed().toInt(&ok);
        if (ok && LaterWindows().remindMemberBirthdays) LaterWindows().remindMemberBirthdays(n);
    });

    for (QLabel *l : {RzLabel46, RzLabel47, RzLabel26, RzLabel27}) l->clear();
    RzPanel13->hide();

    Guarded([] { OpenPoleDisplay(); });

    if (Session().ShopMode == QStringLiteral("餐饮模式")) {
        Session().SecondScreenOn = false;
        if (ini.ReadString(QStringLiteral("fp"), QStringLiteral("show")) == QStringLiteral("yes")) {
            Session().SecondScreenOn = true;
            PrepareMediaFolders();
            Guarded([&] {
                const QString files = sys::ProgramFile(QStringLiteral("files"));
                Session().MediaFiles = startup::MediaFiles(FindFiles(files, QStringLiteral(".bmp")),
                                                 FindFiles(files, QStringLiteral(".wmv")), GetWindowsVersionText(),
                                                 ini.ReadString(QStringLiteral("fp"), QStringLiteral("PicMov")));
            });
            Guarded([&] {
                const int seconds = WholeNumberOr(ini.ReadString(QStringLiteral("fp"), QStringLiteral("pictime")), -1);
                const int ms = seconds < 0 ? 10000 : seconds * 1000;
                if (LaterWindows().setSecondScreenInterval) LaterWindows().setSecondScreenInterval(ms);
            });
            // A monitor number that is not a whole number means the second monitor.
            const int monitor = WholeNumberOr(ini.ReadString(QStringLiteral("fp"), QStringLiteral("pi")), 1);
            const LaterWindowHooks &later = LaterWindows();
            if (!(later.secondScreenShowing && later.secondScreenShowing())) {
                const QList<QScreen *> screens = QGuiApplication::screens();
                if (monitor < 0 || monitor >= screens.size()) {
                    Info(this, SecondScreenFailedText());
                } else if (later.showSecondScreen) {
                    try {
                        later.showSecondScreen(screens.at(monitor)->geometry());
                        MirrorSecondScreen();
                    } catch (const std::exception &) {
                        Info(this, SecondScreenFailedText());
                    }
                }
            }
        }
    }

    lbm->setText(QStringLiteral("全部"));
    LoadCategoryButtons(0);
    LoadProductPage(0);
    LoadOrderLinesPage(0);

    RzCheckBox1->setChecked(!haveIni || !ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
    RzCheckBox2->setChecked(!haveIni || !ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false));

    if (Session().ShopMode == QStringLiteral("超市模式")) {
        const QString lines = QString::number(OpenOrderLines());
        const QString portions = QString::number(GetOrderQty());
        const QString total = FloatToStr(RefreshOrderTotal());
        const QString saving = FloatToStr(CalcComboSetDiscount() + GetDiscountTotal());
        if (LaterWindows().showSupermarketFigures) LaterWindows().showSupermarketFigures(lines, portions, total, saving);
        BindLabel(cpsx, dm->ADODataSet[6], QStringLiteral("sx"));
        showMinimized();
        Timer2->start();
    } else {
        RzLabel7->setText(QString::number(OpenOrderLines()));
        RzLabel9->setText(FloatToStr(RefreshOrderTotal()));
        RzLabel16->setText(FloatToStr(CalcComboSetDiscount()));
        TADODataSet *ds = dm->ADODataSet[1];
        BindLabel(cpsx, ds, QStringLiteral("sx"));
        for (QLabel *l : {RzLabel11, RzLabel12, RzLabel13}) l->clear();
        RzLabel18->setText(Session().UserName);
        RzLabel19->clear();
        RzLabel20->clear();
        ds->SetSQL(QStringLiteral("select * from cp where qr=:qr and pcname=:pcname and rqs=:rqs order by sx ASC"));
        ds->Param(QStringLiteral("qr"), QStringLiteral("未落单"));
        ds->Param(QStringLiteral("pcname"), Session().TillName);
        ds->Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        ds->Open();
        ds->Last();
        if (!DBGridEh1->model()) BindGrid(DBGridEh1, ds);
        if (Session().ServiceMode == QStringLiteral("中餐模式")) {
            if (LaterWindows().hideTableMapLastBill) LaterWindows().hideTableMapLastBill();
            Timer2->start();
        }
    }

    MirrorSecondScreen();

    DBGridEh1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    RzButton3->setText(QStringLiteral("结账"));
    RzButton4->setText(QStringLiteral("功能"));
}
