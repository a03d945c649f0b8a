/*
 * Reads and writes the settings page's data through the named queries of the data module.
 * StoredSettingsValues and ReadStoredConnection reopen the settings query, read its row and leave
 * the query open; LoadSettingsPage builds on this and closes it. SaveSettings runs every check
 * before any write, so a refusal writes nothing, and then commits after each update query. The
 * order page's sums are held as whole kopecks in memory and converted to and from the decimal
 * number the database stores.
 */
#include "database/Settings.h"

#include "common/AccessCode.h"
#include "common/OrvikError.h"
#include "database/datMain.h"

#include "common/Money.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString text(Query& q, const char* field)
{
    return q.FieldByName(QString::fromLatin1(field)).AsString();
}
int integer(Query& q, const char* field)
{
    return q.FieldByName(QString::fromLatin1(field)).AsInteger();
}

void reopenSettings(TdmlMain& dm)
{
    // Close then Open re-reads the row, so values committed since the last open are seen.
    dm.qrySettings.Close();
    dm.qrySettings.Open();
}

void execCommit(TdmlMain& dm, Query& q)
{
    q.ExecSQL();
    // Commits after each statement, so when a later step fails, the earlier ones stay written.
    dm.tranOrvikClient.CommitRetaining();
}

}  // namespace

SettingsPageValues StoredSettingsValues(TdmlMain& dm)
{
    reopenSettings(dm);
    Query& s = dm.qrySettings;
    SettingsPageValues v;
    v.connection = integer(s, "RASENABLED");
    v.dialType = integer(s, "RASPULSE");
    v.rasAtsCode = text(s, "RASATSCODE");
    v.typeConnect = integer(s, "PROXYENABLED");
    v.proxyPort = QString::number(integer(s, "PROXYPORT"));
    v.proxyAddress = text(s, "PROXYADDRESS");
    v.proxyUserName = text(s, "PROXYUSERNAME");
    v.proxyUserPass = text(s, "PROXYUSERPASS");
    v.exportUseDefault = integer(s, "EXPORTPRICE_USEDEFAULT") != 0;
    // A null stored format is shown as -1, meaning no format is chosen.
    v.exportFormat =
        s.FieldByName(QStringLiteral("EXPORTPRICE_FORMAT")).IsNull() ? -1 : integer(s, "EXPORTPRICE_FORMAT");
    v.exportFolder = text(s, "EXPORTPRICE_FOLDER");
    v.exportFileName = text(s, "EXPORTPRICE_FILENAME");
    const OrderingSettings ordering = ReadOrderingSettings(dm);
    v.orderedDays = QString::number(ordering.orderedDays);
    v.minOrderSum = KopecksText(ordering.minOrderKopecks);
    v.freeDeliverySum = KopecksText(ordering.freeDeliveryKopecks);
    return v;
}

OrderingSettings ReadOrderingSettings(TdmlMain& dm)
{
    OrderingSettings s;
    Query& q = dm.qryOrderingSettings;
    q.Close();
    q.Open();
    const auto kopecks = [&q](const char* field) -> std::optional<qint64> {
        const Field f = q.FieldByName(QString::fromLatin1(field));
        if (f.IsNull()) return std::nullopt;
        // A null sum stays empty; any other value is converted from the stored float to kopecks.
        return MoneyKopecks(f.AsFloat());
    };
    // With no row, the defaults apply: 7 days and no sums. A null day count keeps 7, and a
    // negative one becomes 0.
    if (!q.IsEmpty()) {
        const Field days = q.FieldByName(QStringLiteral("ORDEREDDAYS"));
        if (!days.IsNull()) s.orderedDays = std::max(0, days.AsInteger());
        s.minOrderKopecks = kopecks("MINORDERSUM");
        s.freeDeliveryKopecks = kopecks("FREEDELIVERYSUM");
    }
    q.Close();
    return s;
}

