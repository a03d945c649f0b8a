/*
 * Builds the fixed Russian message texts of the order lifecycle (price-list checks, editing,
 * deleting, sending and copying orders) as plain functions, so the window's checks and the tests
 * compare the very same strings.
 */
#include "orders/OrderTexts.h"

#include "common/DelphiDate.h"

#include <QLocale>

namespace OrderTexts {

QString PriceListNeeded()
{
    return QStringLiteral("Для работы необходим прайс-лист. Получить прайс-лист?");
}
// The only derived text: the price-list date, held as a Delphi date-time, goes through
// DelphiToDate and the default QLocale's short date format, so the date shown follows the system
// locale and is followed by "г.".
QString PriceListStale(double priceListDate)
{
    return QStringLiteral("Вы работаете с прайс листом от ") +
           QLocale().toString(DelphiToDate(priceListDate), QLocale::ShortFormat) +
           QStringLiteral("г. Обновить прайс-лист?");
}
QString EditSentRefused()
{
    return QStringLiteral("Редактирование отправленных заказов не допускается");
}
QString DeleteQuestion()
{
    return QStringLiteral("Вы действительно хотите удалить заказ?");
}
QString LastOrderDeleted()
{
    // The line breaks of this notice are LF followed by CR.
    return QStringLiteral(
        "ВНИМАНИЕ\n\rНе осталось больше ни одного заказа.\n\rБудет автоматически создан новый заказ.");
}
QString AlreadySent()
{
    return QStringLiteral("Заказ уже был отправлен");
}
QString EmptyOrderRefused()
{
    return QStringLiteral("Невозможно отправить пустой заказ");
}
QString CopyQuestion()
{
    return QStringLiteral("Будет создана копия выбранной накладной. Продолжить?");
}
// Ends with CR LF so that the error text appended after it starts on a line of its own.
QString CopyFailedPrefix()
{
    return QStringLiteral("Не удалось создать копию из-за ошибки\r\n");
}
QString CopyDone()
{
    return QStringLiteral("Копия накладной успешно создана");
}
QString OperationDone()
{
    return QStringLiteral("Операция успешно завершена");
}
}  // namespace OrderTexts
