/*
 * Checks how ParseClientConfig turns text split by SplitTextLines into a TClientConfig, and how
 * ReadClientConfigFile does the same from a file on disk. The file name passed in appears only in
 * the error messages. Parse failures are thrown as OrvikError, and each message names the file.
 */
#include "common/OrvikError.h"
#include "reception/ClientConfig.h"
#include "reception/TextFields.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ConfigCase {
    const char* name;
    QByteArray file;
    int personal;
    // Discount as stored, the written value times 10000: "7,5" gives 75000 and "3,25" gives 32500.
    qint64 discount;
    int calcMargin;
};

class ClientConfigParse : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ClientConfigParse, FillsTheRecord)
{
    const auto& c = GetParam();
    const TClientConfig cfg = ParseClientConfig(SplitTextLines(c.file), QStringLiteral("0742.cfg"));
    EXPECT_EQ(cfg.PersonalPrice, c.personal);
    EXPECT_EQ(cfg.CustomerDiscount, c.discount);
    EXPECT_EQ(cfg.CalcMargin, c.calcMargin);
}

// Line one keeps only its low byte: 257 and -255 both give 1. The fourth case shows a missing
// third line gives CalcMargin 0. Leading blanks and lone CR line ends are accepted, and lines past
// the third are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientConfigParse,
    ::testing::Values(ConfigCase{"OwnArchiveDiscountMargin", "1\r\n7,5\r\n1\r\n", 1, 75000, 1},
                      ConfigCase{"CommonNoDiscount", "0\r\n0\r\n", 0, 0, 0},
                      ConfigCase{"TwoLinesWithoutFinalLineEnd", "1\r\n3,25", 1, 32500, 0},
                      ConfigCase{"LowByteOfLineOne", "257\r\n0\r\n", 1, 0, 0},
                      ConfigCase{"NegativeLineOneLowByte", "-255\r\n0\r\n", 1, 0, 0},
                      ConfigCase{"FurtherLinesIgnored", "0\n1,5\n0\ngarbage\n", 0, 15000, 0},
                      ConfigCase{"LeadingBlanks", "  1\r  2,5 \r 1", 1, 25000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientConfigErrors, NameTheFile)
{
    const QString discountError =
        QStringLiteral("ConfigLoad: Не удалось загрузить значение скидки из конфиг. файла (0742.cfg)");
    const QString valueError =
        QStringLiteral("ConfigLoad: Не удалось загрузить значение из конфиг. файла (0742.cfg)");
    const struct {
        QByteArray file;
        QString message;
    } cases[] = {
        {"1\r\n7.5\r\n", discountError},      // a point is refused
        {"1\r\n7,5\r\n\r\n", valueError},     // an empty third line
        {"1\r\n7,5\r\nyes\r\n", valueError},  // a third line that is no integer
        {"1\r\n", discountError},             // no discount at all
        {"", valueError},                     // nothing
        {"one\r\n0\r\n", valueError},         // line 1 no integer
        {"1 \r\n0\r\n", valueError},          // nothing may follow the last digit
    };
    // Every case must throw OrvikError. A case that parses is reported as a failure, and its text
    // is shown.
    for (const auto& c : cases) {
        try {
            ParseClientConfig(SplitTextLines(c.file), QStringLiteral("0742.cfg"));
            ADD_FAILURE() << "accepted: " << c.file.toStdString();
        } catch (const OrvikError& e) {
            EXPECT_EQ(e.message(), c.message) << c.file.toStdString();
        }
    }
}

TEST(ClientConfigFile, ReadsCp1251FileFromDisk)
{
    testsupport::TempProgramFolder home;
    home.write("In/0742.cfg", "1\r\n7,5\r\n1\r\n");
    const TClientConfig cfg = ReadClientConfigFile(home.file("In/0742.cfg"));
    EXPECT_EQ(cfg.PersonalPrice, 1);
    EXPECT_EQ(cfg.CustomerDiscount, 75000);
    EXPECT_EQ(cfg.CalcMargin, 1);
    // A missing file is reported by throwing OrvikError.
    EXPECT_THROW(ReadClientConfigFile(home.file("In/missing.cfg")), OrvikError);
}

}  // namespace
