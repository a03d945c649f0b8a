// The "Импорт" button's menu: a new order from a file, then the order list shows it.
#include "shell/unMain.h"

#include "common/OrvikError.h"
#include "database/datMain.h"
#include "exchange/uImport.h"
#include "shell/UiPrompt.h"

namespace {

// The open dialog odImportOrvikOrder.
class WindowImportUi : public ImportUi {
public:
    explicit WindowImportUi(QWidget* window) : window_(window) {}
    std::optional<QString> AskImportFileName(int importType) override
    {
        const QString chosen = UiPrompt::ChooseOpenFile(window_, QString(), ImportOpenFilter(importType));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    }

private:
    QWidget* window_;
};

// The result box lists at most this many skipped lines, then the count of the rest.
constexpr int kReportLines = 50;

}  // namespace

void TfrmMain::importOrder(int importType)
{
    guard([&] {
        try {
            WindowImportUi importUi(this);
            TdmlImport import(dm_);
            const ImportReport report = import.ImportFromFile(importType, importUi);
            dm_.qryOrders.Close();
            dm_.qryOrders.Open();
            UiPrompt::Show(this, report.ResultText(kReportLines), QStringLiteral("Информация"), mbOK,
                           MsgIcon::Information);
        } catch (const OrvikError& e) {
            UiPrompt::Show(this, e.message(), QStringLiteral("Ошибка"), mbOK, MsgIcon::Error);
        }
    });
}

void TfrmMain::pmbtnImportOrvikOrderFromXLSClick()
{
    importOrder(ImportXls);
}
void TfrmMain::pmbtnImportOrvikOrderFromDBFClick()
{
    importOrder(ImportDbf);
}
void TfrmMain::pmbtnImportOrvikOrderFromCSVClick()
{
    importOrder(ImportCsv);
}
void TfrmMain::pmbtnImportOrvikOrderFromXLSXClick()
{
    importOrder(ImportXlsx);
}
void TfrmMain::pmbtnImportOrvikOrderFromODSClick()
{
    importOrder(ImportOds);
}
