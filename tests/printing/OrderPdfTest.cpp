/*
 * Prints orders from the print fixture to PDF and checks the result three ways: the text lines
 * read back from the file, word positions on the page, and page pictures rendered to pixels. print
 * reads the report and writes it into the test's own temporary folder. The checks cover a one-item
 * order, sent versus unsent printouts, a title too long for its cell, a multi-page order and an
 * unwritable target. A real-size database is also checked for item order and totals.
 */
#include "PrintFixture.h"

#include "printing/OrderReport.h"
#include "printing/OrderReportPainter.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <cmath>

using namespace printtest;

namespace {

class OrderPdfTest : public ::testing::Test {
protected:
    // The order printed to a PDF file and read back by poppler.
    QString print(TdmlMain& dm, int orderId)
    {
        // EXPECT rather than ASSERT, since the helper returns a value; on failure the empty path
        // makes the later reading fail.
        const std::optional<OrderReport> report = ReadOrderReport(dm, orderId);
        EXPECT_TRUE(report.has_value());
        if (!report) return {};
        // The file is named by order id, so two orders printed in one test do not overwrite each
        // other.
        const QString file = dir.path() + QStringLiteral("/order%1.pdf").arg(orderId);
        EXPECT_TRUE(WriteOrderPdf(*report, file));
        return file;
    }
    static QStringList squeezedLines(const QStringList& lines)
    {
        QStringList out;
        for (const QString& l : lines) out << squeezed(l);
        return out;
    }
    // A pixel counts as dark below half grey.
    static bool dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }
    // Dark dots in a band of rows of the page picture.
    static int darkDots(const QImage& image, int fromY, int toY)
    {
        int n = 0;
        // The band is clamped to the picture, so bands past the edges are safe to ask for.
        for (int y = std::max(0, fromY); y < std::min(image.height(), toY); ++y)
            for (int x = 0; x < image.width(); ++x) n += dark(image, x, y);
        return n;
    }
    // Whether a horizontal frame line crosses column x near height y.
    static bool lineNear(const QImage& image, int x, double y)
    {
        // Allows two pixels either side of the rounded height for anti-aliasing and rounding of
        // the frame position.
        for (int dy = -2; dy <= 2; ++dy)
            if (dark(image, x, int(std::lround(y)) + dy)) return true;
        return false;
    }

    QTemporaryDir dir;
};

const QString kHeader = QStringLiteral("№ Название препарата Производитель НДС Цена Кол-во Сумма");

TEST_F(OrderPdfTest, OneItemReadsAsTheLayout)
{
    PrintFixture f;
    const QString pdf = print(*f.dm, OneItem);
    const PdfPages text = pdfText(pdf);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    ASSERT_EQ(text.pages.size(), 1);
    // Lines are compared after squeezing, so only the order of words matters, not the spacing
    // between them.
    EXPECT_EQ(
        squeezedLines(text.pages.first()),
        (QStringList{
            QStringLiteral("Система электронных заказов ООО \"ТАРВЕЛ компани\""),
            QStringLiteral("Заказ № 123 от 05.12.2010г."),
            kHeader,
            QStringLiteral(
                "1 АНАЛЬГИН табл. №10 Фармстандарт 10 110,00 ₽ 2 220,00 ₽"),
            QStringLiteral("Итого: 2 220,00 ₽"),
            QStringLiteral("В т.ч. НДС: 20,00 ₽"),
        }));

    // Where the texts stand: the header centred in its cells, the numbers against their cells' right border.
    struct Place {
        const char* word;
        int occurrence;
        double cellLeft, cellRight;
        enum { Centred, Right, Left } align;
    } places[] = {
        {"Производитель", 0, 369, 492, Place::Centred},
        {"Сумма", 0, 667, 760, Place::Centred},
        {"Фармстандарт", 0, 369, 492, Place::Left},
        {"10", 0, 492, 537, Place::Right},
        {"110,00", 0, 537, 603, Place::Right},
        {"220,00", 0, 667, 760, Place::Right},
        {"Итого:", 0, 522, 602, Place::Left},
        {"220,00", 1, 667, 760, Place::Right},
        {"НДС:", 0, 522, 667, Place::Right},
    };
    const QList<PdfWord> words = pdfWords(pdf, 1);
    for (const Place& p : places) {
        SCOPED_TRACE(p.word);
        int seen = 0;
        const PdfWord* word = nullptr;
        for (const PdfWord& w : words)
            if (w.text == QString::fromUtf8(p.word) && seen++ == p.occurrence) word = &w;
        ASSERT_NE(word, nullptr);
        EXPECT_GE(word->xMin, p.cellLeft);
        EXPECT_LE(word->xMax, p.cellRight);
        const double leftGap = word->xMin - p.cellLeft;
        const double rightGap = p.cellRight - word->xMax;
        if (p.align == Place::Centred) {
            // A centred word has equal gaps to both borders, within 2.5.
            EXPECT_NEAR(leftGap, rightGap, 2.5);
        }
        if (p.align == Place::Left) {
            EXPECT_LT(leftGap, 5);
        }
        // Right-aligned numbers are followed by the currency sign or end at the border.
        if (p.align == Place::Right) {
            // Up to 20 is allowed on the right for the currency sign printed after the number.
            EXPECT_LT(rightGap, 20);
        }
    }
}

