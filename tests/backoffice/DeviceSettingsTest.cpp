// The device settings page: what each box shows, saving and the till's
// copies, the receipt note layout, the immediate second-screen keys, the
// media folders and the second screen's test buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>

#include "backoffice/DeviceSettings.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/CallerId.h"
#include "platform/System.h"
#include "platform/printing/Printers.h"
#include "printing/Printouts.h"
#include "printing/SecondScreen.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "support/Wait.h"

using devicepage::Boxes;

namespace {
// The same two names that SetUp puts into QUILLA_PRINTERS. ReadBoxes takes the list as an
// argument, so the table tests name the installed printers themselves; a stored name outside the
// list, such as 旧打印机, gives an empty box.
const QStringList kPrinters{QStringLiteral("前台"), QStringLiteral("标签机")};

// Joins twelve boxes in a fixed order, which the expected strings in the table below follow
// position by position. An empty box leaves nothing between its bars, so "|||" at the start means
// that the first three boxes are empty. The caller-ID box ldxsck is left out and has its own test;
// a new box added here shifts the expected strings.
QString Describe(const Boxes &b) {
    return QStringList{b.xpjmc, b.xpjfs, b.xpjdk, b.xpjqd, b.qx, b.gxpms, b.gxpqp, b.bqjmc, b.show ? "yes" : "no", b.pi,
                       b.picMov, QString::number(b.pictime)}
        .join('|');
}
}  // namespace

// gtest builds a new fixture for each test, so each one starts with an empty program folder of its
// own. The environment variables, the version hook and the recording switch belong to the whole
// process, which is why TearDown has to undo them.
class DeviceSettingsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        GrantSessionUserEveryRight();  // the windows check the user's right where they write
        // Saved before it is overwritten, so that TearDown can put back the folder the test
        // program was started with.
        m_oldProgram = qgetenv("QUILLA_PROGRAM_DIR");
        qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
        qputenv("QUILLA_PRINTERS", "前台;标签机");
        // Empties the upload queue, so that the save tests find in it just the rows their own save
        // adds.
        Exec(QStringLiteral("delete from DataUpload"));
        // A Windows 7 version text, under which the slide choices with videos stay allowed. The
        // test with 6.2.9200 replaces this hook after SetUp has run.
        secondscreen::WindowsVersionText() = [] { return QStringLiteral("6.1.7601 Service Pack 1"); };
        // A borrowed pointer: szqt keeps the page, and the fixture does not delete it.
        w = szqt.get();
    }
    void TearDown() override {
        // qgetenv gives an empty array for a variable that is not set, so an empty saved value is
        // restored by unsetting the variable rather than by setting it to nothing.
        if (m_oldProgram.isEmpty()) qunsetenv("QUILLA_PROGRAM_DIR");
        else qputenv("QUILLA_PROGRAM_DIR", m_oldProgram);
        qunsetenv("QUILLA_PRINTERS");
        secondscreen::WindowsVersionText() = nullptr;
        sys::SetRecordStartsForTest(false);
        // Most tests do not open the second screen, so it is hidden here if it exists and before
        // the base class tears down.
        if (fpggN.Existing()) fpggN->hide();
        DbTest::TearDown();
    }
    QString Ini() const { return program.filePath(QStringLiteral("set.ini")); }
    // Set and Get make a new TIniFile for each call, so no object is held open across a save and a
    // check reads what the page has written by then.
    void Set(const char *section, const char *key, const QString &value) { TIniFile(Ini()).WriteString(section, key, value); }
    // The tests compare a key that was not written with QString(). In Qt a null string equals an
    // empty one, so Get does not tell a missing key from one stored empty.
    QString Get(const char *section, const char *key) const { return TIniFile(Ini()).ReadString(section, key); }
    QTemporaryDir program;
    Tszqt *w = nullptr;

private:
    QByteArray m_oldProgram;
};