void SaveOrderingSettings(TdmlMain& dm, const OrderingSettings& settings)
{
    const auto sum = [](const std::optional<qint64>& kopecks) {
        // Whole kopecks over a hundred: the engine rounds the double to its two decimals.
        return kopecks ? QVariant(double(*kopecks) / 100) : QVariant();
    };
    Query& q = dm.qryOrderingSettingsUpd;
    q.SetParam(QStringLiteral("OrderedDays"), std::max(0, settings.orderedDays));
    q.SetParam(QStringLiteral("MinOrderSum"), sum(settings.minOrderKopecks));
    q.SetParam(QStringLiteral("FreeDeliverySum"), sum(settings.freeDeliveryKopecks));
    execCommit(dm, q);
}

bool ParseMoneyKopecks(const QString& text, std::optional<qint64>& kopecks)
{
    // Removes ordinary and no-break spaces, so "1 500,50" becomes "1500,50" and then, after the
    // comma is replaced, "1500.50".
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    if (t.isEmpty()) {
        kopecks.reset();
        return true;
    }
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Allows up to twelve whole digits and at most two decimals; a sign or a letter fails the
    // match and leaves kopecks unchanged.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,12})(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch()) return false;
    // Pads the decimals on the right: "1500.5" gives "5", padded to "50", so 1500*100 + 50 =
    // 150050. "1500" and "1500." give an empty capture, which is padded to "00".
    const QString cents = m.captured(2).leftJustified(2, QLatin1Char('0'));
    kopecks = m.captured(1).toLongLong() * 100 + cents.toLongLong();
    return true;
}

QString KopecksText(const std::optional<qint64>& kopecks)
{
    if (!kopecks) return {};
    // For example, 150050 becomes "1500.50" and 5 becomes "0.05".
    return QStringLiteral("%1.%2").arg(*kopecks / 100).arg(*kopecks % 100, 2, 10, QLatin1Char('0'));
}

SettingsPageView LoadSettingsPage(TdmlMain& dm)
{
    SettingsPageView view;
    view.values = StoredSettingsValues(dm);  // leaves the settings row open
    Query& s = dm.qrySettings;
    const QString code = text(s, "CLIENT_CODE").trimmed();
    // Only a code longer than the nine mask separators is decoded. A decoding failure is reported
    // through decodeError, and codeSaved stays false.
    if (code.size() > 9) {
        try {
            const TDecodedAccessCode decoded = DecodeAccessCode(code);
            view.codeSaved = true;
            view.httpIdLabel = QStringLiteral("[HTTPID=%1]").arg(decoded.UserID);
        } catch (const OrvikError& e) {
            view.decodeError = e.message();
        }
    }
    SettingsPageValues& v = view.values;
    // These are display defaults only and are not written back here.
    if (v.exportFolder.isEmpty()) v.exportFolder = QDir::homePath();
    if (v.exportFileName.isEmpty()) v.exportFileName = QStringLiteral("tarvel_price");
    // Closes the settings row that StoredSettingsValues left open.
    s.Close();
    return view;
}

