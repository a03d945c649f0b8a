#include "update/ProgramFileNames.h"

#include <QStringList>

bool IsSafeRelativeName(const QString& name)
{
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        // A colon would make a drive ("C:") on the program's home platform; control characters
        // have no place in a file name the distributor publishes.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char(':')) return false;
    }
    const QStringList parts = SlashedName(name).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    }
    return true;
}

bool IsSafeFileName(const QString& name)
{
    return IsSafeRelativeName(name) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString SlashedName(const QString& name)
{
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashed;
}
