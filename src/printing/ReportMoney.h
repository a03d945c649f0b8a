#pragma once

#include <QString>

// Money as the printed order shows it: thousands groups of the system, two decimals, ","
// as the decimal separator and the system's currency sign where the system puts it
// ("1 234,50 ₽" with Russian formats).
QString FormatReportMoney(double value);
