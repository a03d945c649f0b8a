// orvik [--home DIR] settings                  the settings, one NAME=VALUE a line
// orvik [--home DIR] settings set-code CODE    stores an access code as "OK" on the settings page does
// orvik [--home DIR] settings set NAME VALUE   stores one setting, with the page's checks
//
// The access code and the passwords are never printed: a stored code shows as its user id.

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "database/datMain.h"

#include <functional>
#include <map>

namespace {

const QString kUsage = QStringLiteral("settings [set-code CODE | set NAME VALUE]");

// A setting the command line may change: how it reads and how it is written into the page.
struct Setting {
    std::function<QString(const SettingsPageValues&)> show;
    std::function<bool(SettingsPageValues&, const QString&)> set;  // false: not a valid value
};

bool choice(int& into, const QString& value, int count)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || v < 0 || v >= count) return false;
    into = v;
    return true;
}

QString secret(const QString& value)
{
    return value.isEmpty() ? QString() : QStringLiteral("********");
}

const std::map<QString, Setting>& settings()
{
    using V = SettingsPageValues;
    static const std::map<QString, Setting> table = {
        {QStringLiteral("connection"),  // 0 Internet, 1 modem
         {[](const V& v) { return QString::number(v.connection); },
          [](V& v, const QString& x) { return choice(v.connection, x, 2); }}},
        {QStringLiteral("ats-code"),
         {[](const V& v) { return v.rasAtsCode; },
          [](V& v, const QString& x) {
              if (x.size() > 1 || (x.size() == 1 && !x.at(0).isDigit())) return false;
              v.rasAtsCode = x;
              return true;
          }}},
        {QStringLiteral("dialling"),  // 0 tone, 1 pulse
         {[](const V& v) { return QString::number(v.dialType); },
          [](V& v, const QString& x) { return choice(v.dialType, x, 2); }}},
        {QStringLiteral("network"),  // 0 direct, 1 the system's settings, 2 named proxy
         {[](const V& v) { return QString::number(v.typeConnect); },
          [](V& v, const QString& x) { return choice(v.typeConnect, x, 3); }}},
        {QStringLiteral("proxy-address"),
         {[](const V& v) { return v.proxyAddress; },
          [](V& v, const QString& x) {
              v.proxyAddress = x;
              return true;
          }}},
        {QStringLiteral("proxy-port"),
         {[](const V& v) { return v.proxyPort; },
          [](V& v, const QString& x) {
              for (QChar c : x)
                  if (!c.isDigit()) return false;  // the page's field takes digits only
              v.proxyPort = x;
              return true;
          }}},
        {QStringLiteral("proxy-user"),
         {[](const V& v) { return v.proxyUserName; },
          [](V& v, const QString& x) {
              v.proxyUserName = x;
              return true;
          }}},
        {QStringLiteral("proxy-password"),
         {[](const V& v) { return secret(v.proxyUserPass); },
          [](V& v, const QString& x) {
              v.proxyUserPass = x;
              return true;
          }}},
        {QStringLiteral("export-auto"),  // 0 or 1
         {[](const V& v) { return QString::number(v.exportUseDefault ? 1 : 0); },
          [](V& v, const QString& x) {
              int on = 0;
              if (!choice(on, x, 2)) return false;
              v.exportUseDefault = on == 1;
              return true;
          }}},
        {QStringLiteral("export-format"),  // -1 none, 0 XLS, 1 DBF, 2 CSV
         {[](const V& v) { return QString::number(v.exportFormat); },
          [](V& v, const QString& x) {
              if (x == QLatin1String("-1")) {
                  v.exportFormat = -1;
                  return true;
              }
              return choice(v.exportFormat, x, 3);
          }}},
        {QStringLiteral("export-folder"),
         {[](const V& v) { return v.exportFolder; },
          [](V& v, const QString& x) {
              v.exportFolder = x;
              return true;
          }}},
        {QStringLiteral("export-file"),
         {[](const V& v) { return v.exportFileName; },
          [](V& v, const QString& x) {
              v.exportFileName = x;
              return true;
          }}},
        // The order page's aids (checked when saved, as on the page): days a sent order marks its
        // positions as already ordered; the minimum order sum and free delivery from ("" none).
        {QStringLiteral("ordered-days"),
         {[](const V& v) { return v.orderedDays; },
          [](V& v, const QString& x) {
              v.orderedDays = x;
              return true;
          }}},
        {QStringLiteral("min-order-sum"),
         {[](const V& v) { return v.minOrderSum; },
          [](V& v, const QString& x) {
              v.minOrderSum = x;
              return true;
          }}},
        {QStringLiteral("free-delivery-sum"),
         {[](const V& v) { return v.freeDeliverySum; },
          [](V& v, const QString& x) {
              v.freeDeliverySum = x;
              return true;
          }}},
    };
    return table;
}

int usage()
{
    cliErr(QStringLiteral("usage: orvik [--home DIR] ") + kUsage);
    QStringList names;
    for (const auto& [name, setting] : settings()) names << name;
    cliErr(QStringLiteral("  NAME: ") + names.join(QStringLiteral(", ")));
    return 2;
}

// Checks and stores as the page's "OK" does; a refusal prints the page's message.
int save(TdmlMain& dm, const SettingsPageValues& values)
{
    if (const std::optional<SettingsRefusal> refusal = SaveSettings(dm, values)) {
        cliErr(refusal->text);
        return 1;
    }
    return 0;
}

int print(TdmlMain& dm)
{
    const SettingsPageView view = LoadSettingsPage(dm);
    const SettingsPageValues stored = StoredSettingsValues(dm);
    QString code = QStringLiteral("none");
    if (view.codeSaved)
        code = QStringLiteral("stored ") + view.httpIdLabel;
    else if (!view.decodeError.isEmpty())
        code = QStringLiteral("unusable: ") + view.decodeError;
    cliOut(QStringLiteral("access-code=") + code);
    for (const auto& [name, setting] : settings()) cliOut(name + QLatin1Char('=') + setting.show(stored));
    return 0;
}

int runSettings(const CliContext& context)
{
    const QStringList& args = context.args;
    const bool show = args.isEmpty();
    const bool setCode = args.size() == 2 && args[0] == QLatin1String("set-code");
    const bool setOne = args.size() == 3 && args[0] == QLatin1String("set");
    if (!show && !setCode && !setOne) return usage();
    if (setOne && settings().find(args[1]) == settings().end()) return usage();

    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    if (show) return print(dm);

    SettingsPageValues values = StoredSettingsValues(dm);
    if (setCode) {
        values.passCode = args[1];
        const int status = save(dm, values);
        if (status == 0) cliOut(LoadSettingsPage(dm).httpIdLabel);
        return status;
    }
    if (!settings().at(args[1]).set(values, args[2])) {
        cliErr(QStringLiteral("Недопустимое значение параметра %1: %2").arg(args[1], args[2]));
        return 1;
    }
    return save(dm, values);
}

const CliRegistrar registrar(CliCommand{QStringLiteral("settings"), kUsage, runSettings});

}  // namespace