std::optional<SettingsRefusal> SaveSettings(TdmlMain& dm, const SettingsPageValues& page)
{
    // 1-4: checks; a refusal saves nothing.
    QString code = page.passCode;
    code.remove(QLatin1Char(' '));
    code.remove(QLatin1Char('_'));
    // The untouched box leaves the nine separators only; anything more must be a whole code.
    if (code.size() > 9 && !IsWellFormedAccessCode(code))
        return SettingsRefusal{QStringLiteral("Неправильно введен код"), QStringLiteral("Информация"),
                               MsgIcon::Information};
    bool ok = false;
    int port = page.proxyPort.trimmed().toInt(&ok);
    // A non-numeric port becomes 0, which is refused only for a named proxy (typeConnect 2); for
    // the other connection types, 0 is stored.
    if (!ok) port = 0;
    if (page.typeConnect == 2 && (port < 1 || port > 65535))
        return SettingsRefusal{QStringLiteral("Неправильно введен порт прокси"), QStringLiteral("Информация"),
                               MsgIcon::Information};
    if (page.typeConnect == 2 && page.proxyAddress.trimmed().isEmpty())
        return SettingsRefusal{QStringLiteral("Не указан адрес прокси-сервера"), QStringLiteral("Информация"),
                               MsgIcon::Information};
    if (page.exportUseDefault && page.exportFormat < 0)
        return SettingsRefusal{QStringLiteral("Параметр \"формат экспорта\" для прайса должен быть выбран"),
                               QStringLiteral("Внимание"), MsgIcon::Warning};
    OrderingSettings ordering;
    const QString days = page.orderedDays.trimmed();
    // An empty day count means 7. Typed text must be a whole number from 0 to 366.
    ordering.orderedDays = days.isEmpty() ? 7 : days.toInt(&ok);
    if (!days.isEmpty() && (!ok || ordering.orderedDays < 0 || ordering.orderedDays > 366))
        return SettingsRefusal{QStringLiteral("Неправильно указано число дней"), QStringLiteral("Информация"),
                               MsgIcon::Information};
    if (!ParseMoneyKopecks(page.minOrderSum, ordering.minOrderKopecks))
        return SettingsRefusal{QStringLiteral("Неправильно указана минимальная сумма заказа"),
                               QStringLiteral("Информация"), MsgIcon::Information};
    if (!ParseMoneyKopecks(page.freeDeliverySum, ordering.freeDeliveryKopecks))
        return SettingsRefusal{QStringLiteral("Неправильно указана сумма бесплатной доставки"),
                               QStringLiteral("Информация"), MsgIcon::Information};

    // 5: a new code (an untouched field keeps the stored one).
    if (code.size() > 9) {
        dm.qrySettingsUpdClientCode.SetParam(QStringLiteral("CLIENT_CODE"), code);
        execCommit(dm, dm.qrySettingsUpdClientCode);
    }
    // 6-8: modem.
    dm.qrySettingsUpdRAS.SetParam(QStringLiteral("RASEnabled"), page.connection);
    execCommit(dm, dm.qrySettingsUpdRAS);
    const QString ats = page.rasAtsCode.trimmed();
    // An empty dialling prefix is stored as null.
    dm.qrySettingsUpdRasATSCode.SetParam(QStringLiteral("RasATSCode"),
                                         ats.isEmpty() ? QVariant() : QVariant(ats));
    execCommit(dm, dm.qrySettingsUpdRasATSCode);
    dm.qrySettingsUpdRASPulse.SetParam(QStringLiteral("RASPulse"), page.dialType);
    execCommit(dm, dm.qrySettingsUpdRASPulse);
    // 9: network.
    Query& proxy = dm.qrySettingsUpdProxy;
    proxy.SetParam(QStringLiteral("ProxyEnabled"), page.typeConnect);
    proxy.SetParam(QStringLiteral("ProxyAddress"), page.proxyAddress);
    proxy.SetParam(QStringLiteral("ProxyPort"), port);
    proxy.SetParam(QStringLiteral("ProxyUserName"), page.proxyUserName);
    proxy.SetParam(QStringLiteral("ProxyUserPass"), page.proxyUserPass);
    execCommit(dm, proxy);
    // 10: automatic export.
    Query& exp = dm.qryUpdExportSettings;
    exp.SetParam(QStringLiteral("EXPORTPRICE_USEDEFAULT"), page.exportUseDefault ? 1 : 0);
    // When the default export is off, a format of -1 is stored as it is.
    exp.SetParam(QStringLiteral("EXPORTPRICE_FORMAT"), page.exportFormat);
    exp.SetParam(QStringLiteral("EXPORTPRICE_FOLDER"), page.exportFolder);
    exp.SetParam(QStringLiteral("EXPORTPRICE_FILENAME"), page.exportFileName);
    execCommit(dm, exp);
    // 11: the order page's aids.
    SaveOrderingSettings(dm, ordering);
    return std::nullopt;
}

StoredConnection ReadStoredConnection(TdmlMain& dm)
{
    // Leaves qrySettings open, as its callers expect.
    reopenSettings(dm);
    Query& s = dm.qrySettings;
    StoredConnection stored;
    stored.clientCode = text(s, "CLIENT_CODE");
    stored.proxyEnabled = integer(s, "PROXYENABLED");
    stored.proxyAddress = text(s, "PROXYADDRESS");
    stored.proxyPort = integer(s, "PROXYPORT");
    stored.proxyUserName = text(s, "PROXYUSERNAME");
    stored.proxyUserPass = text(s, "PROXYUSERPASS");
    return stored;
}
