#include "reception/ReceiveOperation.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/Query.h"
#include "reception/ArchiveImport.h"
#include "reception/ClientConfigIo.h"
#include "reception/ReceiveUi.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionHooks.h"
#include "reception/ReceptionLog.h"
#include "transport/uHttpProto.h"

#include <QDateTime>

namespace {

const QString kInterrupted = QStringLiteral("Прием данных прерван из-за ошибки");
const QString kArchiveName = QStringLiteral("data2.zip");

QString messageOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const OrvikError*>(&e)) return own->message();
    return QString::fromLocal8Bit(e.what());
}

const THttpConnectInfo& connectInfo()
{
    static const THttpConnectInfo direct;
    return ConnectInfo ? *ConnectInfo : direct;
}

Query& reopenSettings(ReceptionDb& db)
{
    Query& settings = db.query(QStringLiteral("qrySettings"));
    settings.Close();
    settings.Open();
    return settings;
}

}  // namespace

ReceiveOperation::ReceiveOperation(ReceptionDb& db, ReceiveUi& ui, ModemLink& modem, UpdateCheckHook& updates,
                                   AutoExportHook& autoExport)
    : db_(db), ui_(ui), modem_(modem), updates_(updates), autoExport_(autoExport)
{
}

void ReceiveOperation::hangUpIfConnected()
{
    if (modem_.RasConnected()) modem_.ModemHangUp();
}

bool ReceiveOperation::checkForUpdates()
{
    AddLogLine(ui_, QStringLiteral("Поиск обновлений программы:"));
    Query& settings = reopenSettings(db_);
    const UpdateCheckResult check =
        updates_.CheckForUpdates(connectInfo(), settings.FieldByName(QStringLiteral("EXEDATE")).AsDate(),
                                 settings.FieldByName(QStringLiteral("EXETIME")).AsTime());
    if (check.filesFetched) {
        hangUpIfConnected();
        ui_.Ask(QStringLiteral("Чтобы обновления вступили в силу, будет выполнен перезапуск программы."),
                QStringLiteral("Информация"), mbOK, MsgIcon::Information);
        updates_.RunRenewal(QDateTime(check.newestExeDate, check.newestExeTime));
        restartRequested_ = true;
        ui_.CloseForRenewal();
        return false;
    }
    AddLogLine(ui_, QStringLiteral("  Нет доступных обновлений"));
    if (check.newestExeDate.isValid() && check.newestExeDate > QDate(1899, 12, 30)) {
        Query& upd = db_.query(QStringLiteral("qrySettingsUpdExeTime"));
        upd.SetParam(QStringLiteral("ExeDate"), check.newestExeDate);
        upd.SetParam(QStringLiteral("ExeTime"),
                     check.newestExeTime.isValid() ? check.newestExeTime : QTime(0, 0));
        upd.ExecSQL();
        db_.CommitRetaining();
        reopenSettings(db_);
    }
    Query& current = db_.query(QStringLiteral("qrySettings"));
    QDate exeDate = current.FieldByName(QStringLiteral("EXEDATE")).AsDate();
    QTime exeTime = current.FieldByName(QStringLiteral("EXETIME")).AsTime();
    if (!exeDate.isValid()) exeDate = QDate(1899, 12, 30);
    if (!exeTime.isValid()) exeTime = QTime(0, 0);
    AddLogLine(ui_, QStringLiteral("  Последнее обновление: ") +
                        exeDate.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                        exeTime.toString(QStringLiteral("hh:mm:ss")));
    AddLogLine(ui_, QStringLiteral("Проверка обновлений завершена"));
    return true;
}

bool ReceiveOperation::connectAndCheckUpdates()
{
    try {
        modem_.ModemConnect();
        if (modem_.RasResult() > 0)
            throw OrvikError(QStringLiteral("Не удалось установить соединение по модему"));
        AddLogLine(ui_, QStringLiteral("Подключаемся к серверу...\r\n"));

        if (!updates_.CheckAvailable()) return true;  // nothing ran, nothing to say
        return checkForUpdates();
    } catch (const std::exception& e) {
        AddLogLine(ui_, QStringLiteral(">\r\n") + messageOf(e) + QStringLiteral("\r\n>"));
        ui_.EnableConClose(true);
        if (modem_.RasStop()) ui_.EnableRasConBreak(true);
        hangUpIfConnected();
        throw OrvikError(kInterrupted);
    }
}

bool ReceiveOperation::personalMode()
{
    try {
        Query& settings = reopenSettings(db_);
        return settings.FieldByName(QStringLiteral("CLIENT_CODE")).AsString().trimmed().size() > 10;
    } catch (const std::exception& e) {
        const QString message = messageOf(e);
        AddLogLine(ui_, message);
        ui_.EnableConClose(true);
        ui_.EnableRasConBreak(false);
        hangUpIfConnected();
        throw OrvikError(message);
    }
}

