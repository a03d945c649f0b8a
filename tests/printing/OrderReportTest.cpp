/*
 * Checks three parts of order printing. FormatReportMoney's text is tested under several default
 * locales. LayOutOrderReport's split of a given number of item lines into pages of stacked bands
 * is tested next. ReadOrderReport's heading, line order and totals are tested for orders of the
 * small test database. The money and layout tests need no database; the read tests build a
 * PrintFixture, read through its data module and then check that both print queries were left
 * closed.
 */
#include "PrintFixture.h"

#include "printing/OrderReport.h"
#include "printing/OrderReportLayout.h"
#include "printing/ReportMoney.h"

#include <gtest/gtest.h>
#include <QLocale>

using namespace printtest;
using namespace ReportGeometry;

namespace {

// Returns its argument unchanged; a literal passed in becomes a QString through the parameter's
// implicit conversion, so EXPECT_EQ compares two QStrings.
QString str(const QString& s)
{
    return s;
}

TEST(ReportMoneyTest, TwoDecimalsCommaAndTheSystemsSign)
{
    // The no-break space that the expected texts put between digit groups and before the sign.
    const QString nb(QChar(0x00A0));
    struct Case {
        const char* name;
        QLocale locale;
        double value;
        QString expected;
    } cases[] = {
        {"ru whole", QLocale(QLocale::Russian, QLocale::Russia), 220,
         QStringLiteral("220,00") + nb + QStringLiteral("₽")},
        {"ru vat", QLocale(QLocale::Russian, QLocale::Russia), 20.000000000000004,
         QStringLiteral("20,00") + nb + QStringLiteral("₽")},
        {"ru groups", QLocale(QLocale::Russian, QLocale::Russia), 1234567.5,
         QStringLiteral("1") + nb + QStringLiteral("234") + nb + QStringLiteral("567,50") + nb +
             QStringLiteral("₽")},
        {"ru half cent up", QLocale(QLocale::Russian, QLocale::Russia), 0.125,
         QStringLiteral("0,13") + nb + QStringLiteral("₽")},
        {"ru zero", QLocale(QLocale::Russian, QLocale::Russia), 0,
         QStringLiteral("0,00") + nb + QStringLiteral("₽")},
        // A comma as thousands separator would make the decimal comma ambiguous.
        {"us sign before, comma kept for decimals", QLocale(QLocale::English, QLocale::UnitedStates), 1234.5,
         QStringLiteral("$1") + nb + QStringLiteral("234,50")},
        {"no sign", QLocale::c(), 7, QStringLiteral("7,00")},
    };
    // A default-constructed QLocale copies the current default, restored after the loop; EXPECT
    // failures do not leave the loop, so the restore is always reached.
    const QLocale saved;
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        // FormatReportMoney takes no locale, so each case works only through the process-wide
        // default set just above; e.g. under Russian 0.125 must round up to "0,13", and the float
        // noise of 20.000000000000004 must vanish into "20,00".
        EXPECT_EQ(FormatReportMoney(c.value), c.expected) << c.name;
    }
    QLocale::setDefault(saved);
}

TEST(OrderReportLayoutTest, PagesEndWithinTheBottomMarginAndRepeatTheHeader)
{
    // The lowest point a page's content may reach; the 1e-9 below allows for rounding in sums of
    // band heights.
    const double limit = kA4Height - kBottomMargin;
    struct Case {
        int lines;
        int pages;
    } cases[] = {{0, 1}, {1, 1}, {49, 1}, {50, 2}, {51, 2}, {52, 2}, {120, 3}, {2000, 38}};
    // The cases bracket the page breaks: 49 lines, the title, header and footer still fit one
    // page, 50 need a second, and 0 lines still give one page with header and footer.
    for (const Case& c : cases) {
        const QList<ReportPage> pages = LayOutOrderReport(c.lines);
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(pages.size(), c.pages);
        // Item lines must appear in order 0, 1, 2 ... across all pages, none skipped or repeated;
        // the check after the page loop confirms every line was placed.
        int next = 0;
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const QList<PlacedBand>& bands = pages[p].bands;
            ASSERT_FALSE(bands.isEmpty());
            EXPECT_LE(pages[p].bottom, limit + 1e-9) << "page " << p;
            EXPECT_DOUBLE_EQ(bands.first().top, kTopMargin);
            // The title once, on the first page; the column header first under it and on every page.
            const int header = p == 0 ? 1 : 0;
            if (p == 0) {
                EXPECT_EQ(bands.first().kind, PlacedBand::Title);
            }
            EXPECT_EQ(bands.at(header).kind, PlacedBand::ColumnHeader);
            for (qsizetype b = header + 1; b < bands.size(); ++b) {
                if (bands[b].kind == PlacedBand::Item) {
                    EXPECT_EQ(bands[b].line, next++);
                } else {
                    EXPECT_EQ(bands[b].kind, PlacedBand::Footer);
                    EXPECT_EQ(p, pages.size() - 1);
                    EXPECT_EQ(b, bands.size() - 1);
                }
                // Bands are stacked without gaps: each top is the previous band's top plus that
                // band's height.
                EXPECT_DOUBLE_EQ(bands[b].top, bands[b - 1].top + BandHeight(bands[b - 1].kind));
            }
        }
        EXPECT_EQ(next, c.lines);
        EXPECT_EQ(pages.last().bands.last().kind, PlacedBand::Footer);
    }
}

