// `orvik import-order FILE`: the format by extension, the new order's id and the report on
// stdout, the message and exit 1 on failure. The program runs in its own process while the
// test holds no connection.
#include "ExportFixture.h"

#include "database/fb/FbStatement.h"
#include "exchange/uImport.h"

#include <QProcess>

namespace exporttest {
namespace {

// Outcome of one child run. exitCode stays -1 when the process does not end normally, so a crash
// can never match an expected 0, 1 or 2.
struct OrvikRun {
    int exitCode = -1;
    QString out, err;
};

class ImportCli : public ExportFixture {
protected:
    // Releases the fixture's connection before starting the program, so the child is the only
    // client. Afterwards it opens a fresh TdmlMain, so the test's queries see what the child
    // committed. The program is pointed at the fixture's home folder with --home, and the result
    // of the 120000 ms wait is not checked.
    OrvikRun orvik(const QStringList& args)
    {
        dm.reset();
        QProcess process;
        process.start(testsupport::binDir() + QStringLiteral("/orvik"),
                      QStringList{QStringLiteral("--home"), home.path()} + args);
        process.waitForFinished(120000);
        OrvikRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                     QString::fromUtf8(process.readAllStandardOutput()),
                     QString::fromUtf8(process.readAllStandardError())};
        dm = std::make_unique<TdmlMain>();
        return run;
    }
    // Counts orders over the current connection, so it is only meaningful after orvik has
    // reconnected.
    int orders()
    {
        return fb::Statement(dm->tranOrvikClient, QStringLiteral("SELECT COUNT(*) FROM TBLORDERS"))
            .FetchAll()[0][0]
            .toInt();
    }
};

TEST_F(ImportCli, PrintsTheNewOrderAndTheSkippedLines)
{
    home.write(QStringLiteral("Order.CSV"), "GOODSID;DRUGCOUNT\n1001;2\n1006;1\n1002;x\n");
    const OrvikRun run = orvik({QStringLiteral("import-order"), home.file(QStringLiteral("Order.CSV"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline, so three entries mean the id
    // plus two skipped lines.
    const QStringList out = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 3);
    const int orderId = out[0].toInt();
    EXPECT_EQ(out[1], QStringLiteral("Строка 3 (код 1006, количество 1): нет в наличии"));
    EXPECT_EQ(out[2], QStringLiteral("Строка 4 (код 1002, количество x): количество не число"));
    // Only the 1001 line is stored: it becomes position 201 with quantity 2.
    const QList<QVariantList> lines =
        fb::Statement(
            dm->tranOrvikClient,
            QStringLiteral("SELECT INVITEMID, DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1").arg(orderId))
            .FetchAll();
    EXPECT_EQ(lines, (QList<QVariantList>{{201, 2}}));
}

TEST_F(ImportCli, FailuresAndWrongArguments)
{
    home.write(QStringLiteral("bad.dbf"), QByteArray(100, '\x03'));
    home.write(QStringLiteral("titles.xlsx"), QByteArray());
    // The order count is taken before any run, so the last check can prove that no failing run
    // added an order.
    const int before = orders();
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err;  // start of stderr
    };
    // Files that are unreadable or absent end with exit code 1 and the open-failed text. A missing
    // argument or an unknown extension ends with 2 and the usage text.
    const Case cases[] = {
        {"unreadable table",
         {QStringLiteral("import-order"), home.file(QStringLiteral("bad.dbf"))},
         1,
         ImportText::OpenFailed},
        {"missing file",
         {QStringLiteral("import-order"), home.file(QStringLiteral("none.csv"))},
         1,
         ImportText::OpenFailed},
        {"no known extension",
         {QStringLiteral("import-order"), home.file(QStringLiteral("list.txt"))},
         2,
         QStringLiteral("usage: ")},
        {"no file", {QStringLiteral("import-order")}, 2, QStringLiteral("usage: ")},
    };
    for (const Case& c : cases) {
        const OrvikRun run = orvik(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        // Only the start is compared, because the rest of stderr may carry the reader's own
        // detail.
        EXPECT_TRUE(run.err.startsWith(c.err)) << c.name << ": " << run.err.toStdString();
        // A failed run prints no order id.
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
    EXPECT_EQ(orders(), before);
}

}  // namespace
}  // namespace exporttest
