#include "common/Cp1251.h"
#include "exchange/ImportReaders.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A pharmacy's program writes either the Windows code page or UTF-8; text that is valid UTF-8
// is taken as UTF-8 (cp1251 Cyrillic almost never is).
QString decodeText(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return FromCp1251(bytes);
}

QVariant cell(const QStringList& fields, int index)
{
    if (index >= fields.size()) return {};
    const QString value = fields[index].trimmed();
    return value.isEmpty() ? QVariant() : QVariant(value);
}

}  // namespace

ImportRows ReadImportCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ImportReadError({file.errorString()});
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw ImportReadError({file.errorString()});

    // A zero byte never occurs in text: this is some other kind of file.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        throw ImportReadError({QStringLiteral("Файл не текстовый: нулевой байт в строке %1")
                                   .arg(bytes.left(zero).count('\n') + 1)});

    const QStringList lines = decodeText(bytes).split(QLatin1Char('\n'));
    ImportRows rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line holds the titles
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringList fields = line.split(QLatin1Char(';'));
        ImportRow row{int(i + 1), cell(fields, 0), cell(fields, 1)};
        if (row.goodsId.isNull() && row.drugCount.isNull()) continue;
        rows.append(row);
    }
    return rows;
}
