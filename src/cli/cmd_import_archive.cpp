// orvik [--home DIR] import-archive FILE [--config FILE]
// Imports a price-list archive that arrived by other means: the reference lists, the price list
// and its date with one commit; with --config the customer's configuration file is read as a
// downloaded one would be (its margin and remainder rules apply) and its discount is stored.
// The archive itself is left in place.

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "reception/ArchiveImport.h"
#include "reception/ClientConfig.h"
#include "reception/ClientConfigIo.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/LineLogUi.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

const char* kUsage = "usage: orvik [--home DIR] import-archive FILE [--config FILE]";

int runImportArchive(const CliContext& context)
{
    QString archive;
    QString configFile;
    QStringList args = context.args;
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        if (word == QLatin1String("--config") && !args.isEmpty() && configFile.isEmpty())
            configFile = args.takeFirst();
        else if (!word.startsWith(QLatin1String("--")) && archive.isEmpty())
            archive = word;
        else {
            cliErr(QString::fromLatin1(kUsage));
            return 2;
        }
    }
    if (archive.isEmpty()) {
        cliErr(QString::fromLatin1(kUsage));
        return 2;
    }
    archive = QFileInfo(archive).absoluteFilePath();

    LineLogUi ui([](const QString& line) { cliOut(line); });
    std::optional<TClientConfig> config;
    try {
        if (!configFile.isEmpty()) config = ReadClientConfigFile(QFileInfo(configFile).absoluteFilePath());
    } catch (const OrvikError& e) {
        cliErr(e.message());
        return 1;
    }

    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    DataModuleReceptionDb db(dm);
    QStringList summary;
    try {
        ImportPriceArchive(archive, config ? &*config : nullptr, false, ui, db, summary);
    } catch (const OrvikError& e) {
        ui.AddLogLine(QStringLiteral("\r\nPriceImport: ") + e.message());
        ui.Flush();
        cliErr(e.message());
        return 1;
    }
    try {
        if (config)
            SaveClientConfig(*config, summary, ui, db);
        else
            ui.AddLogLine(QStringLiteral("\r\nКонфигурация не обновлена"));
    } catch (const OrvikError& e) {
        ui.AddLogLine(QStringLiteral("SaveConfig: ") + e.message());
        ui.Flush();
        cliErr(e.message());
        return 1;
    }
    QString text = QStringLiteral("Прием данных завершен:");
    for (const QString& line : summary) text += QStringLiteral("\n\r- ") + line;
    ui.Ask(text, QStringLiteral("Информация"), mbOK, MsgIcon::Information);
    ui.Flush();
    return 0;
}

const CliRegistrar registrar({QStringLiteral("import-archive"),
                              QStringLiteral("import-archive FILE [--config FILE]"), runImportArchive});

}  // namespace
