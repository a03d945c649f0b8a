/*
 * Turns a file of goods codes and quantities into a new order. The type selects a reader that
 * fills qryImportOrvikOrderAddItems. ImportOrder then works in one transaction: it reads the
 * customer discount, inserts the order header, and checks each row's code and quantity. For each
 * usable row it looks up a position in stock and inserts an order line at the discounted price.
 * Rows that cannot be used are collected as skips with a reason, and the transaction is committed
 * only after the last row. The type table also supplies extensions and open-dialog filters, and
 * detects a file's type from its extension.
 */
#include "exchange/uImport.h"

#include "common/Clock.h"
#include "common/Money.h"
#include "common/OrvikError.h"
#include "database/datMain.h"

#include <QScopeGuard>
#include <cmath>
#include <limits>

namespace {

// The statements of the import. Every value is a parameter.
const QString kInsertOrder = QStringLiteral(
    "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, DESCRIPTION, ISFULLPRICE) "
    "VALUES (:ORDERDATE, '0', 1, 0, 0, 0, NULL, 1) RETURNING ORDERID");
// The position an imported code is ordered from: a normal shelf life with something in stock.
const QString kFindPosition = QStringLiteral(
    "SELECT INVITEMID, DRUGOCOSTR FROM TBLINVITEMS WHERE (ISLIMITLIFE = 0) AND (GOODSID = :GOODSID) "
    "AND (REMSTOCK > 0 OR REMEXTRA > 0)");
// Asked only for a code that found no position, to tell the user why.
const QString kWhyNoPosition =
    QStringLiteral("SELECT MIN(ISLIMITLIFE), COUNT(*) FROM TBLINVITEMS WHERE GOODSID = :GOODSID");
const QString kInsertItem = QStringLiteral(
    "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
    "VALUES (:ORDERID, :INVITEMID, :DRUGCOUNT, :DRUGOCOSTR)");

struct ImportTypeInfo {
    QString extension;
    QString filter;
};

// Types index the table in ImportFileType order: 0 gives ".xls", 4 gives ".ods"; any value outside
// 0..4 gives null.
const ImportTypeInfo* typeInfo(int importType)
{
    static const ImportTypeInfo types[] = {
        {QStringLiteral(".xls"), QStringLiteral("Файлы Excel (*.xls)")},
        {QStringLiteral(".dbf"), QStringLiteral("Файлы DBase (*.dbf)")},
        {QStringLiteral(".csv"), QStringLiteral("Файлы CSV (*.csv)")},
        {QStringLiteral(".xlsx"), QStringLiteral("Файлы Excel 2007+ (*.xlsx)")},
        {QStringLiteral(".ods"), QStringLiteral("Файлы OpenDocument (*.ods)")},
    };
    return importType >= 0 && importType < int(std::size(types)) ? &types[importType] : nullptr;
}

using Reader = ImportRows (*)(const QString&);
// Unknown types throw here, so this call also serves as the type check.
Reader readerOf(int importType)
{
    switch (importType) {
        case ImportXls:
            return ReadImportXls;
        case ImportDbf:
            return ReadImportDbf;
        case ImportCsv:
            return ReadImportCsv;
        case ImportXlsx:
            return ReadImportXlsx;
        case ImportOds:
            return ReadImportOds;
    }
    throw OrvikError(QStringLiteral("Неверно передан параметр ImportType (%1)").arg(importType));
}

QString cellText(const QVariant& value)
{
    if (value.isNull()) return QStringLiteral("пусто");
    // Doubles are shown with 17 significant digits, so a reported value is the number as stored
    // and not a rounding that would look whole.
    if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

// A cell as a whole number. Text may carry a decimal comma ("12,0"); a fraction is refused
// rather than rounded: a quantity of 2.5 is a mistake in the file, not an order for 3.
struct CellNumber {
    std::optional<qint64> value;
    QString problem;  // why there is no value
};

// Traced: "12,0" becomes "12.0" and gives 12; "2,5" gives 2.5 and is refused as not whole; "abc"
// is not a number; 3e9 exceeds qint32, the range bound as int later.
CellNumber wholeNumber(const QVariant& cell, const QString& what)
{
    // An empty cell gives 0, which importRow then skips as less than 1.
    if (cell.isNull()) return {qint64(0), {}};  // an empty cell counts as 0
    double number = 0;
    if (cell.typeId() == QMetaType::Double) {
        number = cell.toDouble();
    } else {
        QString text = cell.toString().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        number = text.toDouble(&ok);  // C locale: "1001", "1001.0", "1e3"
        if (!ok) return {std::nullopt, what + QStringLiteral(" не число")};
    }
    if (!std::isfinite(number)) return {std::nullopt, what + QStringLiteral(" не число")};
    if (std::trunc(number) != number) return {std::nullopt, what + QStringLiteral(" не целое число")};
    if (number > std::numeric_limits<qint32>::max() || number < std::numeric_limits<qint32>::min())
        return {std::nullopt, what + QStringLiteral(" слишком велико")};
    return {qint64(number), {}};
}

}  // namespace

QString ImportExtension(int importType)
{
    const ImportTypeInfo* info = typeInfo(importType);
    return info ? info->extension : QString();
}

QString ImportOpenFilter(int importType)
{
    const ImportTypeInfo* info = typeInfo(importType);
    return (info ? info->filter : QString()) + QStringLiteral(";;Все файлы (*)");
}

int ImportTypeOfFile(const QString& fileName)
{
    // The first type whose extension matches, case ignored, wins; no match gives -1.
    for (int type = ImportXls; type <= ImportOds; ++type)
        if (fileName.endsWith(ImportExtension(type), Qt::CaseInsensitive)) return type;
    return -1;
}

QString WithImportExtension(const QString& fileName, int importType)
{
    const QString extension = ImportExtension(importType);
    return fileName.toUpper().contains(extension.toUpper()) ? fileName : fileName + extension;
}

QStringList ImportReport::SkipLines() const
{
    QStringList lines;
    for (const ImportSkip& s : skipped)
        lines << QStringLiteral("Строка %1 (код %2, количество %3): %4")
                     .arg(s.line)
                     .arg(s.goodsId, s.drugCount, s.reason);
    return lines;
}

QString ImportReport::ResultText(int maxLines) const
{
    QString text = ImportText::Success;
    if (skipped.isEmpty()) return text;
    text += QStringLiteral("\n\nВ заказ вошло строк: %1, пропущено: %2").arg(linesAdded).arg(skipped.size());
    const QStringList lines = SkipLines();
    // Example: with 12 skipped lines and maxLines 10, ten lines are listed, then "… и ещё 2".
    for (int i = 0; i < lines.size() && i < maxLines; ++i) text += QLatin1Char('\n') + lines[i];
    if (lines.size() > maxLines) text += QStringLiteral("\n… и ещё %1").arg(lines.size() - maxLines);
    return text;
}

TdmlImport::TdmlImport(TdmlMain& dm)
    : qryInsertOrder(dm.tranOrvikClient, kInsertOrder),
      qryImportData(dm.tranOrvikClient, kFindPosition),
      qryImportDataWhy(dm.tranOrvikClient, kWhyNoPosition),
      qryInsertOrderItem(dm.tranOrvikClient, kInsertItem),
      dm_(dm)
{
}

QString TdmlImport::ChooseImportFile(int importType, ImportUi& ui)
{
    // Called only for the exception it throws on an unknown type; the returned reader is not used.
    readerOf(importType);  // a wrong type is refused before the dialog shows
    const std::optional<QString> chosen = ui.AskImportFileName(importType);
    // A cancelled or empty choice is raised as an error carrying the cancel text, so the import
    // stops there.
    if (!chosen || chosen->isEmpty()) throw OrvikError(ImportText::Cancelled);
    return WithImportExtension(*chosen, importType);
}

ImportReport TdmlImport::ImportFromFile(int importType, ImportUi& ui)
{
    // Rows from an earlier read are dropped before the dialog, so a cancel leaves the receiver
    // empty.
    qryImportOrvikOrderAddItems.clear();
    return ImportFile(importType, ChooseImportFile(importType, ui));
}

ImportReport TdmlImport::ImportFile(int importType, const QString& fileName)
{
    readFile(importType, fileName);
    return ImportOrder();
}

void TdmlImport::readFile(int importType, const QString& fileName)
{
    const Reader reader = readerOf(importType);
    // Cleared before reading, so when the reader throws the receiver stays empty rather than
    // holding old rows.
    qryImportOrvikOrderAddItems.clear();
    try {
        qryImportOrvikOrderAddItems = reader(fileName);
    } catch (const ImportReadError& e) {
        // Reader errors and memory exhaustion both become one error starting with OpenFailed; the
        // reader's lines are joined with CR LF.
        throw OrvikError(ImportText::OpenFailed + e.lines().join(QStringLiteral("\r\n")));
    } catch (const std::bad_alloc&) {
        throw OrvikError(ImportText::OpenFailed + QStringLiteral("Недостаточно памяти"));
    }
}

double TdmlImport::customerDiscount()
{
    Query& settings = dm_.qrySettings;
    settings.Close();
    settings.Open();
    // Without a settings record there is no discount.
    if (settings.RecordCount() == 0) return 0;
    return RoundCurrency4(settings.FieldByName(QStringLiteral("CUSTOMERDISCOUNT")).AsCurrency());
}

int TdmlImport::insertOrder()
{
    qryInsertOrder.SetParam(QStringLiteral("ORDERDATE"), Clock::today());
    const QVariantList out = qryInsertOrder.Execute();
    // An empty RETURNING result or an id below 1 means no order was made.
    const int orderId = out.isEmpty() ? 0 : out.first().toInt();
    if (orderId < 1) throw OrvikError(ImportText::NoNewOrder);
    return orderId;
}

// Both cells are parsed before either range is checked, so the reason names the first problem in
// that order: code parse, quantity parse, code below 1, quantity below 1.
void TdmlImport::importRow(const ImportRow& row, int orderId, double discount, ImportReport& report)
{
    const auto skip = [&](const QString& reason) {
        report.skipped.append({row.line, cellText(row.goodsId), cellText(row.drugCount), reason});
    };
    const CellNumber code = wholeNumber(row.goodsId, QStringLiteral("код товара"));
    if (!code.value) return skip(code.problem);
    const CellNumber count = wholeNumber(row.drugCount, QStringLiteral("количество"));
    if (!count.value) return skip(count.problem);
    if (*code.value < 1) return skip(QStringLiteral("код товара меньше 1"));
    if (*count.value < 1) return skip(QStringLiteral("количество меньше 1"));

    qryImportData.SetParam(QStringLiteral("GOODSID"), int(*code.value));
    qryImportData.Open();
    QVariantList position;
    const bool found = qryImportData.Fetch(position);
    // Only the first matching position is used; its cursor is closed before the next statement
    // runs.
    qryImportData.CloseCursor();
    if (!found) {
        qryImportDataWhy.SetParam(QStringLiteral("GOODSID"), int(*code.value));
        // COUNT 0 means the code has no position at all. A non-zero MIN(ISLIMITLIFE) means every
        // position of the code has a limited life. Otherwise normal positions exist but none is in
        // stock.
        const QVariantList why = qryImportDataWhy.FetchAll().value(0);
        if (why.value(1).toInt() == 0) return skip(QStringLiteral("кода нет в прайс-листе"));
        if (why.value(0).toInt() != 0)
            return skip(QStringLiteral("код есть только у позиций с коротким сроком годности"));
        return skip(QStringLiteral("нет в наличии"));
    }
    const int invItemId = position.value(0).toInt();
    if (invItemId < 1) return skip(QStringLiteral("неверная позиция прайс-листа"));
    const double price = position.value(1).toDouble();
    qryInsertOrderItem.SetParam(QStringLiteral("ORDERID"), orderId);
    qryInsertOrderItem.SetParam(QStringLiteral("INVITEMID"), invItemId);
    qryInsertOrderItem.SetParam(QStringLiteral("DRUGCOUNT"), int(*count.value));
    // The discount is a percentage: price 100 with discount 5 gives 100 - 5 = 95, then RoundMoney.
    qryInsertOrderItem.SetParam(QStringLiteral("DRUGOCOSTR"), RoundMoney(price - price * discount / 100));
    qryInsertOrderItem.Execute();
    ++report.linesAdded;
}

ImportReport TdmlImport::ImportOrder()
{
    if (qryImportOrvikOrderAddItems.isEmpty()) throw OrvikError(ImportText::EmptyFile);
    fb::Transaction& transaction = dm_.tranOrvikClient;
    // Nothing of an import that fails half way may remain: the order and its lines go together.
    auto rollback = qScopeGuard([&transaction] {
        // Rolls back only while a transaction is open; the retaining form keeps the transaction
        // usable for the next work on the shared connection.
        if (!transaction.InTransaction()) return;
        try {
            transaction.RollbackRetaining();
        } catch (const std::exception&) {
            // The first error is the one the user is told; a failed rollback leaves the
            // transaction to the engine, which discards it with the connection.
        }
    });
    try {
        ImportReport report;
        const double discount = customerDiscount();
        report.orderId = insertOrder();
        const LineCauseScope cause(dm_, QStringLiteral("imported"));
        for (const ImportRow& row : std::as_const(qryImportOrvikOrderAddItems))
            importRow(row, report.orderId, discount, report);
        // The rows are consumed once every row has been handled, before the commit.
        qryImportOrvikOrderAddItems.clear();
        transaction.CommitRetaining();
        rollback.dismiss();
        return report;
    } catch (const OrvikError& e) {
        throw OrvikError(QStringLiteral("ImportOrder: ") + e.message());
    } catch (const std::exception& e) {
        throw OrvikError(QStringLiteral("ImportOrder: ") + QString::fromLocal8Bit(e.what()));
    }
}
