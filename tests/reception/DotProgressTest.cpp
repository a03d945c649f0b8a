#include "reception/DotProgress.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Feeds `records` records of `size` bytes and returns the log (starting with one empty line).
QStringList dotsFor(int records, int size)
{
    testsupport::RecordingUi ui;
    ui.AddLogLine(QString());
    DotProgress progress(ui);
    for (qint64 i = 1; i <= records; ++i) progress.bytesRead(i * size);
    return ui.log;
}

TEST(DotProgress, DotEvery200BytesAtMost101PerLine)
{
    EXPECT_EQ(dotsFor(24, 96), QStringList{""});
    EXPECT_EQ(dotsFor(25, 96), QStringList{"."});  // 2400 bytes: one dot
    EXPECT_EQ(dotsFor(2525, 96), QStringList{QString(101, QLatin1Char('.'))});
    EXPECT_EQ(dotsFor(2549, 96), QStringList{QString(101, QLatin1Char('.'))});
    EXPECT_EQ(dotsFor(2550, 96), (QStringList{QString(101, QLatin1Char('.')), "."}));
    EXPECT_EQ(dotsFor(25 * 203, 96),
              (QStringList{QString(101, QLatin1Char('.')), QString(101, QLatin1Char('.')), "."}));
    // 104-byte records: 200 and 104 meet every 1300 bytes, 25 records.
    EXPECT_EQ(dotsFor(50, 104), QStringList{".."});
    // 112-byte records: every 1400 bytes, 25 records.
    EXPECT_EQ(dotsFor(75, 112), QStringList{"..."});
}

}  // namespace