// Calls ReadBoxes directly, without the window. The first two cases differ on purpose: with no
// set.ini the copies come from the page shown before (3) and the interface is 并口, while a file
// that merely lacks the keys gives 1 copy and no interface.
TEST_F(DeviceSettingsTest, WhatEachBoxShowsOnOpening) {
    Boxes last;  // the choices of a page shown before
    last.xpjfs = "3";
    last.qx = QStringLiteral("有钱箱");
    last.pi = "2";
    struct Case {
        const char *name;
        QVector<QPair<QString, QString>> keys;  // "section/key" = value; empty list and no file: no set.ini
        bool file;
        const char *shown;
    } const cases[] = {
        {"no file", {}, false, "未设置|3|并口|不带切刀|有钱箱|无顾显屏|清屏显零|不打印|no|1|图片和视频轮换播放|10"},
        // a new till: no receipt printer, no interface, the drawer kicked
        {"keys missing",
         {{"szqt/other", "x"}},
         true,
         "未设置|1||不带切刀|有钱箱|无顾显屏|清屏显零|不打印|no|1|图片和视频轮换播放|10"},
        {"stored values",
         {{"szqt/xpjmc", "标签机"},
          {"szqt/xpjfs", "2"},
          {"szqt/xpjdk", "USB"},
          {"szqt/xpjqd", "带切刀"},
          {"szqt/qx", "有钱箱"},
          {"szqt/gxpms", "3"},
          {"szqt/gxpqp", "清屏暗屏"},
          {"szqt/bqjmc", "标签机"},
          {"fp/show", "yes"},
          {"fp/pi", "0"},
          {"fp/PicMov", "只轮换播放视频"},
          {"fp/pictime", "25"}},
         true,
         "标签机|2|USB|带切刀|有钱箱|3|清屏暗屏|标签机|yes|0|只轮换播放视频|25"},
        {"values not in the lists",
         {{"szqt/xpjmc", "旧打印机"},
          {"szqt/xpjfs", "12"},
          {"szqt/xpjdk", "串口"},
          {"szqt/bqjmc", "旧标签机"},
          {"fp/pi", "7"},
          {"fp/PicMov", "随便"},
          {"fp/show", "YES"}},
         true,
         "|||不带切刀|有钱箱|无顾显屏|清屏显零||no|2||10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file, or keys of the case before would still be read. In
        // the first case it stays away.
        QFile::remove(Ini());
        if (c.file) {
            for (const auto &kv : c.keys) {
                // Just the key text is split, into section and key, so a stored value may itself
                // contain a slash.
                const QStringList sk = kv.first.split('/');
                TIniFile(Ini()).WriteString(sk[0], sk[1], kv.second);
            }
        }
        // In the last case the stored copies 12 and interface 串口 leave their boxes empty, but the
        // monitor 7 gives 2, the value held in last. The stored "YES" shows as "no", since the
        // match with "yes" depends on case.
        EXPECT_EQ(Describe(devicepage::ReadBoxes(Ini(), kPrinters, last)), QString::fromUtf8(c.shown));
    }
}

TEST_F(DeviceSettingsTest, SaveWritesTheKeysAndTheTillsCopies) {
    Set("szqt", "xpjmc", QStringLiteral("旧打印机"));  // no longer installed: the box is empty
    // Sync mode 1 makes the save queue its tables for upload, which the last check of this test
    // relies on; in mode 2 nothing is queued.
    Session().SyncMode = 1;
    // FormShow is called directly: it loads the boxes from set.ini without putting the window on
    // the screen. Choices made before it would be overwritten.
    w->FormShow();
    // Index -1 means that nothing is selected. The save then stores an empty name, so the old
    // printer is dropped from set.ini rather than kept.
    EXPECT_EQ(w->receiptPrinterCombo->currentIndex(), -1);
    w->receiptCopiesCombo->setCurrentText("2");
    w->receiptPortCombo->setCurrentText("USB");
    w->poleDisplayCombo->setCurrentText("4");
    w->labelPrinterCombo->setCurrentText(QStringLiteral("标签机"));
    w->slideSecondsSpin->setValue(30);
    // Has to exist before the click: the save shows a message box and waits for it, and the script
    // closes the box and records its text.
    ModalScript script;
    w->saveButton->click();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("设置成功。")});
    EXPECT_EQ(Get("szqt", "xpjmc"), QString());
    EXPECT_EQ(Get("szqt", "xpjfs"), "2");
    EXPECT_EQ(Get("szqt", "bqjmc"), QStringLiteral("标签机"));
    EXPECT_EQ(Get("szqt", "qx"), QStringLiteral("有钱箱"));
    EXPECT_EQ(Get("fp", "pictime"), "30");
    // The save must refresh the session as well as the file, because printing takes the printer
    // and port from the session.
    const TillSession &s = Session();
    EXPECT_EQ(s.ReceiptPrinter, QString());  // receipts go to the first printer
    EXPECT_EQ(s.ReceiptCopies, 2);
    EXPECT_EQ(s.ReceiptPort, "USB");
    EXPECT_EQ(s.DisplayPort, "4");
    EXPECT_EQ(s.LabelPrinter, QStringLiteral("标签机"));
    // Both tables are queued by one save. Ordering by id makes the joined text show the order in
    // which the rows were added, setall before bm.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(TableName||'/'||cz, ',' order by id) from DataUpload")),
              QStringLiteral("setall/全表更新,bm/全表更新"));
}

