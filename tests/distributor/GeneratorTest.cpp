// The catalogue generator: archive contents, consistency of the generated catalogue,
// customer files, the update descriptor and byte-for-byte determinism.

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "TestSupport.h"

using namespace distributor;

namespace {

// An unreadable or missing file yields an empty array, so the comparison fails instead of the test
// aborting.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A read failure is a non-fatal expectation that carries the reader's error text, and the returned
// map may then be empty. The map is keyed by member name, so if two members share a name the later
// one's data wins.
std::map<QString, QByteArray> zipMembers(const QString& path)
{
    std::vector<ZipMember> members;
    QString error;
    EXPECT_TRUE(readZip(readFile(path), members, &error))
        << path.toStdString() << ": " << error.toStdString();
    std::map<QString, QByteArray> out;
    for (const ZipMember& m : members) out[m.name] = m.data;
    return out;
}

// The trailing CR LF is required and then chopped, so "a\r\nb\r\n" splits into ["a", "b"] with no
// empty last element.
QStringList cp1251Lines(const QByteArray& bytes)
{
    QStringDecoder dec("windows-1251");
    QString text = dec.decode(bytes);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// Every file below a folder, by relative path.
std::map<QString, QByteArray> treeContents(const QString& root)
{
    // Keys are paths relative to root with forward slashes, so two generated trees compare by path
    // and content regardless of where their temporary folders are.
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

qint32 i32(const QByteArray& b, int offset)
{
    qint32 v;
    // memcpy reads 4 bytes at any alignment in host byte order; offset + 4 must not pass the end
    // of the array.
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}

GeneratorOptions smallTree(const QString& out, int layout)
{
    GeneratorOptions o;
    o.outDir = out;
    o.layout = layout;
    // The seed fixes the generated catalogue; SameSeedSameBytesOtherSeedOtherBytes relies on this.
    o.catalogue.positions = 400;
    o.catalogue.seed = 7;
    // Only the first customer has the boolean set to true, and only it gets its own archive below.
    // The second has a colon in its password, and the third has a Cyrillic one.
    CustomerSpec personal{QStringLiteral("0042"), QStringLiteral("secret12"), true, QStringLiteral("7,5"), 1};
    CustomerSpec common{QStringLiteral("0100"), QStringLiteral("pass:word"), false, QStringLiteral("0"), 0};
    CustomerSpec cyrillic{QStringLiteral("0200"), QStringLiteral("пароль12"), false, QStringLiteral("0"), 0};
    o.customers = {personal, common, cyrillic};
    return o;
}

}  // namespace

TEST(Generator, CommonArchiveHoldsConsistentCatalogue)
{
    QTemporaryDir dir;
    // Layout 22 means 104-byte records and an info.dat holding major 2 and minor 2.
    generateTree(smallTree(dir.path(), 22));
    auto m = zipMembers(dir.filePath(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")));
    // The five members are info.dat, price.dat, drugs.txt, outforms.txt and makers.txt.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m["info.dat"], infoDatBytes(2, 2));
    const QByteArray price = m["price.dat"];
    // 400 records × 104 bytes = 41600 bytes, with nothing else in the file.
    ASSERT_EQ(price.size(), 400 * 104);

    // drugs.txt: id;flag;title. outforms/makers: id;title. Titles fit the client's columns.
    QSet<qint32> drugs, forms, makers;
    for (const QString& line : cp1251Lines(m["drugs.txt"])) {
        const QStringList f = line.split(QLatin1Char(';'));
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        EXPECT_TRUE(f[1] == QLatin1String("0") || f[1] == QLatin1String("1"));
        EXPECT_LE(f[2].size(), 50);
        EXPECT_FALSE(f[2].isEmpty());
        drugs.insert(f[0].toInt());
    }
    // Each pair names a member and the set its ids go into. The title is everything after the
    // first semicolon, and a semicolon at index 0 would mean an empty id.
    for (auto [member, set] : {std::pair{"outforms.txt", &forms}, std::pair{"makers.txt", &makers}})
        for (const QString& line : cp1251Lines(m[member])) {
            const qsizetype semi = line.indexOf(QLatin1Char(';'));
            ASSERT_GT(semi, 0) << line.toStdString();
            EXPECT_LE(line.size() - semi - 1, 50);
            set->insert(line.left(semi).toInt());
        }
    EXPECT_FALSE(makers.contains(0));  // maker 0 means "all makers" in the client

    // Every record refers to listed ids; a position is unique unless it is a short-life lot.
    QSet<QByteArray> positions;
    int shortLife = 0;
    // Fields are read by layout-22 offsets: ids at 0, 4 and 8, pack length at 48 (its field is 11
    // bytes, so at most 10), NDS at 59 and the short-life flag at 60. The first 12 bytes, the
    // three ids, form the position key.
    for (int off = 0; off < price.size(); off += 104) {
        const QByteArray r = price.mid(off, 104);
        EXPECT_TRUE(drugs.contains(i32(r, 0)));
        EXPECT_TRUE(forms.contains(i32(r, 4)));
        EXPECT_TRUE(makers.contains(i32(r, 8)));
        EXPECT_LE(static_cast<unsigned char>(r[48]), 10);  // pack length
        const int nds = static_cast<unsigned char>(r[59]);
        EXPECT_TRUE(nds == 0 || nds == 10 || nds == 18);
        // A short-life record may repeat a position. Because every key is recorded, an ordinary
        // record that repeats an earlier short-life one still fails.
        if (r[60] == 1)
            ++shortLife;
        else
            EXPECT_FALSE(positions.contains(r.left(12))) << "duplicate position at " << off;
        positions.insert(r.left(12));
    }
    // Short-life lots must occur, but in fewer than 40 of the 400 records, that is under 10%.
    EXPECT_GT(shortLife, 0);
    EXPECT_LT(shortLife, 40);
}

TEST(Generator, CustomerFilesAndLists)
{
    QTemporaryDir dir;
    // Layout 21 here; the customer files checked do not depend on the layout.
    generateTree(smallTree(dir.path(), 21));
    // Each .cfg is three lines ending in CR LF. The personal customer gets 1, its discount with a
    // comma, and 1; the other customer gets three zeros.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("ORVIK/DATA/0042/0042.cfg"))),
              QByteArray("1\r\n7,5\r\n1\r\n"));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("ORVIK/DATA/0100/0100.cfg"))),
              QByteArray("0\r\n0\r\n0\r\n"));
    // The customers file is the simulator's own, in UTF-8.
    EXPECT_EQ(
        readFile(dir.filePath(QStringLiteral("customers.txt"))),
        QByteArray("0042:secret12\n0100:pass:word\n0200:\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"
                   "12\n"));
    // Only a four-digit id with an eight-character password can be given as a code; a Cyrillic
    // password is coded by its cp1251 bytes.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("access-codes.txt"))),
              QByteArray("0042 217-229-394-263-434-483-267-304-316-247\n"
                         "0200 219-187-518-386-575-607-401-440-316-247\n"));

    // The personal archive: same positions, other prices.
    auto common = zipMembers(dir.filePath(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")));
    // Only the customer whose boolean is true gets an archive under its own folder; the second
    // customer has none.
    auto own = zipMembers(dir.filePath(QStringLiteral("ORVIK/DATA/0042/data2.zip")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ORVIK/DATA/0100/data2.zip"))));
    ASSERT_EQ(own["price.dat"].size(), common["price.dat"].size());
    EXPECT_EQ(own["drugs.txt"], common["drugs.txt"]);
    // The first 16 bytes of the first record, ids plus padding, match, while the whole files
    // differ because prices start at offset 16.
    EXPECT_EQ(own["price.dat"].left(16), common["price.dat"].left(16));
    EXPECT_NE(own["price.dat"], common["price.dat"]);
}

TEST(Generator, SameSeedSameBytesOtherSeedOtherBytes)
{
    QTemporaryDir a, b, c;
    generateTree(smallTree(a.path(), 23));
    generateTree(smallTree(b.path(), 23));
    GeneratorOptions other = smallTree(c.path(), 23);
    other.catalogue.seed = 8;
    generateTree(other);
    const auto ta = treeContents(a.path());
    // The eight files are customers.txt, access-codes.txt, three .cfg files, the common data2.zip,
    // UpdateInfo2.zip and one own data2.zip.
    EXPECT_EQ(ta.size(), 8u);  // three customers: three .cfg, one own archive
    // Whole trees are compared byte for byte, so any file that depended on the clock or on the
    // temporary path would fail here.
    EXPECT_TRUE(ta == treeContents(b.path()));
    EXPECT_NE(ta.at(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")),
              treeContents(c.path()).at(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")));
}

TEST(Generator, Layout20WithoutInfoMember)
{
    QTemporaryDir dir;
    GeneratorOptions o = smallTree(dir.path(), 20);
    // Without info.dat, layout 20 leaves four members, and its records are 96 bytes.
    o.withInfo = false;
    generateTree(o);
    auto m = zipMembers(dir.filePath(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")));
    EXPECT_EQ(m.count(QStringLiteral("info.dat")), 0u);
    EXPECT_EQ(m["price.dat"].size(), 400 * 96);
}

TEST(Generator, UpdateDescriptorListsPublishedFiles)
{
    QTemporaryDir src, out;
    QFile f(src.filePath(QStringLiteral("renew")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    GeneratorOptions o = smallTree(out.path(), 23);
    o.updateDate = QStringLiteral("05.11.2026");
    o.updateTime = QStringLiteral("13:45:10");
    // The same source file is listed twice: once for the client's root folder, and once for the
    // client's Data folder under another name.
    o.updateFiles = {
        {f.fileName(), QStringLiteral("renew"), QString(), QString(), QString()},
        {f.fileName(), QStringLiteral("orvik.dat"), QStringLiteral("Data\\"), QString(), QString()}};
    generateTree(o);

    auto m = zipMembers(out.filePath(QStringLiteral("ORVIK/DATA/COMMON/UpdateInfo2.zip")));
    // The descriptor archive holds exactly one member, the XML.
    ASSERT_EQ(m.size(), 1u);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(m["UpdateInfo2.xml"]));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.attribute(QStringLiteral("UpdateURL")), QStringLiteral("ORVIK/DATA/COMMON/UPDATE/"));
    const QDomElement stamp = root.firstChildElement(QStringLiteral("LastUpdated"));
    EXPECT_EQ(stamp.attribute(QStringLiteral("Date")), QStringLiteral("05.11.2026"));
    EXPECT_EQ(stamp.attribute(QStringLiteral("Time")), QStringLiteral("13:45:10"));
    const QDomNodeList files =
        root.firstChildElement(QStringLiteral("Files")).elementsByTagName(QStringLiteral("File"));
    ASSERT_EQ(files.size(), 2);
    const QDomElement second = files.at(1).toElement();
    EXPECT_EQ(second.attribute(QStringLiteral("FileName")), QStringLiteral("orvik.dat"));
    EXPECT_EQ(second.attribute(QStringLiteral("Path")), QStringLiteral("Data\\"));
    // This is the well-known MD5 of the three bytes "abc" written above, in lower-case hex.
    EXPECT_EQ(second.attribute(QStringLiteral("MD5HASH")),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // The client's In/ is one flat folder: a file of a subfolder is published under a name that
    // carries its folder, and the descriptor names that package.
    EXPECT_EQ(second.attribute(QStringLiteral("PackName")), QStringLiteral("Data_orvik.dat"));
    EXPECT_EQ(readFile(out.filePath(QStringLiteral("ORVIK/DATA/COMMON/UPDATE/Data_orvik.dat"))),
              QByteArray("abc"));
    // A file for the client's root folder is published under its own name, so its PackName stays
    // empty.
    EXPECT_EQ(files.at(0).toElement().attribute(QStringLiteral("PackName")), QString());
}

// A server that published nothing carries the stamp of a client never updated: a fresh client
// finds nothing to do (an empty file list under another stamp would be a broken descriptor).
TEST(Generator, DefaultDescriptorHasTheZeroStampAndNoFiles)
{
    // No updateFiles or update date are set, so the descriptor gets the default stamp.
    QTemporaryDir out;
    generateTree(smallTree(out.path(), 23));
    auto m = zipMembers(out.filePath(QStringLiteral("ORVIK/DATA/COMMON/UpdateInfo2.zip")));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(m["UpdateInfo2.xml"]));
    EXPECT_EQ(doc.documentElement()
                  .firstChildElement(QStringLiteral("LastUpdated"))
                  .attribute(QStringLiteral("Date")),
              QStringLiteral("30.12.1899"));
    // The Files element exists but has no child elements.
    EXPECT_TRUE(
        doc.documentElement().firstChildElement(QStringLiteral("Files")).firstChildElement().isNull());
}

// A dot or a comma is accepted, the comma is always written, and trailing zeros are dropped.
// Values are rounded to four decimals (0.12345 gives 0,1235). Text that is not a number, 100 and
// negative values give an empty string.
TEST(Generator, DiscountIsWrittenWithAComma)
{
    EXPECT_EQ(normalisedDiscount(QStringLiteral("7.5")), QStringLiteral("7,5"));
    EXPECT_EQ(normalisedDiscount(QStringLiteral("7,50")), QStringLiteral("7,5"));
    EXPECT_EQ(normalisedDiscount(QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(normalisedDiscount(QStringLiteral("0.12345")), QStringLiteral("0,1235"));
    EXPECT_TRUE(normalisedDiscount(QStringLiteral("abc")).isEmpty());
    EXPECT_TRUE(normalisedDiscount(QStringLiteral("100")).isEmpty());  // would make every price zero
    EXPECT_TRUE(normalisedDiscount(QStringLiteral("-1")).isEmpty());
}

TEST(AccessCode, EncodesIdAndPasswordGroupByGroup)
{
    // Group = value + 157 + key byte; id 42 = 0 * 100 + 42.
    EXPECT_EQ(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("secret12")),
              QStringLiteral("217-229-394-263-434-483-267-304-316-247"));
    // The highest id and the highest printable ASCII character still give three-digit groups.
    EXPECT_EQ(encodeAccessCode(QStringLiteral("9999"), QStringLiteral("~~~~~~~~")),
              QStringLiteral("316-286-405-288-461-495-292-314-393-323"));
    // The result is refused, and tests false, for an id that is not exactly four digits, a
    // password that is not eight characters, or a password containing a space.
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("42"), QStringLiteral("secret12")));
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("short")));
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("00a2"), QStringLiteral("secret12")));
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("secret 1")));
}

TEST(AccessCode, CyrillicPasswordsTravelAsCp1251Bytes)
{
    // Group = cp1251 byte + 157 + key byte: п EF, а E0, р F0, о EE, л EB, ь FC; Ё A8, ё B8, я FF.
    const struct {
        const char* name;
        QString id, password, code;
    } cases[] = {
        {"lower case", QStringLiteral("0099"), QStringLiteral("пароль12"),
         QStringLiteral("217-286-518-386-575-607-401-440-316-247")},
        {"highest byte", QStringLiteral("9999"), QStringLiteral("яяяяяяяя"),
         QStringLiteral("316-286-534-417-590-624-421-443-522-452")},
        {"Yo and both ends of the alphabet", QStringLiteral("0042"), QStringLiteral("ЁёАаЯя12"),
         QStringLiteral("217-229-447-346-527-593-389-443-316-247")},
    };
    // Each case must also decode back to the same id and password, so the cp1251 bytes are mapped
    // back to the same Unicode letters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeAccessCode(c.id, c.password), c.code);
        const std::optional<AccessCodePair> back = decodeAccessCode(c.code);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->httpId, c.id);
        EXPECT_EQ(back->password, c.password);
    }
    // Printable ASCII and Russian letters only: other characters of the code page (№, a no-break
    // space, the Ukrainian ї) and characters it lacks (ą) are refused.
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("пароль1№")));
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("пароль1\u00A0")));
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("пароль1ї")));
    EXPECT_FALSE(encodeAccessCode(QStringLiteral("0042"), QStringLiteral("пароль1ą")));
    // A code with three groups is refused, and so is one whose first group would give an id above
    // 9999.
    EXPECT_FALSE(decodeAccessCode(QStringLiteral("217-286-518")));
    EXPECT_FALSE(decodeAccessCode(QStringLiteral("999-286-518-386-575-607-401-440-316-247")));  // id > 9999
}

