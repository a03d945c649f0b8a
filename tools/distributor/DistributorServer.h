#pragma once

// The distributor simulator: serves a folder as the server's ORVIK/DATA tree on
// 127.0.0.1, checks Basic credentials per customer folder, takes order uploads and can be
// told to misbehave (fault switches) so clients can test their error paths.

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace distributor {

enum class Fault : unsigned {
    DropBody = 1u << 0,
    NoContentLength = 1u << 1,
    Always401 = 1u << 2,
    RefuseHead = 1u << 3,
    UploadReject = 1u << 4,
    Proxy407 = 1u << 5,
    HoldUpload = 1u << 6,  // an upload is stored, then its answer held until the fault is switched off
};

// "drop-body" -> Fault::DropBody ...; false for an unknown name.
bool faultFromName(const QString& name, Fault& fault);
QStringList faultNames();

// Customers: HTTPID -> password, from "HTTPID:password" lines (UTF-8) or access codes;
// malformed lines are reported.
bool loadCustomers(const QString& file, QHash<QString, QString>& customers, QString& error);

struct ServerOptions {
    QString root;
    int port = 0;
    QString customersFile;  // empty: root/customers.txt
    QStringList faults;
    QString proxyCredentials;  // "user:pass"; empty: no proxy check
};

class DistributorServer {
public:
    explicit DistributorServer(ServerOptions options);
    ~DistributorServer();
    DistributorServer(const DistributorServer&) = delete;
    DistributorServer& operator=(const DistributorServer&) = delete;

    // Reads the customers and binds 127.0.0.1; returns the port, or -1 with `error` set.
    int bind(QString& error);
    void run();   // serves until stop(); blocking
    void stop();  // from any thread

    void setFault(Fault fault, bool on);
    bool hasFault(Fault fault) const;
    int acceptedUploads() const { return uploads_.load(); }

private:
    void onRequest(const httplib::Request& req, httplib::Response& res);
    void onControl(const httplib::Request& req, httplib::Response& res);
    void onDownload(const httplib::Request& req, httplib::Response& res, const QString& path);
    void onUpload(const httplib::Request& req, httplib::Response& res);
    bool proxyAllows(const httplib::Request& req, httplib::Response& res);
    bool customerAllows(const httplib::Request& req, const QString& httpId) const;
    QString storeUpload(const QString& userName, const QByteArray& archive);

    ServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    QHash<QString, QString> customers_;
    std::atomic<unsigned> faults_{0};
    std::atomic<int> uploads_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;  // proxy credentials, upload numbering
    QString proxyCredentials_;
};

}  // namespace distributor
