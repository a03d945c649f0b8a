#pragma once

#include "FirebirdServerProcess.h"

#include <QString>
#include <memory>

// A benchmark given "--server" runs against a Firebird server of its own on 127.0.0.1 (the
// test support's FirebirdServerProcess) instead of the embedded file, so the same figures
// can be set side by side (bench_server does that).
class BenchServer {
public:
    // Removes "--server" from the arguments; starts the server when it was there.
    static void TakeFlag(int& argc, char** argv);
    static bool Active();
    // Points DatabaseConnectParams() at a fresh database name on the server (does nothing
    // without --server). Call after the program folder is made, before the database is.
    static void PointAtNewDatabase();
    static QString Where();  // "embedded file" or "server 127.0.0.1:PORT"

private:
    static std::unique_ptr<testsupport::FirebirdServerProcess>& server();
};
