/*
 * Prepares and sends an order. BuildOrderPackage collects the order at the cursor of qryOrders,
 * its items and the settings, then hands them to WriteOrderPackage. SendOrder checks the access
 * code, asks about an unfinished earlier send, builds the package, connects, commits a sending
 * mark, uploads, and only then marks the order sent. The sending mark, kept through the
 * qryOrderSending queries, is the state shared between runs: it is set before the upload and is
 * cleared here only when the upload certainly failed. Each of the two phases logs its own error
 * and rethrows one fixed text.
 */
#include "orders/OrderSend.h"

#include "archive/md5.h"
#include "common/Clock.h"
#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "common/ProgramVersion.h"
#include "common/uUtils.h"
#include "database/datMain.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderPackage.h"
#include "orders/OrderUi.h"
#include "orders/SendTexts.h"
#include "transport/uHttpProto.h"

#include <QFile>
#include <QThread>

namespace SendTexts {
QString AccessCodeMissing()
{
    return QStringLiteral("Код доступа не заполнен\r\nДля получения кода свяжитесь с Вашим менеджером");
}
QString PreparationFailed()
{
    return QStringLiteral("Формирование файла заказа не выполнено из-за ошибки");
}
QString SendFailed()
{
    return QStringLiteral("Отправка заказа не выполнена из-за ошибки");
}
QString ModemFailed()
{
    return QStringLiteral("Не удалось установить соединение по модему");
}
QString SendDone()
{
    return QStringLiteral("Отправка успешно завершена.");
}
QString MaybeReceived(int orderId, const QDateTime& started)
{
    return QStringLiteral(
               "Заказ №%1, возможно, уже получен поставщиком ООО \"ТАРВЕЛ компани\": его отправка "
               "%2 в %3 не была завершена.\r\nОтправить ещё раз?")
        .arg(orderId)
        .arg(started.toString(QStringLiteral("dd.MM.yyyy")), started.toString(QStringLiteral("hh:mm")));
}
QString SendCancelled()
{
    return QStringLiteral("Отправка отменена");
}
}  // namespace SendTexts

namespace {

void log(OperationUi& ui, const QString& line)
{
    ui.AddLogLine(line);
    // Messages are processed after each line, so the log is shown while the blocking steps run.
    ui.ProcessMessages();
}

}  // namespace

QDateTime UnfinishedSendStart(TdmlMain& dm, int orderId)
{
    Query& mark = dm.qryOrderSendingMark;
    // The query is closed before the parameter is set, so the open runs with the new OrderID.
    mark.Close();
    mark.SetParam(QStringLiteral("OrderID"), orderId);
    mark.Open();
    const QDateTime started =
        mark.IsEmpty() ? QDateTime() : mark.FieldByName(QStringLiteral("SENDSTARTED")).AsDateTime();
    mark.Close();
    return started;
}

bool UploadCertainlyFailed(int result)
{
    // Any code not listed, including unknown ones, counts as possibly received, so the mark stays
    // and the next send asks.
    switch (result) {
        case 1:  // the body could not be made
        case 3:  // the server answered that it did not take it
        case 5:  // no connection, or the probe was refused
        case 6:  // no user name: nothing went out
        case 7:  // the proxy stopped the probe
        case 8:
            return true;
        default:  // 2 (the body went out in part or whole), 4 (no answer): the server may have it
            return false;
    }
}

QString OrderPackagePath()
{
    return OutFolder() + QLatin1String(kOrderPackageName);
}

