#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

struct OperationUi;

// Dial-up to the distributor's modem pool before a receive or a send, for customers without
// a permanent line. The dialling itself sits behind the Dialler interface: the real backend
// runs pppd with a chat script (PppDialler.h); tests use a fake.

// RAS-style result codes the dialogue knows by name.
enum : int {
    kRasPortNotAvailable = 633,
    kRasLineBusy = 676,
    kRasNoAnswer = 679,
    kRasNoCarrier = 680,  // no dial tone on the line
};

// "Порт недоступен", "Линия занята", ...; "#N" for any other code.
QString RasErrorText(int code);

struct Dialler {
    virtual ~Dialler() = default;
    // Dials and blocks until the connection is up (0) or has failed (a RAS-style code).
    // `connection` receives a handle for HangUp (also on failure: a half-open link).
    virtual int Dial(const QString& number, const QString& userName, const QString& password,
                     quintptr& connection) = 0;
    virtual void HangUp(quintptr connection) = 0;
};

// The dial settings of the settings record.
struct TRasSettings {
    int RASEnabled = 0;  // 1 = connect by modem
    QString RASATSCode;  // exchange access digit, empty when none
    int RASPulse = 0;    // 1 = pulse dialling, otherwise tone
};

// The distributor's dial-up service: the pool's numbers, the account name and its password
// scrambled as an access code. Built-in values; the environment may replace them
// (ORVIK_DIAL_NUMBERS, comma-separated; ORVIK_DIAL_USER; ORVIK_DIAL_PASSWORD).
struct TDialAccount {
    QStringList PhoneNumbers;
    QString UserName;
    QString ScrambledPassword;
};
TDialAccount BuiltInDialAccount();
// The stored numbers (or the built-in ones), with the environment's values over them.
TDialAccount DialAccountFromEnvironment();

// What the customer sets for the modem on the settings page: the serial device and the pool's
// numbers, kept in the program folder's Data/modem.ini. Nothing stored reads as the built-in
// values ("/dev/ttyS0" and the account's numbers).
struct TModemSettings {
    QString Device;
    QStringList PhoneNumbers;
};
TModemSettings StoredModemSettings();
void StoreModemSettings(const TModemSettings& settings);
// The numbers as typed on the page ("7851020, 7851021"): digits with "-" or blanks inside;
// nothing when any of them is not a number.
QStringList ParsePhoneNumbers(const QString& text, bool* ok = nullptr);

// The modem state of the main window and its connection run.
class TModemLink {
public:
    TModemLink(Dialler& dialler, TDialAccount account);

    // The whole connection run: up to four attempts, alternating the numbers. Afterwards
    // FRasResult is -1 (modem not enabled), 0 (connected) or the code of the last failure.
    void ModemConnect(const TRasSettings& settings, OperationUi& ui);
    void ModemDial(const QString& number);
    void ModemHangUp();
    // The "stop dialling" button: takes effect after the current attempt.
    void btnRasConBreakClick() { FRasStop = true; }

    // Shows or hides the "stop dialling" button (btnRasConBreak).
    std::function<void(bool)> ShowBreakButton;

    quintptr FRasConn = 0;
    bool FRasConnected = false;
    qint32 FRasResult = -1;
    bool FRasStop = false;

private:
    Dialler& dialler_;
    TDialAccount account_;
};