// The page saved as it opens leaves the till doing what it did: the same
// receipt printer and interface, the drawer kicked or not, by the same route.
TEST_F(DeviceSettingsTest, SavingThePageAsItOpensChangesNothingTheTillDoes) {
    struct Case {
        const char *name;
        QVector<QPair<const char *, const char *>> szqt;
    } const cases[] = {
        {"a new till", {}},
        {"set up", {{"xpjmc", "前台"}, {"xpjdk", "USB"}, {"qx", "无钱箱"}, {"xpjfs", "2"}}},
        {"parallel port, no drawer key", {{"xpjmc", "前台"}, {"xpjdk", "并口"}}},
        {"drawer kept, no printer", {{"qx", "有钱箱"}}},
    };
    // Sums up what the till would do, read from set.ini rather than from the session, so it can be
    // taken before and after a save. Anything but 并口 counts as a kick through the printer: a
    // missing key and one saved as empty therefore give the same text.
    const auto what = [this] {
        const devicepage::Copies c = devicepage::ReadCopies(Ini());
        return QStringList{
            c.receiptPrinter,
            c.receiptPort,
            QString::number(c.receiptCopies),
            c.displayPort,
            c.labelPrinter == devicepage::kNoPrint ? QString() : c.labelPrinter,  // both print no labels
            Tprn::DrawerDisabled() ? "no drawer" : "drawer",
            Get("szqt", "xpjdk") == QStringLiteral("并口") ? "kick on the port" : "kick through the printer"}
            .join('|');
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so that the keys of the case before do not count as this till's settings.
        QFile::remove(Ini());
        Set("sjk", "SQLbb", QStringLiteral("使用本地数据库"));  // the folder as it is laid down
        for (const auto &kv : c.szqt) Set("szqt", kv.first, QString::fromUtf8(kv.second));
        // Taken before the page opens and saves, since the save rewrites the keys it reads.
        const QString before = what();
        w->FormShow();
        ModalScript script;
        w->saveButton->click();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("设置成功。")});
        EXPECT_EQ(what(), before);
        // The session copy must match what a fresh read of the file gives, or the till would print
        // differently after its next start.
        EXPECT_EQ(Session().ReceiptPrinter, devicepage::ReadCopies(Ini()).receiptPrinter);
    }
}

