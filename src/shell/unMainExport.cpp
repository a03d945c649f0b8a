// The "Экспорт" button's menu: the price list written to a file of the chosen type.
#include "shell/unMain.h"

#include "exchange/uExport.h"
#include "shell/UiPrompt.h"
#include "shell/uExportProgress.h"

void TfrmMain::exportPrice(int exportType)
{
    guard([&] {
        WindowExportUi exportUi(this);
        const int result = ExportPrice(dm_, exportUi, exportType, QString());
        UiPrompt::Show(this, ExportResultText(result), QStringLiteral("Информация"), mbOK,
                       MsgIcon::Information);
    });
}

void TfrmMain::pmBtnExportPriceToExcelClick()
{
    exportPrice(ExportXls);
}
void TfrmMain::pmBtnExportPriceToDBFClick()
{
    exportPrice(ExportDbf);
}
void TfrmMain::pmBtnExportPriceToAsciiClick()
{
    exportPrice(ExportCsv);
}
void TfrmMain::pmBtnExportPriceToXlsxClick()
{
    exportPrice(ExportXlsx);
}
