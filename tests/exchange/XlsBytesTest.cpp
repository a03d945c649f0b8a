// The workbook's container and records, byte by byte as the file formats lay them down.
#include "Readers.h"
#include "exchange/XlsWriter.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class XlsBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("one.xls"));
        XlsWriter writer(path);
        writer.Begin(1);
        ExportRow row;
        row[0] = qlonglong(1001);
        row[1] = QStringLiteral("Ёлка");
        row[3] = 12.3456;
        row[8] = QDate(2011, 3, 15);
        writer.WriteRow(row);
        writer.Finish();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
        stream = bytes.mid(512, 4096);
    }

    QTemporaryDir dir;
    QString path;
    QByteArray bytes, stream;
};

TEST_F(XlsBytes, SmallWorkbookIsOneStreamOfEightSectorsWithDirectoryAndFat)
{
    // Header: signature, version 3 with 512-byte sectors, one FAT sector, the directory after the
    // padded 4096-byte stream (sector 8), no mini FAT, no DIFAT, the FAT in sector 9.
    EXPECT_EQ(bytes.left(8), hex("D0CF11E0A1B11AE1"));
    EXPECT_EQ(bytes.mid(24, 10), hex("3E00 0300 FEFF 0900 0600"));
    EXPECT_EQ(bytes.mid(44, 8), hex("01000000 08000000"));
    EXPECT_EQ(bytes.mid(56, 24), hex("00100000 FEFFFFFF 00000000 FEFFFFFF 00000000 09000000"));
    EXPECT_EQ(bytes.mid(80, 4), hex("FFFFFFFF"));
    EXPECT_EQ(bytes.size(), 512 + 10 * 512);

    const QByteArray dirSector = bytes.mid(512 + 8 * 512, 512);
    EXPECT_EQ(dirSector.left(20), QByteArray("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
    EXPECT_EQ(dirSector.mid(64, 4), hex("1600 0501"));  // name length 22, root storage, black
    EXPECT_EQ(dirSector.mid(76, 4), hex("01000000"));   // its child: the stream
    const QByteArray entry = dirSector.mid(128, 128);
    EXPECT_EQ(entry.left(16), QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    EXPECT_EQ(entry.mid(64, 4), hex("1200 0201"));
    EXPECT_EQ(entry.mid(116, 8), hex("00000000 00100000"));  // starts at sector 0, 4096 bytes

    const QByteArray fat = bytes.mid(512 + 9 * 512, 512);
    EXPECT_EQ(fat.left(48), hex("01000000 02000000 03000000 04000000 05000000 06000000 07000000 FEFFFFFF "
                                "FEFFFFFF FDFFFFFF FFFFFFFF FFFFFFFF"));
}

TEST_F(XlsBytes, RecordsOfTheSheet)
{
    // BOF of the globals (BIFF8) and the sheet's name.
    EXPECT_TRUE(stream.startsWith(hex("0908 1000 0006 0500")));
    EXPECT_TRUE(stream.contains(hex("0000 0600") + QByteArray("Sheet1")));
    // The footer, the width of the name column (45 characters).
    EXPECT_TRUE(stream.contains(hex("1500 1000 0D00 00") + QByteArray("Page &P of &N")));
    EXPECT_TRUE(stream.contains(hex("7D00 0C00 0100 0100 002D 0F00 0000 0000")));
    // The caption "код" in the bold bordered format 16, as UTF-16.
    EXPECT_TRUE(stream.contains(hex("0402 0F00 0000 0000 1000 0300 01 3A04 3E04 3404")));
    // The goods code 1001 as an integer RK in the "0" format 17.
    EXPECT_TRUE(stream.contains(hex("7E02 0A00 0100 0000 1100 A60F0000")));
    // "Ёлка" as text.
    EXPECT_TRUE(stream.contains(hex("0402 1100 0100 0100 0F00 0400 01 0104 3B04 3A04 3004")));
    // The price after the row hook, 12.35, in the "0.00" format 18.
    QByteArray price = hex("0302 0E00 0100 0300 1200");
    const double hooked = 12.35;
    price.append(reinterpret_cast<const char*>(&hooked), 8);
    EXPECT_TRUE(stream.contains(price));
    // The date as the day count 40617 (15.03.2011) in the short-date format 19.
    QByteArray date = hex("0302 0E00 0100 0800 1300");
    const double day = 40617;
    date.append(reinterpret_cast<const char*>(&day), 8);
    EXPECT_TRUE(stream.contains(date));
    // Two rows, thirteen columns.
    EXPECT_TRUE(stream.contains(hex("0002 0E00 00000000 02000000 0000 0D00 0000")));
}

// 40,000 rows of long Cyrillic names make a stream of over 100 FAT sectors' worth: the header
// lists the first 109, a DIFAT sector the rest. Both readers still find every row.
TEST(XlsLarge, FatSectorsBeyondTheHeaderGoToADifat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xls"));
    const int rows = 40000;
    {
        XlsWriter writer(path);
        writer.Begin(rows);
        ExportRow row;
        for (int r = 0; r < rows; ++r) {
            row[0] = qlonglong(r);
            row[1] = QString(100, QChar(0x0416)) + QString::number(r);  // Ж...Ж r
            row[2] = QString(50, QChar(0x0424));
            writer.WriteRow(row);
        }
        writer.Finish();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(512);
    EXPECT_GT(qFromLittleEndian<quint32>(header.constData() + 44), 109u);  // FAT sectors
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 72), 1u);    // DIFAT sectors

    for (const exporttest::Table& table :
         {exporttest::ReadXlsWithFreexl(path), exporttest::ReadXlsWithXlrd(path)}) {
        ASSERT_EQ(table.size(), rows + 1);
        EXPECT_EQ(table[rows][0], exporttest::Canonical(rows - 1));
        EXPECT_EQ(table[rows][1], QString(100, QChar(0x0416)) + QString::number(rows - 1));
    }
}

}  // namespace
