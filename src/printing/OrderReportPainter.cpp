/*
 * Turns an order report into drawn pages on a Qt paged device. The layout supplies pages of placed
 * bands for a given paper height. At paint time each band's cells are built from the report's data
 * and drawn through a map from report pixels (1/96 inch) to device pixels: text is cut to its
 * cell, and borders are stroked only on the sides the cell asks for. Render takes the paper height
 * from the device's page layout, works out the drawing origin and starts a new device page before
 * every page after the first. WriteOrderPdf sets up an A4 PDF writer and renders into it.
 */
#include "printing/OrderReportPainter.h"

#include "printing/ReportMoney.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

using namespace ReportGeometry;

namespace {

// Report pixels to device pixels.
struct DeviceMap {
    // Device pixels per report pixel on each axis; `origin` is added after scaling, so it is
    // already in device pixels. At 600 dpi, kx is 6.25, and a cell 100 report pixels wide becomes
    // 625 device pixels.
    double kx = 1, ky = 1;
    QPointF origin;

    QRectF rect(double left, double top, double width, double height) const
    {
        return QRectF(origin.x() + left * kx, origin.y() + top * ky, width * kx, height * ky);
    }
    QPointF point(double x, double y) const { return QPointF(origin.x() + x * kx, origin.y() + y * ky); }
};

QFont reportFont(double pointSize, bool bold)
{
    // Arial where it is installed, else a font with Arial's metrics, so the texts take the
    // widths the columns were made for.
    QFont font(QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setKerning(false);
    return font;
}

// The longest start of `text` that fits into `width`: the text is cut, never wrapped.
QString fittingPart(const QString& text, const QFontMetricsF& metrics, double width)
{
    if (metrics.horizontalAdvance(text) <= width) return text;
    qsizetype low = 0, high = text.size();  // low fits, high does not
    // Binary search on the prefix length, which relies on wider prefixes never measuring narrower.
    // Example with an 11-character text where 6 characters fit: mid 5 fits (low 5), mid 8 does not
    // (high 8), mid 6 fits (low 6), mid 7 does not (high 7), so 6 characters are returned.
    while (high - low > 1) {
        const qsizetype mid = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width)
            low = mid;
        else
            high = mid;
    }
    // A cut right after a high surrogate would leave half a character, so that code unit is
    // dropped as well.
    if (low > 0 && text.at(low - 1).isHighSurrogate()) --low;
    return text.left(low);
}

void paintCell(QPainter& painter, const DeviceMap& map, double bandTop, const ReportCell& cell)
{
    // A cell's top is relative to its band; both are in report pixels and are converted together.
    const QRectF box = map.rect(cell.left, bandTop + cell.top, cell.width, cell.height);
    if (!cell.text.isEmpty()) {
        const QFont font = reportFont(cell.pointSize, cell.bold);
        painter.setFont(font);
        const QFontMetricsF metrics(font, painter.device());
        // The text box is inset by kCellGapX on the left and right only, so the text keeps clear
        // of vertical borders while staying vertically centred over the full cell height.
        const QRectF inner = box.adjusted(kCellGapX * map.kx, 0, -kCellGapX * map.kx, 0);
        // The metrics are taken for the painter's device, so the measured widths are in device
        // pixels, the same unit as `inner`.
        const QString shown = fittingPart(cell.text, metrics, inner.width());
        painter.save();
        // The clip keeps anything drawn past the box out of neighbouring cells; save/restore
        // removes the clip before the borders are drawn.
        painter.setClipRect(box);
        painter.drawText(inner, int(cell.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        painter.restore();
    }
    if (cell.sides == 0) return;
    // The line width is scaled by the horizontal factor for every side. Square caps extend each
    // line past its ends, so meeting sides close their corners.
    QPen pen(Qt::black, cell.lineWidth * map.kx, Qt::SolidLine, Qt::SquareCap);
    painter.setPen(pen);
    if (cell.sides & ReportCell::Left) painter.drawLine(box.topLeft(), box.bottomLeft());
    if (cell.sides & ReportCell::Right) painter.drawLine(box.topRight(), box.bottomRight());
    if (cell.sides & ReportCell::Top) painter.drawLine(box.topLeft(), box.topRight());
    if (cell.sides & ReportCell::Bottom) painter.drawLine(box.bottomLeft(), box.bottomRight());
    // Resets the pen so the next cell's text is not drawn with this border pen's width.
    painter.setPen(Qt::black);
}

QString numberText(const QVariant& value)
{
    // A null value prints as an empty cell; any other value uses the system locale's number
    // format.
    return value.isNull() ? QString() : QLocale().toString(value.toDouble());
}

QString moneyText(const QVariant& value)
{
    return value.isNull() ? QString() : FormatReportMoney(value.toDouble());
}

}  // namespace

OrderReportPainter::OrderReportPainter(OrderReport report) : report_(std::move(report)) {}

QList<ReportPage> OrderReportPainter::Pages(double pageHeight) const
{
    // The layout needs only the number of lines; cellsOf fills in their content at paint time.
    return LayOutOrderReport(int(report_.lines.size()), pageHeight);
}

QList<ReportCell> OrderReportPainter::cellsOf(const PlacedBand& band) const
{
    switch (band.kind) {
        case PlacedBand::Title:
            return TitleCells(kOrderReportCaption, report_.heading());
        case PlacedBand::ColumnHeader:
            return ColumnHeaderCells();
        case PlacedBand::Item: {
            // band.line is a zero-based index into report_.lines, while the number printed in the
            // row is one-based.
            const OrderReportLine& line = report_.lines.at(band.line);
            return ItemCells(QString::number(band.line + 1), line.title, line.maker, numberText(line.nds),
                             moneyText(line.price), QString::number(line.count), FormatReportMoney(line.sum));
        }
        case PlacedBand::Footer:
            return FooterCells(QString::number(report_.totalCount), FormatReportMoney(report_.totalSum),
                               FormatReportMoney(report_.totalVat));
    }
    // Reached only for a kind outside the four listed; such a band draws nothing.
    return {};
}

void OrderReportPainter::PaintPage(QPainter& painter, const ReportPage& page, QPointF origin) const
{
    QPaintDevice* device = painter.device();
    DeviceMap map;
    // Report pixels are 1/96 inch. A 600 dpi device therefore maps one report pixel to 6.25 device
    // pixels.
    map.kx = device->logicalDpiX() / 96.0;
    map.ky = device->logicalDpiY() / 96.0;
    map.origin = origin;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    for (const PlacedBand& band : page.bands) {
        for (const ReportCell& cell : cellsOf(band)) paintCell(painter, map, band.top, cell);
        if (band.kind == PlacedBand::Item) {
            // The rule under each item line.
            const double y = band.top + kItemHeight;
            painter.setPen(QPen(Qt::black, kThinLine * map.kx, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(map.point(kRuleLeft, y), map.point(kRuleRight, y));
        }
    }
    // Restoring here hands the painter back with the pen and render hints it had on entry.
    painter.restore();
}

bool OrderReportPainter::Render(QPagedPaintDevice& device) const
{
    const QPageLayout layout = device.pageLayout();
    // Points are 1/72 inch, so the full paper height becomes report pixels by ×96/72; A4's roughly
    // 842 pt gives about 1123.
    const double pageHeight = layout.fullRect(QPageLayout::Point).height() * 96.0 / 72.0;
    // Painting starts at the printable area's corner unless the device draws on the full page.
    QPointF origin;
    // In standard mode, device coordinates start at the printable area's corner. Shifting the
    // origin back by that corner puts report coordinate 0 at the paper's edge. In full-page mode
    // the device already starts there.
    if (layout.mode() == QPageLayout::StandardMode)
        origin = -QPointF(layout.paintRectPixels(device.logicalDpiX()).topLeft());

    QPainter painter;
    // If begin fails, nothing is drawn and no page is started.
    if (!painter.begin(&device)) return false;
    const QList<ReportPage> pages = Pages(pageHeight);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The first page is the one opened by begin; each later page needs newPage first, and a
        // refusal stops the render with false.
        if (i > 0 && !device.newPage()) return false;
        PaintPage(painter, pages.at(i), origin);
    }
    return painter.end();
}

bool WriteOrderPdf(const OrderReport& report, const QString& fileName)
{
    QPdfWriter writer(fileName);
    // With zero margins the printable area is the whole sheet, so Render's origin stays at zero.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    // At 600 dpi the map scales each report pixel by 6.25.
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("OrvikClient"));
    writer.setTitle(report.heading());
    return OrderReportPainter(report).Render(writer);
}
