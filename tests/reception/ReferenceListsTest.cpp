/*
 * Tests loading of the three reference lists (drug titles, output forms, makers) from a zip
 * archive into the database. The fixture's helpers build an archive from cp1251 text, run the
 * loaders against the recording UI and the database wrapper, and turn an OrvikError into its
 * message for comparison. The cases cover: insertion followed by update by identifier, no row
 * writes when the same archive is loaded again, repeated identifiers ending with their last line,
 * the per-list messages for bad lines and identifiers, extraction failures, the title column's
 * length limit, and bytes kept unchanged.
 */
#include "ReceptionFixture.h"

#include "common/OrvikError.h"
#include "reception/ReferenceLists.h"

#include <map>

namespace reception_test {
namespace {

class ReferenceLists : public DatabaseFixture {
protected:
    // Each archive holds all three members, so one archive serves loadAll.
    QString archiveWith(const QString& drugs, const QString& forms, const QString& makers)
    {
        return writeArchive(
            {{"drugs.txt", cp1251(drugs)}, {"outforms.txt", cp1251(forms)}, {"makers.txt", cp1251(makers)}});
    }

    // Runs drugs, forms and makers in that order. Each loader adds two log lines, so the log holds
    // the pairs in this order.
    void loadAll(const QString& archive)
    {
        LoadDrugList(archive, ui, *db);
        LoadOutFormList(archive, ui, *db);
        LoadMakerList(archive, ui, *db);
    }

