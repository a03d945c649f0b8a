#pragma once

#include <QString>
#include <optional>

struct OperationUi;
struct TClientConfig;
class ReceptionDb;

// Stages price.dat of the archive into TBLTMPINVITEMS: empties the staging table, reads the
// format version from info.dat (20 without it), extracts price.dat into memory once and writes
// one staged row per whole record, read in place. `config` is the customer's configuration, or
// none for a customer without one. Nothing is committed; every failure raises OrvikError.
void LoadPriceData(const QString& archive, const TClientConfig* config, OperationUi& ui, ReceptionDb& db);

// The merge step after LoadPriceData: SP_PRICEIMPORT, then the staging table emptied again.
// With `recordChanges`, what the staged list changes in the price list is recorded first, in the
// same unit of work, and the receive's id returned (nothing for the first list).
std::optional<int> MergePriceData(OperationUi& ui, ReceptionDb& db, bool recordChanges = true);

// price.dat of the archive into the price list, inside the receive's unit of work: staged and
// merged (LoadPriceData, MergePriceData) into a price list that has positions; into an empty one
// (the first receive) written straight, in the grid's order, each position once with its last
// listing, the same rows the merge would write. Gives the receive's id when its changes were
// recorded (never for the first list).
std::optional<int> ReceivePriceData(const QString& archive, const TClientConfig* config, OperationUi& ui,
                                    ReceptionDb& db);
