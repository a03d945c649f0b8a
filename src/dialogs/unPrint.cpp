/*
 * Shows one order in Qt's modal print preview, drawn by the order report painter, and adds a PDF
 * export button whose file choice and error message come from prompts the caller supplies.
 */
#include "dialogs/unPrint.h"

#include "printing/OrderReport.h"
#include "printing/OrderReportPainter.h"

#include <QAction>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

const QString kExportPdfCaption = QStringLiteral("Экспорт в PDF");
const QString kExportFailedText = QStringLiteral("Невозможно записать файл:\r\n");

void PrintOrder(TdmlMain& dm, int orderId, QWidget* parent, const PrintPrompts& prompts)
{
    const std::optional<OrderReport> report = ReadOrderReport(dm, orderId);
    if (!report) return;
    const OrderReportPainter painter(*report);

    // The default printer, A4 portrait; the page is drawn from the paper's corner.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Millimeter));
    printer.setFullPage(true);
    printer.setDocName(report->heading());

    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр: ") + report->heading());
    // The lambda holds painter and report by reference; both live until exec below returns, which
    // happens only once the preview has closed.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&painter](QPrinter* target) { painter.Render(*target); });

    // Without a toolbar the preview gets no export button.
    if (QToolBar* toolbar = preview.findChild<QToolBar*>()) {
        QAction* exportPdf = toolbar->addAction(kExportPdfCaption);
        exportPdf->setObjectName(QStringLiteral("actExportPdf"));
        QObject::connect(exportPdf, &QAction::triggered, &preview, [&] {
            const QString file = prompts.chooseExportFile ? prompts.chooseExportFile() : QString();
            // An empty name, from a cancel or from no prompt, writes nothing; a failed write is
            // reported only when an error prompt is given.
            if (!file.isEmpty() && !WriteOrderPdf(*report, file) && prompts.showError)
                prompts.showError(kExportFailedText + file);
        });
    }
    preview.exec();
}
