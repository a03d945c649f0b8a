// The update descriptor as the update manager reads it: its stamp formats, its structure and
// the checks every entry passes before anything is downloaded.
#include "common/Cp1251.h"
#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "update/ProgramFileNames.h"
#include "update/UpdateDescriptor.h"

#include <gtest/gtest.h>

namespace {

// Thirty-two hex digits in mixed case; each case below that holds %1 gets it, so a well-formed
// digest never decides which check fails.
const QString kGoodDigest = QStringLiteral("0123456789abcdef0123456789ABCDEF");

// Builds a whole descriptor (XML declaration, UpdateInfo root with its UpdateURL, then the stamp
// and the files spliced in that order) and converts it to CP1251, so Cyrillic names reach Load in
// the encoding the declaration names.
QByteArray descriptor(const QString& stamp, const QString& files)
{
    return ToCp1251(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                   "<UpdateInfo UpdateURL=\"ORVIK/DATA/COMMON/UPDATE/\">%1%2</UpdateInfo>")
                        .arg(stamp, files));
}

// Wraps a valid stamp around a Files element that holds exactly one File, so any fault reported by
// Files() belongs to record 1.
QByteArray withEntry(const QString& attributes)
{
    return descriptor(QStringLiteral("<LastUpdated Date=\"01.02.2027\" Time=\"13:45:09\"/>"),
                      QStringLiteral("<Files><File %1/></Files>").arg(attributes));
}

// Returns the OrvikError message thrown by work, or an empty string when it throws nothing; any
// other exception is left to gtest.
QString messageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const OrvikError& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

TEST(UpdateDescriptor, StampFormsAreDayMonthYearAndTwentyFourHourTime)
{
    UpdateDescriptor d;
    d.Load(descriptor(QStringLiteral("<LastUpdated Date=\"01.02.2027\" Time=\"23:45:09\"/>"), QString()));
    // Starting at -1 shows that ReadStamp writes both outputs.
    double date = -1, time = -1;
    d.ReadStamp(date, time);
    EXPECT_EQ(DelphiToDate(date), QDate(2027, 2, 1));
    // The time is a fraction of a day: 23:45:09 is 85509 s, so 85509000 ms divided by
    // kMSecsPerDay; the date is read day first, so 01.02 is 1 February.
    EXPECT_EQ(time, (23 * 3600 + 45 * 60 + 9) * 1000.0 / kMSecsPerDay);
}

// The date must be exactly dd.MM.yyyy and a real day; the time must be HH:mm:ss on a 24-hour
// clock, so one-digit days, year-first dates, 31 February, hour 24, an AM/PM suffix and missing
// seconds all fail.
TEST(UpdateDescriptor, BadStampsGiveTheirMessages)
{
    const QString badDate = QStringLiteral(
        "UpdateManager->CheckNeedUpdate: node \"LastUpdated\", attribute \"Date\" not valid date value");
    const QString badTime = QStringLiteral(
        "UpdateManager->CheckNeedUpdate: node \"LastUpdated\", attribute \"Time\" not valid time value");
    const struct {
        const char* name;
        QString stamp;
        QString message;
    } cases[] = {
        {"no LastUpdated", QString(),
         QStringLiteral("UpdateManager->CheckNeedUpdate: Неверный формат файла \"LastUpdated.xml\"\r\n"
                        "Node \"LastUpdated\" not found")},
        {"no Date", QStringLiteral("<LastUpdated Time=\"10:00:00\"/>"), badDate},
        {"year first", QStringLiteral("<LastUpdated Date=\"2027-02-01\" Time=\"10:00:00\"/>"), badDate},
        {"31 February", QStringLiteral("<LastUpdated Date=\"31.02.2027\" Time=\"10:00:00\"/>"), badDate},
        {"one-digit day", QStringLiteral("<LastUpdated Date=\"1.02.2027\" Time=\"10:00:00\"/>"), badDate},
        {"no Time", QStringLiteral("<LastUpdated Date=\"01.02.2027\"/>"), badTime},
        {"hour 24", QStringLiteral("<LastUpdated Date=\"01.02.2027\" Time=\"24:00:00\"/>"), badTime},
        {"twelve-hour", QStringLiteral("<LastUpdated Date=\"01.02.2027\" Time=\"10:00:00 PM\"/>"), badTime},
        {"no seconds", QStringLiteral("<LastUpdated Date=\"01.02.2027\" Time=\"10:00\"/>"), badTime},
    };
    for (const auto& c : cases) {
        UpdateDescriptor d;
        // Each case gets a fresh descriptor with no Files, since ReadStamp reads only LastUpdated.
        d.Load(descriptor(c.stamp, QString()));
        double date = 0, time = 0;
        EXPECT_EQ(messageOf([&] { d.ReadStamp(date, time); }), c.message) << c.name;
    }
}