void ReceiveOperation::Run()
{
    // Preparation.
    ui_.EnableConReceive(false);
    ui_.EnableConClose(false);
    ui_.ClearLog();
    summary_.clear();
    restartRequested_ = false;

    if (!connectAndCheckUpdates()) return;

    const bool personal = personalMode();
    AddLogLine(ui_, QStringLiteral("----------------------\r\n"));

    // Private files: the configuration and the archive.
    TClientConfig config;
    bool privateFailed = false;
    try {
        EnsureProgramFolders();  // the downloads land in In/, which a fresh folder lacks
        if (personal) config = FetchClientConfig(AuthInfo.get(), connectInfo(), ui_);
        AddLogLine(ui_, QString());
        AddLogLine(ui_, QStringLiteral("Загрузка прайс листа\r\n"));
        QString remote = QStringLiteral("ORVIK/DATA/COMMON/") + kArchiveName;
        const TAuthInfo* credentials = nullptr;
        if (config.PersonalPrice == 1 && AuthInfo) {
            remote = QStringLiteral("ORVIK/DATA/%1/%2").arg(AuthInfo->UserID, kArchiveName);
            credentials = AuthInfo.get();
        }
        const qint32 result =
            HTTPGetFileEx(remote, InFolder() + kArchiveName, connectInfo(), credentials, &ui_);
        if (result != 0)
            throw OrvikError(QStringLiteral("HTTPGetFileEx: Загрузка файла %1 не удалась. ErrorCode = %2")
                                 .arg(kArchiveName)
                                 .arg(result));
    } catch (const std::exception& e) {
        AddLogLine(ui_, messageOf(e));
        ui_.EnableConClose(true);
        hangUpIfConnected();
        privateFailed = true;
    }
    AddLogLine(ui_, QString());
    AddLogLine(ui_, privateFailed ? QStringLiteral("Прием частных файлов завершен с ошибками")
                                  : QStringLiteral("Прием частных файлов завершен"));
    if (privateFailed) throw OrvikError(kInterrupted);
    if (modem_.RasConnected()) {
        modem_.ModemHangUp();
        AddLogLine(ui_, QStringLiteral("Модемное соединение разорвано"));
    }

    // Import.
    try {
        ImportPriceArchive(InFolder() + kArchiveName, personal ? &config : nullptr, true, ui_, db_, summary_);
    } catch (const std::exception& e) {
        const QString message = messageOf(e);
        AddLogLine(ui_, QStringLiteral("\r\nPriceImport: ") + message);
        hangUpIfConnected();
        ui_.EnableConClose(true);
        throw OrvikError(message);
    }

    // Configuration save.
    try {
        if (personal)
            SaveClientConfig(config, summary_, ui_, db_);
        else
            AddLogLine(ui_, QStringLiteral("\r\nКонфигурация не обновлена"));
    } catch (const std::exception& e) {
        const QString message = messageOf(e);
        AddLogLine(ui_, QStringLiteral("SaveConfig: ") + message);
        hangUpIfConnected();
        ui_.EnableConClose(true);
        throw OrvikError(message);
    }

    // Automatic export: its failure is reported, the receive still counts as finished.
    try {
        Query& settings = reopenSettings(db_);
        const int useDefault = settings.FieldByName(QStringLiteral("EXPORTPRICE_USEDEFAULT")).AsInteger();
        if ((useDefault & 0xFF) != 0 && autoExport_.ExportAvailable()) {
            const int format = settings.FieldByName(QStringLiteral("EXPORTPRICE_FORMAT")).AsInteger();
            AddLogLine(ui_, QString());
            AddLogLine(ui_, QStringLiteral("Автоматический экспорт прайс-листа"));
            const int result = autoExport_.ExportPrice(format, autoExport_.DefaultExportPath());
            if (result == 0) {
                AppendToLastLogLine(ui_, QStringLiteral(" ...OK"));
                summary_.append(QStringLiteral("Автоматически экспортирован прайс-лист"));
            } else {
                AddLogLine(ui_,
                           QStringLiteral("Результат экспорта: ") + autoExport_.ExportResultText(result));
            }
        }
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Ошибка автоэкспорта прайса: ") + messageOf(e);
        AddLogLine(ui_, text);
        summary_.append(text);
    }

    // Finish.
    QString text = QStringLiteral("Прием данных завершен:");
    for (const QString& line : summary_) text += QStringLiteral("\n\r- ") + line;
    ui_.Ask(text, QStringLiteral("Информация"), mbOK, MsgIcon::Information);
    ui_.ReopenCurrentOrder();
    hangUpIfConnected();
    ui_.EnableConReceive(true);
    ui_.EnableConClose(true);
}
