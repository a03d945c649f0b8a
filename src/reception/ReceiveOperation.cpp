/*
 * Runs one data receive from start to end. prepare resets the window and the summary. Then the
 * modem connects and updates may be checked, the settings decide personal mode, and the
 * configuration and price archive are downloaded. The line is hung up, and the archive is
 * imported, the configuration saved and the price list exported. Each step that can raise runs
 * through stopOnFailure with a ReceiveStopRule, which shapes the log and buttons, hangs up and
 * raises OrvikError. summary_ gathers lines from the import, the configuration save and the
 * export, and finish shows them.
 */
#include "reception/ReceiveOperation.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/NamedQueries.h"
#include "reception/ArchiveImport.h"
#include "reception/ClientConfigIo.h"
#include "reception/ReceiveUi.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionHooks.h"
#include "reception/ReceptionLog.h"
#include "transport/uHttpProto.h"

#include <QDateTime>

namespace {

// Raised instead of the cause when a rule sets `interrupted`, so the caller sees one fixed message
// for the connection and private-file steps.
const QString kInterrupted = QStringLiteral("Прием данных прерван из-за ошибки");
const QString kArchiveName = QStringLiteral("data2.zip");

// Close then Open re-reads the row, so values written and committed through other queries (the
// update stamp) are seen; the same query object is returned.
Query& reopenSettings(ReceptionDb& db)
{
    Query& settings = db.Queries().qrySettings;
    settings.Close();
    settings.Open();
    return settings;
}

}  // namespace

// How a step that raised stops the operation.
struct ReceiveStopRule {
    // Keep leaves the break button as it is; EnableIfStopped turns it on only when
    // modem_.RasStop() reports true; Disable turns it off.
    enum class RasBreak { Keep, EnableIfStopped, Disable };
    QString logPrefix;  // the log line is prefix + the cause + suffix
    QString logSuffix;
    QStringList linesAfter;    // further log lines
    bool interrupted = false;  // the final message is kInterrupted rather than the cause
    RasBreak rasBreak = RasBreak::Keep;
};

namespace {

// The connection and the update check: the cause framed by ">" lines; the break button comes
// back when the dialling was stopped.
ReceiveStopRule connectingRule()
{
    ReceiveStopRule rule;
    rule.logPrefix = QStringLiteral(">\r\n");
    rule.logSuffix = QStringLiteral("\r\n>");
    rule.interrupted = true;
    rule.rasBreak = ReceiveStopRule::RasBreak::EnableIfStopped;
    return rule;
}

// Reading the settings: the break button goes.
ReceiveStopRule settingsRule()
{
    ReceiveStopRule rule;
    rule.rasBreak = ReceiveStopRule::RasBreak::Disable;
    return rule;
}

// The private files: the section ends "with errors".
ReceiveStopRule privateFilesRule()
{
    ReceiveStopRule rule;
    rule.linesAfter = {QString(), QStringLiteral("Прием частных файлов завершен с ошибками")};
    rule.interrupted = true;
    return rule;
}

// The import and the configuration save: the cause after the step's name.
ReceiveStopRule namedStepRule(const QString& prefix)
{
    ReceiveStopRule rule;
    rule.logPrefix = prefix;
    return rule;
}

}  // namespace

ReceiveOperation::ReceiveOperation(ReceptionDb& db, ReceiveUi& ui, ModemLink& modem, UpdateCheckHook& updates,
                                   AutoExportHook& autoExport, const THttpConnectInfo& connectInfo,
                                   const TAuthInfo* auth)
    : db_(db),
      ui_(ui),
      modem_(modem),
      updates_(updates),
      autoExport_(autoExport),
      connectInfo_(connectInfo),
      auth_(auth)
{
}

// Gives back what the step returns. On a std::exception it calls stop, which always throws, so
// control never leaves here without a value. Other exception types pass through without the rule's
// log lines, button changes or hang-up.
template <typename Step>
auto ReceiveOperation::stopOnFailure(const ReceiveStopRule& rule, Step&& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        stop(rule, ErrorText(e));
    }
}

