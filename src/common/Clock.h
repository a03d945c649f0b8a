#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

// Every rule that needs "today" or "now" asks here, so tests can set the time.
namespace Clock {

QDateTime now();
QDate today();

// Replace the source of "now" (tests); an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);

}  // namespace Clock