TEST(GeneratorCommand, WritesAnArchiveThatUnzipAccepts)
{
    QTemporaryDir out;
    QProcess p;
    // This runs the built binary; binDir comes from the test support code. The discount is passed
    // with a dot and written with a comma.
    p.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"),
            {QStringLiteral("generate"), QStringLiteral("--out"), out.path(), QStringLiteral("--positions"),
             QStringLiteral("300"), QStringLiteral("--layout"), QStringLiteral("23"),
             QStringLiteral("--customer"), QStringLiteral("0042:secret12"), QStringLiteral("--personal"),
             QStringLiteral("--discount"), QStringLiteral("3.5")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(readFile(out.filePath(QStringLiteral("ORVIK/DATA/0042/0042.cfg"))),
              QByteArray("1\r\n3,5\r\n0\r\n"));
    // Each archive is checked with an external "unzip -t", so unzip must be on PATH for this test.
    for (const char* archive :
         {"ORVIK/DATA/COMMON/data2.zip", "ORVIK/DATA/0042/data2.zip", "ORVIK/DATA/COMMON/UpdateInfo2.zip"}) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-t"), out.filePath(QString::fromLatin1(archive))});
        ASSERT_TRUE(unzip.waitForFinished(30000));
        EXPECT_EQ(unzip.exitCode(), 0) << archive << unzip.readAllStandardOutput().toStdString();
    }
}