// A false from the connection step means a renewal was started: Run returns without finish,
// leaving the Receive and Close buttons as prepare disabled them. The modem hangs up before the
// import, so importing, saving and exporting run offline. Outside personal mode the downloaded
// default config is not passed on (null).
void ReceiveOperation::Run()
{
    prepare();
    if (!stopOnFailure(connectingRule(), [this] { return connectAndCheckUpdates(); })) return;
    const bool personal = stopOnFailure(settingsRule(), [this] { return personalMode(); });
    AddLogLine(ui_, QStringLiteral("----------------------\r\n"));
    const TClientConfig config =
        stopOnFailure(privateFilesRule(), [&] { return fetchPrivateFiles(personal); });
    AddLogLine(ui_, QString());
    AddLogLine(ui_, QStringLiteral("Прием частных файлов завершен"));
    if (modem_.RasConnected()) {
        modem_.ModemHangUp();
        AddLogLine(ui_, QStringLiteral("Модемное соединение разорвано"));
    }
    const TClientConfig* personalConfig = personal ? &config : nullptr;
    stopOnFailure(namedStepRule(QStringLiteral("\r\nPriceImport: ")), [&] { importArchive(personalConfig); });
    stopOnFailure(namedStepRule(QStringLiteral("SaveConfig: ")), [&] { saveConfiguration(personalConfig); });
    runAutomaticExport();
    finish();
}

// Close is always re-enabled; Receive is not. For example, with connectingRule and cause "X", the
// log gets ">\r\nX\r\n>" and kInterrupted is thrown.
void ReceiveOperation::stop(const ReceiveStopRule& rule, const QString& cause)
{
    AddLogLine(ui_, rule.logPrefix + cause + rule.logSuffix);
    for (const QString& line : rule.linesAfter) AddLogLine(ui_, line);
    ui_.EnableConClose(true);
    if (rule.rasBreak == ReceiveStopRule::RasBreak::EnableIfStopped && modem_.RasStop())
        ui_.EnableRasConBreak(true);
    if (rule.rasBreak == ReceiveStopRule::RasBreak::Disable) ui_.EnableRasConBreak(false);
    hangUpIfConnected();
    throw OrvikError(rule.interrupted ? kInterrupted : cause);
}

void ReceiveOperation::hangUpIfConnected()
{
    if (modem_.RasConnected()) modem_.ModemHangUp();
}

// Clearing summary_ and restartRequested_ lets a second Run start from nothing.
void ReceiveOperation::prepare()
{
    ui_.EnableConReceive(false);
    ui_.EnableConClose(false);
    ui_.ClearLog();
    summary_.clear();
    restartRequested_ = false;
}

bool ReceiveOperation::connectAndCheckUpdates()
{
    modem_.ModemConnect();
    // Any positive dial result counts as failure; zero or below goes on.
    if (modem_.RasResult() > 0)
        throw OrvikError(QStringLiteral("Не удалось установить соединение по модему"));
    AddLogLine(ui_, QStringLiteral("Подключаемся к серверу...\r\n"));

    // Returns false only through checkForUpdates, when fetched files require a restart.
    if (!updates_.CheckAvailable()) return true;  // nothing ran, nothing to say
    return checkForUpdates();
}

bool ReceiveOperation::checkForUpdates()
{
    AddLogLine(ui_, QStringLiteral("Поиск обновлений программы:"));
    Query& settings = reopenSettings(db_);
    const UpdateCheckResult check =
        updates_.CheckForUpdates(connectInfo_, settings.FieldByName(QStringLiteral("EXEDATE")).AsDate(),
                                 settings.FieldByName(QStringLiteral("EXETIME")).AsTime());
    // Files were fetched: the line is dropped before the dialog, the renewal gets the newest
    // stamp, and the window closes for it.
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
    // The stamp is stored only when it is later than the empty date 30.12.1899, so an unknown date
    // never overwrites a real one.
    if (check.newestExeDate.isValid() && check.newestExeDate > QDate(1899, 12, 30)) {
        Query& upd = db_.Queries().qrySettingsUpdExeTime;
        upd.SetParam(QStringLiteral("ExeDate"), check.newestExeDate);
        upd.SetParam(QStringLiteral("ExeTime"),
                     check.newestExeTime.isValid() ? check.newestExeTime : QTime(0, 0));
        upd.ExecSQL();
        // Commits the stamp before later steps can raise, then reopens the settings so the lines
        // below show the new stamp.
        db_.CommitRetaining();
        reopenSettings(db_);
    }
    Query& current = db_.Queries().qrySettings;
    const QDate exeDate = current.FieldByName(QStringLiteral("EXEDATE")).AsDate();
    QTime exeTime = current.FieldByName(QStringLiteral("EXETIME")).AsTime();
    // A missing time is shown as 00:00:00.
    if (!exeTime.isValid()) exeTime = QTime(0, 0);
    // No stamp stored (or the empty date 30.12.1899): the program was never updated.
    const bool never = !exeDate.isValid() || exeDate <= QDate(1899, 12, 30);
    AddLogLine(ui_, QStringLiteral("  Последнее обновление: ") +
                        (never ? QStringLiteral("никогда")
                               : exeDate.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                                     exeTime.toString(QStringLiteral("hh:mm:ss"))));
    AddLogLine(ui_, QStringLiteral("Проверка обновлений завершена"));
    return true;
}

