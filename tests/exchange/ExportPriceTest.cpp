// The price export end to end on a real database: every format read back by a reader that
// shares nothing with the writers, the price-list modes, the positions never exported, the
// failures and the file that appears only when complete.

#include "ExportFixture.h"
#include "Readers.h"

#include "common/Cp1251.h"
#include "common/OrvikError.h"
#include "database/fb/FbStatement.h"
#include "exchange/ExportQuery.h"
#include "exchange/TThreadExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

namespace exporttest {
namespace {

const QStringList kCaptions = {
    "код",      "наименование",  "производитель", "цена с ндс",   "% нац",  "ндс",       "остаток на складе",
    "упаковка", "срок годности", "цена произв.",  "цена реестра", "валюта", "реестр руб"};

// The full price list in export order as values: drug titles in Russian dictionary order
// (аспирин, Ёлка, ЕЛЬ, ЯБЛОКО), the price after the row hook.
QList<QVariantList> fullPriceRows()
{
    const QVariant null;
    return {
        {1002, "аспирин табл. №10", "Bayer", 1500.0, 0.0, 18, 5, "20", QDate(2012, 1, 31), 0.0, 0.0, "евр",
         0.0},
        {1003, "Ёлка табл. №10", "Фармстандарт", 0.13, -2.25, 0, 7, "1", QDate(2013, 6, 1), 3.0, 4.0, "дол",
         5.0},
        {1007, "ЕЛЬ; \"смола\" табл. №10", "Bayer", 2.0, null, 10, 4, null, null, null, null, null, null},
        {1001, "ЯБЛОКО табл. №10", "Фармстандарт", 12.35, 12.5, 10, 12, "10", QDate(2011, 3, 15), 1234.5678,
         9.99, "руб", 1.5},
    };
}

// Rows in canonical form; a DBF writes a missing text as "null".
Table canonical(const QList<QVariantList>& rows, bool captions, bool dbfNulls = false)
{
    Table table;
    if (captions) table << kCaptions;
    for (const QVariantList& row : rows) {
        QStringList line;
        for (int c = 0; c < row.size(); ++c) {
            const bool text = ExportColumns()[c].kind == ExportKind::Text;
            line << (dbfNulls && text && row[c].isNull() ? QStringLiteral("null") : Canonical(row[c]));
        }
        table << line;
    }
    return table;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class ExportPrice_ : public ExportFixture {};

TEST_F(ExportPrice_, EveryFormatReadsBackWithTheColumnsValuesAndOrder)
{
    const Table workbook = canonical(fullPriceRows(), true);
    const Table table = canonical(fullPriceRows(), false, true);

    QString sheet;
    const QString xls = exportTo(ExportXls, QStringLiteral("price.xls"));
    EXPECT_EQ(ReadXlsWithFreexl(xls, &sheet), workbook);
    EXPECT_EQ(sheet, QStringLiteral("Sheet1"));
    EXPECT_EQ(ReadXlsWithXlrd(xls), workbook);

    const QString xlsx = exportTo(ExportXlsx, QStringLiteral("price.xlsx"));
    EXPECT_EQ(ReadXlsxWithOpenpyxl(xlsx), workbook);

    const QString dbf = exportTo(ExportDbf, QStringLiteral("price.dbf"));
    EXPECT_EQ(ReadDbfWithShapelib(dbf), table);
    EXPECT_EQ(ReadDbfWithDbfread(dbf), table);

    // Nothing but the four files: no partial file is left beside them.
    EXPECT_EQ(filesIn(home.path()), QStringList({"price.dbf", "price.xls", "price.xlsx"}));
}

// Integers "0", amounts "#,###,##0.00" in Russian (a decimal comma, a no-break space between
// thousands), dates dd.mm.yyyy, a value with ";" or quotes quoted.
QByteArray expectedCsv()
{
    return ToCp1251(QString::fromUtf8(
        "код;наименование;производитель;цена с ндс;нац;ндс;остаток на складе;упаковка;срок годности;"
        "MAKERCOST;RCOSTC;CURTITLE;RCOSTR\r\n"
        "1002;аспирин табл. №10;Bayer;1\u00A0500,00;0,00;18;5;20;31.01.2012;0,00;0,00;евр;0,00\r\n"
        "1003;Ёлка табл. №10;Фармстандарт;0,13;-2,25;0;7;1;01.06.2013;3,00;4,00;дол;5,00\r\n"
        "1007;\"ЕЛЬ; \"\"смола\"\" табл. №10\";Bayer;2,00;;10;4;;;;;;\r\n"
        "1001;ЯБЛОКО табл. "
        "№10;Фармстандарт;12,35;12,50;10;12;10;15.03.2011;1\u00A0234,57;9,99;руб;1,50\r\n"));
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST_F(ExportPrice_, CsvIsSemicolonSeparatedCp1251WithRussianNumbersAndDates)
{
    EXPECT_EQ(contentsOf(exportTo(ExportCsv, QStringLiteral("price.csv"))), expectedCsv());
    // The window's process may have any default locale: the file stays the same.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(contentsOf(exportTo(ExportCsv, QStringLiteral("c.csv"))), expectedCsv());
}

// orvik run from a plain shell (the C locale), from a Russian one and from an English one writes
// the same bytes, read through its output pipe to the end as a script would.
TEST_F(ExportPrice_, OrvikWritesTheSameCsvWhateverTheLocale)
{
    dm.reset();  // orvik opens the database itself
    for (const char* locale : {"C", "ru_RU.UTF-8", "en_US.UTF-8"}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LANG", "LC_NUMERIC", "LC_TIME"}) env.insert(name, locale);
        QProcess orvik;
        orvik.setProcessEnvironment(env);
        const QString file = home.file(QStringLiteral("price-%1.csv").arg(locale));
        orvik.start(
            testsupport::binDir() + QStringLiteral("/orvik"),
            {QStringLiteral("--home"), home.path(), QStringLiteral("export"), QStringLiteral("csv"), file});
        orvik.closeWriteChannel();
        ASSERT_TRUE(orvik.waitForFinished(120000)) << locale;
        EXPECT_EQ(orvik.exitCode(), 0) << locale << ": " << orvik.readAllStandardError().toStdString();
        EXPECT_EQ(orvik.readAllStandardOutput(), QByteArray("4\n")) << locale;
        EXPECT_EQ(contentsOf(file), expectedCsv()) << locale;
    }
}

// A number as a reader gives it ("1.0150", or the CSV's "1 083,48") in ten-thousandths, read
// from its digits so that no binary fraction comes between.
qint64 tenThousandths(QString text)
{
    text.remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    bool ok = false;
    const qint64 value = (whole + fraction.leftJustified(4, QLatin1Char('0'))).toLongLong(&ok);
    EXPECT_TRUE(ok && fraction.size() <= 4) << text.toStdString();
    return value;
}

// Kopecks of an exact four-decimal amount, a half away from zero, in ten-thousandths.
qint64 kopecksOf(qint64 units)
{
    const qint64 kopecks = ((units < 0 ? -units : units) + 50) / 100 * 100;
    return units < 0 ? -kopecks : kopecks;
}

// The rows of a file by goods code, the caption row left out.
QMap<QString, QStringList> byGoodsCode(const Table& table, bool captions)
{
    QMap<QString, QStringList> rows;
    for (qsizetype r = captions ? 1 : 0; r < table.size(); ++r) {
        const QString code = table[r].value(0);
        rows.insert(code.section(QLatin1Char('.'), 0, 0), table[r]);
    }
    return rows;
}

Table readCsvWithPython(const QString& path)
{
    static const char* script = R"(
import sys, json, csv
with open(sys.argv[1], encoding='cp1251', newline='') as f:
    print(json.dumps({'rows': list(csv.reader(f, delimiter=';'))}))
)";
    Table table;
    for (const QJsonValue& row :
         runPython(QString::fromUtf8(script), path).object().value("rows").toArray()) {
        QStringList line;
        for (const QJsonValue& cell : row.toArray()) line << cell.toString();
        table << line;
    }
    return table;
}

TEST_F(ExportPrice_, EveryFormatWritesEveryPriceAlikeRoundedInDecimal)
{
    // 5 % off list prices in quarters of a rouble: one in four is a half kopeck (15.50 gives
    // 14.725, a double a little below it), most run into thousands. The reference prices are
    // four-decimal values ending in a half kopeck (1.015 is 1.01499.. in binary).
    const int positions = 300;
    exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 5"));
    fb::Statement(
        dm->tranOrvikClient,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (5000 + :I, 'ЦЕНА ' || :I, 0); "
            "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
            "REMEXTRA, ISLIMITLIFE, GOODSID, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, REESTRCOSTR) "
            "VALUES (5000 + :I, 5000 + :I, 1, 1, (:I * 1013 + 62) / 4.00, 10, 1, 0, 0, 700000 + :I, "
            ":I * 0.0125, :I * 1.01 + 0.005, :I * 3.333 + 1000, 1, :I * 0.125); "
            "I = I + 1; END END")
            .arg(positions),
        fb::Statement::RawText)
        .Execute();
    dm->tranOrvikClient.CommitRetaining();

    const QMap<QString, QStringList> xls = byGoodsCode(ReadXlsWithXlrd(exportTo(ExportXls, "p.xls")), true);
    const QMap<QString, QStringList> xlsx =
        byGoodsCode(ReadXlsxWithOpenpyxl(exportTo(ExportXlsx, "p.xlsx")), true);
    const QMap<QString, QStringList> dbf =
        byGoodsCode(ReadDbfWithDbfread(exportTo(ExportDbf, "p.dbf")), false);
    const QMap<QString, QStringList> csv = byGoodsCode(readCsvWithPython(exportTo(ExportCsv, "p.csv")), true);
    ASSERT_EQ(xls.size(), positions + 4);
    for (const auto* file : {&xlsx, &dbf, &csv}) ASSERT_EQ(file->keys(), xls.keys());

    const int price = 3, margin = 4, makerCost = 9, reestrCost = 10, reestrRub = 12;
    int halves = 0;
    for (const QString& code : xls.keys()) {
        const QStringList& x = xls[code];
        // The customer's price: the same kopecks in every file.
        const qint64 p = tenThousandths(x[price]);
        EXPECT_EQ(p % 100, 0) << code.toStdString();
        for (const auto* file : {&xlsx, &dbf, &csv})
            EXPECT_EQ(tenThousandths(file->value(code)[price]), p) << code.toStdString();
        // The four-decimal amounts: as stored in the workbooks and the table, to kopecks in CSV.
        for (const int c : {margin, makerCost, reestrCost, reestrRub}) {
            if (x[c] == QLatin1String("<null>")) continue;
            const qint64 v = tenThousandths(x[c]);
            EXPECT_EQ(tenThousandths(xlsx[code][c]), v) << code.toStdString() << " column " << c;
            EXPECT_EQ(tenThousandths(dbf[code][c]), v) << code.toStdString() << " column " << c;
            EXPECT_EQ(tenThousandths(csv[code][c]), kopecksOf(v)) << code.toStdString() << " column " << c;
        }
        const int i = code.toInt() - 700000;
        if (i < 0) continue;
        // Against the list itself: (i * 1013 + 62) quarters less 5 % is (i * 1013 + 62) * 2375
        // ten-thousandths.
        const qint64 exact = (qint64(i) * 1013 + 62) * 2375;
        if (exact % 100 == 50) ++halves;
        EXPECT_EQ(p, kopecksOf(exact)) << code.toStdString();
        EXPECT_EQ(tenThousandths(x[makerCost]), qint64(i) * 10100 + 50) << code.toStdString();
    }
    EXPECT_EQ(halves, positions / 4);
    // 62 quarters (15.50) less 5 %: 14.73 everywhere.
    EXPECT_EQ(csv[QStringLiteral("700000")][price], QStringLiteral("14,73"));
    EXPECT_EQ(dbf[QStringLiteral("700000")][price], QStringLiteral("14.7300"));
}

TEST_F(ExportPrice_, MainWarehouseListLeavesOutPositionsWithExtraStock)
{
    // Reduced mode: 202 (stock 5, extra 3) and 203 (extra only) are not exported; the full list
    // has 202 with REMAINDER 5 (above).
    const QString dbf = exportTo(ExportDbf, QStringLiteral("reduced.dbf"), 0);
    const QList<QVariantList> all = fullPriceRows();
    EXPECT_EQ(ReadDbfWithShapelib(dbf), canonical({all[2], all[3]}, false, true));

    // A missing extra remainder counts as none: the position stays in the main-warehouse list.
    exec(QStringLiteral("UPDATE TBLINVITEMS SET REMEXTRA = NULL WHERE INVITEMID = 201"));
    const QString again = exportTo(ExportDbf, QStringLiteral("reduced2.dbf"), 0);
    EXPECT_EQ(ReadDbfWithShapelib(again), canonical({all[2], all[3]}, false, true));
}

TEST_F(ExportPrice_, DiscountLowersThePriceBeforeTheRowHook)
{
    exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 10"));
    const Table rows = ReadXlsWithFreexl(exportTo(ExportXls, QStringLiteral("d.xls")));
    ASSERT_EQ(rows.size(), 5);
    // 12.3456 - 10 % = 11.11104 -> 11.11; 1500 -> 1350.
    EXPECT_EQ(rows[4][3], Canonical(11.11));
    EXPECT_EQ(rows[1][3], Canonical(1350.0));
}

TEST_F(ExportPrice_, WorkbookFormattingAsOtherProgramsSeeIt)
{
    const QString xls = exportTo(ExportXls, QStringLiteral("f.xls"));
    static const char* script = R"(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
def fmt(r, c): return book.format_map[book.xf_list[sh.cell_xf_index(r, c)].format_key].format_str
cap = book.xf_list[sh.cell_xf_index(0, 0)]
print(json.dumps({
  'bold': [book.font_list[book.xf_list[sh.cell_xf_index(0, c)].font_index].bold for c in range(13)],
  'dataBold': book.font_list[book.xf_list[sh.cell_xf_index(1, 1)].font_index].bold,
  'right': cap.border.right_line_style, 'bottom': cap.border.bottom_line_style,
  'left': cap.border.left_line_style, 'top': cap.border.top_line_style,
  'widths': [sh.colinfo_map[c].width if c in sh.colinfo_map else None for c in range(13)],
  'formats': [fmt(1, 0), fmt(1, 3), fmt(1, 5), fmt(1, 6), fmt(1, 8)],
}))
)";
    const QJsonObject o = runPython(QString::fromUtf8(script), xls).object();
    for (const QJsonValue& bold : o.value(QStringLiteral("bold")).toArray()) EXPECT_EQ(bold.toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("dataBold")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("right")).toInt(), 1);  // thin
    EXPECT_EQ(o.value(QStringLiteral("bottom")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("left")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("top")).toInt(), 0);
    const QList<int> widths = {7, 45, 25, 10, 7, 7, 10, 10, 14};
    const QJsonArray got = o.value(QStringLiteral("widths")).toArray();
    for (int c = 0; c < 13; ++c) {
        if (c < widths.size())
            EXPECT_EQ(got[c].toInt(), widths[c] * 256) << c;
        else
            EXPECT_TRUE(got[c].isNull()) << c;
    }
    // GOODSID "0", the price "0.00", NDS and REMAINDER "0", the date a date format.
    const QJsonArray formats = o.value(QStringLiteral("formats")).toArray();
    EXPECT_EQ(formats[0].toString(), QStringLiteral("0"));
    EXPECT_EQ(formats[1].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(formats[2].toString(), QStringLiteral("0"));
    EXPECT_EQ(formats[3].toString(), QStringLiteral("0"));
    EXPECT_TRUE(formats[4].toString().contains(QLatin1Char('d'))) << formats[4].toString().toStdString();
}

TEST_F(ExportPrice_, XlsxFormattingAsOtherProgramsSeeIt)
{
    const QString xlsx = exportTo(ExportXlsx, QStringLiteral("f.xlsx"));
    static const char* script = R"(
import sys, json, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cap = ws.cell(1, 1)
print(json.dumps({
  'title': ws.title,
  'bold': [ws.cell(1, c).font.b for c in range(1, 14)],
  'right': cap.border.right.style, 'bottom': cap.border.bottom.style, 'left': cap.border.left.style,
  'widths': [ws.column_dimensions[openpyxl.utils.get_column_letter(c)].width for c in range(1, 10)],
  'formats': [ws.cell(2, c).number_format for c in (1, 4, 6, 7)],
  'dateIsDate': ws.cell(2, 9).is_date,
  'footer': 'Page &amp;P of &amp;N' in zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode(),
}))
)";
    const QJsonObject o = runPython(QString::fromUtf8(script), xlsx).object();
    EXPECT_EQ(o.value(QStringLiteral("title")).toString(), QStringLiteral("Sheet1"));
    for (const QJsonValue& bold : o.value(QStringLiteral("bold")).toArray()) EXPECT_TRUE(bold.toBool());
    EXPECT_EQ(o.value(QStringLiteral("right")).toString(), QStringLiteral("thin"));
    EXPECT_EQ(o.value(QStringLiteral("bottom")).toString(), QStringLiteral("thin"));
    EXPECT_TRUE(o.value(QStringLiteral("left")).isNull());
    const QList<int> widths = {7, 45, 25, 10, 7, 7, 10, 10, 14};
    const QJsonArray got = o.value(QStringLiteral("widths")).toArray();
    // Excel stores a width with the padding of its default font: 7 characters are 7.71.
    for (int c = 0; c < widths.size(); ++c) EXPECT_NEAR(got[c].toDouble(), widths[c] + 0.71, 0.01) << c;
    const QJsonArray formats = o.value(QStringLiteral("formats")).toArray();
    EXPECT_EQ(formats[0].toString(), QStringLiteral("0"));
    EXPECT_EQ(formats[1].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(formats[2].toString(), QStringLiteral("0"));
    EXPECT_EQ(formats[3].toString(), QStringLiteral("0"));
    EXPECT_TRUE(o.value(QStringLiteral("dateIsDate")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("footer")).toBool());
}

TEST_F(ExportPrice_, DbfFieldsLanguageByteAndLengths)
{
    const QString dbf = exportTo(ExportDbf, QStringLiteral("f.dbf"));
    static const char* script = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(json.dumps({'language': t.header.language_driver, 'version': t.header.dbversion,
  'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields]}))
)";
    const QJsonObject o = runPython(QString::fromUtf8(script), dbf).object();
    EXPECT_EQ(o.value(QStringLiteral("language")).toInt(), 0xC9);  // Windows-1251
    EXPECT_EQ(o.value(QStringLiteral("version")).toInt(), 3);      // dBase III
    // Field names are cut to the ten characters dBase allows.
    const QStringList expected = {
        "GOODSID N 11 0", "DRUGNAME C 105 0", "MAKERTITLE C 50 0", "DRUGOCOSTR N 15 2", "MARGINPERC N 10 4",
        "NDS N 11 0",     "REMAINDER N 11 0", "PACK C 10 0",       "OUTDATEMIN D 8 0",  "MAKERCOST N 15 4",
        "RCOSTC N 15 4",  "CURTITLE C 4 0",   "RCOSTR N 15 4"};
    QStringList fields;
    for (const QJsonValue& f : o.value(QStringLiteral("fields")).toArray()) {
        const QJsonArray a = f.toArray();
        fields << QStringLiteral("%1 %2 %3 %4")
                      .arg(a[0].toString(), a[1].toString())
                      .arg(a[2].toInt())
                      .arg(a[3].toInt());
    }
    EXPECT_EQ(fields, expected);
}

TEST_F(ExportPrice_, NoExportableRowsAsksForAPriceListFirst)
{
    // Only positions that are never exported remain.
    exec(QStringLiteral("DELETE FROM TBLINVITEMS WHERE INVITEMID IN (201, 202, 203, 207)"));
    for (int type : {ExportXls, ExportDbf, ExportCsv, ExportXlsx}) {
        try {
            ExportPrice(*dm, ui, type, home.file(QStringLiteral("empty") + ExportExtension(type)));
            ADD_FAILURE() << "no error for type " << type;
        } catch (const OrvikError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Сначала необходимо принять прайс лист"));
        }
    }
    EXPECT_TRUE(filesIn(home.path()).isEmpty());
}

TEST_F(ExportPrice_, WrongTypeFailsBeforeTheOldFileIsDeleted)
{
    home.write(QStringLiteral("keep.xls"), "old");
    try {
        ExportPrice(*dm, ui, 7, home.file(QStringLiteral("keep.xls")));
        ADD_FAILURE() << "no error";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверно передан параметр ExportType (7)"));
    }
    EXPECT_EQ(home.read(QStringLiteral("keep.xls")), QByteArray("old"));
}

TEST_F(ExportPrice_, AnExistingFileIsReplacedAndAMissingFolderIsAWriteError)
{
    home.write(QStringLiteral("old.csv"), "old contents");
    exportTo(ExportCsv, QStringLiteral("old.csv"));
    EXPECT_TRUE(home.read(QStringLiteral("old.csv")).startsWith(ToCp1251(QStringLiteral("код;"))));

    const QString missing = home.file(QStringLiteral("no/such/folder/p.csv"));
    try {
        ExportPrice(*dm, ui, ExportCsv, missing);
        ADD_FAILURE() << "no error";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Невозможно записать файл:\r\n") + missing);
    }
}

// The save dialog: a cancelled dialog is result 2; a chosen name gets the extension unless it
// ends with it exactly.
class DialogUi : public WaitingExportUi {
public:
    std::optional<QString> AskExportFileName(int type) override
    {
        askedType = type;
        return answer;
    }
    std::optional<QString> answer;
    int askedType = -1;
};

TEST_F(ExportPrice_, SaveDialogNameGetsTheExtensionOrCancels)
{
    DialogUi dialog;
    EXPECT_EQ(ExportPrice(*dm, dialog, ExportCsv, QString()), ExportCancelled);
    EXPECT_EQ(dialog.askedType, ExportCsv);
    EXPECT_EQ(ExportResultText(ExportCancelled), QStringLiteral("Операция отменена пользователем"));

    dialog.answer = home.file(QStringLiteral("PRICE.CSV"));
    EXPECT_EQ(ExportPrice(*dm, dialog, ExportCsv, QString()), ExportOK);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("PRICE.CSV.csv"))));
}

