#pragma once

#include "printing/OrderReport.h"
#include "printing/OrderReportLayout.h"

#include <QPointF>
#include <QString>

class QPagedPaintDevice;
class QPainter;

// Draws a printed order on a paged device (PDF writer, printer, print preview). Report pixels
// are mapped to the device by its resolution; fonts are Arial (or its metric twin), sized in
// points. A text longer than its cell is cut at the cell's border, never wrapped.
class OrderReportPainter {
public:
    explicit OrderReportPainter(OrderReport report);
    const OrderReport& report() const { return report_; }

    // The pages for a paper this many report pixels tall.
    QList<ReportPage> Pages(double pageHeight = ReportGeometry::kA4Height) const;

    // Draws every page, starting a new page on the device for each one after the first. The
    // paper's height comes from the device's page layout; drawing is from the paper's corner
    // whatever margins the device keeps. False when painting on the device cannot start.
    bool Render(QPagedPaintDevice& device) const;

    // One page on an active painter; `origin` is the paper's corner in device pixels.
    void PaintPage(QPainter& painter, const ReportPage& page, QPointF origin = {}) const;

private:
    QList<ReportCell> cellsOf(const PlacedBand& band) const;

    OrderReport report_;
};

// The order as a PDF: A4 portrait, drawn to the paper's edges. False when the file cannot be
// written.
bool WriteOrderPdf(const OrderReport& report, const QString& fileName);
