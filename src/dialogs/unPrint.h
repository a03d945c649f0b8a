#pragma once

#include <QString>
#include <functional>

class QWidget;
class TdmlMain;

// Prints one order: reads it with qryPrtOrder and qryPrtOrderItems and shows its pages in the
// modal print preview, from which the user prints (with page setup), zooms or exports a PDF.
// Returns when the preview is closed. An order that no longer exists shows nothing.
//
// The window passes its own prompts, so that its tests can answer them.
struct PrintPrompts {
    std::function<QString()> chooseExportFile;      // the PDF's name; empty: cancelled
    std::function<void(const QString&)> showError;  // a failed export
};
void PrintOrder(TdmlMain& dm, int orderId, QWidget* parent, const PrintPrompts& prompts);

// The caption of the preview's export button.
extern const QString kExportPdfCaption;
// The message of an export that could not write its file (followed by the file's name).
extern const QString kExportFailedText;