// Cancels as soon as the worker has written some rows, as the progress window's button does.
class CancellingUi : public WaitingExportUi {
public:
    ExportOutcome RunExport(TThreadExport& worker) override
    {
        worker.start();
        while (worker.RowNo() < 50 && !worker.isFinished()) QThread::msleep(1);
        sawRunning = ExportRunning.load();
        return ExportOutcome::Cancelled;
    }
    bool sawRunning = false;
};

TEST_F(ExportPrice_, CancelStopsTheWorkerAndLeavesNoFile)
{
    FillLargePriceList(*dm, 5000, 300);
    for (int type : {ExportXls, ExportDbf, ExportCsv, ExportXlsx}) {
        CancellingUi cancelling;
        const QString target = home.file(QStringLiteral("cancelled") + ExportExtension(type));
        EXPECT_EQ(ExportPrice(*dm, cancelling, type, target), ExportCancelled);
        EXPECT_TRUE(cancelling.sawRunning);
        EXPECT_FALSE(ExportRunning.load());
        EXPECT_TRUE(filesIn(home.path()).isEmpty()) << filesIn(home.path()).join(' ').toStdString();
    }
}

TEST_F(ExportPrice_, WorkbookOfMoreRowsThanASheetHoldsIsRefusedUpFront)
{
    FillLargePriceList(*dm, 85000, 500);
    try {
        ExportPrice(*dm, ui, ExportXls, home.file(QStringLiteral("big.xls")));
        ADD_FAILURE() << "no error";
    } catch (const OrvikError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("В лист Excel помещается не более 65535 позиций")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(filesIn(home.path()).isEmpty());
}

}  // namespace
}  // namespace exporttest
