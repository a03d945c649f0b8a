#pragma once

#include <QList>
#include <QString>
#include <Qt>

// The printed order's page in report pixels (1/96 inch) from the left and top edges of the
// paper: A4 portrait, 10 mm top and bottom margins, no side margins.
namespace ReportGeometry {

constexpr double kPixelsPerMm = 96.0 / 25.4;
constexpr double kA4Width = 210.0 * kPixelsPerMm;   // 793.7
constexpr double kA4Height = 297.0 * kPixelsPerMm;  // 1122.5
constexpr double kTopMargin = 10.0 * kPixelsPerMm;
constexpr double kBottomMargin = 10.0 * kPixelsPerMm;

// Band heights.
constexpr double kTitleHeight = 56.7;  // both title lines and a gap before the table
constexpr double kHeaderHeight = 22.68;
constexpr double kItemHeight = 18.9;
constexpr double kFooterRowHeight = 18.9;
constexpr double kFooterHeight = 2 * kFooterRowHeight;

// Frame widths.
constexpr double kBoldLine = 2.0;  // column header and totals
constexpr double kThinLine = 1.0;  // item cells and the rule under each item

// The rule under each item line.
constexpr double kRuleLeft = 19.0;
constexpr double kRuleRight = 760.0;

// Space between a cell's border and its text.
constexpr double kCellGapX = 2.0;

}  // namespace ReportGeometry

// One text box of the page: its place within its band, its text and look.
struct ReportCell {
    enum Side { Left = 1, Right = 2, Top = 4, Bottom = 8, AllSides = 15 };

    double left = 0;
    double top = 0;  // within the band
    double width = 0;
    double height = 0;
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    int sides = 0;         // which sides carry a frame line
    double lineWidth = 0;  // of the frame
    double pointSize = 8;  // Arial; 8 points keep five-figure money inside its 66-pixel cell
    bool bold = false;
};

// A band on a page: its kind (and for an item, which line), at a height on the paper.
struct PlacedBand {
    enum Kind { Title, ColumnHeader, Item, Footer } kind;
    int line = -1;  // the item's line index for Item bands
    double top = 0;
};

struct ReportPage {
    QList<PlacedBand> bands;
    double bottom = 0;  // where the last band ends
};

// Lays the bands of an order with `lineCount` items out on pages `pageHeight` report pixels
// tall: the title once on the first page, the column header at the top of every page, the
// items one under another, the totals after the last item. A band that would reach into the
// bottom margin starts a new page; a page holds at least one item however short it is.
QList<ReportPage> LayOutOrderReport(int lineCount, double pageHeight = ReportGeometry::kA4Height);

// The cells of each band.
QList<ReportCell> TitleCells(const QString& caption, const QString& heading);
QList<ReportCell> ColumnHeaderCells();
// number: the running line number (1-based); texts already formatted.
QList<ReportCell> ItemCells(const QString& number, const QString& title, const QString& maker,
                            const QString& nds, const QString& price, const QString& count,
                            const QString& sum);
QList<ReportCell> FooterCells(const QString& totalCount, const QString& totalSum, const QString& totalVat);
double BandHeight(PlacedBand::Kind kind);
