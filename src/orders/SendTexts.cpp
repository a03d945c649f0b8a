/*
 * Maps the non-zero result codes of HTTPPostFile to the Russian error texts raised when an order
 * upload fails; codes 1 to 8 each have a fixed text.
 */
#include "orders/SendTexts.h"

QString UploadErrorText(int code)
{
    switch (code) {
        case 1:
            return QStringLiteral("При формировании POST запроса произошли ошибки");
        case 2:
            return QStringLiteral("Не удалось отправить POST запрос на сервер");
        case 3:
            return QStringLiteral("Сервер не принял POST запрос");
        case 4:
            return QStringLiteral("Не удалось получить код ответа сервера");
        case 5:
            return QStringLiteral(
                "Невозможно соединиться с сервером. Нет подключения к интернету или проверьте настройки "
                "сети");
        case 6:
            return QStringLiteral("Не указано имя пользователя (HTTPID)");
        case 7:
            return QStringLiteral("Прокси сервер требует авторизацию");
        case 8:
            return QStringLiteral("Прокси сервер не принял пару логин/пароль");
        default:
            // Any other code, for example 9 or a negative one, gets the generic text with the
            // number appended, so an unknown result can still be told apart.
            return QStringLiteral("Ошибка выгрузки заказа. ErrorCode=") + QString::number(code);
    }
}
