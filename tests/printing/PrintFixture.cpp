/*
 * Builds the printing tests' databases and reads PDFs back through poppler's command-line tools.
 * Two template databases are each built at most once per process by running their seed SQL in one
 * transaction: a small hand-written one and a generated one of real size. Each fixture copies a
 * template into its own temporary program folder and opens the data module on that copy, so tests
 * never write to a shared file. pdfText, pdfWords and pdfPicture run pdftotext or pdftoppm through
 * run() and turn the output into lines, word boxes or an image; a failed tool gives empty results.
 */
#include "PrintFixture.h"

#include "database/DatabaseFile.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <stdexcept>

namespace printtest {

// Substituted for @LONGDRUG@ in the seed, so the seed and the expected texts take the title from
// one place.
QString longDrugTitle()
{
    return QStringLiteral("ЭЛЕУТЕРОКОККА КОЛЮЧЕГО КОРНЕВИЩА И КОРНЕЙ ЭКСТРАКТ");
}
QString longFormTitle()
{
    return QStringLiteral("флаконы темного стекла 50мл с капельницей КОНЕЦ");
}

namespace {

// Run in this order in one transaction. In the closing block, N = 7 adds drug and position 1007,
// ПРЕПАРАТ 007 at price 17, and an item of 7 pieces in order 126.
const char* const kSmallSeed[] = {
    // Drugs numbered out of alphabetical order; Ё sorts as Е.
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'ВАЛИДОЛ', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (2, 'АНАЛЬГИН', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (3, 'ЁЛКИ ХВОЯ', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (4, 'ДИБАЗОЛ', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (5, 'ЖЕНЬШЕНЬ', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (6, '@LONGDRUG@', 0)",
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл. №10')",
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (2, 'сироп 100мл')",
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (3, '@LONGFORM@')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (2, 'Байер')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (3, 'Эвалар')",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (201, 2, 1, 1, 110, 10, 100, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (202, 1, 1, 2, 12.5, 18, 100, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (203, 3, 2, 3, 45.25, 10, 100, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (204, 4, 1, 1, 7, 0, 100, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (205, 5, 2, 3, 99.75, 18, 100, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (206, 6, 3, 2, 1234.5, 10, 100, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (207, 2, 1, 2, 100, 10, 100, 0)",
    "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
    "VALUES (123, '2010-12-05 09:30:00', 'НЗ', 1, 0, 0, 0, 1)",
    "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
    "VALUES (124, '2010-12-05 09:30:00', 'НЗ', 1, 0, 0, 1, 1)",
    "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
    "VALUES (125, '2010-12-06 00:00:00', 'НЗ', 1, 0, 0, 0, 1)",
    "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
    "VALUES (126, '2011-01-31 00:00:00', 'НЗ', 1, 0, 0, 0, 1)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (123, 201, 2, 110)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (124, 201, 2, 110)",
    // Entered in no particular order.
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 202, 1, 12.5)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 206, 3, 1234.5)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 205, 4, 99.75)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 203, 5, 45.25)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 201, 6, 110)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 204, 7, 7)",
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (125, 207, 8, 100)",
    // 120 positions ПРЕПАРАТ 001 .. 120, price 10 + n, n pieces each.
    "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= 120) DO BEGIN "
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1000 + :N, 'ПРЕПАРАТ ' || LPAD(:N, 3, "
    "'0'), 0); "
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
    "VALUES (1000 + :N, 1000 + :N, 1, 1, 10 + :N, 10, 1000, 0); "
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (126, 1000 + :N, :N, 10 + "
    ":N); "
    "N = N + 1; END END",
};

// One block adds 2000 makers, 3 forms and 10000 drugs whose title numbers run opposite to their
// ids (drug 1 is ПРЕПАРАТ 10000). It adds 30000 positions, each drug on three of them: positions
// 1, 10001 and 20001 share drug 1. It adds orders 1001 to 1300 of 20 items each, and order 126
// with 120 items on positions 1, 251, ..., 29751.
const char* const kRealSizeSeed =
    "EXECUTE BLOCK AS DECLARE I INTEGER; DECLARE O INTEGER; DECLARE K INTEGER; BEGIN "
    "I = 1; WHILE (I <= 2000) DO BEGIN "
    "  INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:I, 'Производитель ' || LPAD(:I, 4, '0')); I = I "
    "+ 1; END "
    "I = 1; WHILE (I <= 3) DO BEGIN "
    "  INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:I, 'форма ' || :I); I = I + 1; END "
    "I = 1; WHILE (I <= 10000) DO BEGIN "
    "  INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:I, 'ПРЕПАРАТ ' || LPAD(10001 - :I, 5, "
    "'0'), 0); "
    "  I = I + 1; END "
    "I = 1; WHILE (I <= 30000) DO BEGIN "
    "  INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
    "ISLIMITLIFE) "
    "  VALUES (:I, MOD(:I - 1, 10000) + 1, MOD(:I, 3) + 1, MOD(:I * 7, 2000) + 1, 10 + MOD(:I, 500), 10, "
    "100, 0); "
    "  I = I + 1; END "
    "O = 1; WHILE (O <= 300) DO BEGIN "
    "  INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
    "  VALUES (1000 + :O, '2010-11-01', 'НЗ', 1, 0, 0, 1, 1); "
    "  K = 0; WHILE (K < 20) DO BEGIN "
    "    INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
    "    VALUES (1000 + :O, MOD(:O * 97 + :K * 1499, 30000) + 1, 1 + :K, 20); K = K + 1; END "
    "  O = O + 1; END "
    "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
    "VALUES (126, '2011-01-31', 'НЗ', 1, 0, 0, 0, 1); "
    "K = 0; WHILE (K < 120) DO BEGIN "
    "  INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (126, :K * 250 + 1, 1, "
    "10); "
    "  K = K + 1; END "
    "END";

// Creates the database file name in dir, runs the statements in order in one transaction committed
// at the end, and returns the file's path. On any exception the half-built file is removed and the
// exception rethrown, so no broken template remains.
QString makeTemplate(QTemporaryDir& dir, const QString& name, const QStringList& statements)
{
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = dir.path() + QLatin1Char('/') + name;
    CreateDatabase(params);
    try {
        fb::Database database(params);
        database.Open();
        {
            fb::Transaction transaction(database);
            for (const QString& sql : statements) {
                // A block's ":name" are its own variables, not parameters.
                const bool block = sql.startsWith(QLatin1String("EXECUTE BLOCK"));
                fb::Statement statement(transaction, sql,
                                        block ? fb::Statement::RawText : fb::Statement::NamedParams);
                statement.Execute();
            }
            transaction.Commit();
        }
        // The connection is closed before the path is handed out for copying.
        database.Close();
    } catch (...) {
        QFile::remove(params.databaseName);
        throw;
    }
    return params.databaseName;
}

// Copies the template to Data/DB.gdb in home, where the data module created afterwards opens it;
// QFile::copy does not overwrite, so a file already at the target throws.
void install(const QString& templ, const testsupport::TempProgramFolder& home)
{
    const QString target = home.file(QStringLiteral("Data/DB.gdb"));
    if (!QFile::copy(templ, target)) throw std::runtime_error("cannot copy the test database");
    // Owner read and write on the copy, whatever permissions it took from the template.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString smallTemplate()
{
    // The static directory keeps the template file for the life of the process.
    static QTemporaryDir dir;
    static QString path;
    // An empty path means not yet built; if makeTemplate throws, path stays empty and the next
    // call tries again.
    if (path.isEmpty()) {
        QStringList statements;
        for (const char* sql : kSmallSeed)
            statements << QString::fromUtf8(sql)
                              .replace(QStringLiteral("@LONGDRUG@"), longDrugTitle())
                              .replace(QStringLiteral("@LONGFORM@"), longFormTitle());
        path = makeTemplate(dir, QStringLiteral("small.gdb"), statements);
    }
    return path;
}

// Same once-only scheme as smallTemplate, for the single generated block.
QString realSizeTemplate()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty())
        path = makeTemplate(dir, QStringLiteral("realsize.gdb"), {QString::fromUtf8(kRealSizeSeed)});
    return path;
}

// Waits up to 60 seconds and returns stdout only when the program ended normally with exit code 0.
// Otherwise it returns an empty array and, when error is given, writes the program's stderr and
// Qt's error text there.
QByteArray run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError()) +
                     p.errorString();
        return {};
    }
    return p.readAllStandardOutput();
}

}  // namespace