// Every command line must end with exit code 2 and "usage:" on stderr. The cases are an unknown
// layout, a missing --out, a customer id with path parts, a missing serve root, an unknown fault,
// a short access-code id and an unknown subcommand.
TEST(GeneratorCommand, BadArgumentsExitWithUsage)
{
    const QStringList cases[] = {
        {QStringLiteral("generate"), QStringLiteral("--out"), QStringLiteral("x"),
         QStringLiteral("--positions"), QStringLiteral("10"), QStringLiteral("--layout"),
         QStringLiteral("24")},
        {QStringLiteral("generate"), QStringLiteral("--positions"), QStringLiteral("10")},
        {QStringLiteral("generate"), QStringLiteral("--discount"), QStringLiteral("5")},
        {QStringLiteral("generate"), QStringLiteral("--customer"), QStringLiteral("../x:y")},
        {QStringLiteral("serve"), QStringLiteral("--root"), QStringLiteral("/nonexistent-folder")},
        {QStringLiteral("serve"), QStringLiteral("--root"), QStringLiteral("/tmp"), QStringLiteral("--fault"),
         QStringLiteral("no-such-fault")},
        {QStringLiteral("access-code"), QStringLiteral("42"), QStringLiteral("secret12")},
        {QStringLiteral("frobnicate")},
    };
    for (const QStringList& args : cases) {
        QProcess p;
        p.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("usage:")) << args.join(' ').toStdString();
    }
}

