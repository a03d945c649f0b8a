/*
 * Checks that WriteOrderPackage packs an order into a zip holding the header, item and info
 * records in that order, each byte-equal to its encoder's output. It logs two progress lines,
 * replaces a file already at the path and leaves only the archive in Out. An empty order or a
 * missing folder ends in an OrvikError that leaves no files.
 */
#include "orders/OrderPackage.h"

#include "TestSupport.h"
#include "archive/uZipFiles.h"
#include "common/OrvikError.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <QDir>
#include <QFile>

using testsupport::RecordingUi;
using testsupport::TempProgramFolder;

namespace {

// Keeps the archive's own member order so the caller can check it; an archive that cannot be
// opened gives an empty list, which fails the comparison.
QStringList memberNames(const QString& archive)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    QStringList names;
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names << QString::fromUtf8(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_close(z);
    return names;
}

// Item ids 1 to 3, counts 2, 4, 6 and prices 1.25, 2.5, 3.75 make every item record different.
OrderPackageData threeItems()
{
    OrderPackageData d;
    d.Header.OrderID = 42;
    d.Header.Summar = 37.5;
    d.Header.PackDate = 40517;
    d.Header.Description = QStringLiteral("abc");
    d.Header.IsFullPrice = 1;
    for (int i = 1; i <= 3; ++i) {
        TOrderFileItem item;
        item.DrugID = i;
        item.DrugCount = i * 2;
        item.DrugOCostR = 1.25 * i;
        d.Items << item;
    }
    ParseProgramVersion(QStringLiteral("2.4.1.117"), d.Info);
    d.Info.PriceListDate = 40517.5;
    return d;
}

TEST(OrderPackageFile, ArchiveHoldsTheThreeMembersInOrderAndOutIsLeftEmpty)
{
    TempProgramFolder home;
    const QString archive = home.file("Out/ord.zip");
    // A non-zip file already sits at the path; the three-member result shows it was replaced.
    home.write("Out/ord.zip", "stale archive");
    RecordingUi ui;
    const OrderPackageData data = threeItems();

    WriteOrderPackage(archive, data, &ui);

    EXPECT_EQ(memberNames(archive),
              (QStringList{QStringLiteral("Order.ord"), QStringLiteral("OrderItems.oim"),
                           QStringLiteral("info.dat")}));
    QByteArray header, items, info;
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("Order.ord"), header), 1);
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("OrderItems.oim"), items), 1);
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("info.dat"), info), 1);
    EXPECT_EQ(header, OrderHeaderBytes(data.Header));
    // Three 64-byte records give 192 bytes; the slice from 64 is the second item.
    EXPECT_EQ(items.size(), 192);
    EXPECT_EQ(items.mid(64, 64), OrderItemBytes(data.Items[1]));
    EXPECT_EQ(info, PackageInfoBytes(data.Info));
    EXPECT_EQ(ui.log, (QStringList{QStringLiteral("Сформирована шапка накладной"),
                                   QStringLiteral("Сформировано содержимое накладной")}));
    EXPECT_EQ(QDir(home.file("Out")).entryList(QDir::Files), QStringList{QStringLiteral("ord.zip")});
}

TEST(OrderPackageFile, RefusalsLeaveOutEmpty)
{
    TempProgramFolder home;
    OrderPackageData empty = threeItems();
    empty.Items.clear();
    try {
        WriteOrderPackage(home.file("x.zip"), empty, nullptr);
        FAIL() << "an empty order was packed";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Невозможно сформировать файл т.к. заказ не содержит ниодной позиции"));
    }

    // An archive path inside a folder that does not exist: the zip layer refuses, the members go.
    EXPECT_THROW(WriteOrderPackage(home.file("missing/dir/x.zip"), threeItems(), nullptr), OrvikError);
    // Neither refusal leaves a file in Out, and the empty order leaves no x.zip.
    EXPECT_TRUE(QDir(home.file("Out")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(home.file("x.zip")));
}

TEST(OrderPackageFile, PriceListDateFromTheSettings)
{
    // The added 693594 is taken off again, and the second argument supplies the .5.
    EXPECT_DOUBLE_EQ(PackagePriceListDate(40517 + 693594, 43200000), 40517.5);
    for (const QVariant& day : {QVariant(), QVariant(0), QVariant(-5)}) {
        try {
            PackagePriceListDate(day, 0);
            FAIL() << "a missing price-list date was accepted";
        } catch (const OrvikError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("нет даты прайс-листа")));
        }
    }
}

}  // namespace
