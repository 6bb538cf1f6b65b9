#pragma once
// The main window: the till's shared state, and the fast-food ordering screen.
#include <QStringList>
#include <QTimer>

#include "foundation/TForm.h"

class Tqt : public TForm {
    Q_OBJECT
public:
    explicit Tqt(QWidget *parent = nullptr);

    // Runs the create-time checks (date format, set.ini, connection).
    // On failure the program is terminated (app::Terminated()).
    void FormCreate();

    // ---- shared state of the running till (filled at start-up) ----
    QString TillName;
    QString BusinessDate;  // "yyyymmdd"
    QString BrandId;
    QString StoreId;
    QString StoreName;
    QString BrandName;
    QString UserNo;
    QString UserName;
    QString UserRole;
    QString TodayYear;
    QString TodayMonth;
    QString TodayDay;
    QString MemberCardNo;
    double TakeawaySurcharge = 0;
    QString ImeName;
    QString ComboMatchText;
    QString ProductPageMode;
    QString ShopMode;
    QString ProductTitle;
    QString ReceiptPrinter;
    QString ReceiptPort;
    int ReceiptCopies = 0;
    QString DisplayPort;
    QString LabelPrinter;
    QStringList MediaFiles;
    bool SecondScreenOn = false;
    QString ServiceMode;
    QString OrderFlow;
    QString CurrentTable;
    QString CurrentTableBillNo;
    QString MemberDbChoice;
    unsigned SyncMode = 0;
    QStringList PayUrls;  // WeChat pay, Alipay pay, WeChat query, Alipay query
    QString PayId;
    bool InternetOk = false;
    QString TableNoMode;  // setall.thms

    // Exit timer (300 ms, off until an exit path enables it) and mode switch.
    QTimer *Timer1;
    QTimer *Timer2;
};

extern Tqt *qt;
