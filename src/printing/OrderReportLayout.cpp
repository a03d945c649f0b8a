/*
 * Computes where the printed order's bands fall on the pages and which cells each band holds, in
 * report pixels. LayOutOrderReport only places bands by kind and line index at a height; the cell
 * functions give each text box's place within its band. Header and item rows take the same seven
 * column positions, so their frames line up. BandHeight supplies the heights that both the layout
 * and the cell sizes rely on.
 */
#include "printing/OrderReportLayout.h"

#include <QtGlobal>

using namespace ReportGeometry;

namespace {

// A table column's left edge and width in report pixels.
struct Column {
    double left, width;
};

// №, title, maker, VAT, price, quantity, sum.
constexpr Column kColumns[7] = {{20, 43}, {64, 306}, {369, 123}, {492, 45}, {537, 66}, {603, 64}, {667, 93}};

// Widths of the two centred title lines; each is centred on the A4 width, for example (793.7 -
// 529) / 2 ≈ 132.4 for the first.
constexpr double kTitleLine1Width = 529;
constexpr double kTitleLine2Width = 429;

}  // namespace

double BandHeight(PlacedBand::Kind kind)
{
    switch (kind) {
        case PlacedBand::Title:
            return kTitleHeight;
        case PlacedBand::ColumnHeader:
            return kHeaderHeight;
        case PlacedBand::Item:
            return kItemHeight;
        case PlacedBand::Footer:
            return kFooterHeight;
    }
    // Reached only for a value outside the enum; such a band takes no height.
    return 0;
}

QList<ReportPage> LayOutOrderReport(int lineCount, double pageHeight)
{
    // For A4 the usable bottom is about 1122.5 - 37.8 = 1084.7.
    const double limit = pageHeight - kBottomMargin;
    QList<ReportPage> pages;
    double y = 0;
    int itemsOnPage = 0;
    // Appends to the last page at the current y, then moves y down and records it as the page
    // bottom.
    auto place = [&](PlacedBand::Kind kind, int line) {
        pages.last().bands.append(PlacedBand{kind, line, y});
        y += BandHeight(kind);
        pages.last().bottom = y;
    };
    // Later pages start at the top margin with the column header again but without the title.
    auto newPage = [&] {
        pages.append(ReportPage{});
        y = kTopMargin;
        itemsOnPage = 0;
        place(PlacedBand::ColumnHeader, -1);
    };

    pages.append(ReportPage{});
    y = kTopMargin;
    place(PlacedBand::Title, -1);
    place(PlacedBand::ColumnHeader, -1);
    for (int line = 0; line < lineCount; ++line) {
        // On A4 the first page reaches y = 37.8 + 56.7 + 22.68 = 117.18 before the items, so it
        // holds 51 items, since 117.18 + 52 x 18.9 ≈ 1100 would pass the limit; later pages start
        // at 60.48 and hold 54 items. itemsOnPage > 0 keeps a page from being left with no item
        // even when it is too short for one.
        if (y + kItemHeight > limit && itemsOnPage > 0) newPage();
        place(PlacedBand::Item, line);
        ++itemsOnPage;
    }
    // With no lines at all the footer stays on the first page under the header, even if it passes
    // the limit.
    if (y + kFooterHeight > limit && itemsOnPage > 0) newPage();
    place(PlacedBand::Footer, -1);
    return pages;
}

QList<ReportCell> TitleCells(const QString& caption, const QString& heading)
{
    ReportCell first;
    first.left = (kA4Width - kTitleLine1Width) / 2;
    first.width = kTitleLine1Width;
    first.height = 18.9;
    first.text = caption;
    first.align = Qt::AlignHCenter;
    first.pointSize = 8;

    ReportCell second;
    second.left = (kA4Width - kTitleLine2Width) / 2;
    // The second title line starts right under the first, whose height is 18.9.
    second.top = 18.9;
    second.width = kTitleLine2Width;
    second.height = 30.24;
    second.text = heading;
    second.align = Qt::AlignHCenter;
    second.pointSize = 16;
    second.bold = true;
    return {first, second};
}

QList<ReportCell> ColumnHeaderCells()
{
    static const char* const kTexts[7] = {
        "№", "Название препарата", "Производитель", "НДС", "Цена", "Кол-во", "Сумма"};
    QList<ReportCell> cells;
    for (int i = 0; i < 7; ++i) {
        ReportCell c;
        c.left = kColumns[i].left;
        c.width = kColumns[i].width;
        c.height = kHeaderHeight;
        c.text = QString::fromUtf8(kTexts[i]);
        c.align = Qt::AlignHCenter;
        // Header cells are framed on all four sides with the bold line.
        c.sides = ReportCell::AllSides;
        c.lineWidth = kBoldLine;
        cells.append(c);
    }
    return cells;
}

QList<ReportCell> ItemCells(const QString& number, const QString& title, const QString& maker,
                            const QString& nds, const QString& price, const QString& count,
                            const QString& sum)
{
    const QString texts[7] = {number, title, maker, nds, price, count, sum};
    QList<ReportCell> cells;
    for (int i = 0; i < 7; ++i) {
        ReportCell c;
        c.left = kColumns[i].left;
        c.width = kColumns[i].width;
        c.height = kItemHeight;
        c.text = texts[i];
        // Title and maker read from the left; every number is right-aligned.
        c.align = (i == 1 || i == 2) ? Qt::AlignLeft : Qt::AlignRight;
        // Item cells have no bottom side, so stacked rows share the next row's top line.
        c.sides = ReportCell::Left | ReportCell::Right | ReportCell::Top;
        c.lineWidth = kThinLine;
        cells.append(c);
    }
    return cells;
}

QList<ReportCell> FooterCells(const QString& totalCount, const QString& totalSum, const QString& totalVat)
{
    // Every footer cell is one footer row high and framed with the bold line.
    auto cell = [](double left, double width, double top, const QString& text, Qt::Alignment align,
                   int sides) {
        ReportCell c;
        c.left = left;
        c.width = width;
        c.top = top;
        c.height = kFooterRowHeight;
        c.text = text;
        c.align = align;
        c.sides = sides;
        c.lineWidth = kBoldLine;
        return c;
    };
    const int lowerSides = ReportCell::Left | ReportCell::Right | ReportCell::Bottom;
    // The upper row holds the label, the total count and the total sum, framed on all sides; the
    // lower row's label spans 522 to 667 and the VAT sits under the sum, with no top side, so it
    // shares the upper row's bottom line.
    return {
        cell(522, 80, 0, QStringLiteral("Итого:"), Qt::AlignLeft, ReportCell::AllSides),
        cell(602, 65, 0, totalCount, Qt::AlignRight, ReportCell::AllSides),
        cell(667, 93, 0, totalSum, Qt::AlignRight, ReportCell::AllSides),
        cell(522, 145, kFooterRowHeight, QStringLiteral("В т.ч. НДС:"), Qt::AlignRight, lowerSides),
        cell(667, 93, kFooterRowHeight, totalVat, Qt::AlignRight, lowerSides),
    };
}
