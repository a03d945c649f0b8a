#include "orders/OrderSend.h"

#include "common/Clock.h"
#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/datMain.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderPackage.h"
#include "orders/OrderUi.h"
#include "orders/SendTexts.h"
#include "transport/uHttpProto.h"
#include "version.h"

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
}  // namespace SendTexts

namespace {

void log(OperationUi& ui, const QString& line)
{
    ui.AddLogLine(line);
    ui.ProcessMessages();
}

}  // namespace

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
        item.OutDateMin = outDate.IsNull() ? 0.0 : DateToDelphi(outDate.AsDate());
        item.IsLimitLife = static_cast<qint16>(send.FieldByName(QStringLiteral("ISLIMITLIFE")).AsInteger());
        item.DrugCount = send.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger();
        item.DrugOCostR = send.FieldByName(QStringLiteral("DRUGOCOSTR")).AsFloat();
        data.Items << item;
    }
    send.Close();
    if (data.Items.isEmpty()) throw OrvikError(EmptyOrderPackageText());

    ParseProgramVersion(QStringLiteral(ORVIK_VERSION_STRING), data.Info);
    Query& settings = dm.qrySettings;
    settings.Close();
    settings.Open();
    data.Info.PriceListDate = PackagePriceListDate(
        settings.IsEmpty() ? QVariant() : settings.FieldByName(QStringLiteral("LASTUPDATEDATE")).Value(),
        settings.IsEmpty() ? QVariant() : settings.FieldByName(QStringLiteral("LASTUPDATETIME")).Value());

    WriteOrderPackage(archivePath, data, ui);
}

void SendOrder(TdmlMain& dm, OrderLifecycle& lifecycle, OrderUi& ui, OrderModem& modem,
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
        if (code.size() < 10) throw OrvikError(SendTexts::AccessCodeMissing());
        if (!auth) throw OrvikError(QStringLiteral("Record THttpAuthInfo is empty"));
        if (dm.qryOrders.Active() && !dm.qryOrders.IsEmpty())
            orderId = dm.qryOrders.FieldByName(QStringLiteral("ORDERID")).AsInteger();
        BuildOrderPackage(dm, package, &ui);
        log(ui, QStringLiteral("Накладная упакована и готова к отправке"));
    } catch (const std::exception& e) {
        const QString message = ErrorText(e);
        log(ui, QStringLiteral("\r\n") + message);
        ui.Ask(message, QStringLiteral("Ошибка"), mbOK, MsgIcon::Error);
        ui.EnableConClose(true);
        throw OrvikError(SendTexts::PreparationFailed());
    }

    try {
        modem.ModemConnect();
        if (modem.RasResult() > 0) throw OrvikError(SendTexts::ModemFailed());
        log(ui, QStringLiteral("\r\nУстанавливаем соединение с сервером"));
        log(ui, QStringLiteral("Передаем заказ на сервер"));
        QThread::msleep(100);

        const qint32 result = HTTPPostFile(package, QLatin1String(kOrderUploadPath), connectInfo, auth);
        if (result != 0) throw OrvikError(UploadErrorText(result));
        log(ui, QStringLiteral("Заказ успешно загружен на сервер"));
        QFile::remove(package);

        // The server has the order: only now does it count as sent.
        Query& orders = dm.qryOrders;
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
        DeleteFileOrFail(package, false);
        if (modem.RasConnected()) modem.ModemHangUp();
        throw OrvikError(SendTexts::SendFailed());
    }

    ui.Ask(SendTexts::SendDone(), QStringLiteral("Информация"), mbOK, MsgIcon::Information);
    lifecycle.OpenOrder(0);
}