TEST_F(OrderPdfTest, ASentOrderPrintsLikeAnUnsentOne)
{
    PrintFixture f;
    PdfPages unsent = pdfText(print(*f.dm, OneItem));
    const PdfPages sent = pdfText(print(*f.dm, OneItemSent));
    ASSERT_EQ(unsent.pages.size(), 1);
    unsent.pages[0][1].replace(QStringLiteral("123"), QStringLiteral("124"));
    EXPECT_EQ(sent.pages, unsent.pages);
}

TEST_F(OrderPdfTest, ALongTitleIsCutAtItsBorder)
{
    PrintFixture f;
    const QString pdf = print(*f.dm, Mixed);
    const PdfPages text = pdfText(pdf);
    ASSERT_EQ(text.pages.size(), 1);
    const QStringList lines = squeezedLines(text.pages.first());
    // Title, heading, header, seven items, two total rows: the long title takes one line only.
    ASSERT_EQ(lines.size(), 12) << lines.join(u'\n').toStdString();
    // Index 9 is the seventh item, after title, heading, header and six items.
    const QString longLine = lines.at(9);
    EXPECT_TRUE(longLine.startsWith(QStringLiteral("7 ЭЛЕУТЕРОКОККА КОЛЮЧЕГО"))) << longLine.toStdString();
    EXPECT_FALSE(longLine.contains(QStringLiteral("КОНЕЦ")));
    EXPECT_TRUE(longLine.endsWith(QStringLiteral("Байер 10 1 234,50 ₽ 3 3 703,50 ₽")))
        << longLine.toStdString();
    EXPECT_EQ(lines.at(10), QStringLiteral("Итого: 34 5 850,25 ₽"));

    // No letter of the title reaches past the title cell's right border (64 + 306).
    const QList<PdfWord> words = pdfWords(pdf, 1);
    double rowTop = -1;
    for (const PdfWord& w : words)
        if (w.text == QStringLiteral("ЭЛЕУТЕРОКОККА")) rowTop = w.yMin;
    ASSERT_GE(rowTop, 0);
    int titleWords = 0;
    for (const PdfWord& w : words) {
        // Keeps the words on the long title's row, within 3 of its top, that start inside the
        // title cell, which runs from 64 to where the maker cell begins at 369.
        if (std::abs(w.yMin - rowTop) > 3 || w.xMin >= 369 || w.xMin < 64) continue;
        ++titleWords;
        EXPECT_LE(w.xMax, 370.5) << w.text.toStdString();
    }
    // At least four words must be checked, so the loop cannot pass with nothing found.
    EXPECT_GE(titleWords, 4);
}

