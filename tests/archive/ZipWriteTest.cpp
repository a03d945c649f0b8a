/*
 * Tests ZipFilesToArchive by writing five source files of different kinds into a temporary folder,
 * archiving them into Out/ord.zip, and reading the result back with UnZipFileToBuffer and
 * UnZipFileExists, Info-ZIP's `unzip -t` and Python's zipfile. SetUp runs before each test, and
 * `files` and `contents` are parallel lists indexed together. The failure cases expect an
 * OrvikError whose message starts with a fixed prefix followed by the archive path. They also
 * expect any earlier archive to keep its bytes and nothing else to be left in Out/.
 */
#include "ZipTestHelpers.h"
#include "archive/uZipFiles.h"
#include "common/OrvikError.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

class ZipWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing '/' lets every later path be built by plain concatenation.
        root = dir.path() + "/";
        QDir().mkpath(root + "Out");
        QByteArray header(64, '\0');
        header[0] = 7;
        QByteArray items;
        // 4000 lines built from only 37 distinct numbers give long, repetitive text that includes
        // non-ASCII bytes and CRLF endings.
        for (int i = 0; i < 4000; ++i)
            items += "item " + QByteArray::number(i % 37) + " \xcf\xf0\xe8\xec\xe5\xf0\r\n";
        QByteArray noise(5000, '\0');
        // The fixed seed gives the same noise on every run. Random bytes hardly compress, so the
        // level-9 size check also covers incompressible data.
        QRandomGenerator rng(42);
        for (char& c : noise) c = char(rng.bounded(256));
        files = {root + "a/Order.ord", root + "b/OrderItems.oim", root + "info.dat", root + "noise.bin",
                 root + "empty.txt"};
        // empty.txt is a zero-length member; the Python check skips the deflate comparison for
        // empty data.
        contents = {header, items, "3,5\r\n", noise, ""};
        // writeFile creates the a/ and b/ parent folders before writing.
        for (int i = 0; i < files.size(); ++i) writeFile(files[i], contents[i]);
        archive = root + "Out/ord.zip";
    }

    // Everything left in Out/ besides the archive: a failed write must leave nothing.
    QStringList leftovers() const
    {
        QStringList names = tree(root + "Out");
        // removeAll matches whole entries, so anything under a subfolder of Out/ still counts as a
        // leftover.
        names.removeAll("ord.zip");
        return names;
    }

    QTemporaryDir dir;
    QString root;
    QStringList files;
    QList<QByteArray> contents;
    QString archive;
};

}  // namespace

TEST_F(ZipWrite, MembersCarryBareNamesInListOrderAndReadBackHereAndByOtherTools)
{
    ZipFilesToArchive(archive, files);

    for (int i = 0; i < files.size(); ++i) {
        QByteArray back;
        // Members are looked up by bare file name, because the a/ and b/ folders are not stored.
        // Any return of 1 or more is accepted.
        EXPECT_GE(UnZipFileToBuffer(archive, QFileInfo(files[i]).fileName(), back), 1);
        EXPECT_EQ(back, contents[i]) << files[i].toStdString();
    }

    const ProcessResult test = run("unzip", {"-t", archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();

    // Python checks the names, the order, the bytes and that deflate ran at level 9
    // (the stored size equals what zlib makes of the data at level 9).
    const ProcessResult py = python(R"(
import sys, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
names = [i.filename for i in z.infolist()]
assert names == ['Order.ord', 'OrderItems.oim', 'info.dat', 'noise.bin', 'empty.txt'], names
for info, path in zip(z.infolist(), sys.argv[2:]):
    data = open(path, 'rb').read()
    assert z.read(info) == data, info.filename
    if data:
        assert info.compress_type == zipfile.ZIP_DEFLATED, info.filename
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        level9 = len(c.compress(data) + c.flush())
        assert info.compress_size == level9, (info.filename, info.compress_size, level9)
print('ok')
)",
                                    QStringList{archive} + files);
    EXPECT_EQ(py.exitCode, 0) << py.output.toStdString();
}

TEST_F(ZipWrite, ReplacesAnArchiveThatAlreadyStandsThere)
{
    // Python first writes an archive holding only old.txt, deflated (method 8), at the same path.
    ASSERT_EQ(pythonZip(archive, "[('old.txt', b'old', 8, None)]").exitCode, 0);
    ZipFilesToArchive(archive, {files[2]});
    // found starts true, so the next check proves that UnZipFileExists sets it to false.
    bool found = true;
    EXPECT_EQ(UnZipFileExists(archive, "old.txt", found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(UnZipFileExists(archive, "info.dat", found), 0);
    EXPECT_TRUE(found);
}

TEST_F(ZipWrite, CyrillicFileNameIsStoredSoOtherToolsReadIt)
{
    const QString name = root + QStringLiteral("накладная.txt");
    writeFile(name, "x");
    ZipFilesToArchive(archive, {name});
    const ProcessResult py =
        python("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist()[0])", {archive});
    EXPECT_EQ(QString::fromUtf8(py.output).trimmed(), QStringLiteral("накладная.txt"));
    bool found = false;
    // An upper-case Cyrillic lookup must still find the member, so the name match ignores case
    // beyond ASCII.
    EXPECT_EQ(UnZipFileExists(archive, QStringLiteral("НАКЛАДНАЯ.TXT"), found), 0);
    EXPECT_TRUE(found);
}

TEST_F(ZipWrite, BlankArchivePathOrEmptyListWritesNothingAndRaisesNothing)
{
    EXPECT_NO_THROW(ZipFilesToArchive("   ", files));
    EXPECT_NO_THROW(ZipFilesToArchive("", files));
    EXPECT_NO_THROW(ZipFilesToArchive(archive, {}));
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(tree(root + "Out").isEmpty());
}

TEST_F(ZipWrite, FailureRaisesTheArchiveNameAndLeavesThePreviousArchiveAlone)
{
    // A folder that carries the archive's name, so writing an archive there must fail.
    QDir().mkpath(root + "Out/is-a-folder.zip");
    // other/Order.ord has the same bare name as files[0], which produces a duplicate member name.
    writeFile(root + "other/Order.ord", "second of the same name");
    struct Case {
        const char* name;
        QString archive;
        QStringList files;
        bool previousArchive;  // an archive from before stands at the path
    };
    const Case cases[] = {
        {"archive folder missing", root + "Out/missing/ord.zip", files, false},
        {"archive path is a folder", root + "Out/is-a-folder.zip", files, false},
        {"source file missing", archive, {files[0], root + "gone.txt"}, true},
        {"two files with one bare name", archive, {files[0], root + "other/Order.ord"}, true},
        {"source is a folder", archive, {root + "a"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-member archive is written first, so the failed write can be compared with these
        // bytes.
        if (c.previousArchive) ZipFilesToArchive(archive, {files[2]});
        const QByteArray before = readFile(archive);
        try {
            ZipFilesToArchive(c.archive, c.files);
            ADD_FAILURE() << "no error raised";
        } catch (const OrvikError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удается записать архив:\r\n") + c.archive))
                << e.what();
        }
        if (c.previousArchive) {
            EXPECT_EQ(readFile(archive), before);
        }
        QStringList left = leftovers();
        // is-a-folder.zip/ is the folder this test created, not a leftover of the failed write.
        left.removeAll("is-a-folder.zip/");
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}