// A new till on a computer without a printer: the page shows no receipt
// printer and the drawer kicked; saved as shown, the next sale says what it
// said before, that no receipt printer is set up, never that a port it was
// never given cannot be opened.
TEST_F(DeviceSettingsTest, ANewTillWithoutAPrinterShowsNoneAndKeepsTheNoPrinterWords) {
    // Makes set.ini exist without any device keys. With no file at all the page would show 并口 as
    // the interface, and the checks for an empty one would not hold.
    Set("sjk", "SQLbb", QStringLiteral("使用本地数据库"));
    const QByteArray printerDir = qgetenv("QUILLA_PRINTER_DIR");
    qputenv("QUILLA_PRINTER_DIR", "");
    // The hook is shared by the whole process, so the real source is kept here and put back by the
    // guard below.
    const auto realDests = printing::CupsDestinationsSource();
    printing::CupsDestinationsSource() = [] { return printing::CupsDestinations{}; };
    // Runs on each way out of the test, also after a failed ASSERT. It captures by reference,
    // which works because the variables are declared before it and so outlive it.
    auto restore = qScopeGuard([&] {
        printing::CupsDestinationsSource() = realDests;
        qputenv("QUILLA_PRINTER_DIR", printerDir);
    });
    // Needs no restoring here, as TearDown unsets the same variable.
    qunsetenv("QUILLA_PRINTERS");  // the list as such a computer gives it: the parallel port alone
    w->FormShow();
    EXPECT_EQ(w->receiptPrinterCombo->currentText(), QStringLiteral("未设置"));
    EXPECT_EQ(w->receiptPrinterCombo->itemText(1), QStringLiteral("LPT1"));  // offered, not chosen
    EXPECT_EQ(w->receiptPortCombo->currentIndex(), -1);
    EXPECT_EQ(w->receiptPortCombo->placeholderText(), QStringLiteral("未设置"));
    EXPECT_EQ(w->drawerCombo->currentText(), QStringLiteral("有钱箱"));
    ModalScript script;
    w->saveButton->click();
    EXPECT_EQ(Get("szqt", "xpjmc"), QString());
    // An interface box with nothing selected is stored as empty, not as the first port in its
    // list.
    EXPECT_EQ(Get("szqt", "xpjdk"), QString());
    EXPECT_EQ(Get("szqt", "qx"), QStringLiteral("有钱箱"));

    printing::PrintDoc doc;
    doc.Add(QStringLiteral("小票"));
    // Uses the session values that the save has just set, as a sale would. With both empty the
    // status must carry noPrinter, not an error about opening a port.
    const printing::PrintStatus receipt = printing::PrintDocument(Session().ReceiptPrinter, doc, Session().ReceiptPort);
    EXPECT_TRUE(receipt.noPrinter);  // the sale's box then says printwords::NoReceiptPrinter()
    const printing::PrintStatus drawer = prn->OpenDrawer(Session().ReceiptPrinter);
    EXPECT_EQ(drawer.error, printwords::NoDrawerPrinter());
    // Neither message may name LPT1, even though the printer list offers it.
    EXPECT_FALSE(receipt.error.contains(QStringLiteral("LPT1")) || drawer.error.contains(QStringLiteral("LPT1")));

    // choosing "未设置" again after a printer stores no printer
    w->FormShow();
    w->receiptPrinterCombo->setCurrentText(QStringLiteral("LPT1"));
    w->saveButton->click();
    EXPECT_EQ(Get("szqt", "xpjmc"), QStringLiteral("LPT1"));
    // Loads the boxes again from set.ini, so the next check sees the stored printer and not the
    // choice left in the box.
    w->FormShow();
    EXPECT_EQ(w->receiptPrinterCombo->currentText(), QStringLiteral("LPT1"));
    w->receiptPrinterCombo->setCurrentText(QStringLiteral("未设置"));
    w->saveButton->click();
    EXPECT_EQ(Get("szqt", "xpjmc"), QString());
    EXPECT_EQ(Session().ReceiptPrinter, QString());
}

