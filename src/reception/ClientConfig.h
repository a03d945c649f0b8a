#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One receive's customer configuration, read from the customer's "<user id>.cfg". Every field
// is zero until the file has been read.
struct TClientConfig {
    quint8 PersonalPrice = 0;     // 1: the customer's own price-list archive
    qint64 CustomerDiscount = 0;  // percent, currency: value x 10000
    qint32 CalcMargin = 0;        // 1: load maker cost, margin and registry prices

    double discountPercent() const { return double(CustomerDiscount) / 10000.0; }
};

// Parses the lines of a configuration file (only the first three count). Raises OrvikError:
//  - line 1 not an integer, line 3 present but not an integer:
//    "ConfigLoad: Не удалось загрузить значение из конфиг. файла (<fileName>)";
//  - line 2 missing or not a comma-decimal number:
//    "ConfigLoad: Не удалось загрузить значение скидки из конфиг. файла (<fileName>)".
TClientConfig ParseClientConfig(const QStringList& lines, const QString& fileName);

// Reads and parses a configuration file on disk (cp1251; lines end at CR, LF or CR LF).
// A file that cannot be read raises "ConfigLoad: Не удалось прочитать конфиг. файл (<fileName>)".
TClientConfig ReadClientConfigFile(const QString& path);
