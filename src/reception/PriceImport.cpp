#include "reception/PriceImport.h"

#include "archive/uZipFiles.h"
#include "common/Clock.h"
#include "common/OrvikError.h"
#include "database/NamedQueries.h"
#include "reception/DotProgress.h"
#include "reception/PriceChanges.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/StagingWriter.h"
#include "reception/TPriceList.h"

#include <QFileInfo>

namespace {

void clearStaging(ReceptionDb& db)
{
    db.Queries().qryClearTmpPrice.ExecSQL();
    db.Queries().qryGenTmpInvItemsSetZero.ExecSQL();
}

int readVersion(const QString& archive)
{
    const QString archiveName = QFileInfo(archive).fileName();
    bool found = false;
    if (UnZipFileExists(archive, QStringLiteral("info.dat"), found) != 0)
        throw OrvikError(
            QStringLiteral("UnZipFileExists: При поиске файла \"info.dat\" в архиве \"%1\" произошли ошибки")
                .arg(archiveName));
    if (!found) return 20;
    QByteArray info;
    if (UnZipFileToBuffer(archive, QStringLiteral("info.dat"), info) < 1)
        throw OrvikError(
            QStringLiteral(
                "UnZipFileToStream: При распаковке файла \"info.dat\" из архива \"%1\" произошли ошибки")
                .arg(archiveName));
    return PriceVersionFromInfo(info);
}

}  // namespace

void LoadPriceData(const QString& archive, const TClientConfig* config, OperationUi& ui, ReceptionDb& db)
{
    AddLogLine(ui, QStringLiteral(" - подготовка таблицы для импорта: "));
    clearStaging(db);
    AppendToLastLogLine(ui, kLogOk);

    const PriceFormat format = PriceFormatForVersion(readVersion(archive));
    // Layouts C and D price a capped position at CostCapR / (1 - discount / 100): a discount of
    // 100 leaves no price to compute, so such a configuration cannot load them.
    if (config && config->CustomerDiscount == 100 * 10000 &&
        (format.layout == PriceLayout::C || format.layout == PriceLayout::D))
        throw OrvikError(
            QStringLiteral("Ошибка в данных файла \"price.dat\": при скидке клиента 100% цены не могут "
                           "быть рассчитаны"));

    AddLogLine(ui, QStringLiteral(" - извлечение из архива: "));
    QByteArray data;
    if (UnZipFileToBuffer(archive, QStringLiteral("price.dat"), data) < 1)
        throw OrvikError(
            QStringLiteral(
                "UnZipFileToStream: При распаковке файла \"price.dat\" из архива \"%1\" произошли ошибки")
                .arg(QFileInfo(archive).fileName()));
    AppendToLastLogLine(ui, kLogOk);
    if (data.isEmpty()) throw OrvikError(QStringLiteral("Список с ценами и остатками пуст \"price.dat\""));

    // The row loop writes to the panel directly and gives the window no time.
    ui.AddLogLine(QStringLiteral(" - чтение данных из файла:"));
    ui.AddLogLine(QString());
    {
        StagingWriter writer(db.Queries().qryTmpPriceInsert);
        DotProgress progress(ui);
        const char* const base = data.constData();
        const qint64 size = data.size();
        TPriceList record;
        qint64 recordNo = 0;
        for (qint64 offset = 0; offset + format.recordSize <= size; offset += format.recordSize) {
            ++recordNo;
            DecodePriceRecord(format.layout, base + offset, recordNo, record);
            writer.write(WritePriceRow(format.layout, record, config, recordNo));
            progress.bytesRead(offset + format.recordSize);
        }
        writer.flush();
    }
    ui.AddLogLine(QString());
    data = QByteArray();

    if (format.version == 20) db.Queries().qryTmpPriceUpdLifeDrug.ExecSQL();
}

std::optional<int> MergePriceData(OperationUi& ui, ReceptionDb& db, bool recordChanges)
{
    AddLogLine(ui, QStringLiteral("Загрузка прайс листа в основную таблицу:"));
    const std::optional<int> receive =
        recordChanges ? RecordPriceChanges(db, Clock::now()) : std::optional<int>();
    db.Queries().SP_PRICEIMPORT.ExecSQL();
    if (receive) CompletePriceChanges(db, *receive);
    db.PlaceTitles();
    AppendToLastLogLine(ui, QStringLiteral(" OK"));
    clearStaging(db);
    return receive;
}