TEST_F(DeviceSettingsTest, TheStoredNoteLayoutIsShownAndKept) {
    // The note layout lives in the database row with id 1, not in set.ini, so it is prepared with
    // SQL before the page loads.
    Exec(QStringLiteral("update setall set xpzfq='小票做法备注前加配字',xpzfh='小票做法备注分列显示' where id='1'"));
    Session().SyncMode = 2;
    w->FormShow();
    EXPECT_EQ(w->notePrefixCombo->currentText(), QStringLiteral("小票做法备注前加配字"));
    EXPECT_EQ(w->noteArrangeCombo->currentText(), QStringLiteral("小票做法备注分列显示"));
    ModalScript script;
    w->saveButton->click();
    // Joins both columns, so one comparison shows that saving untouched boxes wrote neither of
    // them back changed.
    EXPECT_EQ(Scalar(QStringLiteral("select xpzfq||xpzfh from setall where id='1'")),
              QStringLiteral("小票做法备注前加配字小票做法备注分列显示"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload")), 0);  // sync mode 2 queues nothing
}

TEST_F(DeviceSettingsTest, SecondScreenKeysAreWrittenAtOnce) {
    Set("fp", "pi", "1");
    w->FormShow();
    ModalScript script;
    // The answers are used in the order given: No to the first question, Yes to the second.
    script.Answer(IDNO).Answer(IDYES);
    w->monitorCombo->setCurrentText("0");
    // Setting the text from code does not send Qt's activated signal, which is kept for choices by
    // the user, so the test calls the handler itself.
    w->monitorChanged();  // "No"
    // After No the box must go back to the stored 1; otherwise it would show 0 while set.ini still
    // says 1.
    EXPECT_EQ(w->monitorCombo->currentText(), "1");
    EXPECT_EQ(Get("fp", "pi"), "1");
    w->monitorCombo->setCurrentText("2");
    w->monitorChanged();  // "Yes"
    EXPECT_EQ(Get("fp", "pi"), "2");
    // The list holds the same question twice: it was asked for 0 and again for 2.
    EXPECT_EQ(script.Texts(), QStringList(2, QStringLiteral("一般副屏是第 1 屏，错误设置会导致副屏无法打开，是否继续您的设置？")));

    // fp/show is not set in this test, so the box opens unchecked: the first click writes "yes"
    // and the second "no", both without a save.
    w->secondScreenCheck->click();
    EXPECT_EQ(Get("fp", "show"), "yes");
    w->secondScreenCheck->click();
    EXPECT_EQ(Get("fp", "show"), "no");

    w->slideCombo->setCurrentText(QStringLiteral("只轮换播放视频"));
    w->slideChanged();
    EXPECT_EQ(Get("fp", "PicMov"), QStringLiteral("只轮换播放视频"));

    // cancelled: the second-screen keys stay, the device keys are not written
    w->receiptPortCombo->setCurrentText(QStringLiteral("网口"));
    w->cancelButton->click();
    EXPECT_EQ(Get("szqt", "xpjdk"), QString());
}

TEST_F(DeviceSettingsTest, OnTheSuspectedWin10SystemVideosAreSwitchedOff) {
    // Replaces the version text from SetUp before the page loads and before the slide choice is
    // checked; TearDown clears the hook.
    secondscreen::WindowsVersionText() = [] { return QStringLiteral("6.2.9200"); };
    w->FormShow();
    ModalScript script;
    w->slideCombo->setCurrentText(QStringLiteral("图片和视频轮换播放"));
    w->slideChanged();
    // The refused choice is replaced in the box and in the file alike, so both say pictures only.
    EXPECT_EQ(w->slideCombo->currentText(), QStringLiteral("只轮换图片"));
    EXPECT_EQ(Get("fp", "PicMov"), QStringLiteral("只轮换图片"));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("特别提示！副屏的视频播放暂时仅支持WIN7或以下的操作系统。（WIN10暂时不支持）\r\n"
                                                         "您的操作系统疑似WIN10的，暂时不支持视频播放。")});
}