TEST(GeneratorCommand, UpdateFromAFolderListsItsFiles)
{
    QTemporaryDir installed, out;
    for (const char* name : {"orvik", "renew"}) {
        QFile f(installed.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file's content is its own name, which lets the MD5 check below hash the name
        // directly. The QFile closes at the end of each iteration.
        f.write(name);
    }
    // The empty Data folder must not appear in the list, which keeps the count at two.
    QDir().mkpath(installed.filePath(QStringLiteral("Data")));  // folders are not listed
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"),
            {QStringLiteral("generate"), QStringLiteral("--out"), out.path(), QStringLiteral("--positions"),
             QStringLiteral("5"), QStringLiteral("--layout"), QStringLiteral("22"),
             QStringLiteral("--update-from"), installed.path(), QStringLiteral("--update-time"),
             QStringLiteral("08:30:00")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    auto m = zipMembers(out.filePath(QStringLiteral("ORVIK/DATA/COMMON/UpdateInfo2.zip")));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(m["UpdateInfo2.xml"]));
    const QDomNodeList files = doc.elementsByTagName(QStringLiteral("File"));
    // "renew" is second, so the listing puts "orvik" first.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(1).toElement().attribute(QStringLiteral("FileName")), QStringLiteral("renew"));
    EXPECT_EQ(files.at(1).toElement().attribute(QStringLiteral("MD5HASH")),
              QString::fromLatin1(QCryptographicHash::hash("renew", QCryptographicHash::Md5).toHex()));
    // A file from the folder's root is published under its own name in UPDATE.
    EXPECT_EQ(readFile(out.filePath(QStringLiteral("ORVIK/DATA/COMMON/UPDATE/orvik"))), QByteArray("orvik"));
}
