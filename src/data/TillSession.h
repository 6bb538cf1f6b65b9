#pragma once
// The session of the running till: who and where it is, who works at it and
// the modes it runs in. Start-up and login fill it; every window and service
// reads it from here instead of from the main window.
#include <QString>
#include <QStringList>

struct TillSession {
    QString TillName;      // the computer name, written to pcname
    QString BusinessDate;  // "yyyymmdd", written to rqs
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
    QString MemberCardNo;  // the member card attached to the open order
    double TakeawaySurcharge = 0;
    QString ImeName;
    QString ComboMatchText;
    QString ProductPageMode;
    QString ShopMode;      // "餐饮模式" or "超市模式"
    QString ProductTitle;
    QString ReceiptPrinter;
    QString ReceiptPort;
    int ReceiptCopies = 0;
    QString DisplayPort;
    QString LabelPrinter;
    QStringList MediaFiles;
    bool SecondScreenOn = false;
    QString ServiceMode;   // "快餐模式" or "中餐模式"
    QString OrderFlow;     // "即点即结账" or empty
    QString CurrentTable;
    QString CurrentTableBillNo;
    QString MemberDbChoice;  // "使用本地数据库" or "使用互联网数据库"
    unsigned SyncMode = 0;
    QStringList PayUrls;   // WeChat pay, Alipay pay, WeChat query, Alipay query
    QString PayId;
    bool InternetOk = false;
    QString TableNoMode;   // setall.thms
};

// The one session of this till.
TillSession &Session();
