#include "reception/ReferenceLists.h"

#include "archive/uZipFiles.h"
#include "common/OrvikError.h"
#include "database/NamedQueries.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/TextFields.h"

#include <QFileInfo>

namespace {

struct ListSpec {
    const char* member;
    const char* emptyMessage;
    Query NamedQueries::*checkQuery;
    Query NamedQueries::*insertQuery;
    Query NamedQueries::*updateQuery;
    const char* idParam;
    const char* titleParam;
};

const ListSpec kOutForms{"outforms.txt",
                         "Список форм выпуска пуст \"outforms.txt\"",
                         &NamedQueries::qryCheckOutForm,
                         &NamedQueries::qryOutFormInsert,
                         &NamedQueries::qryOutFormUpdate,
                         "OUTFORMID",
                         "OUTFORMTITLE"};
const ListSpec kMakers{"makers.txt",
                       "Список производителей пуст \"makers.txt\"",
                       &NamedQueries::qryCheckMaker,
                       &NamedQueries::qryMakerInsert,
                       &NamedQueries::qryMakerUpdate,
                       "MAKERID",
                       "MAKERTITLE"};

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

// Closes the check query, binds the identifier and opens it: true when the row exists.
bool rowExists(Query& check, const char* idParam, const QVariant& id)
{
    check.Close();
    check.SetParam(QString::fromLatin1(idParam), id);
    check.Open();
    const bool exists = !check.IsEmpty();
    check.Close();
    return exists;
}

OrvikError conversionError(const QString& text, const char* member)
{
    return OrvikError(QStringLiteral("Ошибка преобразования: \"%1\" не является целым числом (файл \"%2\")")
                          .arg(text, QString::fromLatin1(member)));
}

void loadTwoFieldList(const QString& archive, OperationUi& ui, ReceptionDb& db, const ListSpec& spec)
{
    const QStringList lines = readMember(archive, spec.member, spec.emptyMessage, ui);
    NamedQueries& queries = db.Queries();
    Query& check = queries.*spec.checkQuery;
    Query& insert = queries.*spec.insertQuery;
    Query& update = queries.*spec.updateQuery;
    const QString idParam = QString::fromLatin1(spec.idParam);
    const QString titleParam = QString::fromLatin1(spec.titleParam);
    for (const QString& line : lines) {
        QString idText, title;
        if (!SplitAtFirstSemicolon(line, idText, title))
            throw OrvikError(QStringLiteral("Неверный формат файла \"%1\"\r\nСтрока: %2")
                                 .arg(QString::fromLatin1(spec.member), line));
        const std::optional<qint32> id = ParseInteger(idText);
        if (!id) throw conversionError(idText, spec.member);
        Query& write = rowExists(check, spec.idParam, *id) ? update : insert;
        write.SetParam(idParam, *id);
        write.SetParam(titleParam, title);
        write.ExecSQL();
    }
    AppendToLastLogLine(ui, kLogOk);
}

}  // namespace

void LoadDrugList(const QString& archive, OperationUi& ui, ReceptionDb& db)
{
    const QStringList lines = readMember(archive, "drugs.txt", "Список наименований пуст \"drugs.txt\"", ui);
    Query& check = db.Queries().qryCheckDrug;
    Query& insert = db.Queries().qryDrugInsert;
    Query& update = db.Queries().qryDrugUpdate;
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
        Query& write = rowExists(check, "DrugID", *id) ? update : insert;
        write.SetParam(QStringLiteral("DrugID"), *id);
        write.SetParam(QStringLiteral("IsLifeDrug"), *lifeDrug);
        write.SetParam(QStringLiteral("DrugTitle"), fields->at(2));
        write.ExecSQL();
    }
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
