/*
 * Tests the folder helpers and the file-deletion helpers. ProgramFolder follows ORVIK_HOME,
 * normalized to an absolute path ending in one slash, or falls back to the executable's folder;
 * the data, in and out folders and the database file are named under it. ClearFolder removes only
 * the plain files that match a mask. DeleteFileOrFail either ignores a failed delete or raises
 * OrvikError, depending on its flag. HomeOverride and touch set up the environment and the files
 * these tests need.
 */
#include "TestSupport.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Sets or clears ORVIK_HOME for one test and puts the old value back.
class HomeOverride {
public:
    // A null value unsets ORVIK_HOME for the test; the previous state is captured first in the
    // initializer list.
    explicit HomeOverride(const QByteArray* value)
        : had_(qEnvironmentVariableIsSet("ORVIK_HOME")), old_(qgetenv("ORVIK_HOME"))
    {
        if (value)
            qputenv("ORVIK_HOME", *value);
        else
            qunsetenv("ORVIK_HOME");
    }
    // had_ tells an unset variable from one set to an empty value, so each is restored as it was.
    ~HomeOverride()
    {
        if (had_)
            qputenv("ORVIK_HOME", old_);
        else
            qunsetenv("ORVIK_HOME");
    }

private:
    bool had_;
    QByteArray old_;
};

// Creates missing parent folders first. The ASSERT only ends this helper, not the calling test,
// when the open fails.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each folder is the home path plus its name with a trailing slash, and the database sits in Data.
TEST(ProgramFolder, FollowsOrvikHomeAndNamesTheSubfolders)
{
    testsupport::TempProgramFolder home;
    EXPECT_EQ(ProgramFolder(), home.path());
    EXPECT_EQ(DataFolder(), home.path() + "Data/");
    EXPECT_EQ(InFolder(), home.path() + "In/");
    EXPECT_EQ(OutFolder(), home.path() + "Out/");
    EXPECT_EQ(DatabaseFileName(), home.path() + "Data/DB.gdb");
}

// A home given with a trailing slash, and a home given as a name relative to the working
// directory, must both give the same absolute path with a single trailing slash.
TEST(ProgramFolder, RelativeOrSlashEndedHomeBecomesAbsoluteWithOneSlash)
{
    const QTemporaryDir dir;
    const QString expected = QFileInfo(dir.path()).absoluteFilePath() + "/";
    const QByteArray withSlash = QFile::encodeName(dir.path() + "/");
    {
        HomeOverride home(&withSlash);
        EXPECT_EQ(ProgramFolder(), expected);
    }
    const QString savedCwd = QDir::currentPath();
    // Working from the parent makes the bare folder name a valid relative path; the old directory
    // is put back at the end.
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(dir.path()).absolutePath()));
    const QByteArray relative = QFile::encodeName(QFileInfo(dir.path()).fileName());
    {
        HomeOverride home(&relative);
        EXPECT_EQ(ProgramFolder(), expected);
        EXPECT_TRUE(QFileInfo(DatabaseFileName()).isAbsolute());
    }
    QDir::setCurrent(savedCwd);
}

TEST(ProgramFolder, WithoutHomeIsTheExecutablesFolder)
{
    HomeOverride home(nullptr);
    // /proc/self/exe links to the running test binary, so this case depends on Linux's proc
    // filesystem.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    EXPECT_EQ(ProgramFolder(), QFileInfo(exe).absolutePath() + "/");
    EXPECT_TRUE(ProgramFolder().endsWith('/'));
}

