/*
 * Drives the price-list export and supplies the per-type extension, save filter, result texts and
 * automatic-export target. ExportPrice first settles the type and file name, then counts the rows
 * and refuses an empty or oversized list. A worker thread then writes through the type's
 * ExportWriter into a hidden partial file beside the target. That file is renamed to the target
 * only when the worker finished without failure or stop. PartialFile owns the temporary path until
 * RenameTo takes it over; otherwise its destructor removes the file.
 */
#include "exchange/uExport.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/datMain.h"
#include "exchange/ExportQuery.h"
#include "exchange/TThreadExport.h"
#include "exchange/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// The file being written, beside its target under a hidden unique name. Removed unless the
// export completes and it is renamed to the target.
class PartialFile {
public:
    // The name is "." plus the target's file name, a dot, a random base-36 number and the
    // extension: target "/out/price.xls" gives e.g. "/out/.price.xls.k3j9a.xls".
    PartialFile(const QString& target, const QString& extension)
    {
        const QFileInfo info(target);
        const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
        // NewOnly makes open fail when the name exists, so another file is never taken over; after
        // 100 failed attempts the target's write error is raised.
        for (int attempt = 0; attempt < 100 && path_.isEmpty(); ++attempt) {
            const QString candidate =
                stem + QString::number(QRandomGenerator::global()->generate(), 36) + extension;
            QFile probe(candidate);
            if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) path_ = candidate;
        }
        if (path_.isEmpty()) RaiseWriteError(target);
    }
    ~PartialFile()
    {
        if (!path_.isEmpty()) QFile::remove(path_);
    }
    const QString& path() const { return path_; }
    void RenameTo(const QString& target)
    {
        // path_ is cleared only after a successful rename; when the rename fails, the destructor
        // still removes the partial file.
        if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
            RaiseWriteError(target);
        path_.clear();
    }

private:
    QString path_;
};

void checkExportType(int exportType)
{
    // Only types with an extension are valid, so the extension table is also the type check.
    if (ExportExtension(exportType).isEmpty())
        throw OrvikError(QStringLiteral("Неверно передан параметр ExportType (%1)").arg(exportType));
}

}  // namespace

QString ExportResultText(int code)
{
    switch (code) {
        case ExportOK:
            return QStringLiteral("Операция успешно завершена");
        case ExportCancelled:
            return QStringLiteral("Операция отменена пользователем");
    }
    // Every other code, ExportUnknownError included, gets the generic text.
    return QStringLiteral("Неизвестная ошибка экспорта");
}

ExportOutcome WaitingExportUi::RunExport(TThreadExport& worker)
{
    // Waits for the worker's end and never reports Cancelled, since there is no window to cancel
    // from.
    worker.start();
    worker.wait();
    return worker.Failed() ? ExportOutcome::Failed : ExportOutcome::Done;
}

QString ExportExtension(int exportType)
{
    switch (exportType) {
        case ExportXls:
            return QStringLiteral(".xls");
        case ExportDbf:
            return QStringLiteral(".dbf");
        case ExportCsv:
            return QStringLiteral(".csv");
        case ExportXlsx:
            return QStringLiteral(".xlsx");
    }
    return {};
}

QString ExportSaveFilter(int exportType)
{
    QString own;
    switch (exportType) {
        case ExportXls:
            own = QStringLiteral("Файлы Excel (*.xls)");
            break;
        case ExportDbf:
            own = QStringLiteral("Файлы DBase (*.dbf)");
            break;
        case ExportCsv:
            own = QStringLiteral("Файлы CSV (*.csv)");
            break;
        case ExportXlsx:
            own = QStringLiteral("Файлы Excel 2007+ (*.xlsx)");
            break;
    }
    // For an unknown type the filter holds only the "all files" entry.
    return own + QStringLiteral(";;Все файлы (*)");
}

QString WithExportExtension(const QString& fileName, int exportType)
{
    const QString extension = ExportExtension(exportType);
    return fileName.endsWith(extension, Qt::CaseSensitive) ? fileName : fileName + extension;
}

int ExportPrice(TdmlMain& dm, ExportUi& ui, int exportType, QString fileName, qint64* rowsWritten)
{
    // The type is checked before anything is asked or deleted: a wrong type must not cost the
    // user the file that is there.
    checkExportType(exportType);
    if (fileName.isEmpty()) {
        const std::optional<QString> chosen = ui.AskExportFileName(exportType);
        if (!chosen || chosen->isEmpty()) return ExportCancelled;
        fileName = WithExportExtension(*chosen, exportType);
    }
    DeleteFileOrFail(fileName, true);

    ExportRowReader reader(dm.tranOrvikClient, ExportFullPriceParam(dm.CurrentFullPrice));
    const qint64 rowCount = reader.Count();
    if (rowCount == 0) throw OrvikError(QStringLiteral("Сначала необходимо принять прайс лист"));
    // The row limit is checked before the partial file exists, so a refused .xls export writes
    // nothing.
    if (exportType == ExportXls && rowCount > XlsWriter::kMaxRows)
        throw OrvikError(XlsTooManyRowsText(rowCount));

    PartialFile partial(fileName, ExportExtension(exportType));
    const std::unique_ptr<ExportWriter> writer = MakeExportWriter(exportType, partial.path());
    TThreadExport worker(reader, *writer, rowCount);
    // Each branch waits for the worker before leaving, because the reader and writer it uses are
    // locals destroyed on return.
    switch (ui.RunExport(worker)) {
        case ExportOutcome::Failed:
            worker.wait();
            throw OrvikError(QStringLiteral("TThreadExport: ") + worker.ErrorText());
        case ExportOutcome::Cancelled:
            worker.RequestStop();
            worker.wait();
            return ExportCancelled;
        case ExportOutcome::Done:
            break;
    }
    // A Done outcome from the interface is checked against the worker itself: a failed worker
    // raises its error, and a stopped one counts as a cancel whose partial file is removed.
    worker.wait();
    if (worker.Failed()) throw OrvikError(QStringLiteral("TThreadExport: ") + worker.ErrorText());
    if (worker.Stopped()) return ExportCancelled;
    partial.RenameTo(fileName);
    // rowsWritten is set only after the rename succeeded.
    if (rowsWritten) *rowsWritten = worker.RowNo();
    return ExportOK;
}

QString AutoExportFileName(TdmlMain& dm)
{
    Query& settings = dm.qrySettings;
    settings.Close();
    settings.Open();
    // Only the low byte of the flag counts: a stored 256 means the automatic export is off.
    if ((settings.FieldByName(QStringLiteral("EXPORTPRICE_USEDEFAULT")).AsInteger() & 0xFF) == 0) return {};
    QString folder = settings.FieldByName(QStringLiteral("EXPORTPRICE_FOLDER")).AsString();
    if (folder.isEmpty()) folder = QDir::homePath();
    // The folder always ends with exactly one added slash before the file name; a folder already
    // ending in "/" gets none.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const int format = settings.FieldByName(QStringLiteral("EXPORTPRICE_FORMAT")).AsInteger();
    return folder + settings.FieldByName(QStringLiteral("EXPORTPRICE_FILENAME")).AsString() +
           ExportExtension(format);
}
