// A zip archive as the program reads it: checked whole, members looked up and read one by one,
// then unpacked into a folder. Nothing may ever appear outside that folder.

#include "FuzzSupport.h"
#include "archive/ZipArchive.h"
#include "archive/uZipFiles.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

// Every path below `root` (links not followed).
QStringList tree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString archive = fuzz::writeScratch(QStringLiteral("a.zip"), data, size);
    const QString folder = fuzz::scratch() + QStringLiteral("/out");
    QDir(folder).removeRecursively();

    (void)UnZipValidate(archive);
    bool found = false;
    (void)UnZipFileExists(archive, QStringLiteral("price.dat"), found);
    QStringList names;
    {
        zipdetail::ZipReader reader;
        if (reader.open(archive, false) == 0) {
            const zip_int64_t n = reader.count();
            for (zip_int64_t i = 0; i < n && i < 64; ++i) names << reader.name(zip_uint64_t(i));
        }
    }
    for (const QString& name : names) {
        QByteArray buffer;
        if (UnZipFileToBuffer(archive, name, buffer) >= 1) {
            QStringList lines;
            (void)UnZipFileToStringList(archive, name, lines);
        }
    }

    (void)UnZipToFolder(archive, folder);
    // Only the archive and the unpacking folder's own tree may exist in the scratch folder.
    for (const QString& path : tree(fuzz::scratch())) {
        if (path == archive) continue;
        if (path != folder && !path.startsWith(folder + QLatin1Char('/'))) __builtin_trap();
        const QFileInfo info(path);
        if (info.isSymLink()) __builtin_trap();
    }
    QDir(folder).removeRecursively();
    return 0;
}
