/*
 * Reads the update descriptor in two passes. QXmlStreamReader runs first, only to report where a
 * malformed text fails, and QDomDocument then holds the text for the queries. ReadStamp turns the
 * LastUpdated attributes into Delphi day and fraction values through ParseDescriptorDate and
 * ParseDescriptorTime. Files turns each File element into an UpdateFileEntry, and raises a
 * numbered error for a missing attribute, a digest that is not 32 hex digits, or a name that would
 * leave the program folder. ReadStamp refuses to run until Load has succeeded.
 */
#include "update/UpdateDescriptor.h"

#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "update/ProgramFileNames.h"

#include <QDate>
#include <QRegularExpression>
#include <QTextStream>
#include <QTime>
#include <QXmlStreamReader>

namespace {

const QString kNoNode = QStringLiteral(
    "UpdateManager->CheckNeedUpdate: Неверный формат файла \"LastUpdated.xml\"\r\nNode \"LastUpdated\" not "
    "found");
const QString kBadDate = QStringLiteral(
    "UpdateManager->CheckNeedUpdate: node \"LastUpdated\", attribute \"Date\" not valid date value");
const QString kBadTime = QStringLiteral(
    "UpdateManager->CheckNeedUpdate: node \"LastUpdated\", attribute \"Time\" not valid time value");

// Child elements of `parent` with the given name, in document order.
QList<QDomElement> childElements(const QDomElement& parent, const QString& name)
{
    QList<QDomElement> found;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        found.append(e);
    return found;
}

// The index is 1-based, as Files passes it. fileName is empty when FileName itself is the missing
// attribute.
OrvikError entryError(int index, const QString& fileName, const QString& reason)
{
    return OrvikError(QStringLiteral("UpdateManager: Ошибка в описании обновления, запись %1 (\"%2\"): %3")
                          .arg(index)
                          .arg(fileName, reason));
}

// Attributes are read before the presence check so that any error can name the entry's FileName.
// The checks run in a fixed order and the first failure raises: presence, then digest form, file
// name, pack name and folder.
UpdateFileEntry checkedEntry(const QDomElement& e, int index)
{
    UpdateFileEntry entry;
    entry.FileName = e.attribute(QStringLiteral("FileName"));
    entry.Path = e.attribute(QStringLiteral("Path"));
    entry.MD5HASH = e.attribute(QStringLiteral("MD5HASH"));
    entry.PackName = e.attribute(QStringLiteral("PackName"));
    for (const char* name : {"FileName", "Path", "MD5HASH"}) {
        if (!e.hasAttribute(QLatin1String(name)))
            throw entryError(index, entry.FileName,
                             QStringLiteral("нет атрибута \"%1\"").arg(QLatin1String(name)));
    }
    // Anchored at both ends, so 31 or 33 digits, or digits with spaces, are refused.
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hex32.match(entry.MD5HASH).hasMatch())
        throw entryError(
            index, entry.FileName,
            QStringLiteral("MD5HASH \"%1\" не является 32 шестнадцатеричными цифрами").arg(entry.MD5HASH));
    if (!IsSafeFileName(entry.FileName))
        throw entryError(index, entry.FileName,
                         QStringLiteral("недопустимое имя файла \"%1\"").arg(entry.FileName));
    // An empty PackName passes, because PackageName then falls back to FileName.
    if (!entry.PackName.isEmpty() && !IsSafeFileName(entry.PackName))
        throw entryError(index, entry.FileName,
                         QStringLiteral("недопустимое имя пакета \"%1\"").arg(entry.PackName));
    // The folder must lie inside the program folder and end with a separator, so that
    // Path + FileName names the file in it.
    if (!entry.Path.isEmpty()) {
        const QString slashed = SlashedName(entry.Path);
        // For example, Path "lib\plugins\" becomes "lib/plugins/", the last slash is chopped off,
        // and "lib/plugins" passes. "lib" with no trailing separator fails, "/lib/" fails through
        // its empty first part, and "..\" fails through "..".
        if (!slashed.endsWith(QLatin1Char('/')) || !IsSafeRelativeName(slashed.chopped(1)))
            throw entryError(index, entry.FileName,
                             QStringLiteral("недопустимая папка \"%1\"").arg(entry.Path));
    }
    return entry;
}

}  // namespace

