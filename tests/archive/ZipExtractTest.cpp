/*
 * Tests UnZipToFolder on archives built by the Python helper, the zip tool and ZipFilesToArchive.
 * Folders, Unix modes, times and backslash names are restored, and existing files and links are
 * replaced. Unsafe names, link members, links already in the target and damaged archives are
 * refused, with nothing written. The fixture gives each test a temporary root with a Program/
 * target and an outside/ folder holding precious.txt, whose text must never change.
 */
#include "ZipTestHelpers.h"
#include "archive/uZipFiles.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ziptest;

namespace {

class ZipExtract : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        target = root + "Program/";
        outside = root + "outside/";
        QDir().mkpath(outside);
        writeFile(outside + "precious.txt", "precious");
    }

    // Builds an archive under the root from a Python list of members; a nonzero helper exit fails
    // the test, but the path is still returned.
    QString make(const QString& name, const QString& members)
    {
        const QString archive = root + name;
        const ProcessResult r = pythonZip(archive, members);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return archive;
    }

    // Files anywhere under the temporary root whose name contains "evil".
    QStringList evilFiles() const
    {
        QStringList found;
        // Searches the whole root, outside/ included, and counts hidden and system entries, so
        // anything written by an escape is found.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().contains("evil")) found.append(it.filePath());
        }
        return found;
    }

    QTemporaryDir dir;
    QString root;
    QString target;
    QString outside;
};

}  // namespace

