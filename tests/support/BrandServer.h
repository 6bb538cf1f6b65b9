#pragma once
// A brand's database on a PostgreSQL server of its own, as a chain runs it:
// TLS on a certificate of a CA made here, the database of quilla-inetdb's
// tables and card functions, and a login per store. The server stops and
// starts again on its data, as the brand's server restarts under the tills.
#include <QString>

class TADOConnection;

class BrandServer {
public:
    BrandServer();   // makes the CA and the server's certificate, the cluster, and starts it
    ~BrandServer();  // stops it and removes its folder
    BrandServer(const BrandServer &) = delete;
    BrandServer &operator=(const BrandServer &) = delete;

    // The server was made and started; else Error() says why not.
    bool Ok() const { return m_error.isEmpty(); }
    // Why it could not be made, or why the last stop or start failed.
    QString Error() const { return m_error.isEmpty() ? m_last : m_error; }
    QString Host() const;  // "127.0.0.1,<port>"
    int Port() const { return m_port; }
    QString CaFile() const;

    // Stops the server (fast shutdown: every session is ended, its link
    // closed) / starts it again (a running one stays as it is).
    bool Stop();
    bool Start();
    bool Running();

    // Creates database `name` with the brand's tables; its owner's connection
    // (the server's superuser), open, which the caller deletes.
    TADOConnection *CreateBrandDatabase(const QString &name);
    // Gives store `store` of brand `brand` its own login on database `name`
    // (through `owner`, that database's connection).
    void AddStore(TADOConnection *owner, const QString &login, const QString &password, const QString &store,
                  const QString &brand);
    // The connection text of `login` on database `name`, over TLS checked against the CA.
    QString Text(const QString &login, const QString &password, const QString &name) const;
    // The server's superuser on database `name` through the server's socket
    // folder: no network stands between (the test's own view of the server
    // while the route to it is silent).
    QString SocketText(const QString &name) const;
    // Writes the link file of a till's program folder `dir` (as quilla-inetdb link does).
    void WriteLink(const QString &dir, const QString &login, const QString &password, const QString &name) const;

private:
    bool Run(const QString &program, const QStringList &args, bool asPostgres, QString *out = nullptr);
    QString File(const char *name) const;
    QString m_dir, m_error, m_last;
    int m_port = 0;
};

// A fixture whose suite has a brand's server of its own, started before its
// first test and stopped after its last.
template <class Base>
class OnBrandServer : public Base {
protected:
    static void SetUpTestSuite() { server = new BrandServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static inline BrandServer *server = nullptr;
};
