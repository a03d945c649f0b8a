#pragma once

#include "exchange/uExport.h"
#include "reception/ReceptionHooks.h"

// The automatic export after a receive: the settings' target, the export with the settings'
// format, the texts of its results.
class AutoExport : public AutoExportHook {
public:
    AutoExport(TdmlMain& dm, ExportUi& ui) : dm_(dm), ui_(ui) {}

    bool ExportAvailable() const override { return true; }
    QString DefaultExportPath() override { return AutoExportFileName(dm_); }
    int ExportPrice(int format, const QString& path) override
    {
        return ::ExportPrice(dm_, ui_, format, path);
    }
    QString ExportResultText(int code) override { return ::ExportResultText(code); }

private:
    TdmlMain& dm_;
    ExportUi& ui_;
};
