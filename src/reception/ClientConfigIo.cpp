/*
 * Downloads the customer's configuration file into the In folder, reads it into memory, deletes
 * the local copy and parses the bytes. A full disk is raised as DiskFullError, and the download's
 * result codes are turned into OrvikError texts before the file is opened. SaveClientConfig then
 * writes the parsed discount into the settings table and commits it, retaining the transaction.
 */
#include "reception/ClientConfigIo.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/NamedQueries.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/TextFields.h"
#include "transport/uHttpProto.h"

#include <QFile>
#include <cmath>

TClientConfig FetchClientConfig(const TAuthInfo* auth, const THttpConnectInfo& connectInfo, OperationUi& ui)
{
    // Without auth there is no user id to build the file name and server path from.
    if (!auth)
        throw OrvikError(
            QStringLiteral("Структура TAuthInfo не заполнена, возможно не сохранен код доступа"));
    const QString fileName = auth->UserID + QStringLiteral(".cfg");
    AddLogLine(ui, QStringLiteral("Загрузка файла конфигурации ") + fileName + QStringLiteral("\r\n"));

    const QString local = InFolder() + fileName;
    const qint32 result = HTTPGetFileEx(QStringLiteral("ORVIK/DATA/%1/%2").arg(auth->UserID, fileName), local,
                                        connectInfo, auth, &ui);
    // Tested before the switch, so a disk-full result is reported as such and not as a generic
    // failed download.
    if (DownloadDiskFull(result))
        throw DiskFullError(DiskFullText(QStringLiteral("Загрузка файла ") + fileName, InFolder()));
    switch (result) {
        case 0:
            break;
        case 6:
            throw OrvikError(QStringLiteral(
                "Ошибка авторизации. Код доступа указан неверно.\r\nДля получения правильного кода "
                "свяжитесь с Вашим менеджером"));
        case 8:
            throw OrvikError(QStringLiteral("HTTPGetFileEx: Файл не найден ") + fileName +
                             QStringLiteral("\r\nВаш код доступа заблокирован"));
        default:
            throw OrvikError(QStringLiteral("HTTPGetFileEx: Загрузка файла %1 не удалась. ErrorCode = %2")
                                 .arg(fileName)
                                 .arg(result));
    }

    // The file lives in its own scope, so it is closed before DeleteFileOrFail removes it.
    QByteArray bytes;
    {
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            throw OrvikError(
                QStringLiteral("ConfigLoad: Не удалось прочитать конфиг. файл (%1)").arg(fileName));
        bytes = file.readAll();
    }
    // The copy is deleted before parsing, so a file that fails to parse is removed as well.
    DeleteFileOrFail(local, false);
    return ParseClientConfig(SplitTextLines(bytes), fileName);
}

void SaveClientConfig(const TClientConfig& config, QStringList& summary, OperationUi& ui, ReceptionDb& db)
{
    AddLogLine(ui, QStringLiteral("\r\nСохранение конфигурации"));
    Query& settings = db.Queries().qrySettings;
    settings.Close();
    settings.Open();
    // Compared in ten-thousandths: the stored value is a float and may not be exactly the
    // four-decimal number written last time.
    const qint64 stored =
        std::llround(settings.FieldByName(QStringLiteral("CUSTOMERDISCOUNT")).AsFloat() * 10000.0);
    // Example: a stored 5.0 gives 50000, which equals a configured 50000, so only a log line is
    // written. The update below still runs either way.
    if (stored == config.CustomerDiscount)
        AddLogLine(ui, QStringLiteral("Обновление конфигурации не требуется"));
    else
        summary.append(QStringLiteral("Обновлена конфигурация"));
    settings.Close();
    Query& update = db.Queries().qrySettingsUpdDiscount;
    // The parameter is the percent itself: 50000 is passed as 5.0.
    update.SetParam(QStringLiteral("CustomerDiscount"), config.discountPercent());
    update.ExecSQL();
    // CommitRetaining keeps the transaction open for the rest of the receive.
    db.CommitRetaining();
}