TEST(OrderReportLayoutTest, APageTooShortStillTakesOneItemEach)
{
    // The second argument sets the page height, leaving only 5 units below the column header; the
    // layout must still put one item on each page so that it advances and ends.
    const QList<ReportPage> pages = LayOutOrderReport(3, kTopMargin + kHeaderHeight + kBottomMargin + 5);
    ASSERT_EQ(pages.size(), 4);  // title page with one item, two more items, the totals alone
    for (qsizetype p = 0; p + 1 < pages.size(); ++p) {
        int items = 0;
        for (const PlacedBand& b : pages[p].bands) items += b.kind == PlacedBand::Item;
        EXPECT_EQ(items, 1);
    }
}

TEST(OrderReportReadTest, OrderLinesInRussianTitleOrderWithTheirSums)
{
    PrintFixture f;
    const std::optional<OrderReport> report = ReadOrderReport(*f.dm, Mixed);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->heading(), str("Заказ № 125 от 06.12.2010г."));
    QStringList order;
    for (const OrderReportLine& line : report->lines)
        order << line.title + QStringLiteral(" / ") + line.maker;
    // Lines come sorted by title, with Ё placed as Е between ДИБАЗОЛ and ЖЕНЬШЕНЬ, and for one
    // title by maker, Байер before Фармстандарт; the seed's insert order plays no part.
    EXPECT_EQ(order, (QStringList{
                         QStringLiteral("АНАЛЬГИН табл. №10 / Байер"),
                         QStringLiteral("АНАЛЬГИН табл. №10 / Фармстандарт"),
                         QStringLiteral("ВАЛИДОЛ табл. №10 / Байер"),
                         QStringLiteral("ДИБАЗОЛ табл. №10 / Фармстандарт"),
                         QStringLiteral("ЁЛКИ ХВОЯ сироп 100мл / Эвалар"),
                         QStringLiteral("ЖЕНЬШЕНЬ сироп 100мл / Эвалар"),
                         longDrugTitle() + QLatin1Char(' ') + longFormTitle() + QStringLiteral(" / Байер"),
                     }));
    // 8x100 + 6x110 + 1x12.5 + 7x7 + 5x45.25 + 4x99.75 + 3x1234.5
    EXPECT_EQ(report->totalCount, 34);
    EXPECT_NEAR(report->totalSum, 800 + 660 + 12.5 + 49 + 226.25 + 399 + 3703.5, 1e-9);
    // VAT is taken out of the price, not added: a line's VAT is its sum times rate over 100 plus
    // rate, e.g. 800 at 10 % gives 800 x 10 / 110 ≈ 72.73, and ДИБАЗОЛ at 0 % adds nothing.
    const double vat = 800.0 * 10 / 110 + 660.0 * 10 / 110 + 12.5 * 18 / 118 + 0 + 226.25 * 10 / 110 +
                       399.0 * 18 / 118 + 3703.5 * 10 / 110;
    EXPECT_NEAR(report->totalVat, vat, 1e-6);
    EXPECT_NEAR(report->lines.at(1).sum, 660, 1e-9);
    EXPECT_EQ(report->lines.at(3).nds.toInt(), 0);

    // The queries are closed again for the next user.
    EXPECT_FALSE(f.dm->qryPrtOrder.Active());
    EXPECT_FALSE(f.dm->qryPrtOrderItems.Active());
}

TEST(OrderReportReadTest, NoSuchOrderGivesNothingAndClosesTheQueries)
{
    PrintFixture f;
    // 999 is no order of the seed.
    EXPECT_FALSE(ReadOrderReport(*f.dm, 999).has_value());
    EXPECT_FALSE(f.dm->qryPrtOrder.Active());
    EXPECT_FALSE(f.dm->qryPrtOrderItems.Active());
}

}  // namespace
