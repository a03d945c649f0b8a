/*
 * Tests TModemLink's dialling loop with a FakeDialler that returns scripted result codes and
 * records every number, user, password and hang-up, plus a RecordingUi that collects the log
 * lines. The run helper wires a link to both, records each ShowBreakButton call and copies the
 * final result and connection flag. The cases cover a disabled setting and how the exchange digit
 * and dial type shape the dialled number. They also cover alternating numbers on retries, codes
 * that stop at once, the break button and hang-up. The last test reads the account from
 * environment variables.
 */
#include "TestSupport.h"
#include "transport/RASUnit.h"

#include <gtest/gtest.h>

namespace {

// Plays back dial results and records what was dialled.
struct FakeDialler : Dialler {
    // The index is min(dials, size - 1), so {676} makes every dial busy and {679, 718, 0} connects
    // on the third.
    QList<int> results;  // one per dial; the last repeats
    QStringList numbers;
    QStringList users;
    QStringList passwords;
    QList<quintptr> hungUp;
    int dials = 0;

    int Dial(const QString& number, const QString& user, const QString& password,
             quintptr& connection) override
    {
        numbers.append(number);
        users.append(user);
        passwords.append(password);
        // Handles are 100 plus the dial index, so a hungUp list of 100 to 103 names the first four
        // attempts.
        connection = quintptr(100 + dials);
        const int result = results.at(qMin<qsizetype>(dials, results.size() - 1));
        ++dials;
        return result;
    }
    void HangUp(quintptr connection) override { hungUp.append(connection); }
};

// Dial must receive the password unscrambled, while the log must never show it.
const TDialAccount kAccount{{QStringLiteral("1111111"), QStringLiteral("2222222")},
                            QStringLiteral("tarvel_dialup1"),
                            QStringLiteral("217-187-363-280-385-417-214-240-367-305")};  // password Tv2004dl

const QString kStart = QStringLiteral("Устанавливаем модемное подключение");
const QString kUp = QStringLiteral("Модемное соединение установлено");
const QString kErrors = QStringLiteral("При попытке установить модемное соединение произошли ошибки");

// Built fresh for each test; ui and dialler outlive the link that run creates on its stack.
struct RunResult {
    FakeDialler dialler;
    testsupport::RecordingUi ui;
    QList<bool> breakButton;
    qint32 result = 0;
    bool connected = false;
};

void run(RunResult& r, const TRasSettings& settings, QList<int> results)
{
    r.dialler.results = std::move(results);
    TModemLink link(r.dialler, kAccount);
    // Each call appends, so {true, false} means the button was shown for dialling and hidden
    // afterwards.
    link.ShowBreakButton = [&r](bool shown) { r.breakButton.append(shown); };
    link.ModemConnect(settings, r.ui);
    r.result = link.FRasResult;
    r.connected = link.FRasConnected;
}

TEST(ModemConnect, NotEnabledDialsAndLogsNothing)
{
    RunResult r;
    // A first settings field of 0 means not enabled: the result is -1, nothing is dialled or
    // logged, and the button is only hidden.
    run(r, TRasSettings{0, QStringLiteral("9"), 0}, {0});
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.dialler.dials, 0);
    EXPECT_TRUE(r.ui.log.isEmpty());
    EXPECT_EQ(r.breakButton, QList<bool>{false});
}

TEST(ModemConnect, ConnectsOnTheFirstNumberWithTheAccount)
{
    RunResult r;
    run(r, TRasSettings{1, QString(), 0}, {0});
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.dialler.numbers, QStringList{QStringLiteral("T1111111")});
    EXPECT_EQ(r.dialler.users, QStringList{QStringLiteral("tarvel_dialup1")});
    EXPECT_EQ(r.dialler.passwords, QStringList{QStringLiteral("Tv2004dl")});
    EXPECT_EQ(r.ui.log, (QStringList{kStart, kUp}));
    EXPECT_EQ(r.breakButton, (QList<bool>{true, false}));
    for (const QString& line : r.ui.log) EXPECT_FALSE(line.contains(QLatin1String("Tv2004dl")));
}

TEST(ModemConnect, ExchangeDigitAndDialType)
{
    // T or P comes from the dial type (0 and 2 tone, 1 pulse), and a non-empty exchange digit goes
    // in front followed by w. For example, {1, "9", 0} dials T9w1111111.
    struct Case {
        TRasSettings settings;
        QString dialled;
    } cases[] = {
        {{1, QStringLiteral("9"), 0}, QStringLiteral("T9w1111111")},
        {{1, QStringLiteral("8"), 1}, QStringLiteral("P8w1111111")},
        {{1, QString(), 1}, QStringLiteral("P1111111")},
        {{1, QString(), 2}, QStringLiteral("T1111111")},
    };
    for (const Case& c : cases) {
        RunResult r;
        run(r, c.settings, {0});
        EXPECT_EQ(r.dialler.numbers, QStringList{c.dialled});
    }
}

