// The connection page: the receive and send sessions with their log and buttons.
#include "shell/unMain.h"

#include "database/datMain.h"
#include "dialogs/unUpdateManager.h"
#include "exchange/AutoExport.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderSend.h"
#include "orders/SettingsOrderModem.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/ReceiveOperation.h"
#include "reception/ReceiveUi.h"
#include "reception/ReceptionHooks.h"
#include "reception/ReceptionSession.h"
#include "shell/uExportProgress.h"
#include "transport/HttpRecords.h"
#include "transport/RASUnit.h"
#include "ui_unMain.h"
#include "update/UpdateCheck.h"

namespace {

// The window as the receive operation sees it.
class ReceiveWindowUi : public ReceiveUi {
public:
    // Holds references to the main window and its generated form, so it must not outlive them;
    // btnConReceiveClick makes it as a local that lives only for one receive.
    ReceiveWindowUi(TfrmMain& window, Ui::TfrmMain& ui) : w_(window), ui_(ui) {}

    // Log lines, questions, event pumping and download progress are passed on to the window
    // unchanged.
    void AddLogLine(const QString& line) override { w_.AddLogLine(line); }
    void AppendToLastLogLine(const QString& text) override { w_.AppendToLastLogLine(text); }
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override
    {
        return w_.Ask(text, caption, buttons, icon);
    }
    void ProcessMessages() override { w_.ProcessMessages(); }
    void ShowDownloadProgress(const QString& text) override { w_.ShowDownloadProgress(text); }

    void ClearLog() override { w_.ClearLog(); }
    // The three button switches reach the widgets through the form directly.
    void EnableConReceive(bool enabled) override { ui_.btnConReceive->setEnabled(enabled); }
    void EnableConClose(bool enabled) override { ui_.btnConClose->setEnabled(enabled); }
    void EnableRasConBreak(bool enabled) override { ui_.btnRasConBreak->setEnabled(enabled); }
    void SetCaption(const QString& caption) override { w_.setWindowTitle(caption); }
    void CloseForRenewal() override
    {
        // The flag is set before close() so that it is already in place when the close is
        // processed.
        w_.CloseWithoutAsking = true;
        w_.close();
    }
    // Reopens whichever order the data module holds as current when the receive asks for it.
    void ReopenCurrentOrder() override { w_.OpenOrder(w_.DataModule().CurrentOrderID); }

private:
    TfrmMain& w_;
    Ui::TfrmMain& ui_;
};

}  // namespace

void TfrmMain::btnConReceiveClick()
{
    const BusyScope busy(*this);
    // Everything the receive uses is declared before the guarded lambda and captured by reference:
    // the database adapter, this adapter, the update check and the automatic export all outlive
    // the operation that is built inside it.
    ReceiveWindowUi windowUi(*this, *ui);
    DataModuleReceptionDb db(dm_);
    // The update check shows its own progress window, made for the check and freed after it.
    UpdateCheck updates(
        db, windowUi, [this] { return std::make_unique<TfrmUpdateManager>(this); }, RenewCaller::Client);
    WindowExportUi exportUi(this);
    AutoExport autoExport(dm_, exportUi);
    guard([&] {
        // The modem wrapper is made per receive and freed when the lambda returns, before the
        // close button is enabled.
        const std::unique_ptr<ModemLink> modem = MakeReceptionModem(dm_, *modem_, windowUi);
        ReceiveOperation operation(db, windowUi, *modem, updates, autoExport, CurrentConnectInfo(),
                                   AuthInfo.get());
        operation.Run();
    });
    // Runs once the guarded call has returned.
    ui->btnConClose->setEnabled(true);
}

void TfrmMain::btnConSendClick()
{
    const BusyScope busy(*this);
    // The connection record is taken before the guard and captured by reference for the send.
    const THttpConnectInfo& connect = CurrentConnectInfo();
    guard([&] {
        ModemLinkOrderModem modem(*modem_, dm_, *this);
        SendOrder(dm_, *lifecycle_, *this, modem, connect, AuthInfo.get());
    });
    ui->btnConClose->setEnabled(true);
}

void TfrmMain::makeModemLink(std::unique_ptr<Dialler> dialler, const TDialAccount& account)
{
    // The old link holds a reference to the old dialler, so it is freed first; replacing the
    // dialler first would leave the link pointing at a destroyed object.
    modem_.reset();  // it refers to the dialler
    dialler_ = std::move(dialler);
    modem_ = std::make_unique<TModemLink>(*dialler_, account);
    // Lets the link show or hide the window's break button while it dials.
    modem_->ShowBreakButton = [this](bool shown) { ui->btnRasConBreak->setVisible(shown); };
}

void TfrmMain::UseDialler(std::unique_ptr<Dialler> dialler, const TDialAccount& account)
{
    // The public way in: it builds the same link as a settings change does.
    makeModemLink(std::move(dialler), account);
}

// Both break buttons stop the running connection run after its current attempt; the flag is
// read by the dialling only.
void TfrmMain::btnRasConBreakClick()
{
    // modem_ is dereferenced as is, so a link must have been made by makeModemLink before either
    // break button can be clicked.
    modem_->btnRasConBreakClick();
}

void TfrmMain::btnConBreakClick()
{
    // The second break button takes the same path as the first.
    modem_->btnRasConBreakClick();
}
