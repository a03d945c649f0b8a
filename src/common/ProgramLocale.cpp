/*
 * Builds the one Russian locale on first use and derives from it the process default, the file
 * date form and money text.
 */
#include "common/ProgramLocale.h"

#include "common/Money.h"

const QLocale& ProgramLocale()
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

void UseProgramLocale()
{
    QLocale::setDefault(ProgramLocale());
}

QString DateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString RussianMoneyText(double value, bool grouped)
{
    return MoneyText(value, ProgramLocale(), grouped);
}
