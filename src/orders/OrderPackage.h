#pragma once

#include "orders/OrderPackageFormat.h"

#include <QList>
#include <QString>

struct OperationUi;
class TdmlMain;

// Everything that goes into one order package.
struct OrderPackageData {
    TOrderFileHeader Header;
    QList<TOrderFileItem> Items;
    TPackageInfo Info;
};

// Member names inside the archive (and in Out/ while the package is assembled).
inline constexpr const char* kOrderHeaderFile = "Order.ord";
inline constexpr const char* kOrderItemsFile = "OrderItems.oim";
inline constexpr const char* kPackageInfoFile = "info.dat";

// Writes Order.ord, OrderItems.oim and info.dat into Out/ of the program folder, packs them
// into `archivePath` (in that order, bare names) and deletes them again: Out/ holds none of
// them afterwards, also after a failure. Log lines go to `ui` when given. Raises OrvikError
// with the system's texts.
void WriteOrderPackage(const QString& archivePath, const OrderPackageData& data, OperationUi* ui);

// The price-list date for info.dat from the settings' day number and milliseconds; raises a
// clear error when the database holds no price-list date (day number null, 0 or less).
double PackagePriceListDate(const QVariant& lastUpdateDate, const QVariant& lastUpdateTime);

// The error raised when an order without items is packed.
QString EmptyOrderPackageText();