void UpdateDescriptor::Load(const QByteArray& xml)
{
    // Both are reset first, so a failed Load leaves an empty document and ReadStamp raising, never
    // an older document.
    parsed_ = false;
    doc_ = QDomDocument();
    // The stream reader gives the position of a fault; the document is read only from a
    // well-formed text.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) reader.readNext();
    if (reader.hasError()) {
        throw OrvikError(
            QStringLiteral("UpdateManager: Error load xml data.\r\nErrorCode: %1\r\nFile Position: %2\r\n"
                           "Line: %3\r\nLine Position: %4\r\nReason: %5")
                .arg(static_cast<int>(reader.error()))
                .arg(reader.characterOffset())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber())
                .arg(reader.errorString()));
    }
    // Also refuses a text that parses but has no root element.
    if (!doc_.setContent(xml) || doc_.documentElement().isNull())
        throw OrvikError(
            QStringLiteral("UpdateManager: Файл \"UpdateInfo.xml\" не был загружен в XMLDOMDocument"));
    parsed_ = true;
}

void UpdateDescriptor::ReadStamp(double& date, double& time) const
{
    if (!parsed_)
        throw OrvikError(QStringLiteral(
            "UpdateManager->CheckNeedUpdate: Файл \"UpdateInfo.xml\" не был загружен в XMLDOMDocument"));
    // Only the first LastUpdated child of the root counts.
    const QDomElement stamp = doc_.documentElement().firstChildElement(QStringLiteral("LastUpdated"));
    if (stamp.isNull()) throw OrvikError(kNoNode);
    // A missing attribute and a malformed one raise the same message.
    if (!stamp.hasAttribute(QStringLiteral("Date")) ||
        !ParseDescriptorDate(stamp.attribute(QStringLiteral("Date")), date))
        throw OrvikError(kBadDate);
    if (!stamp.hasAttribute(QStringLiteral("Time")) ||
        !ParseDescriptorTime(stamp.attribute(QStringLiteral("Time")), time))
        throw OrvikError(kBadTime);
}

QString UpdateDescriptor::UpdateURL() const
{
    return doc_.documentElement().attribute(QStringLiteral("UpdateURL"));
}

std::vector<UpdateFileEntry> UpdateDescriptor::Files() const
{
    const QDomElement root = doc_.documentElement();
    const QDomElement files = root.firstChildElement(QStringLiteral("Files"));
    if (files.isNull())
        throw OrvikError(
            QStringLiteral("UpdateManager: Неверная структура, ветвь UpdateInfo/Files не найдена"));
    // Only direct File children of Files are taken; other elements there are ignored.
    const QList<QDomElement> list = childElements(files, QStringLiteral("File"));
    if (list.isEmpty()) {
        QString text;
        QTextStream out(&text);
        // The whole document, not only Files, goes into the message, written without indentation.
        root.save(out, 0);
        throw OrvikError(QStringLiteral("UpdateManager: Нет файлов для обновления в ветке:\r\n") + text);
    }
    std::vector<UpdateFileEntry> entries;
    entries.reserve(list.size());
    // Every entry is checked before any is returned, so one bad entry fails the whole list.
    for (int i = 0; i < list.size(); ++i) entries.push_back(checkedEntry(list.at(i), i + 1));
    return entries;
}

bool ParseDescriptorDate(const QString& text, double& date)
{
    // The pattern fixes the width of every field, so "1.2.2024" is refused. fromString then
    // refuses impossible dates such as "31.02.2024".
    static const QRegularExpression form(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d$"));
    if (!form.match(text).hasMatch()) return false;
    const QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) return false;
    date = DateToDelphi(d);
    return true;
}

bool ParseDescriptorTime(const QString& text, double& time)
{
    static const QRegularExpression form(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    if (!form.match(text).hasMatch()) return false;
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) return false;
    // For example, "12:00:00" is 43200000 ms, which is half a day, so time becomes 0.5.
    time = static_cast<double>(t.msecsSinceStartOfDay()) / kMSecsPerDay;
    return true;
}