// Builds a folder with plain, hidden and extension-less files, a subfolder, a folder named like a
// match, a read-only file, and a symlink pointing outside the folder.
class ClearFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/work/";
        outside = dir.path() + "/outside.txt";
        touch(outside, "keep me");
        touch(root + "a.txt");
        touch(root + "noext");
        touch(root + "old.back");
        touch(root + "UPPER.BACK");
        touch(root + "a.back.txt");
        touch(root + ".hidden");
        touch(root + ".hidden.back");
        touch(root + "sub/inner.txt");
        touch(root + "sub.back/inner.back");
        touch(root + "readonly.back");
        // Mode 0444 makes the file read-only, so the mask test shows such files are still removed.
        ASSERT_EQ(::chmod(QFile::encodeName(root + "readonly.back").constData(), 0444), 0);
        // The link's name matches both masks; the tests expect the link to stay and its target
        // outside to keep its contents.
        ASSERT_TRUE(QFile::link(outside, root + "link.back"));
    }

    QStringList remaining() const
    {
        // Hidden and system entries are listed too, sorted by name, so leftovers such as .hidden
        // are visible in the comparison.
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
    }

    QTemporaryDir dir;
    QString root;
    QString outside;
};

TEST_F(ClearFolderTest, StarDotStarDeletesEveryPlainFileOnly)
{
    ClearFolder(root, "*.*");
    // "*.*" also takes names without a dot, such as noext. Hidden files, the symlink and the
    // subfolders are kept, and so are the subfolders' contents.
    EXPECT_EQ(remaining(), (QStringList{".hidden", ".hidden.back", "link.back", "sub", "sub.back"}));
    EXPECT_TRUE(QFile::exists(root + "sub/inner.txt"));
    EXPECT_TRUE(QFile::exists(root + "sub.back/inner.back"));
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
}

TEST_F(ClearFolderTest, MaskSelectsByExtensionIgnoringCaseAndTakesReadOnlyFiles)
{
    // Extension matching ignores case, so UPPER.BACK goes. a.back.txt stays because its extension
    // is txt, and .hidden.back and the sub.back folder stay as well.
    ClearFolder(root.chopped(1), "*.back");  // no trailing slash: one is added
    EXPECT_EQ(remaining(), (QStringList{".hidden", ".hidden.back", "a.back.txt", "a.txt", "link.back",
                                        "noext", "sub", "sub.back"}));
}

TEST(ClearFolder, MissingFolderRaisesNothing)
{
    const QTemporaryDir dir;
    EXPECT_NO_THROW(ClearFolder(dir.path() + "/nothing-here", "*.*"));
}

TEST(ClearFolder, UndeletableFileIsSkippedSilently)
{
    // Files of /proc cannot be deleted, not even by root: the one reliable undeletable file.
    EXPECT_NO_THROW(ClearFolder("/proc/self", "status"));
    // The file still exists afterwards, which shows the failure was skipped and not hidden by a
    // successful delete.
    EXPECT_TRUE(QFile::exists("/proc/self/status"));
}

TEST(DeleteFileOrFail, DeletesAnExistingFileAndIgnoresAMissingOne)
{
    const QTemporaryDir dir;
    const QString file = dir.path() + "/f.txt";
    touch(file);
    EXPECT_NO_THROW(DeleteFileOrFail(file, true));
    EXPECT_FALSE(QFile::exists(file));
    // A second call on a now-missing file must not raise, even with the raising flag set.
    EXPECT_NO_THROW(DeleteFileOrFail(file, true));
}

TEST(DeleteFileOrFail, UndeletableEntryRaisesTheMessageOnlyWhenAsked)
{
    const QTemporaryDir dir;
    // The folder has a non-ASCII name, so the exact error text below also checks that the path is
    // carried through unchanged.
    const QString folder = dir.path() + "/Такая папка";  // a folder cannot be deleted as a file
    touch(folder + "/inside.txt");
    EXPECT_NO_THROW(DeleteFileOrFail(folder, false));
    try {
        DeleteFileOrFail(folder, true);
        FAIL() << "no error raised";
    } catch (const OrvikError& e) {
        // The message is the fixed text, a CR LF pair, then the path as given.
        EXPECT_EQ(e.message(), QStringLiteral("Невозможно удалить файл:\r\n") + folder);
    }
    EXPECT_TRUE(QFile::exists(folder + "/inside.txt"));
}
