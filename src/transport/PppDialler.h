#pragma once

#include "transport/RASUnit.h"

#include <QByteArray>
#include <QString>

// The real dialler: pppd on a serial modem, with a chat script that dials the number and
// reads the modem's answer. chat's outcome becomes the RAS-style code the dialogue knows:
// BUSY 676, NO ANSWER / NO CARRIER / no answer in time 679, NO DIALTONE 680; a port that
// cannot be used 633.
struct PppDiallerConfig {
    QString device = QStringLiteral("/dev/ttyS0");  // the stored device; ORVIK_MODEM_DEVICE over it
    int speed = 115200;                             // ORVIK_MODEM_SPEED
    QString pppd = QStringLiteral("/usr/sbin/pppd");
    QString chat = QStringLiteral("/usr/sbin/chat");
    int modemTimeoutSec = 5;    // for the modem's OK
    int answerTimeoutSec = 60;  // for the remote modem's CONNECT
    QString linkName = QStringLiteral("orvik");
};
PppDiallerConfig PppDiallerConfigFromEnvironment();

class PppDialler : public Dialler {
public:
    explicit PppDialler(PppDiallerConfig config = PppDiallerConfigFromEnvironment());

    int Dial(const QString& number, const QString& userName, const QString& password,
             quintptr& connection) override;
    void HangUp(quintptr connection) override;

    // The chat script for one number ("T9w1234567" and the like).
    static QByteArray ChatScript(const QString& number, int modemTimeoutSec, int answerTimeoutSec);
    // chat's exit status as a RAS-style code (0 = connected).
    static int RasCodeForChat(int chatExit);
    // pppd's exit status (and chat's, when the connect script failed) as a RAS-style code.
    static int RasCodeForPppd(int pppdExit, int chatExit);

    // Runs only the modem dialogue of a dial on `device` and returns chat's exit status
    // (-1 when chat could not run): the part of a dial that does not need the kernel's PPP.
    static int RunChat(const QString& chatProgram, const QString& device, const QByteArray& script,
                       int timeoutMs);

private:
    PppDiallerConfig config_;
};
