/*
 * Runs the dial-up connection before a transfer, on top of a Dialler and the modem settings kept
 * in an INI file. The stored settings supply the device and the pool's numbers, with built-in
 * values wherever nothing is stored. The environment can then replace the numbers, the user and
 * the scrambled password. TModemLink::ModemConnect builds each dial string and passes it to
 * ModemDial, which calls the Dialler and hangs up any link left by a failed attempt. FRasStop, set
 * by the break button or by the loop itself, ends the run after the current attempt.
 */
#include "transport/RASUnit.h"

#include "common/AccessCode.h"
#include "common/OperationUi.h"
#include "common/uUtils.h"

#include <QSettings>

namespace {

// The account password is kept scrambled in the access-code form and decoded at each dial;
// the decoded user id half is not used.
QString accountPassword(const QString& scrambled)
{
    return DecodeAccessCode(scrambled).Password;
}

}  // namespace

QString RasErrorText(int code)
{
    switch (code) {
        case kRasPortNotAvailable:
            return QStringLiteral("Порт недоступен");
        case kRasLineBusy:
            return QStringLiteral("Линия занята");
        case kRasNoAnswer:
            return QStringLiteral("Удаленный модем не отвечает");
        case kRasNoCarrier:
            return QStringLiteral("Нет сигнала в линии");
        default:
            // Any code without a name is shown with its number, so pppd's 629 reads "#629".
            return QStringLiteral("#") + QString::number(code);
    }
}

TDialAccount BuiltInDialAccount()
{
    // These numbers are also the fallback for StoredModemSettings and for a TModemLink built with
    // an empty list.
    return TDialAccount{{QStringLiteral("7851020"), QStringLiteral("7851021")},
                        QStringLiteral("tarvel_dialup1"),
                        QStringLiteral("217-187-363-280-385-417-214-240-367-305")};
}

namespace {

QString modemSettingsFile()
{
    // The file name is appended to DataFolder()'s result with no separator added.
    return DataFolder() + QStringLiteral("modem.ini");
}

}  // namespace

TModemSettings StoredModemSettings()
{
    // A missing file or key reads as an empty value. The defaults below stay unless the stored
    // value is non-empty.
    const QSettings file(modemSettingsFile(), QSettings::IniFormat);
    TModemSettings settings{QStringLiteral("/dev/ttyS0"), BuiltInDialAccount().PhoneNumbers};
    const QString device = file.value(QStringLiteral("modem/device")).toString().trimmed();
    if (!device.isEmpty()) settings.Device = device;
    const QStringList numbers = file.value(QStringLiteral("modem/numbers")).toStringList();
    if (!numbers.isEmpty()) settings.PhoneNumbers = numbers;
    return settings;
}

void StoreModemSettings(const TModemSettings& settings)
{
    QSettings file(modemSettingsFile(), QSettings::IniFormat);
    // The device is trimmed on write as well as on read, so a stored blank device reads back as
    // "/dev/ttyS0".
    file.setValue(QStringLiteral("modem/device"), settings.Device.trimmed());
    file.setValue(QStringLiteral("modem/numbers"), settings.PhoneNumbers);
    file.sync();
}

// "785-1020, 78 51021" gives ["7851020", "7851021"] with ok true. "785a" empties the whole result
// with ok false. "" or ", ," gives an empty list with ok false.
QStringList ParsePhoneNumbers(const QString& text, bool* ok)
{
    QStringList numbers;
    bool good = true;
    for (QString n : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        n.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        // An entry made only of blanks and dashes is dropped, not counted as bad.
        if (n.isEmpty()) continue;
        for (const QChar c : n)
            if (!c.isDigit()) good = false;
        numbers.append(n);
    }
    // A single bad entry discards every number, including the good ones.
    if (!good) numbers.clear();
    if (ok) *ok = good && !numbers.isEmpty();
    return numbers;
}

