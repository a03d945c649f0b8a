#include "reception/ArchiveImport.h"

#include "archive/uZipFiles.h"
#include "common/Clock.h"
#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "common/WindowCaption.h"
#include "common/uUtils.h"
#include "database/NamedQueries.h"
#include "reception/PriceChanges.h"
#include "reception/PriceImport.h"
#include "reception/ReceiveUi.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/ReferenceLists.h"

#include <QFileInfo>
#include <QLocale>

namespace {

// The room a load may take in the database's folder, per byte of its lists unpacked. A whole new
// list of 30,000 positions (4 MB unpacked) grew the database by 34 MB: the staged rows, the new
// positions with their index entries, and the old versions of the positions it left or changed.
// The engine cannot take back what it wrote when the disk fills half-way through a unit of work:
// the pages written stay in the file without a place in its tables, which the engine's checker
// reports as errors. So a load that may not fit is refused before its first write.
constexpr qint64 kLoadRoomPerUnpackedByte = 12;

void ensureRoomForLoad(const QString& archive, ReceptionDb& db)
{
    const QString folder = db.LocalDatabaseFolder();
    if (folder.isEmpty()) return;  // a server keeps its own disk
    const qint64 unpacked = UnZippedSize(archive);
    const qint64 free = FreeBytesAt(folder);
    if (unpacked < 0 || free < 0) return;  // the load itself says what is wrong
    if (free < unpacked * kLoadRoomPerUnpackedByte)
        throw DiskFullError(DiskFullText(QStringLiteral("Запись в базу данных"), folder));
}

void importSteps(const QString& archive, const TClientConfig* config, bool deleteArchive, ReceiveUi& ui,
                 ReceptionDb& db, QStringList& summary)
{
    if (!QFileInfo(archive).isFile()) throw OrvikError(QStringLiteral("Нет новых документов"));
    ensureRoomForLoad(archive, db);
    db.LockPriceReception();
    AddLogLine(ui, QStringLiteral("\r\nОбработка справочника товаров"));
    LoadDrugList(archive, ui, db);
    AddLogLine(ui, QStringLiteral("\r\nОбработка справочника форм выпуска"));
    LoadOutFormList(archive, ui, db);
    AddLogLine(ui, QStringLiteral("\r\nОбработка справочника производителей"));
    LoadMakerList(archive, ui, db);
    AddLogLine(ui, QStringLiteral("\r\nЗагрузка прайс листа во временную таблицу"));
    const std::optional<int> receive = ReceivePriceData(archive, config, ui, db);
    // Read inside the unit of work: after the commit nothing may fail any more.
    std::optional<PriceReceive> changes;
    if (receive) changes = FindPriceReceive(db.Queries(), *receive);

    const QDateTime priceListDate = Clock::now();
    const TTimeStamp stamp = DateTimeToTimeStamp(DateTimeToDelphi(priceListDate));
    Query& updTime = db.Queries().qrySettingsUpdTime;
    updTime.SetParam(QStringLiteral("Time"), stamp.Time);
    updTime.SetParam(QStringLiteral("Date"), stamp.Date);
    updTime.ExecSQL();

    // The one commit of the import: lists, price list and date become durable together.
    if (db.InTransaction()) db.CommitRetaining();
    // The price list may have grown from nothing: the plans of the next statements are chosen
    // on counts that match it.
    // The price list is already stored: a refresh that fails leaves the older counts and a log
    // line, not a receive reported as failed.
    try {
        db.RefreshIndexStatistics();
    } catch (const std::exception& e) {
        AddLogLine(
            ui, QStringLiteral("\r\nСтатистика индексов не обновлена: %1").arg(QString::fromUtf8(e.what())));
    }

    // Only now: a failed load leaves the archive for inspection and the old date on screen.
    if (deleteArchive) DeleteFileOrFail(archive, false);
    db.SetPriceListDate(priceListDate);
    ui.SetCaption(PriceListCaption(priceListDate));
    summary.append(QStringLiteral("Обновлены справочники и прайс-лист"));
    if (changes) {
        const QString line = PriceChangesSummaryLine(*changes);
        if (!line.isEmpty()) summary.append(line);
    }
}

}  // namespace

void ImportPriceArchive(const QString& archive, const TClientConfig* config, bool deleteArchive,
                        ReceiveUi& ui, ReceptionDb& db, QStringList& summary)
{
    try {
        importSteps(archive, config, deleteArchive, ui, db, summary);
    } catch (...) {
        try {
            db.RollbackRetaining();
        } catch (...) {
            // The load's own error is the one to report.
        }
        throw;
    }
}