bool ReceiveOperation::personalMode()
{
    Query& settings = reopenSettings(db_);
    // Personal only for a trimmed client code longer than 10 characters; an 11-character code
    // counts, a 10-character one does not.
    return settings.FieldByName(QStringLiteral("CLIENT_CODE")).AsString().trimmed().size() > 10;
}

TClientConfig ReceiveOperation::fetchPrivateFiles(bool personal)
{
    TClientConfig config;
    EnsureProgramFolders();  // the downloads land in In/, which a fresh folder lacks
    // Outside personal mode `config` stays default-constructed, and its PersonalPrice decides the
    // path below.
    if (personal) config = FetchClientConfig(auth_, connectInfo_, ui_);
    AddLogLine(ui_, QString());
    AddLogLine(ui_, QStringLiteral("Загрузка прайс листа\r\n"));
    QString remote = QStringLiteral("ORVIK/DATA/COMMON/") + kArchiveName;
    const TAuthInfo* credentials = nullptr;
    // The per-user archive, fetched with credentials, is used only when the config asks for a
    // personal price and credentials exist; otherwise the common archive is fetched without them.
    if (config.PersonalPrice == 1 && auth_) {
        remote = QStringLiteral("ORVIK/DATA/%1/%2").arg(auth_->UserID, kArchiveName);
        credentials = auth_;
    }
    const qint32 result = HTTPGetFileEx(remote, InFolder() + kArchiveName, connectInfo_, credentials, &ui_);
    // A full disk raises DiskFullError before the generic check, so it is reported with the In
    // folder; any other non-zero code raises OrvikError carrying that code.
    if (DownloadDiskFull(result))
        throw DiskFullError(DiskFullText(QStringLiteral("Загрузка файла ") + kArchiveName, InFolder()));
    if (result != 0)
        throw OrvikError(QStringLiteral("HTTPGetFileEx: Загрузка файла %1 не удалась. ErrorCode = %2")
                             .arg(kArchiveName)
                             .arg(result));
    return config;
}

void ReceiveOperation::importArchive(const TClientConfig* config)
{
    // The import appends its own lines to summary_, which finish shows.
    ImportPriceArchive(InFolder() + kArchiveName, config, true, ui_, db_, summary_);
}

void ReceiveOperation::saveConfiguration(const TClientConfig* config)
{
    // Null means not personal: nothing is saved and the log says so.
    if (config)
        SaveClientConfig(*config, summary_, ui_, db_);
    else
        AddLogLine(ui_, QStringLiteral("\r\nКонфигурация не обновлена"));
}

// Its failure is reported; the receive still counts as finished.
void ReceiveOperation::runAutomaticExport()
{
    try {
        Query& settings = reopenSettings(db_);
        const int useDefault = settings.FieldByName(QStringLiteral("EXPORTPRICE_USEDEFAULT")).AsInteger();
        // Export runs only when the low byte of EXPORTPRICE_USEDEFAULT is non-zero and the hook
        // offers export; errors are caught below, so finish always runs after it.
        if ((useDefault & 0xFF) == 0 || !autoExport_.ExportAvailable()) return;
        const int format = settings.FieldByName(QStringLiteral("EXPORTPRICE_FORMAT")).AsInteger();
        AddLogLine(ui_, QString());
        AddLogLine(ui_, QStringLiteral("Автоматический экспорт прайс-листа"));
        const int result = autoExport_.ExportPrice(format, autoExport_.DefaultExportPath());
        // Only a zero result adds a summary line; other results are logged with the hook's text.
        if (result == 0) {
            AppendToLastLogLine(ui_, QStringLiteral(" ...OK"));
            summary_.append(QStringLiteral("Автоматически экспортирован прайс-лист"));
        } else {
            AddLogLine(ui_, QStringLiteral("Результат экспорта: ") + autoExport_.ExportResultText(result));
        }
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Ошибка автоэкспорта прайса: ") + ErrorText(e);
        AddLogLine(ui_, text);
        summary_.append(text);
    }
}

void ReceiveOperation::finish()
{
    QString text = QStringLiteral("Прием данных завершен:");
    // Each summary line gets its own "- " line, so two entries give the header plus two bullet
    // lines.
    for (const QString& line : summary_) text += QStringLiteral("\n\r- ") + line;
    ui_.Ask(text, QStringLiteral("Информация"), mbOK, MsgIcon::Information);
    ui_.ReopenCurrentOrder();
    // Hangs up again in case a later step reconnected, then re-enables both buttons that prepare
    // turned off.
    hangUpIfConnected();
    ui_.EnableConReceive(true);
    ui_.EnableConClose(true);
}
