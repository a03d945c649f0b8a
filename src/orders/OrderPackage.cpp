/*
 * Builds an order package: the three member records are written into Out/, packed into the
 * archive, and then removed again. MemberFiles owns the member paths from before the first file is
 * created, so its destructor deletes them both after the zip and when any step throws. Each member
 * is opened through createFile and checked after writing. A failure on a full disk becomes one
 * DiskFullError text; any other failure becomes an OrvikError. PackagePriceListDate turns the
 * stored day number and milliseconds into the date value that goes into info.dat.
 */
#include "orders/OrderPackage.h"

#include "archive/uZipFiles.h"
#include "common/DelphiDate.h"
#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

namespace {

void logLine(OperationUi* ui, const QString& line)
{
    // `ui` is optional (WriteOrderPackage accepts null), so without it log lines are dropped.
    if (ui) ui->AddLogLine(line);
}

// Creates (or truncates) a member file; a failure is the platform's own "cannot create" error.
void createFile(QFile& file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The full-disk check comes first, so a full disk gives the same text here as in
        // raiseMemberWriteFailure instead of the platform message.
        if (DiskFullAt(file.fileName()))
            throw DiskFullError(DiskFullText(QStringLiteral("Формирование файла заказа"),
                                             QFileInfo(file.fileName()).absolutePath()));
        throw OrvikError(QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    }
}

// A member file that could not be written: the one text of a full disk when that is why.
[[noreturn]] void raiseMemberWriteFailure(const QString& path, const char* text)
{
    if (DiskFullAt(path))
        throw DiskFullError(
            DiskFullText(QStringLiteral("Формирование файла заказа"), QFileInfo(path).absolutePath()));
    throw OrvikError(QString::fromUtf8(text));
}

// The member files are removed whatever happens, so that Out/ never keeps a stale package part.
struct MemberFiles {
    QStringList paths;
    ~MemberFiles()
    {
        // Return values are ignored, so a path that was never created, or cannot be removed, does
        // not stop the remaining removals.
        for (const QString& p : paths) QFile::remove(p);
    }
};

}  // namespace

QString EmptyOrderPackageText()
{
    return QStringLiteral("Невозможно сформировать файл т.к. заказ не содержит ниодной позиции");
}

double PackagePriceListDate(const QVariant& lastUpdateDate, const QVariant& lastUpdateTime)
{
    // Null, zero and negative day numbers all mean that no price-list date has been received yet,
    // and the send is stopped with a clear message.
    const int day = lastUpdateDate.isNull() ? 0 : lastUpdateDate.toInt();
    if (day <= 0)
        throw OrvikError(
            QStringLiteral("Невозможно сформировать файл заказа: в базе нет даты прайс-листа.\r\nПолучите "
                           "прайс-лист и повторите "
                           "отправку."));
    // A missing time of day is passed as 0 milliseconds.
    const int ms = lastUpdateTime.isNull() ? 0 : lastUpdateTime.toInt();
    return TimeStampToDateTime(day, ms);
}

void WriteOrderPackage(const QString& archivePath, const OrderPackageData& data, OperationUi* ui)
{
    // Checked before anything is deleted, so an empty order leaves an existing archive at
    // `archivePath` in place.
    if (data.Items.isEmpty()) throw OrvikError(EmptyOrderPackageText());

    DeleteFileOrFail(archivePath, true);

    const QString out = OutFolder();
    QDir().mkpath(out);
    // The paths are registered before any file exists, so a throw from any later step, including
    // ZipFilesToArchive, still clears Out/.
    MemberFiles members;
    members.paths = {out + QLatin1String(kOrderHeaderFile), out + QLatin1String(kOrderItemsFile),
                     out + QLatin1String(kPackageInfoFile)};

    {
        QFile file(members.paths[0]);
        createFile(file);
        // write returns -1 on error, and the check `< 1` also rejects a write of zero bytes. flush
        // is checked so that a buffered failure surfaces here rather than silently when the file
        // closes.
        if (file.write(OrderHeaderBytes(data.Header)) < 1 || !file.flush())
            raiseMemberWriteFailure(file.fileName(),
                                    "Не удается произвести запись в файл:\r\nOut\\Order.ord");
    }
    logLine(ui, QStringLiteral("Сформирована шапка накладной"));

    {
        QFile file(members.paths[1]);
        createFile(file);
        // One 64-byte record per item with no header; every record is checked on its own.
        for (const TOrderFileItem& item : data.Items) {
            if (file.write(OrderItemBytes(item)) < 1)
                raiseMemberWriteFailure(file.fileName(),
                                        "Не удается произвести запись в файл:\r\nOut\\OrderItems.oim");
        }
        if (!file.flush())
            raiseMemberWriteFailure(file.fileName(),
                                    "Не удается произвести запись в файл:\r\nOut\\OrderItems.oim");
    }
    logLine(ui, QStringLiteral("Сформировано содержимое накладной"));

    {
        DeleteFileOrFail(members.paths[2], true);
        QFile file(members.paths[2]);
        createFile(file);
        // A short info.dat would be refused by the server; say so here rather than after the upload.
        if (file.write(PackageInfoBytes(data.Info)) != kPackageInfoSize || !file.flush())
            raiseMemberWriteFailure(file.fileName(), "Не удается произвести запись в файл:\r\nOut\\info.dat");
    }

    // Each QFile was closed when its block ended, so the archiver reads complete files in header,
    // items, info order.
    ZipFilesToArchive(archivePath, members.paths);
}
