#include "transport/PppDialler.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace {

constexpr int kChatTimeout = 3;
constexpr int kChatFirstAbort = 4;  // chat exits 4 + n for the n-th ABORT string matched

// In this order: chat's exit status tells which one ended the dialogue.
const char* const kAbortStrings[] = {"BUSY", "NO CARRIER", "NO ANSWER", "NO DIALTONE"};

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size();
}

// pppd's options file values are quoted; a quote or backslash inside is escaped.
QByteArray quoted(const QString& value)
{
    QByteArray text = value.toUtf8();
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

bool deviceUsable(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

PppDiallerConfig PppDiallerConfigFromEnvironment()
{
    PppDiallerConfig config;
    config.device = StoredModemSettings().Device;
    const QString device = qEnvironmentVariable("ORVIK_MODEM_DEVICE").trimmed();
    if (!device.isEmpty()) config.device = device;
    bool ok = false;
    const int speed = qEnvironmentVariable("ORVIK_MODEM_SPEED").toInt(&ok);
    if (ok && speed > 0) config.speed = speed;
    return config;
}

PppDialler::PppDialler(PppDiallerConfig config) : config_(std::move(config)) {}

QByteArray PppDialler::ChatScript(const QString& number, int modemTimeoutSec, int answerTimeoutSec)
{
    // The number comes from the settings: keep only what a dial string may hold.
    QByteArray dial;
    for (const QChar c : number)
        if (c.isDigit() || QStringLiteral("TPWtpw,*#").contains(c)) dial += char(c.toLatin1());
    QByteArray script;
    for (const char* abort : kAbortStrings) script += QByteArray("ABORT \"") + abort + "\"\n";
    script += "TIMEOUT " + QByteArray::number(modemTimeoutSec) + "\n";
    script += "\"\" \"ATZ\"\n";
    script += "OK \"ATD" + dial + "\"\n";
    script += "TIMEOUT " + QByteArray::number(answerTimeoutSec) + "\n";
    script += "CONNECT \"\"\n";
    return script;
}

int PppDialler::RasCodeForChat(int chatExit)
{
    switch (chatExit) {
        case 0:
            return 0;
        case kChatFirstAbort + 0:  // BUSY
            return kRasLineBusy;
        case kChatFirstAbort + 1:  // NO CARRIER
        case kChatFirstAbort + 2:  // NO ANSWER
        case kChatTimeout:
            return kRasNoAnswer;
        case kChatFirstAbort + 3:  // NO DIALTONE
            return kRasNoCarrier;
        default:
            return kRasPortNotAvailable;  // chat could not run or talk to the port
    }
}

int PppDialler::RasCodeForPppd(int pppdExit, int chatExit)
{
    switch (pppdExit) {
        case 0:
            return 0;
        case 8:  // the connect script (chat) failed
            return RasCodeForChat(chatExit);
        case 3:  // not allowed to run
        case 4:  // no PPP in the kernel
        case 6:  // port could not be locked
        case 7:  // port could not be opened
            return kRasPortNotAvailable;
        case 11:
        case 19:
            return 691;  // authentication failed
        case 16:
            return 628;  // the modem hung up
        default:
            return 629;  // the link went down for another reason
    }
}

int PppDialler::RunChat(const QString& chatProgram, const QString& device, const QByteArray& script,
                        int timeoutMs)
{
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("dial.chat"));
    if (!dir.isValid() || !writePrivateFile(scriptPath, script)) return -1;
    QProcess chat;
    chat.setStandardInputFile(device);
    chat.setStandardOutputFile(device, QIODevice::Append);
    chat.start(chatProgram, {QStringLiteral("-f"), scriptPath});
    if (!chat.waitForStarted(5000)) return -1;
    if (!chat.waitForFinished(timeoutMs)) {
        chat.kill();
        chat.waitForFinished(2000);
        return kChatTimeout;
    }
    return chat.exitStatus() == QProcess::NormalExit ? chat.exitCode() : -1;
}

int PppDialler::Dial(const QString& number, const QString& userName, const QString& password,
                     quintptr& connection)
{
    connection = 0;
    if (!deviceUsable(config_.device)) return kRasPortNotAvailable;

    // The script, chat's status and the credentials live in a private folder; the password is
    // handed to pppd in an options file, never on its command line.
    QTemporaryDir dir;
    if (!dir.isValid()) return kRasPortNotAvailable;
    const QString script = dir.filePath(QStringLiteral("dial.chat"));
    const QString status = dir.filePath(QStringLiteral("chat.status"));
    const QString options = dir.filePath(QStringLiteral("options"));
    const QByteArray connect = QFile::encodeName(config_.chat) + " -f " + QFile::encodeName(script) +
                               "; s=$?; echo $s > " + QFile::encodeName(status) + "; exit $s";
    QByteArray optionLines = "user " + quoted(userName) + "\npassword " + quoted(password) + "\n";
    optionLines += "connect " + quoted(QString::fromLocal8Bit(connect)) + "\n";
    if (!writePrivateFile(script, ChatScript(number, config_.modemTimeoutSec, config_.answerTimeoutSec)) ||
        !writePrivateFile(options, optionLines))
        return kRasPortNotAvailable;

    QProcess pppd;
    pppd.start(config_.pppd,
               {config_.device, QString::number(config_.speed), QStringLiteral("file"), options,
                QStringLiteral("updetach"), QStringLiteral("lock"), QStringLiteral("modem"),
                QStringLiteral("crtscts"), QStringLiteral("noauth"), QStringLiteral("noipdefault"),
                QStringLiteral("defaultroute"), QStringLiteral("linkname"), config_.linkName});
    if (!pppd.waitForStarted(5000)) return kRasPortNotAvailable;
    const int limitMs = (config_.modemTimeoutSec + config_.answerTimeoutSec + 60) * 1000;
    if (!pppd.waitForFinished(limitMs)) {
        pppd.terminate();
        if (!pppd.waitForFinished(5000)) pppd.kill();
        return kRasNoAnswer;
    }
    bool ok = false;
    QFile statusFile(status);
    const int chatExit =
        statusFile.open(QIODevice::ReadOnly) ? statusFile.readAll().trimmed().toInt(&ok) : -1;
    const int pppdExit = pppd.exitStatus() == QProcess::NormalExit ? pppd.exitCode() : 1;
    const int code = RasCodeForPppd(pppdExit, ok ? chatExit : -1);
    if (code == 0) {
        // updetach: the link now runs in pppd's daemon, whose pid the link's pid file names.
        QFile pidFile(QStringLiteral("/var/run/ppp-%1.pid").arg(config_.linkName));
        if (pidFile.open(QIODevice::ReadOnly))
            connection = quintptr(pidFile.readLine().trimmed().toLongLong());
    }
    return code;
}

void PppDialler::HangUp(quintptr connection)
{
    if (connection > 1) ::kill(pid_t(connection), SIGTERM);
}
