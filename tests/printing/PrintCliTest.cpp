/*
 * Runs the built orvik program as a child process on a PrintFixture's program folder and checks
 * its print command. A known order must become a one-page PDF, whose text is read back through
 * pdfText. Bad arguments, an unknown order or an unwritable path must give the expected exit code
 * and last stderr line. Each run first closes the test's own data module so that the child can
 * open the database.
 */
#include "PrintFixture.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

using namespace printtest;

namespace {

// code stays -1 unless the process finishes within the time limit.
struct CliRun {
    int code = -1;
    QString out, err;
};

// `orvik` runs in its own process, without a display; the test holds no connection meanwhile.
class PrintCliTest : public ::testing::Test {
protected:
    CliRun orvik(const QStringList& args)
    {
        // Once closed, the data module stays closed for the rest of the test; the fixture's
        // destructor then resets an empty pointer.
        f.releaseDatabase();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the child has no display to use and must print headless.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));  // the pharmacy's formats
        p.setProcessEnvironment(env);
        p.start(testsupport::binDir() + QStringLiteral("/orvik"),
                QStringList{QStringLiteral("--home"), f.home.path()} + args);
        CliRun r;
        // On timeout r keeps code -1 and empty outputs, so any check on the exit code fails.
        if (!p.waitForFinished(60000)) return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    PrintFixture f;
};

TEST_F(PrintCliTest, WritesTheOrderAsPdf)
{
    const QString pdf = f.home.file(QStringLiteral("Заказ 123.pdf"));
    const CliRun r = orvik({QStringLiteral("print"), QStringLiteral("123"), pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const PdfPages text = pdfText(pdf);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    ASSERT_EQ(text.pages.size(), 1);
    ASSERT_GE(text.pages.first().size(), 6);
    // Row 1 of the page text is the heading and row 3 the first item: number, title, form, maker,
    // VAT rate 10, price, count 2 and sum 2 x 110 = 220, with runs of blanks squeezed to one
    // space.
    EXPECT_EQ(squeezed(text.pages.first().at(1)), QStringLiteral("Заказ № 123 от 05.12.2010г."));
    EXPECT_EQ(squeezed(text.pages.first().at(3)),
              QStringLiteral(
                  "1 АНАЛЬГИН табл. №10 Фармстандарт 10 110,00 ₽ 2 220,00 ₽"));
}

TEST_F(PrintCliTest, RefusesWhatItCannotPrint)
{
    const QString pdf = f.home.file(QStringLiteral("out.pdf"));
    struct Case {
        const char* name;
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {"unknown order",
         {QStringLiteral("print"), QStringLiteral("999"), pdf},
         1,
         QStringLiteral("no order 999\n")},
        {"no file",
         {QStringLiteral("print"), QStringLiteral("123")},
         2,
         QStringLiteral("usage: orvik [--home DIR] print ORDERID FILE.pdf\n")},
        {"not a number",
         {QStringLiteral("print"), QStringLiteral("12x"), pdf},
         2,
         QStringLiteral("usage: orvik [--home DIR] print ORDERID FILE.pdf\n")},
        {"unwritable place",
         {QStringLiteral("print"), QStringLiteral("123"), f.home.file(QStringLiteral("no/such/x.pdf"))},
         1,
         QStringLiteral("cannot write ") + f.home.file(QStringLiteral("no/such/x.pdf")) + QLatin1Char('\n')},
    };
    // Exit code 1 marks an order or file the command could not handle, 2 a malformed command line.
    for (const Case& c : cases) {
        const CliRun r = orvik(c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        // Only the last line: the GUI library may note things about the environment before it.
        EXPECT_TRUE(r.err.endsWith(c.err)) << c.name << ": " << r.err.toStdString();
    }
    // out.pdf, the target of the unknown-order case, must not be created even empty.
    EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
