#pragma once

#include "common/OperationUi.h"
#include "common/StoredConnection.h"

#include <QString>
#include <functional>
#include <optional>

class TdmlMain;

// The settings page's data side: what the page shows, how a save is checked and written,
// and the stored connection settings the transport makes its connection records of
// (BuildSessionRecords of transport/HttpRecords.h).

// The values of the page's controls.
struct SettingsPageValues {
    QString passCode;     // edtPassCode as typed (blanks where the mask is unfilled)
    int connection = 0;   // rgConnection: 0 Internet, 1 modem
    QString rasAtsCode;   // edtRASATSCode
    int dialType = 0;     // rgDialType: 0 tone, 1 pulse
    int typeConnect = 0;  // rgTypeConnect: 0 direct, 1 the system's settings, 2 named proxy
    QString proxyAddress;
    QString proxyPort;  // edtProxyPort text (digits only)
    QString proxyUserName;
    QString proxyUserPass;
    bool exportUseDefault = false;
    int exportFormat = -1;  // 0 XLS, 1 DBF, 2 CSV, -1 none
    QString exportFolder;
    QString exportFileName;
    // The order page's aids, as typed: the days a sent order marks its positions as already
    // ordered ("Заказано за, дней"), "Минимальная сумма заказа" and "Бесплатная доставка от"
    // (empty: none).
    QString orderedDays;
    QString minOrderSum;
    QString freeDeliverySum;
};

// What opening the page shows (tbtnSettingsClick).
struct SettingsPageView {
    SettingsPageValues values;  // passCode stays empty: the stored code is never shown
    bool codeSaved = false;     // lblCodeSaveStatus "Код сохранен" visible
    QString httpIdLabel;        // lblHttpID text "[HTTPID=…]"; empty = hidden
    QString decodeError;        // shown in a message box when the stored code does not decode
};

// The values of the settings row as stored (the page's values without its display defaults).
SettingsPageValues StoredSettingsValues(TdmlMain& dm);

// Reads the settings row. An empty export folder is shown as the user's home folder and an
// empty file name as "tarvel_price"; the stored values stay empty until the page is saved.
SettingsPageView LoadSettingsPage(TdmlMain& dm);

// A refused save: the message box to show; nothing has been written.
struct SettingsRefusal {
    QString text;
    QString caption;
    MsgIcon icon;
};

// btnAcceptCodeClick steps 1-10: checks the page, then writes code, modem, dialling, proxy
// and export settings, committing after each step. A database error is raised; the steps
// before it stay committed. The caller then brings the connection records up to date from
// ReadStoredConnection.
std::optional<SettingsRefusal> SaveSettings(TdmlMain& dm, const SettingsPageValues& page);

// The settings of the order page's aids as stored (empty: the default, or none for the sums).
struct OrderingSettings {
    int orderedDays = 7;  // a sent order marks its positions as already ordered this many days
    std::optional<qint64> minOrderKopecks;
    std::optional<qint64> freeDeliveryKopecks;
};
OrderingSettings ReadOrderingSettings(TdmlMain& dm);
// Writes them and commits retaining.
void SaveOrderingSettings(TdmlMain& dm, const OrderingSettings& settings);
// A sum as typed ("1500", "1 500,50", "1500.5") in kopecks; none for an empty text; false when
// it is no sum of money (negative, more than two decimals, letters).
bool ParseMoneyKopecks(const QString& text, std::optional<qint64>& kopecks);
// Kopecks as the settings show them: "1500.50" (empty: none).
QString KopecksText(const std::optional<qint64>& kopecks);

// The access code and proxy settings as stored (qrySettings is left open).
StoredConnection ReadStoredConnection(TdmlMain& dm);
