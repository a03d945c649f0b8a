#pragma once

#include <QDateTime>
#include <QString>

class TdmlMain;
class OrderLifecycle;
struct OperationUi;
struct OrderUi;
struct TAuthInfo;
struct THttpConnectInfo;

// The dial-up connection as the send operation sees it (the window's dial-up state).
struct OrderModem {
    virtual ~OrderModem() = default;
    // The whole connection run: dials when the settings ask for it and writes its own log lines.
    virtual void ModemConnect() = 0;
    // -1 modem not enabled, 0 connected, above 0 the error code of the last failed attempt.
    virtual int RasResult() const = 0;
    virtual bool RasConnected() const = 0;
    virtual void ModemHangUp() = 0;
};

// No modem: nothing dialled, result -1 (the command line, and windows without dial-up).
class NoOrderModem : public OrderModem {
public:
    void ModemConnect() override {}
    int RasResult() const override { return -1; }
    bool RasConnected() const override { return false; }
    void ModemHangUp() override {}
};

// Builds the package of the order at the cursor of qryOrders at `archivePath`: the order's
// items (qryOImLstSend), the header with today's date, info.dat with the program version and
// the price-list date of the settings. Raises OrvikError with the system's texts.
void BuildOrderPackage(TdmlMain& dm, const QString& archivePath, OperationUi* ui);

// The package an order is sent in: Out/ord.zip of the program folder, by its absolute path.
QString OrderPackagePath();

// btnConSendClick: packs the order at the cursor of qryOrders, dials when the settings ask for
// it, uploads the package, marks the order sent (ISSENT 1, ORDERDATE today) only when the server
// accepted it, hangs up, and opens the oldest unsent order. Every step is logged through `ui`.
// Raises OrvikError "Формирование файла заказа не выполнено из-за ошибки" or
// "Отправка заказа не выполнена из-за ошибки" (the step's own error is logged and, for the
// preparation, shown first).
//
// No order is sent twice unasked: a sending mark (TBLORDERSENDING: order, package digest, time) is
// committed before the upload and goes with the sent mark. It stays when the outcome is unknown
// (the program died, the answer was lost, marking the order failed) and is removed when the
// upload certainly did not arrive. A send that finds the mark asks SendTexts::MaybeReceived
// (Yes/No) first; on No nothing is sent and the result is false.
bool SendOrder(TdmlMain& dm, OrderLifecycle& lifecycle, OrderUi& ui, OrderModem& modem,
               const THttpConnectInfo& connectInfo, const TAuthInfo* auth);

// When a send of the order began that has no sent mark yet: invalid when none.
QDateTime UnfinishedSendStart(TdmlMain& dm, int orderId);

// Whether an upload result means the server cannot have the order: nothing or only the probe
// went out, or the server answered that it did not take it.
bool UploadCertainlyFailed(int result);

namespace SendTexts {
QString AccessCodeMissing();
QString PreparationFailed();
QString SendFailed();
QString ModemFailed();
QString SendDone();
// "Заказ №<id>, возможно, уже получен поставщиком ...: его отправка <dd.MM.yyyy в hh:mm> не была
// завершена.\r\nОтправить ещё раз?"
QString MaybeReceived(int orderId, const QDateTime& started);
QString SendCancelled();
}  // namespace SendTexts
