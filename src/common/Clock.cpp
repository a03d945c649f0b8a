/*
 * Gives the current time from a replaceable source guarded by one mutex, so tests can swap the
 * source while other code reads it.
 */
#include "common/Clock.h"

#include <mutex>

namespace {
std::mutex clockMutex;
std::function<QDateTime()> clockSource;
}  // namespace

namespace Clock {

QDateTime now()
{
    std::lock_guard lock(clockMutex);
    return clockSource ? clockSource() : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setSource(std::function<QDateTime()> source)
{
    std::lock_guard lock(clockMutex);
    clockSource = std::move(source);
}

}  // namespace Clock
