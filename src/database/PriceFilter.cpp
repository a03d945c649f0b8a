/*
 * Sets the chosen filter's parameter to 1 and every other to 0; All sets them all to 0.
 */
#include "database/PriceFilter.h"

#include "database/Query.h"

void SetPriceFilter(Query& statement, PriceFilter filter)
{
    for (const PriceFilterParam& p : kPriceFilterParams)
        statement.SetParam(QString::fromLatin1(p.name), p.filter == filter ? 1 : 0);
}