TEST(UpdateDescriptor, TextThatIsNotXmlReportsWhereTheParserStopped)
{
    UpdateDescriptor d;
    const QString message = messageOf([&] { d.Load("<UpdateInfo>\r\n<Files></UpdateInfo>"); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("UpdateManager: Error load xml data.\r\nErrorCode: ")));
    EXPECT_TRUE(message.contains(QStringLiteral("\r\nLine: 2\r\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\r\nReason: "))) << message.toStdString();
    // A failed Load leaves the descriptor unparsed.
    EXPECT_FALSE(d.Parsed());
}

TEST(UpdateDescriptor, StructureFaults)
{
    UpdateDescriptor noFiles;
    noFiles.Load(
        descriptor(QStringLiteral("<LastUpdated Date=\"01.02.2027\" Time=\"10:00:00\"/>"), QString()));
    // Load accepts a document without Files; the missing branch is reported only when Files() is
    // called.
    EXPECT_EQ(messageOf([&] { noFiles.Files(); }),
              QStringLiteral("UpdateManager: Неверная структура, ветвь UpdateInfo/Files не найдена"));

    UpdateDescriptor empty;
    empty.Load(descriptor(QString(), QStringLiteral("<Files/>")));
    // An empty Files branch has its own message, which quotes the document from <UpdateInfo on, so
    // the empty element itself appears in it.
    const QString message = messageOf([&] { empty.Files(); });
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("UpdateManager: Нет файлов для обновления в ветке:\r\n<UpdateInfo")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("<Files/>")));
}

TEST(UpdateDescriptor, EntriesReadInDocumentOrderWithCyrillicNames)
{
    UpdateDescriptor d;
    d.Load(descriptor(
        QString(),
        QStringLiteral("<Files>"
                       "<File FileName=\"Справка.txt\" Path=\"Документы\\\" MD5HASH=\"%1\" PackName=\"\"/>"
                       "<File FileName=\"orvik\" Path=\"\" MD5HASH=\"%1\" PackName=\"orvik.zip\"/>"
                       "</Files>")
            .arg(kGoodDigest)));
    // Entries keep document order; RelativeName joins Path and FileName with the backslash Path
    // already ends with.
    const std::vector<UpdateFileEntry> entries = d.Files();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].RelativeName(), QStringLiteral("Документы\\Справка.txt"));
    // An empty PackName falls back to FileName; a non-empty one is taken as the package name.
    EXPECT_EQ(entries[0].PackageName(), QStringLiteral("Справка.txt"));
    EXPECT_EQ(entries[1].PackageName(), QStringLiteral("orvik.zip"));
    EXPECT_EQ(d.UpdateURL(), QStringLiteral("ORVIK/DATA/COMMON/UPDATE/"));
}