void BuildOrderPackage(TdmlMain& dm, const QString& archivePath, OperationUi* ui)
{
    Query& orders = dm.qryOrders;
    if (!orders.Active() || orders.IsEmpty()) throw OrvikError(EmptyOrderPackageText());

    OrderPackageData data;
    data.Header.OrderID = orders.FieldByName(QStringLiteral("ORDERID")).AsInteger();
    data.Header.Summar = orders.FieldByName(QStringLiteral("SUMMAR")).AsFloat();
    // The header carries the packing day from Clock, not the order's own date.
    data.Header.PackDate = DateToDelphi(Clock::today());
    data.Header.Description = orders.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
    data.Header.IsFullPrice = orders.FieldByName(QStringLiteral("ISFULLPRICE")).AsInteger();

    Query& send = dm.qryOImLstSend;
    send.Close();
    send.SetParam(QStringLiteral("OrderID"), data.Header.OrderID);
    send.Open();
    for (send.First(); !send.Eof(); send.Next()) {
        TOrderFileItem item;
        item.DrugID = send.FieldByName(QStringLiteral("DRUGID")).AsInteger();
        item.OutFormID = send.FieldByName(QStringLiteral("OUTFORMID")).AsInteger();
        item.MakerID = send.FieldByName(QStringLiteral("MAKERID")).AsInteger();
        const Field outDate = send.FieldByName(QStringLiteral("OUTDATEMIN"));
        // A null expiry date is written as 0.
        item.OutDateMin = outDate.IsNull() ? 0.0 : DateToDelphi(outDate.AsDate());
        item.IsLimitLife = static_cast<qint16>(send.FieldByName(QStringLiteral("ISLIMITLIFE")).AsInteger());
        item.DrugCount = send.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger();
        item.DrugOCostR = send.FieldByName(QStringLiteral("DRUGOCOSTR")).AsFloat();
        data.Items << item;
    }
    send.Close();
    // A second check is needed: the order row can exist while holding no items.
    if (data.Items.isEmpty()) throw OrvikError(EmptyOrderPackageText());

    ParseProgramVersion(ProgramVersionText(), data.Info);
    Query& settings = dm.qrySettings;
    settings.Close();
    settings.Open();
    // Settings with no row give null values, which PackagePriceListDate rejects with its own
    // error.
    data.Info.PriceListDate = PackagePriceListDate(
        settings.IsEmpty() ? QVariant() : settings.FieldByName(QStringLiteral("LASTUPDATEDATE")).Value(),
        settings.IsEmpty() ? QVariant() : settings.FieldByName(QStringLiteral("LASTUPDATETIME")).Value());

    WriteOrderPackage(archivePath, data, ui);
}

namespace {

void setSendingMark(TdmlMain& dm, int orderId, const QString& package)
{
    Query& set = dm.qryOrderSendingSet;
    set.SetParam(QStringLiteral("OrderID"), orderId);
    // The digest is taken from the package file, so this must run after BuildOrderPackage has
    // written it.
    set.SetParam(QStringLiteral("PackageDigest"), DigestToHex(MD5OfFile(package)));
    set.SetParam(QStringLiteral("SendStarted"), Clock::now());
    set.ExecSQL();
    // Committed at once, so the mark survives even if the program dies during the upload.
    dm.tranOrvikClient.CommitRetaining();
}

// The upload certainly did not arrive: the next send need not ask. A mark that cannot be removed
// stays (the question is the safe side).
void clearSendingMark(TdmlMain& dm, int orderId)
{
    try {
        Query& clear = dm.qryOrderSendingClear;
        clear.SetParam(QStringLiteral("OrderID"), orderId);
        clear.ExecSQL();
        dm.tranOrvikClient.CommitRetaining();
    } catch (const std::exception&) {
        if (dm.tranOrvikClient.InTransaction()) dm.tranOrvikClient.RollbackRetaining();
    }
}

}  // namespace

