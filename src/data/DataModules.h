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
    TADOQuery *Query1, *Query2, *Query3, *Query4, *Query5, *Query6, *Query7, *Query8;
    // ADODataSet[1] .. ADODataSet[18] (index 0 unused)
    QVector<TADODataSet *> ADODataSet;
    TADODataSet *ADOQuerybq;  // label rows of this till
};

class Tdmsz : public QObject {
    Q_OBJECT
public:
    explicit Tdmsz(QObject *parent = nullptr);
    TADOQuery *Query1, *Query2, *Query3, *Query4, *Query5, *Query6, *Query7, *Query8;
    TADOConnection *connE;
    TADOQuery *QueryE1;
    // on the internet connection, or the local one (see BindMemberDataSets)
    TADOQuery *QueryOS1, *QueryOS2, *QueryOS3, *QueryOS5;
    QVector<TADODataSet *> ADODataSet;  // [1] .. [55]
};

class Tdmi : public QObject {
    Q_OBJECT
public:
    explicit Tdmi(QObject *parent = nullptr);
    TADOConnection *connOS;
    QVector<TADOQuery *> Queryi;  // Queryi[0] .. Queryi[8] on connOS
    TADOQuery *Query1, *Query2, *Query3, *Query4, *Query5, *Query6, *Query7, *Query8;
    TADODataSet *ADODataSet1;  // DataUpload
};

extern Tdm *dm;
extern Tdmsz *dmsz;
extern Tdmi *dmi;

// Creates the three modules (in the order Tdm, Tdmsz, Tdmi) if they do not exist.
void CreateDataModules();
void DestroyDataModules();

// Binds QueryOS1/2/3/5 and the member data sets (ADODataSet15, 16) of Tdmsz.
// internetQueries: QueryOS* on connOS; internetMembers: the two data sets on connOS.
void BindMemberDataSets(bool internetQueries, bool internetMembers);
