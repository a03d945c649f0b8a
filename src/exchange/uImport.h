#pragma once

#include "database/fb/FbStatement.h"
#include "exchange/ImportReaders.h"

#include <QString>
#include <QStringList>
#include <optional>

class TdmlMain;

// Order import: a file of distributor goods codes and quantities becomes a new unsent order
// priced from the current price list. The "Импорт" menu of the order list page and
// `orvik import-order` both end in TdmlImport.

// Import file types.
enum ImportFileType : int { ImportXls = 0, ImportDbf = 1, ImportCsv = 2, ImportXlsx = 3, ImportOds = 4 };

// ".xls", ".dbf", ".csv", ".xlsx", ".ods" by type; empty for any other.
QString ImportExtension(int importType);
// The open dialog's filter in Qt form: "Файлы Excel (*.xls);;Все файлы (*)".
QString ImportOpenFilter(int importType);
// The type whose extension a file name ends with (letter case ignored); -1 for none.
int ImportTypeOfFile(const QString& fileName);
// A chosen name is used as it is when its upper-cased form contains the upper-cased
// extension anywhere ("list.xls.bak" stays); otherwise the extension is appended.
QString WithImportExtension(const QString& fileName, int importType);

// What the import asks of the window: the open dialog odImportOrvikOrder.
struct ImportUi {
    virtual ~ImportUi() = default;
    // nullopt when the user cancels.
    virtual std::optional<QString> AskImportFileName(int importType) = 0;
};

// A file line the import did not turn into an order line.
struct ImportSkip {
    int line = 0;     // text line, sheet row or DBF record, from 1
    QString goodsId;  // the cells as the file holds them
    QString drugCount;
    QString reason;
};

struct ImportReport {
    int orderId = 0;
    int linesAdded = 0;
    QList<ImportSkip> skipped;

    // One line per skipped file line: "Строка 7 (код 1005, количество 2): <reason>".
    QStringList SkipLines() const;
    // The success text with the skipped lines below it; at most `maxLines` of them, then the
    // count of the rest.
    QString ResultText(int maxLines) const;
};

// Texts of the import.
namespace ImportText {
inline const QString Success = QStringLiteral("Операция успешно завершена");
inline const QString Cancelled = QStringLiteral("Отменено пользователем");
inline const QString OpenFailed = QStringLiteral("Ошибка при открытии файла, возможно неверный формат\r\n");
inline const QString EmptyFile = QStringLiteral("Импортируемый файл пуст, или неверный формат");
inline const QString NoNewOrder = QStringLiteral("Невозможно создать новый заказ");
}  // namespace ImportText

// The import data module, made for one import on the main module's connection and transaction.
class TdmlImport {
public:
    explicit TdmlImport(TdmlMain& dm);
    TdmlImport(const TdmlImport&) = delete;
    TdmlImport& operator=(const TdmlImport&) = delete;

    // The open dialog for the type and the extension rule; "Отменено пользователем" when cancelled.
    QString ChooseImportFile(int importType, ImportUi& ui);
    // Chooses a file, reads it and makes the order.
    ImportReport ImportFromFile(int importType, ImportUi& ui);
    // Reads the named file with the reader of the type and makes the order.
    ImportReport ImportFile(int importType, const QString& fileName);
    // Makes the order from the rows in the receiver: one unit of work, committed at its end and
    // rolled back whole on any failure.
    ImportReport ImportOrder();

    // The receiver of the file's rows.
    ImportRows qryImportOrvikOrderAddItems;

    // The statements, for reading their plans.
    fb::Statement qryInsertOrder, qryImportData, qryImportDataWhy, qryInsertOrderItem;

private:
    void readFile(int importType, const QString& fileName);
    double customerDiscount();
    int insertOrder();
    void importRow(const ImportRow& row, int orderId, double discount, ImportReport& report);

    TdmlMain& dm_;
};