PrintFixture::PrintFixture()
{
    // The copy is installed before the data module is created, so the module opens this test's
    // fresh copy.
    install(smallTemplate(), home);
    dm = std::make_unique<TdmlMain>();
}

PrintFixture::~PrintFixture()
{
    releaseDatabase();
}

RealSizeFixture::RealSizeFixture()
{
    install(realSizeTemplate(), home);
    dm = std::make_unique<TdmlMain>();
}

RealSizeFixture::~RealSizeFixture()
{
    // Closes the data module while home's folder still exists.
    dm.reset();
}

PdfPages pdfText(const QString& pdf)
{
    PdfPages result;
    // With -layout the columns keep their spacing; "-" sends the text to stdout, with pages
    // separated by form feeds.
    const QByteArray out = run(QStringLiteral("pdftotext"),
                               {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                pdf, QStringLiteral("-")},
                               &result.error);
    QString text = QString::fromUtf8(out);
    // FormatReportMoney puts no-break spaces into amounts; as plain blanks they collapse in
    // squeezed like any other spacing.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    QStringList pages = text.split(QLatin1Char('\f'));
    // The text after the last form feed is empty and dropped. On failure out is empty, the split
    // gives one empty piece, which this removes, so pages stays empty and error says why.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (const QString& page : pages) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) lines << line;
        result.pages << lines;
    }
    return result;
}

QList<PdfWord> pdfWords(const QString& pdf, int page)
{
    const QByteArray html = run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                 QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")},
                                nullptr);
    QList<PdfWord> words;
    QXmlStreamReader xml(html);
    // -bbox coordinates are in points, 72 per inch; a 96-per-inch report pixel is 72/96 of a
    // point, so 72 pt becomes 96 px.
    const double toPixels = 96.0 / 72.0;  // poppler gives points
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("word")) {
            const auto a = xml.attributes();
            PdfWord w;
            w.xMin = a.value(QLatin1String("xMin")).toDouble() * toPixels;
            w.yMin = a.value(QLatin1String("yMin")).toDouble() * toPixels;
            w.xMax = a.value(QLatin1String("xMax")).toDouble() * toPixels;
            w.yMax = a.value(QLatin1String("yMax")).toDouble() * toPixels;
            // readElementText consumes up to the word's end tag, so the loop resumes after this
            // word.
            w.text = xml.readElementText();
            words << w;
        }
    }
    return words;
}

QImage pdfPicture(const QString& pdf, int page)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    // -singlefile names the output prefix.png with no page-number suffix; a failed run leaves no
    // file, and the QImage returned is then null.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
         prefix},
        nullptr);
    // The image is read from the file here, before dir removes its folder on return.
    return QImage(prefix + QStringLiteral(".png"));
}

QString squeezed(const QString& line)
{
    // Compiled once; \s also matches tabs, so any run of whitespace becomes one space.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(line).replace(blanks, QStringLiteral(" ")).trimmed();
}

}  // namespace printtest