bool SendOrder(TdmlMain& dm, OrderLifecycle& lifecycle, OrderUi& ui, OrderModem& modem,
               const THttpConnectInfo& connectInfo, const TAuthInfo* auth)
{
    ui.EnableConSend(false);
    ui.EnableConClose(false);
    ui.ClearLog();
    ui.ProcessMessages();

    const QString package = OrderPackagePath();
    int orderId = 0;
    try {
        Query& settings = dm.qrySettings;
        settings.Close();
        settings.Open();
        const QString code = settings.IsEmpty()
                                 ? QString()
                                 : settings.FieldByName(QStringLiteral("CLIENT_CODE")).AsString().trimmed();
        // A code of fewer than 10 characters after trimming counts as not filled in.
        if (code.size() < 10) throw OrvikError(SendTexts::AccessCodeMissing());
        if (!auth) throw OrvikError(QStringLiteral("Record THttpAuthInfo is empty"));
        // With no order row, orderId stays 0 and BuildOrderPackage then fails with the empty-order
        // text.
        if (dm.qryOrders.Active() && !dm.qryOrders.IsEmpty())
            orderId = dm.qryOrders.FieldByName(QStringLiteral("ORDERID")).AsInteger();
        const QDateTime earlier = UnfinishedSendStart(dm, orderId);
        // Any answer other than Yes cancels; nothing is built or sent, and the close button is
        // enabled again.
        if (earlier.isValid() &&
            ui.Ask(SendTexts::MaybeReceived(orderId, earlier), QStringLiteral("Внимание"), mbYes | mbNo,
                   MsgIcon::Warning) != mbYes) {
            log(ui, SendTexts::SendCancelled());
            ui.EnableConClose(true);
            return false;
        }
        BuildOrderPackage(dm, package, &ui);
        log(ui, QStringLiteral("Накладная упакована и готова к отправке"));
    } catch (const std::exception& e) {
        const QString message = ErrorText(e);
        log(ui, QStringLiteral("\r\n") + message);
        ui.Ask(message, QStringLiteral("Ошибка"), mbOK, MsgIcon::Error);
        ui.EnableConClose(true);
        // The real error has already been logged and shown; the caller receives only the general
        // preparation text.
        throw OrvikError(SendTexts::PreparationFailed());
    }

    try {
        modem.ModemConnect();
        // -1 (no modem) and 0 (connected) both pass; only a positive error code stops the send.
        if (modem.RasResult() > 0) throw OrvikError(SendTexts::ModemFailed());
        log(ui, QStringLiteral("\r\nУстанавливаем соединение с сервером"));
        log(ui, QStringLiteral("Передаем заказ на сервер"));
        QThread::msleep(100);

        // From here until the sent mark the server may hold the order while this copy does not
        // know it: the mark says so to the next send, also after a crash.
        setSendingMark(dm, orderId, package);
        const qint32 result = HTTPPostFile(package, QLatin1String(kOrderUploadPath), connectInfo, auth);
        if (result != 0) {
            // A code whose outcome is unknown keeps the mark, so the next send asks before sending
            // again.
            if (UploadCertainlyFailed(result)) clearSendingMark(dm, orderId);
            throw OrvikError(UploadErrorText(result));
        }
        log(ui, QStringLiteral("Заказ успешно загружен на сервер"));
        QFile::remove(package);

        // The server has the order: only now does it count as sent (the sending mark goes in the
        // same statement, by the trigger TBLORDERS_SENDMARK).
        Query& orders = dm.qryOrders;
        // The cursor is placed on the sent order itself, so the right row is edited even if the
        // cursor moved during the send.
        if (!orders.Locate(QStringLiteral("ORDERID"), orderId))
            throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(orderId));
        orders.Edit();
        orders.FieldByName(QStringLiteral("ISSENT")).SetValue(1);
        orders.FieldByName(QStringLiteral("ORDERDATE")).SetValue(QDateTime(Clock::today(), QTime(0, 0)));
        orders.Post();
        dm.ApplyUpdates({&orders});

        if (modem.RasConnected()) modem.ModemHangUp();
        log(ui, QStringLiteral("Соединение с сервером окончено"));
    } catch (const std::exception& e) {
        ui.EnableConClose(true);
        log(ui, QStringLiteral("\r\nError:\r\n") + ErrorText(e));
        // The package is also removed after a failed send; the `false` argument differs from the
        // calls in the package writer.
        DeleteFileOrFail(package, false);
        if (modem.RasConnected()) modem.ModemHangUp();
        throw OrvikError(SendTexts::SendFailed());
    }

    ui.Ask(SendTexts::SendDone(), QStringLiteral("Информация"), mbOK, MsgIcon::Information);
    lifecycle.OpenOrder(0);
    return true;
}
