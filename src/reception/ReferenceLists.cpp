#include "reception/ReferenceLists.h"

#include "archive/uZipFiles.h"
#include "common/OrvikError.h"
#include "database/NamedQueries.h"
#include "database/fb/FbRowBatch.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/TextFields.h"

#include <QFileInfo>

namespace {

struct ListSpec {
    const char* member;
    const char* emptyMessage;
    Query NamedQueries::*checkQuery;  // its transaction is the one the lines are written in
    const char* table;
    const char* idColumn;
    const char* titleColumn;
};

const ListSpec kOutForms{"outforms.txt",
                         "Список форм выпуска пуст \"outforms.txt\"",
                         &NamedQueries::qryCheckOutForm,
                         "TBLOUTFORMS",
                         "OUTFORMID",
                         "OUTFORMTITLE"};
const ListSpec kMakers{"makers.txt",
                       "Список производителей пуст \"makers.txt\"",
                       &NamedQueries::qryCheckMaker,
                       "TBLMAKERS",
                       "MAKERID",
                       "MAKERTITLE"};

// Lines go to the engine this many at a time.
constexpr int kLinesPerBlock = 16;
// A title is handed over in a place as long as its column: a longer one stops the list with a
// message that shows it.
const QString kTitleType = QStringLiteral("VARCHAR(50)");

// What each line does, in the order of the file: the row of its identifier takes the line's
// values where they differ (a row written anew would be a new record version, and its positions
// keyed again, every day for every title); a new identifier is inserted. Rows are never deleted.
QString lineStep(const QString& table, const QString& id, const QStringList& columns)
{
    QStringList differs, sets, names;
    for (const QString& c : columns) {
        differs << QStringLiteral("%1 IS DISTINCT FROM :%1").arg(c);
        sets << QStringLiteral("%1 = :%1").arg(c);
        names << QLatin1Char(':') + c;
    }
    return QStringLiteral(
               "IF (EXISTS(SELECT 1 FROM %1 WHERE %2 = :%2)) THEN UPDATE %1 SET %3 WHERE %2 = :%2 AND (%4); "
               "ELSE INSERT INTO %1 (%2, %5) VALUES (:%2, %6)")
        .arg(table, id, sets.join(QStringLiteral(", ")), differs.join(QStringLiteral(" OR ")),
             columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
}

// Steps 1-4 of every loader: extract the member and report it.
QStringList readMember(const QString& archive, const char* member, const char* emptyMessage, OperationUi& ui)
{
    AddLogLine(ui, QStringLiteral(" - извлечение из архива: "));
    QStringList lines;
    if (UnZipFileToStringList(archive, QString::fromLatin1(member), lines) < 1)
        throw OrvikError(
            QStringLiteral(
                "UnZipFileToStringList: При распаковке файла \"%1\" из архива \"%2\" произошли ошибки")
                .arg(QString::fromLatin1(member), QFileInfo(archive).fileName()));
    AppendToLastLogLine(ui, kLogOk);
    AddLogLine(ui, QStringLiteral(" - загрузка в базу данных: "));
    if (lines.isEmpty()) throw OrvikError(QString::fromUtf8(emptyMessage));
    return lines;
}

OrvikError conversionError(const QString& text, const char* member)
{
    return OrvikError(QStringLiteral("Ошибка преобразования: \"%1\" не является целым числом (файл \"%2\")")
                          .arg(text, QString::fromLatin1(member)));
}

void loadTwoFieldList(const QString& archive, OperationUi& ui, ReceptionDb& db, const ListSpec& spec)
{
    const QStringList lines = readMember(archive, spec.member, spec.emptyMessage, ui);
    const QString id = QString::fromLatin1(spec.idColumn);
    const QString title = QString::fromLatin1(spec.titleColumn);
    fb::RowBatch batch((db.Queries().*spec.checkQuery).transaction(),
                       {{id, QStringLiteral("INTEGER")}, {title, kTitleType}},
                       lineStep(QString::fromLatin1(spec.table), id, {title}), kLinesPerBlock);
    for (const QString& line : lines) {
        QString idText, titleText;
        if (!SplitAtFirstSemicolon(line, idText, titleText))
            throw OrvikError(QStringLiteral("Неверный формат файла \"%1\"\r\nСтрока: %2")
                                 .arg(QString::fromLatin1(spec.member), line));
        const std::optional<qint32> value = ParseInteger(idText);
        if (!value) throw conversionError(idText, spec.member);
        batch.SetInt(0, *value);
        batch.SetText(1, titleText);
        batch.EndRow();
    }
    batch.Flush();
    AppendToLastLogLine(ui, kLogOk);
}

}  // namespace

void LoadDrugList(const QString& archive, OperationUi& ui, ReceptionDb& db)
{
    const QStringList lines = readMember(archive, "drugs.txt", "Список наименований пуст \"drugs.txt\"", ui);
    fb::RowBatch batch(db.Queries().qryCheckDrug.transaction(),
                       {{QStringLiteral("DRUGID"), QStringLiteral("INTEGER")},
                        {QStringLiteral("DRUGTITLE"), kTitleType},
                        {QStringLiteral("ISLIFEDRUG"), QStringLiteral("SMALLINT")}},
                       lineStep(QStringLiteral("TBLDRUGS"), QStringLiteral("DRUGID"),
                                {QStringLiteral("DRUGTITLE"), QStringLiteral("ISLIFEDRUG")}),
                       kLinesPerBlock);
    for (const QString& line : lines) {
        const std::optional<QStringList> fields = SplitDrugLine(line);
        if (!fields || fields->size() != 3)
            throw OrvikError(QStringLiteral("Неверный формат файла \"drugs.txt\""));
        // The identifier and the flag are text in the file; they become integers here, with
        // the blanks around them allowed, as the database converts text for an integer column.
        const std::optional<qint32> id = ParseTrimmedInteger(fields->at(0));
        if (!id) throw conversionError(fields->at(0), "drugs.txt");
        const std::optional<qint32> lifeDrug = ParseTrimmedInteger(fields->at(1));
        if (!lifeDrug || *lifeDrug < -32768 || *lifeDrug > 32767)
            throw conversionError(fields->at(1), "drugs.txt");
        batch.SetInt(0, *id);
        batch.SetText(1, fields->at(2));
        batch.SetInt(2, *lifeDrug);
        batch.EndRow();
    }
    batch.Flush();
    AppendToLastLogLine(ui, kLogOk);
}

void LoadOutFormList(const QString& archive, OperationUi& ui, ReceptionDb& db)
{
    loadTwoFieldList(archive, ui, db, kOutForms);
}

void LoadMakerList(const QString& archive, OperationUi& ui, ReceptionDb& db)
{
    loadTwoFieldList(archive, ui, db, kMakers);
}