TEST_F(DeviceSettingsTest, FolderButtonsWriteGbkReadMeFilesAndOpenTheFolders) {
    // From here on starts are recorded instead of carried out, so the clicks open no file manager
    // and the paths can be compared.
    sys::SetRecordStartsForTest(true);
    w->FormShow();
    ModalScript script;
    w->slideFolderButton->click();
    w->productPictureFolderButton->click();
    const QString files = program.filePath("files"), files2 = program.filePath("files2");
    EXPECT_EQ(sys::RecordedStarts(), (QStringList{"open-folder " + files, "open-folder " + files2}));
    QFile f(files + QStringLiteral("/功能及文件格式说明.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Opened without text mode, so the raw bytes are compared, line ends included. Each line ends
    // in CRLF, the last one too: two lines A and B give "A\r\nB\r\n", then encoded as GBK.
    EXPECT_EQ(f.readAll(), gbk::Encode(devicepage::ReadMeLines("files").join("\r\n") + "\r\n"));
    EXPECT_TRUE(QFile::exists(files2 + QStringLiteral("/功能及文件格式说明.txt")));
    // An ASSERT, because the next two lines index the list and must not run on a shorter one.
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("请把需要电脑副屏轮换播放的图片或视频文件放于该文件夹下")));
    EXPECT_TRUE(script.Texts()[1].startsWith(QStringLiteral("当收银点单时，副屏可以自动显示对应商品的图片。")));
}

TEST_F(DeviceSettingsTest, GroupButtonsHighlightTheirGroup) {
    w->FormShow();
    w->show();
    // The size is fixed before the picture is grabbed and the widths are measured, so both are
    // taken at the design size.
    w->resize(w->DesignSize());
    w->grab().save(ScreenDir() + QStringLiteral("/szqt.png"));
    // the box scrolls only downwards: its groups are never cut off on the right
    QApplication::processEvents();
    // The widget inside the scroll area may be at most as wide as the visible part. The events are
    // processed first because Qt applies pending layout changes there.
    EXPECT_LE(w->groupScroll->widget()->width(), w->groupScroll->viewport()->width());
    w->bd6->click();
    EXPECT_TRUE(w->bd6->styleSheet().contains("rgb(8,156,239)"));
    EXPECT_TRUE(w->bd1->styleSheet().contains("rgb(230,229,229)"));
    EXPECT_TRUE(w->gd6->styleSheet().contains("rgb(235,105,7)"));
    EXPECT_FALSE(w->gd1->styleSheet().contains("rgb(235,105,7)"));
    // A larger top lies further down the page, so the sixth entry must come below the fifth.
    EXPECT_GT(w->GroupTops.value(5), w->GroupTops.value(4));
    w->grab().save(ScreenDir() + QStringLiteral("/szqt-second-screen.png"));
    w->hide();
}

// The test buttons need a second monitor: the test runs itself again on an
// offscreen configuration of two screens.
TEST_F(DeviceSettingsTest, SecondScreenTestButtons) {
    // With one screen the test only starts its child and judges the exit code. The child sees two
    // screens, skips this block and runs the checks below, which is also what ends the recursion.
    if (QGuiApplication::screens().size() < 2) {
        QTemporaryDir dir;
        const QString config = dir.filePath("two.json");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens": [{"name": "till", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1},
                    {"name": "guest", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
        // Closing writes out the buffered text; the child reads the file when it starts and would
        // otherwise find it incomplete.
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        // Hands the child the port of the database server already in use by this process.
        env.insert("QUILLA_TEST_PGPORT", QString::number(testdb::Port()));
        child.setProcessEnvironment(env);
        // Standard output and errors are joined, so a failure below prints everything the child
        // reported.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DeviceSettingsTest.SecondScreenTestButtons"});
        ASSERT_TRUE(WAIT_FINISHED(child, "the test on two screens"));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        // The temporary folder with the screen configuration is removed on this return, after the
        // child has finished.
        return;
    }
    w->FormShow();
    ModalScript script;
    w->monitorCombo->setCurrentText("1");
    w->closeSecondScreenButton->click();  // not open
    w->openSecondScreenButton->click();
    ASSERT_TRUE(fpggN->isVisible());
    // Box value 1 is the screen with index 1, counted from 0. In the configuration above its
    // corner is at (1280, 0).
    EXPECT_EQ(fpggN->geometry().topLeft(), QGuiApplication::screens().at(1)->geometry().topLeft());
    w->openSecondScreenButton->click();  // already open: says so and places it again
    w->monitorCombo->setCurrentText("3");
    w->openSecondScreenButton->click();  // no fourth monitor
    // The failed opening left the window open on its earlier screen, so this click reports it
    // closed rather than "not open".
    w->closeSecondScreenButton->click();
    EXPECT_FALSE(fpggN->isVisible());
    // Seven messages from five clicks: closing while not open gives one, the first opening one,
    // opening again two (already open, then opened), the opening on monitor 3 two (already open,
    // then failed), and the last closing one.
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("电脑副屏并没有打开。"), QStringLiteral("已成功打开电脑副屏。"),
                                           QStringLiteral("电脑副屏已经开启。"), QStringLiteral("已成功打开电脑副屏。"),
                                           QStringLiteral("电脑副屏已经开启。"), QStringLiteral("打开电脑副屏失败。"),
                                           QStringLiteral("已关闭电脑副屏。")}));
    // Opening the second screen leaves its own note in the files folder, under another name than
    // the one the folder button writes.
    EXPECT_TRUE(QFile::exists(program.filePath(QStringLiteral("files/文件格式说明.txt"))));
}