    // Returns the OrvikError message, or "<no error>" when the loader throws nothing, so a missing
    // error shows up as a readable mismatch. Other exception types pass through.
    QString errorOf(void (*load)(const QString&, OperationUi&, ReceptionDb&), const QString& archive)
    {
        try {
            load(archive, ui, *db);
        } catch (const OrvikError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
};

TEST_F(ReferenceLists, InsertsThenUpdatesInPlaceAndNeverDeletes)
{
    // Drug lines use quoting: a doubled quote gives one quote, a quoted semicolon stays in the
    // title, and blanks are kept. Form and maker lines split only at the first semicolon, so
    // "Tabl.; 10 pcs" and the quotes around "кап." stay literal, the leading blanks of "  9" are
    // accepted, and the empty title after "8;" is expected back as a null string.
    const QString first = archiveWith(
        QStringLiteral("1;0;Аспирин\r\n2;1;\"Корвалол; капли \"\"Ф\"\"\"\r\n3;0; Ёлочка с пробелом \r\n"),
        QStringLiteral("7;Tabl.; 10 pcs\r\n8;\r\n  9;\"кап.\"\r\n"),
        QStringLiteral("0;Все\r\n5;ЗАО \"Фарм\"\r\n"));
    loadAll(first);
    EXPECT_EQ(ui.log, (QStringList{" - извлечение из архива: ОК", " - загрузка в базу данных: ОК",
                                   " - извлечение из архива: ОК", " - загрузка в базу данных: ОК",
                                   " - извлечение из архива: ОК", " - загрузка в базу данных: ОК"}));
    EXPECT_EQ(rows("SELECT DRUGID, ISLIFEDRUG, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID"),
              (QList<QVariantList>{{1, 0, QStringLiteral("Аспирин")},
                                   {2, 1, QStringLiteral("Корвалол; капли \"Ф\"")},
                                   {3, 0, QStringLiteral(" Ёлочка с пробелом ")}}));
    EXPECT_EQ(rows("SELECT OUTFORMID, OUTFORMTITLE FROM TBLOUTFORMS ORDER BY OUTFORMID"),
              (QList<QVariantList>{
                  {7, QStringLiteral("Tabl.; 10 pcs")}, {8, QString()}, {9, QStringLiteral("\"кап.\"")}}));
    EXPECT_EQ(rows("SELECT MAKERID, MAKERTITLE FROM TBLMAKERS ORDER BY MAKERID"),
              (QList<QVariantList>{{0, QStringLiteral("Все")}, {5, QStringLiteral("ЗАО \"Фарм\"")}}));

    // The same archive again changes nothing, and writes nothing either: a row written anew
    // would be a new record version (garbage to collect, and its positions keyed again) every
    // day for every title. A new one updates by identifier and keeps the rest.
    const QString versions = QStringLiteral(
        "SELECT 'D', DRUGID, RDB$RECORD_VERSION FROM TBLDRUGS UNION ALL "
        "SELECT 'F', OUTFORMID, RDB$RECORD_VERSION FROM TBLOUTFORMS UNION ALL "
        "SELECT 'M', MAKERID, RDB$RECORD_VERSION FROM TBLMAKERS ORDER BY 1, 2");
    exec(QStringLiteral("DELETE FROM TBLVERSIONS WHERE 1 = 0"));  // commits the first load
    // The record versions are taken after the commit, so a second load that rewrote any row would
    // show a different version.
    const QList<QVariantList> before = rows(versions);
    // Loads the identical archive again, then commits the same way before comparing.
    loadAll(first);
    exec(QStringLiteral("DELETE FROM TBLVERSIONS WHERE 1 = 0"));
    EXPECT_EQ(rows(versions), before);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLDRUGS").toInt(), 3);
    // The second archive names only one identifier per list. Drug rows 1 and 3 remain, so nothing
    // is deleted, and drug 2 changes both its title and its flag from 1 to 0.
    loadAll(archiveWith(QStringLiteral("2;0;Корвалол\r\n"), QStringLiteral("7;Табл.\r\n"),
                        QStringLiteral("5;Фарм\r\n")));
    EXPECT_EQ(rows("SELECT DRUGID, ISLIFEDRUG, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID"),
              (QList<QVariantList>{{1, 0, QStringLiteral("Аспирин")},
                                   {2, 0, QStringLiteral("Корвалол")},
                                   {3, 0, QStringLiteral(" Ёлочка с пробелом ")}}));
    EXPECT_EQ(scalar("SELECT OUTFORMTITLE FROM TBLOUTFORMS WHERE OUTFORMID = 7").toString(), "Табл.");
    EXPECT_EQ(scalar("SELECT MAKERTITLE FROM TBLMAKERS WHERE MAKERID = 5").toString(), "Фарм");
}

// Lines reach the engine many at a time; a list longer than that, naming some identifiers again
// further down (also across the places where one group of lines ends and the next begins), ends
// with each identifier's last line, as line after line would.
TEST_F(ReferenceLists, IdentifiersNamedAgainFurtherDownKeepTheirLastLine)
{
    QString drugs, forms, makers;
    // Writes 40 identifiers per list before any repeats.
    for (int id = 1; id <= 40; ++id) {
        drugs += QStringLiteral("%1;0;Препарат %1\r\n").arg(id);
        forms += QStringLiteral("%1;Форма %1\r\n").arg(id);
        makers += QStringLiteral("%1;Завод %1\r\n").arg(id);
    }
    // Identifier 3 is repeated twice, so only the later repeat should count. Appending the text's
    // current size makes each repeated title differ from every other line.
    for (const int id : {3, 16, 17, 33, 3}) {
        drugs += QStringLiteral("%1;1;Снова %1 %2\r\n").arg(id).arg(drugs.size());
        forms += QStringLiteral("%1;Снова %1 %2\r\n").arg(id).arg(forms.size());
        makers += QStringLiteral("%1;Снова %1 %2\r\n").arg(id).arg(makers.size());
    }
    const QString archive = archiveWith(drugs, forms, makers);
    loadAll(archive);
    const struct {
        const char* table;
        const char* query;
    } lists[] = {
        {"drugs", "SELECT DRUGID, DRUGTITLE || ' ' || ISLIFEDRUG FROM TBLDRUGS ORDER BY 1"},
        {"forms", "SELECT OUTFORMID, OUTFORMTITLE FROM TBLOUTFORMS ORDER BY 1"},
        {"makers", "SELECT MAKERID, MAKERTITLE FROM TBLMAKERS WHERE MAKERID > 0 ORDER BY 1"},
    };
    // Splits the same text the loaders got, so the expected rows come from the identical lines.
    const QStringList texts[] = {drugs.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                                 forms.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                                 makers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)};
    for (int l = 0; l < 3; ++l) {
        // What line after line gives: each identifier with the values of its last line.
        std::map<int, QString> expected;
        for (const QString& line : texts[l]) {
            const QStringList f = line.split(QLatin1Char(';'));
            // For drugs, the expected value mirrors the query's DRUGTITLE || ' ' || ISLIFEDRUG:
            // the line "3;1;Снова 3 N" gives "Снова 3 N 1". These titles hold no quotes or extra
            // semicolons, so a plain split matches the loader's split. Later lines overwrite
            // earlier ones in the map.
            expected[f[0].toInt()] = l == 0 ? f[2] + QLatin1Char(' ') + f[1] : f[1];
        }
        QList<QVariantList> want;
        for (const auto& [id, value] : expected) want.append(QVariantList{id, value});
        // The makers query leaves out identifier 0, which these lists never name.
        EXPECT_EQ(rows(lists[l].query), want) << lists[l].table;
    }
    // Confirms that identifier 3 ended with one of its repeated lines rather than its first one.
    EXPECT_EQ(scalar("SELECT DRUGTITLE FROM TBLDRUGS WHERE DRUGID = 3").toString().left(8), "Снова 3 ");
}

TEST_F(ReferenceLists, MalformedLinesGiveTheListsMessages)
{
    // The messages differ by list. A bad drug line names only the file, while form and maker lines
    // add "\r\nСтрока: " and the line itself. A bad identifier is quoted together with the file
    // name. The identifier "7 " with a trailing blank is refused, although leading blanks are
    // accepted elsewhere. An empty list has its own message for each file.
    const struct {
        const char* name;
        void (*load)(const QString&, OperationUi&, ReceptionDb&);
        QString member;
        QString text;
        QString message;
    } cases[] = {
        {"unquoted semicolon in title", LoadDrugList, "drugs.txt", "1;0;Tabl.; 10 pcs\r\n",
         "Неверный формат файла \"drugs.txt\""},
        {"trailing semicolon", LoadDrugList, "drugs.txt", "1;0;Title;\r\n",
         "Неверный формат файла \"drugs.txt\""},
        {"two fields", LoadDrugList, "drugs.txt", "1;0\r\n", "Неверный формат файла \"drugs.txt\""},
        {"empty drug line", LoadDrugList, "drugs.txt", "1;0;a\r\n\r\n2;0;b\r\n",
         "Неверный формат файла \"drugs.txt\""},
        {"drug id not a number", LoadDrugList, "drugs.txt", "x1;0;a\r\n",
         "Ошибка преобразования: \"x1\" не является целым числом (файл \"drugs.txt\")"},
        {"form without semicolon", LoadOutFormList, "outforms.txt", "7 Tabl.\r\n",
         "Неверный формат файла \"outforms.txt\"\r\nСтрока: 7 Tabl."},
        {"empty form line", LoadOutFormList, "outforms.txt", "7;a\r\n\r\n",
         "Неверный формат файла \"outforms.txt\"\r\nСтрока: "},
        {"form id with trailing blank", LoadOutFormList, "outforms.txt", "7 ;a\r\n",
         "Ошибка преобразования: \"7 \" не является целым числом (файл \"outforms.txt\")"},
        {"maker without semicolon", LoadMakerList, "makers.txt", "Фарм\r\n",
         "Неверный формат файла \"makers.txt\"\r\nСтрока: Фарм"},
        {"empty drugs", LoadDrugList, "drugs.txt", "", "Список наименований пуст \"drugs.txt\""},
        {"empty forms", LoadOutFormList, "outforms.txt", "", "Список форм выпуска пуст \"outforms.txt\""},
        {"empty makers", LoadMakerList, "makers.txt", "", "Список производителей пуст \"makers.txt\""},
    };
    for (const auto& c : cases) {
        // Each case's archive holds only the member under test.
        const QString archive = writeArchive({{c.member, cp1251(c.text)}});
        EXPECT_EQ(errorOf(c.load, archive), c.message) << c.name;
    }
}

TEST_F(ReferenceLists, MissingMemberOrDamagedArchiveGivesExtractionMessage)
{
    // This archive has no makers.txt member, so loading the makers list fails at extraction.
    const QString archive = writeArchive({{"drugs.txt", cp1251("1;0;a\r\n")}});
    EXPECT_EQ(errorOf(LoadMakerList, archive),
              "UnZipFileToStringList: При распаковке файла \"makers.txt\" из архива \"data2.zip\" произошли "
              "ошибки");
    // The bytes start with a zip local-header signature, but the rest is not a valid archive.
    home.write("In/broken.zip", "PK\x03\x04 not really a zip");
    EXPECT_EQ(errorOf(LoadDrugList, archivePath("broken.zip")),
              "UnZipFileToStringList: При распаковке файла \"drugs.txt\" из архива \"broken.zip\" произошли "
              "ошибки");
    // When extraction fails, the extraction log line is left without its "ОК".
    EXPECT_EQ(ui.log.last(), " - извлечение из архива: ");
}

// A title longer than its column stops the list, with a message that shows it; a title as long
// as the column goes in whole.
TEST_F(ReferenceLists, TitleTooLongStopsTheListAndShowsTheTitle)
{
    // A 50-character title is the longest accepted and a 51-character one is the shortest refused.
    // The error message quotes the whole refused title.
    const QString fits(50, QChar(u'Ё'));
    const QString tooLong(51, QChar(u'Ж'));
    const QString archive = writeArchive({{"makers.txt", cp1251("1;" + fits + "\r\n2;" + tooLong + "\r\n")}});
    EXPECT_EQ(errorOf(LoadMakerList, archive),
              QStringLiteral("Значение '%1' длиннее 50 символов").arg(tooLong));
    // A second archive with only the fitting line shows that a 50-character title is stored whole.
    const QString fitting = writeArchive({{"makers.txt", cp1251("1;" + fits + "\r\n")}});
    LoadMakerList(fitting, ui, *db);
    EXPECT_EQ(scalar("SELECT MAKERTITLE FROM TBLMAKERS WHERE MAKERID = 1").toString(), fits);
}

}  // namespace
}  // namespace reception_test

namespace reception_test {
namespace {

// Every byte of a title is kept as it is, also the one byte cp1251 gives no character (0x98)
// and control bytes: nothing is dropped, nothing crashes.
TEST_F(ReferenceLists, BytesWithoutCharacterAreKept)
{
    // The raw bytes go in without cp1251 conversion. The literal is split into pieces because
    // "\x98B" would be read as a single hex escape that swallows the letter B.
    const QString archive = writeArchive({{"makers.txt", QByteArray("4;A\x98"
                                                                    "B\x01"
                                                                    "C\r\n")}});
    LoadMakerList(archive, ui, *db);
    const QVariant title = scalar("SELECT MAKERTITLE FROM TBLMAKERS WHERE MAKERID = 4");
    // Byte 0x98 comes back as code point U+0098 and byte 0x01 as U+0001.
    EXPECT_EQ(title.toString(), QString::fromUtf16(u"A\u0098B\u0001C"));
    // Five octets for five characters: each byte is stored as one byte.
    EXPECT_EQ(scalar("SELECT OCTET_LENGTH(MAKERTITLE) FROM TBLMAKERS WHERE MAKERID = 4").toInt(), 5);
}

}  // namespace
}  // namespace reception_test
