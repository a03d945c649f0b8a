#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The three binary members of an order package as the distributor's server reads them:
// little-endian, IEEE doubles, dates as Delphi day counts, text in cp1251, unused bytes zero.

// Order.ord: one 64-byte record.
struct TOrderFileHeader {
    qint32 OrderID = 0;
    double Summar = 0;
    double PackDate = 0;  // day of packing, time part 0
    QString Description;  // cut to 30 characters
    qint32 IsFullPrice = 0;
};

// OrderItems.oim: one 64-byte record per item, no header.
struct TOrderFileItem {
    qint32 DrugID = 0;
    qint32 OutFormID = 0;
    qint32 MakerID = 0;
    double OutDateMin = 0;  // 0 when the price row has no expiry date
    qint16 IsLimitLife = 0;
    qint32 DrugCount = 0;
    double DrugOCostR = 0;
};

// info.dat: 20 bytes.
struct TPackageInfo {
    qint32 VersionMajor = 0;
    qint32 VersionMinor = 0;
    qint32 VersionBuild = 0;  // fourth number of the version; the third is not sent
    double PriceListDate = 0;
};

constexpr int kOrderHeaderSize = 64;
constexpr int kOrderItemSize = 64;
constexpr int kPackageInfoSize = 20;
constexpr int kDescriptionMaxChars = 30;

QByteArray OrderHeaderBytes(const TOrderFileHeader& header);
QByteArray OrderItemBytes(const TOrderFileItem& item);
QByteArray PackageInfoBytes(const TPackageInfo& info);

// "a.b.c.d" -> a, b and d into the info record; parts that are missing or not numbers stay 0.
void ParseProgramVersion(const QString& text, TPackageInfo& info);

// The archive name for "Сохранить в": the chosen name when it ends in ".zip" (case-sensitive),
// otherwise the chosen name with ".zip" appended.
QString OrderArchivePathForSave(const QString& chosenName);
