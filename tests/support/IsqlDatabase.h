#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// Database files made by Firebird's own isql (isql-fb) from scripts, not by the program: for
// fixtures that must not share the program's assumptions, such as a database an older program
// left in the field.
//
// The scripts run one after another in one isql session; the first one creates the database
// with "CREATE DATABASE '@DATABASE@' ...", where @DATABASE@ stands for the file to make. isql
// stops at the first failing statement; that raises std::runtime_error with its output.
void CreateDatabaseWithIsql(const QString& file, const QStringList& scripts);

// The same database made once per test run for each list of scripts and copied into the
// program folder as Data/DB.gdb (writable). Returns the path of the copy.
QString InstallIsqlDatabase(const TempProgramFolder& folder, const QStringList& scripts);

// The database of a pharmacy at schema version 8 (tests/data/field-version8/), with names of
// its own for everything the schema leaves open, and the states an interrupted upgrade left.
namespace fielddb {
QStringList Version8();               // as the older program left it
QStringList Version8WithGoodsId();    // version 8, the version-9 step died after its first statement
QStringList Version10WithLifeDrug();  // version 10, the version-11 step died after its first statement

// What the fixture holds, for the tests that check it survived.
constexpr int kPriceRows = 358;
constexpr int kFirstPriceKey = 40001, kLastPriceKey = 40358;
constexpr int kLastOrderLineKey = 9022;  // generator; the highest existing line is 9020
constexpr int kLastOrderId = 705;        // 705 itself was deleted again
constexpr int kOldestUnsentOrder = 703;
}  // namespace fielddb

}  // namespace testsupport