TDialAccount DialAccountFromEnvironment()
{
    TDialAccount account = BuiltInDialAccount();
    account.PhoneNumbers = StoredModemSettings().PhoneNumbers;
    // Entries are only trimmed here, not checked for digits as ParsePhoneNumbers does. A value
    // made only of commas and blanks keeps the stored numbers.
    const QString numbers = qEnvironmentVariable("ORVIK_DIAL_NUMBERS").trimmed();
    if (!numbers.isEmpty()) {
        QStringList list;
        for (const QString& n : numbers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty()) list.append(n.trimmed());
        if (!list.isEmpty()) account.PhoneNumbers = list;
    }
    // Setting the variable is what counts: a variable set to an empty value clears the user name.
    if (qEnvironmentVariableIsSet("ORVIK_DIAL_USER"))
        account.UserName = qEnvironmentVariable("ORVIK_DIAL_USER");
    if (qEnvironmentVariableIsSet("ORVIK_DIAL_PASSWORD"))
        account.ScrambledPassword = qEnvironmentVariable("ORVIK_DIAL_PASSWORD");
    return account;
}

TModemLink::TModemLink(Dialler& dialler, TDialAccount account)
    : dialler_(dialler), account_(std::move(account))
{
    // The list is never empty after this, so at(index) and the modulo in ModemConnect always have
    // an entry.
    if (account_.PhoneNumbers.isEmpty()) account_.PhoneNumbers = BuiltInDialAccount().PhoneNumbers;
}

void TModemLink::ModemConnect(const TRasSettings& settings, OperationUi& ui)
{
    // Both are reset at the start of each run, so a break pressed during an earlier run cannot
    // cancel this one.
    FRasStop = false;
    FRasResult = -1;
    // When the modem is not enabled, FRasResult stays -1 and no dial is made.
    if (settings.RASEnabled == 1) {
        FRasResult = 0;
        if (ShowBreakButton) ShowBreakButton(true);
        ui.AddLogLine(QStringLiteral("Устанавливаем модемное подключение"));
        ui.ProcessMessages();

        qsizetype index = 0;
        // With two numbers, the four attempts dial the first, the second, the first and the second
        // again.
        for (int attempt = 0; attempt < 4 && !FRasStop; ++attempt) {
            QString number = account_.PhoneNumbers.at(index);
            // Access code "9", number "1234567" and tone dialling give "T9w1234567".
            if (!settings.RASATSCode.isEmpty())
                number = settings.RASATSCode + QLatin1Char('w') + number;  // wait for the second dial tone
            number = (settings.RASPulse == 1 ? QStringLiteral("P") : QStringLiteral("T")) + number;
            ModemDial(number);
            if (FRasConnected) {
                ui.AddLogLine(QStringLiteral("Модемное соединение установлено"));
                ui.ProcessMessages();
                FRasStop = true;
            } else {
                ui.AddLogLine(QStringLiteral("При попытке установить модемное соединение произошли ошибки"));
                ui.AddLogLine(QStringLiteral("ОШИБКА МОДЕМА: ") + RasErrorText(FRasResult));
                // Another number cannot help a missing port or a dead line.
                if (FRasResult == kRasPortNotAvailable || FRasResult == kRasNoCarrier) FRasStop = true;
                ui.ProcessMessages();
            }
            // The index wraps around the list, so a single number is dialled on every attempt.
            index = (index + 1) % account_.PhoneNumbers.size();
        }
    }
    // The button is hidden even when it was never shown.
    if (ShowBreakButton) ShowBreakButton(false);
    ui.ProcessMessages();
}

void TModemLink::ModemDial(const QString& number)
{
    const QString password = accountPassword(account_.ScrambledPassword);
    quintptr connection = 0;
    // The dial string is cut to 128 characters before it reaches the Dialler.
    FRasResult = dialler_.Dial(number.left(128), account_.UserName, password, connection);
    // The handle is kept even on failure, so ModemHangUp can release a half-open link.
    FRasConn = connection;
    if (FRasResult == 0) {
        FRasConnected = true;
    } else {
        FRasConnected = false;
        ModemHangUp();  // release the half-open link
    }
}

void TModemLink::ModemHangUp()
{
    // 0 means there is no handle. The state is cleared either way.
    if (FRasConn != 0) dialler_.HangUp(FRasConn);
    FRasConn = 0;
    FRasConnected = false;
}
