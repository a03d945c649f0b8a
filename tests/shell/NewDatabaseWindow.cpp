/*
 * Builds the shell tests' window over a private copy of a database made once per run, and gives
 * the tests ways to seed data through its connection. Each fixture copies the template into its
 * own program folder, then creates the data module and the main window over that copy.
 */
#include "NewDatabaseWindow.h"

#include "database/DatabaseFile.h"
#include "database/Query.h"
#include "database/datMain.h"
#include "shell/unMain.h"
#include "transport/HttpRecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// Creating a database takes seconds: one for the whole run.
QString newDatabaseTemplate()
{
    // Static, so the folder and the template inside it last until the program ends and each later
    // call only returns the path.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        fb::ConnectParams params = DatabaseConnectParams();
        params.databaseName = dir->path() + QStringLiteral("/DB.gdb");
        CreateDatabase(params);
    }
    return dir->path() + QStringLiteral("/DB.gdb");
}

}  // namespace

NewDatabaseWindow::NewDatabaseWindow() : NewDatabaseWindow(newDatabaseTemplate()) {}

NewDatabaseWindow::NewDatabaseWindow(const QString& databaseTemplate)
{
    const QString file = home.file(QStringLiteral("Data/DB.gdb"));
    // QFile::copy does not overwrite, so an existing file in the program folder also stops the
    // fixture here.
    if (!QFile::copy(databaseTemplate, file)) throw std::runtime_error("cannot copy the database template");
    // The copy is made readable and writable by its owner, whatever permissions the template file
    // carries.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    dm = std::make_unique<TdmlMain>();
    window = std::make_unique<TfrmMain>(*dm);
}

NewDatabaseWindow::~NewDatabaseWindow()
{
    // The window is built over the data module, so it goes first.
    window.reset();
    dm.reset();
    AuthInfo.reset();
    ProxyInfo.reset();
    ConnectInfo.reset();
}

void NewDatabaseWindow::showWithoutFirstActivation()
{
    window->show();
    window->FirstActivationPending = false;
}

void NewDatabaseWindow::start()
{
    window->FormCreate();
    window->show();
    // Waits, with QTRY_VERIFY's timeout, until the first activation has run and cleared the flag.
    QTRY_VERIFY(!window->FirstActivationPending);
}

void NewDatabaseWindow::exec(const QString& sql)
{
    Query q(dm->tranOrvikClient, QStringLiteral("fixture"), sql);
    q.ExecSQL();
    // Commits while keeping the transaction open, so the window's queries go on using it.
    dm->tranOrvikClient.CommitRetaining();
}

void NewDatabaseWindow::markPriceListReceived(const QDateTime& at)
{
    // The date is stored as a one-based day count from 1 January of year 1: that day gives 0 + 1 =
    // 1; the time is milliseconds since midnight.
    exec(QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = %1, LASTUPDATETIME = %2")
             .arg(QDate(1, 1, 1).daysTo(at.date()) + 1)
             .arg(at.time().msecsSinceStartOfDay()));
}
