#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace fb {

class Transaction;
class Statement;

// How to reach a database: a file path opens the file with the embedded engine,
// "host:/path" (or "host/port:/path") goes to a Firebird server.
struct ConnectParams {
    QString databaseName;
    QString userName = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("WIN1251");
    // Synchronous writes of the database file, stored in its header when set; unset leaves the
    // file's own setting (on for new files). The program's own file is always opened with them
    // on (ConnectParamsFor); only throw-away test databases switch them off.
    std::optional<bool> forcedWrites;
    // Page cache of the attachment in pages (0: the engine's default).
    int pageBuffers = 0;
};

// One attachment. Statements and transactions made on it register themselves, so that
// closing the connection releases them first (the API requires that order).
class Database {
public:
    Database() = default;
    explicit Database(ConnectParams params) : params_(std::move(params)) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setParams(const ConnectParams& params) { params_ = params; }
    const ConnectParams& params() const { return params_; }

    void Open();
    void Close();  // rolls an active transaction back
    bool Connected() const { return attachment_ != nullptr; }

    // Deletes the database (attaching first when needed); it must have no other attachment.
    void Drop();

    // Creates a new database file with the WIN1251 default character set and leaves it open.
    // A cache size above 0 is stored in the file's header: every attachment, in any server
    // mode, then caches that many pages of it (0: the engine's configured default).
    void Create(int pageSize = 8192, int cachePages = 0);

    Firebird::IAttachment* handle();  // opens the connection on first use

    // Dependents: called (with the database still attached) just before it closes.
    int addCloseListener(std::function<void()> listener);
    void removeCloseListener(int id);

private:
    QByteArray buildDpb(bool forCreate, int pageSize, int cachePages) const;
    void reserveOrClose();  // ReserveEngineFiles; on failure the attachment is closed again

    ConnectParams params_;
    Firebird::IAttachment* attachment_ = nullptr;
    std::map<int, std::function<void()>> closeListeners_;
    int nextListener_ = 1;
};

// How a transaction meets the work of other connections.
//
// The program's transaction reads committed data (record versions, so a reader never waits
// for a writer) and waits a bounded time for a row another connection holds. Read committed
// lets the one long-lived transaction see what other workstations committed at the next
// open of a list, and lets a receive re-price order lines other workstations committed a
// moment earlier; a snapshot would fail both with update conflicts. The bounded wait lets a
// short unit of work (an order line, a settings save) wait out another connection's commit
// rather than fail, and still ends with a message instead of hanging behind a stuck one.
struct TransactionOptions {
    // ReadCommittedLatest reads only the latest version of a row: a row another connection
    // has changed or locked and not yet committed is a conflict instead of its last committed
    // version. It lets a connection ask whether a row is held without taking it.
    enum class Isolation { ReadCommitted, ReadCommittedLatest, Snapshot };
    Isolation isolation = Isolation::ReadCommitted;
    // Seconds to wait for a row locked by another connection; 0 = do not wait, -1 = wait
    // without a limit.
    int lockTimeout = kDefaultLockTimeout;
    static constexpr int kDefaultLockTimeout = 10;

    static TransactionOptions NoWait()
    {
        TransactionOptions o;
        o.lockTimeout = 0;
        return o;
    }
};

// The one transaction of a connection, started implicitly by the first statement.
class Transaction {
public:
    explicit Transaction(Database& database, TransactionOptions options = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() { return database_; }
    const TransactionOptions& options() const { return options_; }
    bool InTransaction() const { return handle_ != nullptr; }
    void StartTransaction();
    void Commit();
    // Makes the work so far permanent and goes on. A read-committed transaction without an open
    // cursor really ends here (the next statement starts its successor with the same options):
    // the engine's commit retaining keeps the oldest snapshot of the transaction's first start,
    // and a connection kept open all day would hold back the collection of every old record
    // version written since, so each receive and each typed line would grow slower. With a
    // cursor open (a statement read row by row) or in a snapshot transaction, whose view must
    // stay, it is the engine's commit retaining.
    void CommitRetaining();
    void Rollback();
    // Undoes the work so far; ends the transaction as CommitRetaining does. A transaction the
    // engine marked invalid (a page write inside it failed, as on a full disk) keeps that mark
    // through the engine's retaining rollback and could never commit again: it is ended whole
    // instead, its open cursors closed first, and the next statement starts its successor.
    void RollbackRetaining();

    Firebird::ITransaction* handle();  // starts the transaction when needed

private:
    friend class Statement;  // keeps its open cursor in the transaction's list
    void release();
    bool mayEndForRetaining() const;
    void endWhole();  // closes every open cursor, then rolls back

    Database& database_;
    TransactionOptions options_;
    Firebird::ITransaction* handle_ = nullptr;
    int listener_ = 0;
    std::vector<Statement*> openCursors_;  // statements with a cursor open in the transaction
    quint64 ioFailuresAtStart_ = 0;        // EngineIoFailures() when the transaction started
};

}  // namespace fb