// A broken or hostile entry ends the run before any download: these names could otherwise
// write outside the program folder or In/.
TEST(UpdateDescriptor, EntriesThatFailTheirChecks)
{
    // Path must be empty or end with a separator and contain no drive, root or parent folder;
    // FileName and PackName must name a single file.
    const struct {
        const char* name;
        QString attributes;
        const char* reason;
    } cases[] = {
        {"no FileName", QStringLiteral("Path=\"\" MD5HASH=\"%1\""), "нет атрибута \"FileName\""},
        {"no Path", QStringLiteral("FileName=\"a\" MD5HASH=\"%1\""), "нет атрибута \"Path\""},
        {"no MD5HASH", QStringLiteral("FileName=\"a\" Path=\"\""), "нет атрибута \"MD5HASH\""},
        {"short digest", QStringLiteral("FileName=\"a\" Path=\"\" MD5HASH=\"0123\""), "MD5HASH"},
        {"digest not hex",
         QStringLiteral("FileName=\"a\" Path=\"\" MD5HASH=\"0123456789abcdef0123456789abcdeg\""), "MD5HASH"},
        {"parent folder in Path", QStringLiteral("FileName=\"a\" Path=\"..\\\" MD5HASH=\"%1\""),
         "недопустимая папка"},
        {"parent folder deeper", QStringLiteral("FileName=\"a\" Path=\"sub/../../\" MD5HASH=\"%1\""),
         "недопустимая папка"},
        {"absolute Path", QStringLiteral("FileName=\"a\" Path=\"/etc/\" MD5HASH=\"%1\""),
         "недопустимая папка"},
        {"drive in Path", QStringLiteral("FileName=\"a\" Path=\"C:\\\" MD5HASH=\"%1\""),
         "недопустимая папка"},
        {"Path without separator", QStringLiteral("FileName=\"a\" Path=\"sub\" MD5HASH=\"%1\""),
         "недопустимая папка"},
        {"FileName with folder", QStringLiteral("FileName=\"../a\" Path=\"\" MD5HASH=\"%1\""),
         "недопустимое имя файла"},
        {"FileName ..", QStringLiteral("FileName=\"..\" Path=\"\" MD5HASH=\"%1\""), "недопустимое имя файла"},
        {"PackName with folder",
         QStringLiteral("FileName=\"a\" Path=\"\" MD5HASH=\"%1\" PackName=\"..\\x.zip\""),
         "недопустимое имя пакета"},
        {"PackName absolute", QStringLiteral("FileName=\"a\" Path=\"\" MD5HASH=\"%1\" PackName=\"/tmp/x\""),
         "недопустимое имя пакета"},
    };
    for (const auto& c : cases) {
        UpdateDescriptor d;
        // Only cases that contain %1 take the good digest, so the two digest cases keep their own
        // short or non-hex value.
        d.Load(withEntry(c.attributes.contains(QLatin1String("%1")) ? c.attributes.arg(kGoodDigest)
                                                                    : c.attributes));
        const QString message = messageOf([&] { d.Files(); });
        // Record 1 because withEntry holds a single entry; the reason is checked as a substring of
        // the rest of the message.
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("UpdateManager: Ошибка в описании обновления, запись 1")))
            << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << c.name << ": " << message.toStdString();
    }
}

// Either slash counts as a separator; a name fails when it is empty, starts at a root or drive,
// has a dot or dot-dot part or an empty part (a//b, a trailing slash), or holds a control
// character such as tab.
TEST(ProgramFileNames, RelativeNamesInsideTheProgramFolder)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"orvikclient", true},
        {"sub/file", true},
        {"sub\\deeper\\file", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\share\\x", false},
        {"C:x", false},
        {"a/../b", false},
        {"..", false},
        {"./a", false},
        {"a//b", false},
        {"a/", false},
        {"name\twith tab", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeRelativeName(QString::fromUtf8(c.name)), c.safe) << c.name;
    // IsSafeFileName refuses any folder part, yet accepts Cyrillic letters.
    EXPECT_FALSE(IsSafeFileName(QStringLiteral("sub/file")));
    EXPECT_TRUE(IsSafeFileName(QStringLiteral("Справка.txt")));
}