TEST_F(DeviceSettingsTest, CallerIdPortIsChosenSavedAndOpensTheCallerIdWindow) {
    // Missing, stored, a USB device that is unplugged now, and a text that is no port.
    struct Case {
        const char *stored, *shown;
    } const cases[] = {{"", "无来电显示"}, {"3", "3"}, {"/dev/ttyUSB7", "/dev/ttyUSB7"}, {"/dev/sda", ""}};
    // An unplugged USB port keeps its place in the box, so a save does not lose it. A text that is
    // no port gives an empty box, unlike an empty key, which shows 无来电显示.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        Set("szqt", "ldxsck", QString::fromUtf8(c.stored));
        EXPECT_EQ(devicepage::ReadBoxes(Ini(), kPrinters, Boxes()).ldxsck, QString::fromUtf8(c.shown));
    }
    EXPECT_TRUE(devicepage::CallerIdItems(QStringLiteral("/dev/ttyUSB7")).contains(QStringLiteral("/dev/ttyUSB7")));
    EXPECT_FALSE(devicepage::CallerIdItems(QStringLiteral("/dev/sda")).contains(QStringLiteral("/dev/sda")));

    Set("szqt", "ldxsck", QString());
    w->FormShow();
    EXPECT_EQ(w->callerIdPortCombo->currentText(), QStringLiteral("无来电显示"));
    w->bd7->click();
    EXPECT_TRUE(w->gd7->styleSheet().contains("rgb(235,105,7)"));
    w->callerIdPortCombo->setCurrentText(QStringLiteral("2"));
    {
        // The inner block ends this script before the next one is made further down, so two
        // scripts are not active together.
        ModalScript script;
        w->saveButton->click();
    }
    EXPECT_EQ(Get("szqt", "ldxsck"), QStringLiteral("2"));
    // The setting the caller-ID code reads must follow the page's save, not just the key in
    // set.ini.
    EXPECT_EQ(CallerIdPortSetting(), QStringLiteral("2"));

    // The window's button keeps the port shown and opens the caller-ID window.
    w->FormShow();
    w->callerIdPortCombo->setCurrentText(QStringLiteral("5"));
    ModalScript script;
    QString caption;
    // Runs while the dialog is open: it notes the title and returns 0 as the dialog's result,
    // which lets the click below come back.
    script.Then([&caption](QDialog *d) {
        caption = d->windowTitle();
        return 0;
    });
    w->callerIdButton->click();
    EXPECT_EQ(caption, QStringLiteral("PhoneCall"));
    // The port 5 was stored by this button alone; the page's save was not clicked after it was
    // chosen.
    EXPECT_EQ(Get("szqt", "ldxsck"), QStringLiteral("5"));
}