TEST_F(OrderPdfTest, ManyItemsMakeSeveralPagesWithTheHeaderOnEach)
{
    PrintFixture f;
    const QString pdf = print(*f.dm, Long);
    const PdfPages text = pdfText(pdf);
    ASSERT_EQ(text.pages.size(), 3);
    int expectedNumber = 1;
    for (qsizetype p = 0; p < text.pages.size(); ++p) {
        SCOPED_TRACE(p);
        const QStringList lines = squeezedLines(text.pages[p]);
        // Only the first page has the title and heading before the header; later pages start with
        // it.
        const int header = p == 0 ? 2 : 0;
        ASSERT_GT(lines.size(), header);
        EXPECT_EQ(lines.at(header), kHeader);
        EXPECT_EQ(lines.count(kHeader), 1);
        for (qsizetype i = header + 1; i < lines.size(); ++i) {
            if (lines[i].startsWith(QStringLiteral("Итого:")) ||
                lines[i].startsWith(QStringLiteral("В т.ч.")))
                break;
            // "n ПРЕПАРАТ 00n табл. №10 Фармстандарт 10 <10+n> ₽ n <n(10+n)> ₽"
            const int n = expectedNumber++;
            // For n = 7 the line starts "7 ПРЕПАРАТ 007 табл. №10 Фармстандарт 10 17,00 ₽ 7 ": the
            // number padded to three digits, price 10 + n and count n.
            EXPECT_TRUE(lines[i].startsWith(
                QStringLiteral(
                    "%1 ПРЕПАРАТ %2 табл. №10 Фармстандарт 10 %3,00 ₽ %1 ")
                    .arg(n)
                    .arg(n, 3, 10, QLatin1Char('0'))
                    .arg(10 + n)))
                << lines[i].toStdString();
        }
    }
    // Numbering carries across pages, so every item appears once and in order.
    EXPECT_EQ(expectedNumber, kLongOrderItems + 1);
    const QStringList last = squeezedLines(text.pages.last());
    ASSERT_GE(last.size(), 2);
    EXPECT_EQ(last.at(last.size() - 2), QStringLiteral("Итого: 7260 655 820,00 ₽"));
    EXPECT_EQ(last.last(), QStringLiteral("В т.ч. НДС: 59 620,00 ₽"));

    // The pictures: nothing in the margins, the bold header frame at the top of each page.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QImage image = pdfPicture(pdf, page);
        ASSERT_FALSE(image.isNull());
        // 794 × 1123 pixels is an A4 page at 96 dpi.
        EXPECT_NEAR(image.width(), 794, 1);
        EXPECT_NEAR(image.height(), 1123, 1);
        EXPECT_EQ(darkDots(image, 0, 36), 0);
        EXPECT_EQ(darkDots(image, 1086, image.height()), 0);
        // The header frame sits at the top margin, lower by the title height on page one; it is
        // checked at seven columns across the width.
        const double headerTop = ReportGeometry::kTopMargin + (page == 1 ? ReportGeometry::kTitleHeight : 0);
        for (int x : {30, 200, 400, 510, 560, 630, 700}) EXPECT_TRUE(lineNear(image, x, headerTop)) << x;
    }
}

TEST_F(OrderPdfTest, AFileThatCannotBeWrittenIsReported)
{
    PrintFixture f;
    const std::optional<OrderReport> report = ReadOrderReport(*f.dm, OneItem);
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(WriteOrderPdf(*report, dir.path() + QStringLiteral("/missing/folder/order.pdf")));
}

TEST_F(OrderPdfTest, RealSizeDatabase)
{
    RealSizeFixture f;
    const QString pdf = print(*f.dm, Long);
    const PdfPages text = pdfText(pdf);
    ASSERT_EQ(text.pages.size(), 3);
    QStringList titles;
    for (const QStringList& page : text.pages)
        for (const QString& line : squeezedLines(page))
            if (line.contains(QStringLiteral(" ПРЕПАРАТ "))) titles << line.section(QLatin1Char(' '), 1, 2);
    ASSERT_EQ(titles.size(), kLongOrderItems);
    QStringList sorted = titles;
    sorted.sort();
    EXPECT_EQ(titles, sorted);
    EXPECT_EQ(squeezed(text.pages.last().at(text.pages.last().size() - 2)),
              QStringLiteral("Итого: 120 1 200,00 ₽"));
}

}  // namespace
