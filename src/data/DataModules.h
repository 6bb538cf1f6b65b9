#pragma once
// The data modules: every connection and shared query / data set.
#include <QObject>
#include <QVector>

#include "platform/ado/Ado.h"

// The built-in local connection text.
QString BuiltInConnectionString();
// The internet connection text from host, login and password (each trimmed),
// on `database` (empty: "db_" + login); with `caFile` the server's
// certificate is checked against that CA and the host name.
QString InternetConnectionString(const QString &host, const QString &login, const QString &password,
                                 const QString &database = QString(), const QString &caFile = QString());
// The internet database of this till: QUILLA_NET_HOST / _LOGIN / _PASSWORD,
// else the link file beside the program (written by quilla-inetdb link),
// else the built-in values.
QString InternetHost();
QString InternetLogin();
QString InternetPassword();
QString InternetDatabase();  // QUILLA_NET_DATABASE, else the link's "database"
QString InternetCaFile();    // QUILLA_NET_CA, else the link's "ca"
// The connection text of this till's internet link, always checked against
// the link's CA; empty with *error when there is no link or it names no
// readable CA (the link is never made in clear text).
QString InternetLinkConnectionString(QString *error);
// "internet-link.ini" in the program folder.
QString InternetLinkFile();
struct InternetLink {
    QString host, login, password, database, caFile;
};
// Writes the link file anew, readable by its owner only, never through a
// link planted at its name. False with *error.
bool WriteInternetLink(const InternetLink &link, QString *error);

class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject *parent = nullptr);
    TADOConnection *conn;
    // The open order of this till: its lines as the restaurant screens show
    // them, the cooking notes of those lines, and the lines of the
    // supermarket screen.
    TADODataSet *orderLines, *orderLineNotes, *shopOrderLines;
    TADODataSet *refundBills, *refundBillLines;          // the refund window
    TADODataSet *settlementRanking;                      // the settlement centre's ranking
    TADODataSet *heldBills;                              // bills parked at tables or held
    TADODataSet *detailBills, *detailRecharges, *detailReturns;  // the business data viewer
    TADODataSet *billQueryBills, *billQueryLines;        // the bill query
    TADODataSet *takeawayCustomers;                      // the takeaway customer picker
    TADODataSet *tableBillLines;                         // the table bill's lines
};

class Tdmsz : public QObject {
    Q_OBJECT
public:
    explicit Tdmsz(QObject *parent = nullptr);
    // Stands on the connection that member work goes to: the internet
    // database's or the local one (see BindMemberDataSets).
    TADOQuery *memberQuery;
    // the back office's lists and editors
    TADODataSet *products, *orderCategories, *statisticsCategories, *cookingNotes;
    TADODataSet *productNoteLinks, *cookingNoteChoices;  // the product editor's notes
    TADODataSet *consoleCategories;                      // the console's category filter
    TADODataSet *settingsRow, *businessSettingsRow, *shopIdentityRow;
    TADODataSet *users, *paymentMethods, *tills, *diningTables, *tableZones;
    TADODataSet *fullReductionTiers, *rechargeBonusRules;
    TADODataSet *memberCards, *cardLevels;  // on the member database (see BindMemberDataSets)
    TADODataSet *takeawayCustomerList;      // the takeaway customers' own editor
    // the business analysis window
    TADODataSet *analysisBills, *analysisBillLines, *analysisRefunds, *analysisRefundLines;
    TADODataSet *analysisChart, *analysisDailyTotals, *analysisDepartments, *analysisHours, *analysisZones;
    TADODataSet *analysisPurchases, *analysisPurchaseTotals, *analysisStockReturns, *analysisStocktakes,
        *analysisWriteOffs;
    TADODataSet *analysisCardSpending, *analysisCardRecharges, *analysisPointExchanges;
    TADODataSet *analysisWeChatPayments, *analysisAlipayPayments;
};

class Tdmi : public QObject {
    Q_OBJECT
public:
    explicit Tdmi(QObject *parent = nullptr);
    TADOConnection *connOS;
    TADODataSet *uploadQueue;  // DataUpload
};

extern Tdm *dm;
extern Tdmsz *dmsz;
extern Tdmi *dmi;

// Creates the three modules (in the order Tdm, Tdmsz, Tdmi) if they do not exist.
void CreateDataModules();
void DestroyDataModules();

// Binds memberQuery and the member data sets (memberCards, cardLevels) of Tdmsz.
// internetQueries: memberQuery on connOS; internetMembers: the two data sets on connOS.
void BindMemberDataSets(bool internetQueries, bool internetMembers);
