/*
 * Keeps one process-wide Firebird server, started only when the command line carries --server, and
 * turns it into connection environment variables and a description. TakeFlag runs first; Active,
 * PointAtNewDatabase and Where all read the same function-local static.
 */
#include "BenchServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::unique_ptr<testsupport::FirebirdServerProcess>& BenchServer::server()
{
    static std::unique_ptr<testsupport::FirebirdServerProcess> instance;
    return instance;
}

void BenchServer::TakeFlag(int& argc, char** argv)
{
    bool wanted = false;
    // Compacts argv in place, keeping argv[0] and every argument but "--server"; the final nullptr
    // keeps the array terminated as main's is.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--server") == 0)
            wanted = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!wanted) return;
    server() = std::make_unique<testsupport::FirebirdServerProcess>();
    if (!server()->running()) {
        std::printf("the Firebird server did not start: %s\n", server()->startError().constData());
        std::exit(1);
    }
}

bool BenchServer::Active()
{
    return server() != nullptr;
}

void BenchServer::PointAtNewDatabase()
{
    if (!Active()) return;
    // The counter rises with each call, so successive calls name bench1.gdb, bench2.gdb and so on.
    static int serial = 0;
    qputenv("ORVIK_DB", server()->connectionString(QStringLiteral("bench%1.gdb").arg(++serial)).toUtf8());
    qputenv("ORVIK_DB_USER", server()->user().toUtf8());
    qputenv("ORVIK_DB_PASSWORD", server()->password().toUtf8());
}

QString BenchServer::Where()
{
    return Active() ? QStringLiteral("server 127.0.0.1:%1").arg(server()->port())
                    : QStringLiteral("embedded file");
}
