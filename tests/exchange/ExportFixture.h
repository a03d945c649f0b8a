#pragma once

#include "TestSupport.h"
#include "database/datMain.h"
#include "exchange/uExport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <memory>

namespace exporttest {

// Positions of the small price list every export test starts with (INVITEMID).
//   201 ЯБЛОКО ...          goods 1001, stock 12, extra 0, 12.3456, rubles, expires 15.03.2011
//   202 аспирин ...         goods 1002, stock 5, extra 3: only in the full price list
//   203 Ёлка ...            goods 1003, stock 0, extra 7: full list only, REMAINDER 7; dollars
//   204 БЕЗ КОДА            no goods code: never exported
//   205 КОРОТКИЙ            short shelf life: never exported
//   206 НЕТ В НАЛИЧИИ       stock 0, extra 0: never exported
//   207 ЕЛЬ; "смола"        goods 1007, stock 4: a separator and quotes in the title, nulls
//                           in pack, date, currency and reference prices
class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const QString& sql);  // and commit retaining
    // Exports with no window; the file lands in the program folder.
    QString exportTo(int type, const QString& name, int fullPrice = 1);

    testsupport::TempProgramFolder home;
    std::unique_ptr<TdmlMain> dm;
    WaitingExportUi ui;
};

// Runs Debian's own Python (its xlrd, openpyxl and dbfread are the independent readers) on a
// script that prints JSON; the file's path is the script's first argument.
QJsonDocument runPython(const QString& script, const QString& file);

// Firebird's positions as the database holds them: a big price list of `positions` rows in a
// few statements (drugs, forms, makers and prices with Cyrillic titles in mixed case).
void FillLargePriceList(TdmlMain& dm, int positions, int makers);

}  // namespace exporttest
