// Handlers whose work lies in the core; bound as the core arrives.
#include "shell/unMain.h"

// Each handler here returns at once without touching the data module, the pages or any dialog, so
// a click reaches no database or network code.
void TfrmMain::btnConReceiveClick() {}
void TfrmMain::btnConSendClick() {}
void TfrmMain::btnRasConBreakClick() {}
void TfrmMain::btnConCloseClick() {}
void TfrmMain::btnOrdEditClick() {}
void TfrmMain::btnOrdAddClick() {}
void TfrmMain::btnOrdDelClick() {}
void TfrmMain::btnSendClick() {}
void TfrmMain::ToolButton5Click() {}
void TfrmMain::ToolButton22Click() {}
void TfrmMain::btnSaveOrvikOrderToFileClick() {}
void TfrmMain::btnViewOrderClick() {}
void TfrmMain::ToolButton2Click() {}
void TfrmMain::btnPrintClick() {}
void TfrmMain::tbtnSettingsClick() {}
void TfrmMain::btnSendOrderClick() {}
void TfrmMain::ToolButton10Click() {}
void TfrmMain::DBNumberEditEh1Change() {}
void TfrmMain::btnAcceptCodeClick() {}
void TfrmMain::btnCancelCodeClickClick() {}
// The sender is taken and ignored, so no price-list type is read from its tag.
void TfrmMain::rbtnFullPriceClick(QObject*) {}
void TfrmMain::btnChangesFPOkClick() {}
void TfrmMain::btnChangesFPCancelClick() {}
void TfrmMain::btnChangesPriceCloseClick() {}
void TfrmMain::FormCreate() {}
void TfrmMain::FormShow() {}
void TfrmMain::FormActivate() {}
// Answering true lets every close request through with no check for unsent orders and no question
// to the user.
bool TfrmMain::FormCloseQuery() { return true; }
void TfrmMain::FormClose() {}
