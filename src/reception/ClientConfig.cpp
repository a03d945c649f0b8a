/*
 * Turns the text lines of a customer configuration file into a TClientConfig. When a required
 * value is absent or does not parse, it raises OrvikError naming the file. ReadClientConfigFile
 * reads the whole file and passes its split lines to the parser.
 */
#include "reception/ClientConfig.h"

#include "common/OrvikError.h"
#include "reception/TextFields.h"

#include <QFile>
#include <QFileInfo>

namespace {

OrvikError valueError(const QString& fileName)
{
    return OrvikError(
        QStringLiteral("ConfigLoad: Не удалось загрузить значение из конфиг. файла (%1)").arg(fileName));
}

}  // namespace

TClientConfig ParseClientConfig(const QStringList& lines, const QString& fileName)
{
    TClientConfig config;
    const std::optional<qint32> source = lines.isEmpty() ? std::nullopt : ParseInteger(lines.at(0));
    if (!source) throw valueError(fileName);
    // Only the low byte of the first line's integer is kept: 257 becomes 1 and -1 becomes 255.
    config.PersonalPrice = quint8(quint32(*source) & 0xFF);

    const std::optional<qint64> discount = lines.size() < 2 ? std::nullopt : ParseCommaCurrency(lines.at(1));
    if (!discount)
        throw OrvikError(
            QStringLiteral("ConfigLoad: Не удалось загрузить значение скидки из конфиг. файла (%1)")
                .arg(fileName));
    config.CustomerDiscount = *discount;

    // The third line is optional; when it is absent, CalcMargin stays 0.
    if (lines.size() > 2) {
        const std::optional<qint32> margin = ParseInteger(lines.at(2));
        if (!margin) throw valueError(fileName);
        config.CalcMargin = *margin;
    }
    return config;
}

TClientConfig ReadClientConfigFile(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OrvikError(QStringLiteral("ConfigLoad: Не удалось прочитать конфиг. файл (%1)").arg(fileName));
    const QByteArray bytes = file.readAll();
    return ParseClientConfig(SplitTextLines(bytes), fileName);
}
