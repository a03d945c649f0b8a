// The modem dialogue of the real dialler, against a fake modem on a pseudo-terminal that
// answers AT commands as a Hayes modem does.

#include "transport/PppDialler.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Plays the modem on the master side of a pseudo-terminal in its own thread, while the dialler
// under test opens the slave device named by device(). Every non-empty command line is recorded,
// trimmed and upper-cased, whether or not the modem answers it.
class FakeModem {
public:
    // `dialAnswer`: what the modem says after ATD ("CONNECT 33600", "BUSY", ...; empty = nothing).
    // `responsive`: false for a modem that never says OK.
    FakeModem(QByteArray dialAnswer, bool responsive = true)
        : dialAnswer_(std::move(dialAnswer)), responsive_(responsive)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        slaveName_ = QString::fromLocal8Bit(ptsname(master_));
        // A serial port carries bytes as they are: no echo, no line editing.
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(slave_, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
        // The thread starts last, once the descriptors and answers it reads are set.
        thread_ = std::thread([this] { run(); });
    }
    ~FakeModem()
    {
        // run() checks stop_ at least every 50 ms, so join returns quickly.
        stop_ = true;
        thread_.join();
        ::close(slave_);
        ::close(master_);
    }
    QString device() const { return slaveName_; }
    QStringList commands() const
    {
        // run() appends from the modem thread, so the list is copied under the same lock.
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    void answer(const QByteArray& text) const
    {
        // Replies are framed with CR LF before and after, as a Hayes modem frames its result
        // codes.
        const QByteArray bytes = "\r\n" + text + "\r\n";
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.constData(), size_t(bytes.size()));
    }
    void run()
    {
        QByteArray pending;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, n);
            qsizetype end;
            // Commands end at CR. Bytes after the last CR stay in pending until the rest arrives,
            // so "at" and then "z\r" in two reads still give "ATZ".
            while ((end = pending.indexOf('\r')) >= 0) {
                const QByteArray command = pending.left(end).trimmed().toUpper();
                pending.remove(0, end + 1);
                if (command.isEmpty()) continue;
                {
                    std::lock_guard lock(mutex_);
                    commands_.append(QString::fromLatin1(command));
                }
                // An unresponsive modem still records the command, which is how the ModemDead case
                // sees exactly one.
                if (!responsive_) continue;
                // ATD is tested before the general AT case because it also starts with "AT". With
                // an empty dial answer the modem stays silent after dialling.
                if (command.startsWith("ATD")) {
                    if (!dialAnswer_.isEmpty()) answer(dialAnswer_);
                } else if (command.startsWith("AT")) {
                    answer("OK");
                }
            }
        }
    }

    QByteArray dialAnswer_;
    bool responsive_;
    int master_ = -1;
    int slave_ = -1;
    QString slaveName_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QStringList commands_;
    std::thread thread_;
};

struct ModemCase {
    const char* name;
    QByteArray dialAnswer;
    bool responsive;
    int rasCode;
};
// Lets gtest print a parameter by its case name.
void PrintTo(const ModemCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each row pairs the modem's reply to dialling with the RAS code the chat exit must map to. A
// silent remote and a dead modem both land on the same code as NO ANSWER and NO CARRIER.
const ModemCase kModemCases[] = {
    {"Connect", "CONNECT 33600", true, 0},
    {"Busy", "BUSY", true, 676},
    {"NoAnswer", "NO ANSWER", true, 679},
    {"NoCarrier", "NO CARRIER", true, 679},
    {"NoDialTone", "NO DIALTONE", true, 680},
    {"RemoteSilent", "", true, 679},
    {"ModemDead", "", false, 679},
};

class ModemDialogue : public ::testing::TestWithParam<ModemCase> {};

TEST_P(ModemDialogue, ChatOutcomeBecomesTheRasCode)
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/chat")))
        GTEST_SKIP() << "chat (package ppp) is not installed";
    const ModemCase& c = GetParam();
    FakeModem modem(c.dialAnswer, c.responsive);
    // The number keeps a lower-case w here; the modem's upper-casing is why the recorded dial
    // command reads ATDT9W1111111.
    const QByteArray script = PppDialler::ChatScript(QStringLiteral("T9w1111111"), 1, 1);
    const int chatExit = PppDialler::RunChat(QStringLiteral("/usr/sbin/chat"), modem.device(), script, 10000);
    EXPECT_EQ(PppDialler::RasCodeForChat(chatExit), c.rasCode) << "chat exit " << chatExit;
    const QStringList commands = modem.commands();
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.first(), QStringLiteral("ATZ"));
    // A dead modem never says OK to ATZ, so chat gives up before dialling and only ATZ reaches the
    // modem.
    if (c.responsive)
        EXPECT_EQ(commands.value(1), QStringLiteral("ATDT9W1111111"));
    else
        EXPECT_EQ(commands.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, ModemDialogue, ::testing::ValuesIn(kModemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PppDialler, ScriptDialsOnlyDialCharacters)
{
    // Only dialling characters survive. From P8w12-34"; rm x the dash, quote, semicolon, spaces
    // and the letters r, m and x are dropped, leaving P8w1234 after ATD.
    const QByteArray script = PppDialler::ChatScript(QStringLiteral("P8w12-34\"; rm x"), 5, 60);
    EXPECT_TRUE(script.contains("OK \"ATDP8w1234\"\n"));
    EXPECT_TRUE(script.startsWith(
        "ABORT \"BUSY\"\nABORT \"NO CARRIER\"\nABORT \"NO ANSWER\"\nABORT \"NO DIALTONE\"\n"));
    EXPECT_FALSE(script.contains("rm"));
}

TEST(PppDialler, MissingPortIs633)
{
    PppDiallerConfig config;
    config.device = QStringLiteral("/dev/no-such-modem");
    PppDialler dialler(config);
    // Starts non-zero to prove that a failed Dial clears the connection.
    quintptr connection = 7;
    EXPECT_EQ(dialler.Dial(QStringLiteral("T1111111"), QStringLiteral("u"), QStringLiteral("p"), connection),
              633);
    EXPECT_EQ(connection, 0u);
}

TEST(PppDialler, PppdOutcomes)
{
    // A zero pppd exit is success whatever the second value. With pppd exit 8, a second value of 4
    // or 7 gives the busy or no-dial-tone code and 3 gives the no-answer code. A second value of
    // -1 falls back to 633, as do exits 7 and 4.
    EXPECT_EQ(PppDialler::RasCodeForPppd(0, -1), 0);
    EXPECT_EQ(PppDialler::RasCodeForPppd(8, 4), 676);
    EXPECT_EQ(PppDialler::RasCodeForPppd(8, 7), 680);
    EXPECT_EQ(PppDialler::RasCodeForPppd(8, 3), 679);
    EXPECT_EQ(PppDialler::RasCodeForPppd(8, -1), 633);
    EXPECT_EQ(PppDialler::RasCodeForPppd(7, -1), 633);
    EXPECT_EQ(PppDialler::RasCodeForPppd(4, -1), 633);
    EXPECT_EQ(PppDialler::RasCodeForPppd(19, 0), 691);
}

}  // namespace
