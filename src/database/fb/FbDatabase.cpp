/*
 * Wraps one attachment (Database) and its single implicit transaction (Transaction). Open and
 * Create build a DPB, check room for the embedded engine's lock files when the database is a local
 * file, attach, and then reserve those files, detaching again if that fails. Each Transaction
 * registers a close listener, so Close and Drop roll it back while the attachment still exists. A
 * transaction starts lazily from handle(), with a TPB built from its options. Every FbException
 * from the client library is turned into FbError by raise.
 */
#include "database/fb/FbDatabase.h"

#include "database/fb/FbStatement.h"
#include "database/fb/FbStatus.h"

#include <QFile>

namespace fb {

using Firebird::FbException;

Database::~Database()
{
    try {
        Close();
    } catch (...) {
        // closing on destruction has nobody left to report to
    }
}

QByteArray Database::buildDpb(bool forCreate, int pageSize, int cachePages) const
{
    Status status;
    try {
        // All builder calls share one Status, and the catch below shows that a failing call
        // surfaces as FbException. The forCreate entries (default charset, page size, dialect 3,
        // stored page buffers) only make sense for createDatabase.
        Firebird::IXpbBuilder* dpb = util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, params_.userName.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_password, params_.password.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, params_.charset.toLatin1().constData());
        // An unset forcedWrites adds no entry, so an existing file keeps the setting in its
        // header.
        if (params_.forcedWrites) dpb->insertInt(&status, isc_dpb_force_write, *params_.forcedWrites ? 1 : 0);
        if (params_.pageBuffers > 0) dpb->insertInt(&status, isc_dpb_num_buffers, params_.pageBuffers);
        if (forCreate) {
            dpb->insertString(&status, isc_dpb_set_db_charset, params_.charset.toLatin1().constData());
            dpb->insertInt(&status, isc_dpb_page_size, pageSize);
            dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
            if (cachePages > 0) dpb->insertInt(&status, isc_dpb_set_page_buffers, cachePages);
        }
        // The buffer is copied before dispose(), so the returned bytes outlive the builder.
        QByteArray bytes(reinterpret_cast<const char*>(dpb->getBuffer(&status)),
                         static_cast<qsizetype>(dpb->getBufferLength(&status)));
        dpb->dispose();
        return bytes;
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
}

void Database::Open()
{
    if (attachment_) return;
    // A server would answer with its own English text; say what is missing instead.
    const bool remote =
        params_.databaseName.contains(QLatin1Char(':')) && !params_.databaseName.startsWith('/');
    if (remote && (params_.userName.isEmpty() || params_.password.isEmpty()))
        throw FbError(QStringLiteral("Не заданы пользователь и пароль сервера базы данных"), 0);
    // Only the embedded engine maps lock files into this process. CheckEngineRoom also calls
    // master(), which sets FIREBIRD_LOCK before the library first reads it.
    if (!remote) CheckEngineRoom();
    const QByteArray dpb = buildDpb(false, 0, 0);
    Status status;
    try {
        attachment_ = provider()->attachDatabase(&status, QFile::encodeName(params_.databaseName).constData(),
                                                 static_cast<unsigned>(dpb.size()),
                                                 reinterpret_cast<const unsigned char*>(dpb.constData()));
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
    // The reservation runs after the attach, once the engine has created and sized its lock files.
    if (!remote) reserveOrClose();
}

void Database::reserveOrClose()
{
    try {
        ReserveEngineFiles();
    } catch (...) {
        try {
            Close();
        } catch (...) {
            // the disk-full error is the one to report
        }
        // This rethrows the reservation's error, not any error raised by Close.
        throw;
    }
}

void Database::Create(int pageSize, int cachePages)
{
    // An existing attachment is closed first, so its transactions roll back before the new file
    // replaces it.
    if (attachment_) Close();
    const bool remote =
        params_.databaseName.contains(QLatin1Char(':')) && !params_.databaseName.startsWith('/');
    if (!remote) CheckEngineRoom();
    const QByteArray dpb = buildDpb(true, pageSize, cachePages);
    Status status;
    try {
        attachment_ = provider()->createDatabase(&status, QFile::encodeName(params_.databaseName).constData(),
                                                 static_cast<unsigned>(dpb.size()),
                                                 reinterpret_cast<const unsigned char*>(dpb.constData()));
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
    if (!remote) reserveOrClose();
}

void Database::Close()
{
    if (!attachment_) return;
    // Copy: listeners may unregister themselves while being called.
    const auto listeners = closeListeners_;
    // Listeners run before detach, so each Transaction rolls back on a live attachment.
    for (const auto& [id, listener] : listeners) listener();
    Status status;
    try {
        attachment_->detach(&status);
        attachment_ = nullptr;
    } catch (const FbException& e) {
        // If detach fails, the reference is still released and the pointer cleared. Connected()
        // then reports false, and the next Open attaches afresh.
        attachment_->release();
        attachment_ = nullptr;
        raise(e.getStatus());
    }
}

void Database::Drop()
{
    // Drop attaches if needed, then notifies listeners, because dropDatabase ends the attachment
    // just as Close does.
    Open();
    const auto listeners = closeListeners_;
    for (const auto& [id, listener] : listeners) listener();
    Status status;
    try {
        attachment_->dropDatabase(&status);
        attachment_ = nullptr;
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
}

Firebird::IAttachment* Database::handle()
{
    Open();
    return attachment_;
}

int Database::addCloseListener(std::function<void()> listener)
{
    // Ids start at 1 and are never reused, so a stale id can never remove a newer listener.
    const int id = nextListener_++;
    closeListeners_[id] = std::move(listener);
    return id;
}

void Database::removeCloseListener(int id)
{
    closeListeners_.erase(id);
}

Transaction::Transaction(Database& database, TransactionOptions options)
    : database_(database), options_(options)
{
    // Closing the connection with the transaction still active rolls it back.
    listener_ = database_.addCloseListener([this] {
        try {
            Rollback();
        } catch (...) {
            // If rollback fails, the handle is only released. The transaction counts as ended
            // either way.
            release();
        }
    });
}

Transaction::~Transaction()
{
    // The listener is removed first, so the Database never calls back into a destroyed
    // Transaction.
    database_.removeCloseListener(listener_);
    try {
        Rollback();
    } catch (...) {
        release();
    }
}

void Transaction::release()
{
    if (handle_) handle_->release();
    handle_ = nullptr;
}

namespace {

// Transactions are always read-write. For example, lockTimeout 10 gives version3, write,
// read_committed, rec_version, wait, lock_timeout, 4, 0x0A, 0, 0, 0 (seconds little-endian). A
// timeout of -1 gives wait with no timeout entry.
QByteArray buildTpb(const TransactionOptions& options)
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_write));
    if (options.isolation == TransactionOptions::Isolation::ReadCommitted) {
        tpb.append(char(isc_tpb_read_committed));
        tpb.append(char(isc_tpb_rec_version));
    } else if (options.isolation == TransactionOptions::Isolation::ReadCommittedLatest) {
        tpb.append(char(isc_tpb_read_committed));
        tpb.append(char(isc_tpb_no_rec_version));
    } else {
        tpb.append(char(isc_tpb_concurrency));
    }
    if (options.lockTimeout == 0) {
        tpb.append(char(isc_tpb_nowait));
    } else {
        tpb.append(char(isc_tpb_wait));
        if (options.lockTimeout > 0) {
            tpb.append(char(isc_tpb_lock_timeout));
            tpb.append(char(4));
            const quint32 seconds = static_cast<quint32>(options.lockTimeout);
            for (int i = 0; i < 4; ++i) tpb.append(char((seconds >> (8 * i)) & 0xFF));
        }
    }
    return tpb;
}

}  // namespace

void Transaction::StartTransaction()
{
    if (handle_) return;
    const QByteArray tpb = buildTpb(options_);
    Status status;
    try {
        // This snapshot of the failure counter lets RollbackRetaining tell whether a page write
        // failed during this transaction.
        ioFailuresAtStart_ = EngineIoFailures();
        handle_ =
            database_.handle()->startTransaction(&status, static_cast<unsigned>(tpb.size()),
                                                 reinterpret_cast<const unsigned char*>(tpb.constData()));
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
}

Firebird::ITransaction* Transaction::handle()
{
    StartTransaction();
    return handle_;
}

void Transaction::Commit()
{
    if (!handle_) return;
    Status status;
    try {
        handle_->commit(&status);
        handle_ = nullptr;
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
}

bool Transaction::mayEndForRetaining() const
{
    // A snapshot must keep its view, and an open cursor needs the transaction to go on. Only
    // otherwise does a retaining call really end the transaction.
    return openCursors_.empty() && options_.isolation != TransactionOptions::Isolation::Snapshot;
}

void Transaction::CommitRetaining()
{
    if (mayEndForRetaining()) {
        Commit();
        return;
    }
    Status status;
    try {
        // This is reached with a cursor open or in a snapshot. handle() starts the transaction if
        // none is running.
        handle()->commitRetaining(&status);
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
}

void Transaction::Rollback()
{
    if (!handle_) return;
    Status status;
    try {
        handle_->rollback(&status);
        handle_ = nullptr;
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
}

void Transaction::RollbackRetaining()
{
    if (!handle_) return;
    if (mayEndForRetaining()) {
        Rollback();
        return;
    }
    Status status;
    try {
        handle_->rollbackRetaining(&status);
    } catch (const FbException& e) {
        raise(e.getStatus());
    }
    // The engine gives no word of the mark (a commit with nothing to write does not look at
    // it): a transaction that met a failed page write since it started is ended whole.
    if (EngineIoFailures() != ioFailuresAtStart_) endWhole();
}

void Transaction::endWhole()
{
    // The loop runs over a copy, since dropping a cursor may change openCursors_.
    const std::vector<Statement*> open = openCursors_;
    for (Statement* statement : open) statement->dropCursor();
    Status status;
    try {
        handle_->rollback(&status);
        handle_ = nullptr;
    } catch (const FbException&) {
        // Even if rollback fails, the handle is released. The transaction is then over, and the
        // next statement starts its successor.
        release();
    }
}

}  // namespace fb
