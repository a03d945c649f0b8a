/*
 * Expands the ORVIK_NAMED_QUERIES list three ways. Each entry becomes a member built from its own
 * name and its text in sql::, a pointer in AllQueries, and a Prepare call when the entry is marked
 * Frequent.
 */
#include "database/NamedQueries.h"

#include "database/datMainSql.h"

namespace {
enum class QueryPreparation { Frequent, OnUse };
}  // namespace

NamedQueries::NamedQueries(fb::Transaction& transaction)
    :
#define ORVIK_NAMED_QUERY_MAKE(name, when) \
    name(transaction, QStringLiteral(#name), QString::fromUtf8(sql::name)),
      ORVIK_NAMED_QUERIES(ORVIK_NAMED_QUERY_MAKE)
#undef ORVIK_NAMED_QUERY_MAKE
          transaction_(transaction)
{
}

std::vector<Query*> NamedQueries::AllQueries()
{
#define ORVIK_NAMED_QUERY_ADDRESS(name, when) &name,
    return {ORVIK_NAMED_QUERIES(ORVIK_NAMED_QUERY_ADDRESS)};
#undef ORVIK_NAMED_QUERY_ADDRESS
}

void NamedQueries::PrepareFrequent()
{
// Both sides are constants, so OnUse entries never prepare.
#define ORVIK_NAMED_QUERY_PREPARE(name, when) \
    if (QueryPreparation::when == QueryPreparation::Frequent) name.Prepare();
    ORVIK_NAMED_QUERIES(ORVIK_NAMED_QUERY_PREPARE)
#undef ORVIK_NAMED_QUERY_PREPARE
}