TEST_F(ZipExtract, UnpacksFoldersModesAndTimesIntoANewFolder)
{
    // Each tuple is a name, the contents, the method (0 stored, 8 deflated) and a Unix mode or
    // None; 0o100755 marks an executable regular file and 0o040755 a folder.
    const QString archive = make("update.zip", R"([
        ('orvik', b'#!/bin/sh\necho new\n', 8, 0o100755),
        ('readme.txt', b'text', 8, 0o100644),
        ('plain.dat', b'no unix attributes', 8, None),
        ('Data/', b'', 0, 0o040755),
        ('sql/upgrade/ver14.sql', b'select 1', 8, None),
        ('win\\style.txt', b'backslashes', 8, None),
        ('./dot/x.txt', b'dot', 8, None),
    ])");
    ASSERT_EQ(UnZipToFolder(archive, target), 0);
    // Backslashes become folder separators and a leading ./ is dropped, so win\style.txt lands in
    // win/ and ./dot/x.txt lands in dot/.
    EXPECT_EQ(tree(target),
              (QStringList{"Data/", "dot/", "dot/x.txt", "orvik", "plain.dat", "readme.txt", "sql/",
                           "sql/upgrade/", "sql/upgrade/ver14.sql", "win/", "win/style.txt"}));
    EXPECT_EQ(readFile(target + "orvik"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(readFile(target + "win/style.txt"), "backslashes");
    EXPECT_TRUE(QFileInfo(target + "orvik").isExecutable());
    EXPECT_FALSE(QFileInfo(target + "readme.txt").isExecutable());
    EXPECT_EQ(QFileInfo(target + "readme.txt").lastModified(),
              QDateTime(QDate(2010, 12, 5), QTime(13, 14, 16)));
    // Running the extracted script shows that the executable bit came from the stored mode.
    const ProcessResult ran = run(target + "orvik", {});
    EXPECT_EQ(ran.output, "new\n");
}

TEST_F(ZipExtract, ReadsArchivesOfTheZipToolAndOfThisProgram)
{
    writeFile(root + "src/one.txt", "one");
    writeFile(root + "src/two/three.txt", "three");
    ASSERT_EQ(run("zip", {"-q", "-r", root + "tool.zip", "one.txt", "two"}, root + "src").exitCode, 0);
    ASSERT_EQ(UnZipToFolder(root + "tool.zip", target), 0);
    EXPECT_EQ(readFile(target + "two/three.txt"), "three");

    ZipFilesToArchive(root + "own.zip", {root + "src/one.txt", root + "src/two/three.txt"});
    ASSERT_EQ(UnZipToFolder(root + "own.zip", target + "own"), 0);
    EXPECT_EQ(tree(target + "own"), (QStringList{"one.txt", "three.txt"}));
}

TEST_F(ZipExtract, ReplacesExistingFilesAndLinksWithoutTouchingWhatLinksPointTo)
{
    writeFile(target + "renew", "old program");
    // linked.txt starts as a link to the outside file; extraction must replace the link itself, so
    // precious.txt keeps its text.
    ASSERT_TRUE(QFile::link(outside + "precious.txt", target + "linked.txt"));
    const QString archive =
        make("update.zip", "[('renew', b'new program', 8, None), ('linked.txt', b'new', 8, None)]");
    ASSERT_EQ(UnZipToFolder(archive, target), 0);
    EXPECT_EQ(readFile(target + "renew"), "new program");
    EXPECT_FALSE(QFileInfo(target + "linked.txt").isSymLink());
    EXPECT_EQ(readFile(target + "linked.txt"), "new");
    EXPECT_EQ(readFile(outside + "precious.txt"), "precious");
}

TEST_F(ZipExtract, RefusesNamesThatLeaveTheFolderAndLinksAndWritesNothing)
{
    struct Case {
        const char* name;
        QString member;
        int attributes;  // -1: none
    };
    // 0120777 is the Unix mode of a symbolic link; its contents, the path of precious.txt, would
    // become the link target if a link were made.
    const Case cases[] = {
        {"climbs out", "../evil.txt", -1},
        {"climbs out from a subfolder", "sub/../../evil.txt", -1},
        {"climbs out, only to come back", "sub/../evil.txt", -1},
        {"climbs out with backslashes", "..\\evil.txt", -1},
        {"absolute", outside + "evil.txt", -1},
        {"absolute with backslash", "\\evil.txt", -1},
        {"drive letter", "C:/evil.txt", -1},
        {"symbolic link", "evil-link", 0120777},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString attr = c.attributes < 0 ? "None" : QString::number(c.attributes);
        // Backslashes are doubled so that the Python literal keeps each one as a single character
        // in the member name.
        const QString member = QString(c.member).replace("\\", "\\\\");
        // A harmless member first: it must not be written either.
        const QString archive = make(QString("bad%1.zip").arg(n++),
                                     QString("[('good.txt', b'good', 8, None), ('%1', b'%2', 8, %3)]")
                                         .arg(member, outside + "precious.txt", attr));
        // Every case returns code 3, and good.txt is missing as well, so names are checked before
        // anything is written; sub/../evil.txt is refused even though it would resolve inside the
        // target.
        EXPECT_EQ(UnZipToFolder(archive, target), 3);
        EXPECT_TRUE(tree(target).isEmpty()) << tree(target).join(' ').toStdString();
        EXPECT_TRUE(evilFiles().isEmpty()) << evilFiles().join(' ').toStdString();
        EXPECT_EQ(readFile(outside + "precious.txt"), "precious");
    }
}

TEST_F(ZipExtract, LinkAlreadyStandingInTheFolderIsNotFollowed)
{
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(outside.chopped(1), target + "escape"));
    const QString archive = make("update.zip", "[('escape/evil.txt', b'x', 8, None)]");
    EXPECT_EQ(UnZipToFolder(archive, target), 2);
    EXPECT_TRUE(evilFiles().isEmpty()) << evilFiles().join(' ').toStdString();
}

TEST_F(ZipExtract, DamagedOrMissingArchiveChangesNothing)
{
    const QString archive =
        make("damaged.zip", "[('first.txt', b'first', 0, None), ('second.bin', b'A' * 100, 0, None)]");
    QByteArray bytes = readFile(archive);
    const qsizetype at = bytes.indexOf(QByteArray(100, 'A'));
    ASSERT_GT(at, 0);
    // Changing one byte of the stored member keeps the archive readable but breaks that member's
    // checksum, which gives code 2 while first.txt keeps its installed text.
    bytes[at + 10] = 'B';
    writeFile(archive, bytes);
    writeFile(target + "first.txt", "installed");

    EXPECT_EQ(UnZipToFolder(archive, target), 2);
    EXPECT_EQ(tree(target), QStringList{"first.txt"});  // no temporary file left either
    EXPECT_EQ(readFile(target + "first.txt"), "installed");

    // A missing archive gives 9 and a file that is not a zip gives 3, and both leave the target as
    // it was.
    EXPECT_EQ(UnZipToFolder(root + "missing.zip", target), 9);
    writeFile(root + "garbage.zip", "not a zip");
    EXPECT_EQ(UnZipToFolder(root + "garbage.zip", target), 3);
    EXPECT_EQ(tree(target), QStringList{"first.txt"});
}