TEST(ModemConnect, FourBusyLinesAlternateTheNumbers)
{
    RunResult r;
    // The single busy result repeats, so all four attempts fail while the two numbers alternate.
    // Every attempt adds kErrors and the busy line, and each half-open connection is hung up.
    run(r, TRasSettings{1, QString(), 0}, {676});
    EXPECT_EQ(r.result, 676);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.dialler.numbers, (QStringList{QStringLiteral("T1111111"), QStringLiteral("T2222222"),
                                              QStringLiteral("T1111111"), QStringLiteral("T2222222")}));
    QStringList expected{kStart};
    for (int i = 0; i < 4; ++i) expected << kErrors << QStringLiteral("ОШИБКА МОДЕМА: Линия занята");
    EXPECT_EQ(r.ui.log, expected);
    EXPECT_EQ(r.dialler.hungUp, (QList<quintptr>{100, 101, 102, 103}));  // every half-open link released
}

TEST(ModemConnect, HopelessFailuresStopAtOnce)
{
    // The second result 0 would connect, so a single dial proves that 633 and 680 end the run
    // without a retry.
    for (const auto& [code, text] :
         {std::pair{633, "Порт недоступен"}, std::pair{680, "Нет сигнала в линии"}}) {
        RunResult r;
        run(r, TRasSettings{1, QString(), 0}, {code, 0});
        EXPECT_EQ(r.result, code);
        EXPECT_EQ(r.dialler.dials, 1);
        EXPECT_EQ(r.ui.log.last(), QStringLiteral("ОШИБКА МОДЕМА: ") + QString::fromUtf8(text));
    }
}

TEST(ModemConnect, RetriesAfterNoAnswerAndUnknownCodes)
{
    RunResult r;
    // Both 679 and the unknown 718 lead to another dial; an unknown code is logged as # followed
    // by the number.
    run(r, TRasSettings{1, QString(), 0}, {679, 718, 0});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.dialler.dials, 3);
    EXPECT_EQ(r.ui.log,
              (QStringList{kStart, kErrors, QStringLiteral("ОШИБКА МОДЕМА: Удаленный модем не отвечает"),
                           kErrors, QStringLiteral("ОШИБКА МОДЕМА: #718"), kUp}));
}

// The user presses "stop dialling" while the window processes messages after an attempt.
struct StoppingUi : testsupport::RecordingUi {
    TModemLink* link = nullptr;
    int stopAfterLines = 0;
    void ProcessMessages() override
    {
        // Presses the break button on every message pass once enough lines are logged.
        if (link && log.size() >= stopAfterLines) link->btnRasConBreakClick();
    }
};

TEST(ModemConnect, BreakButtonEndsTheRunAfterTheCurrentAttempt)
{
    FakeDialler dialler;
    dialler.results = {676};
    TModemLink link(dialler, kAccount);
    StoppingUi ui;
    ui.link = &link;
    ui.stopAfterLines = 3;  // after the first failed attempt
    link.ModemConnect(TRasSettings{1, QString(), 0}, ui);
    // The press lands after the first attempt, so the link keeps that attempt's busy code and
    // never dials again.
    EXPECT_EQ(dialler.dials, 1);
    EXPECT_EQ(link.FRasResult, 676);
}

TEST(ModemConnect, HangUpReleasesTheLink)
{
    FakeDialler dialler;
    dialler.results = {0};
    TModemLink link(dialler, kAccount);
    testsupport::RecordingUi ui;
    link.ModemConnect(TRasSettings{1, QString(), 0}, ui);
    ASSERT_TRUE(link.FRasConnected);
    // Releases handle 100 from the one successful dial and clears both FRasConn and FRasConnected.
    link.ModemHangUp();
    EXPECT_FALSE(link.FRasConnected);
    EXPECT_EQ(link.FRasConn, 0u);
    EXPECT_EQ(dialler.hungUp, QList<quintptr>{100});
}

TEST(DialAccount, EnvironmentReplacesTheBuiltInValues)
{
    const TDialAccount builtIn = BuiltInDialAccount();
    EXPECT_EQ(builtIn.PhoneNumbers.size(), 2);
    EXPECT_EQ(builtIn.UserName.size(), 14);
    // Spaces around the numbers are trimmed and the empty entries from ",," are dropped.
    qputenv("ORVIK_DIAL_NUMBERS", " 5550001 , 5550002,,");
    qputenv("ORVIK_DIAL_USER", "someone");
    const TDialAccount account = DialAccountFromEnvironment();
    // The variables are cleared right after reading, so later tests see the built-in account
    // again.
    qunsetenv("ORVIK_DIAL_NUMBERS");
    qunsetenv("ORVIK_DIAL_USER");
    EXPECT_EQ(account.PhoneNumbers, (QStringList{QStringLiteral("5550001"), QStringLiteral("5550002")}));
    EXPECT_EQ(account.UserName, QStringLiteral("someone"));
    // No password variable is set, so the scrambled built-in password carries over.
    EXPECT_EQ(account.ScrambledPassword, builtIn.ScrambledPassword);
}

}  // namespace
