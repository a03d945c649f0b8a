#pragma once

#include "database/Query.h"

#include <vector>

namespace fb {
class Transaction;
}

// Every named statement of the main data module, one line each: the name (a member of
// NamedQueries below, and its text of the same name in datMainSql.h) and whether
// DataModuleCreate prepares it at start (Frequent) or it is prepared at its first run (OnUse).
// A new statement is one line here and its text in datMainSql.h; callers reach it as a member,
// dm.qryName (or db.Queries().qryName in reception), so a misspelt name does not compile.
#define ORVIK_NAMED_QUERIES(X)             \
    /* Reference lists and price import */ \
    X(qryCheckDrug, Frequent)              \
    X(qryDrugInsert, Frequent)             \
    X(qryDrugUpdate, Frequent)             \
    X(qryCheckOutForm, Frequent)           \
    X(qryOutFormInsert, Frequent)          \
    X(qryOutFormUpdate, Frequent)          \
    X(qryCheckMaker, Frequent)             \
    X(qryMakerInsert, Frequent)            \
    X(qryMakerUpdate, Frequent)            \
    X(qryClearTmpPrice, OnUse)             \
    X(qryGenTmpInvItemsSetZero, OnUse)     \
    X(qryTmpPriceInsert, Frequent)         \
    X(qryTmpPriceUpdLifeDrug, OnUse)       \
    X(SP_PRICEIMPORT, OnUse)               \
    X(qryPriceListEmpty, OnUse)            \
    X(qryDrugTitleKeys, OnUse)             \
    X(qryOutFormTitleKeys, OnUse)          \
    X(qryMakerTitleKeys, OnUse)            \
    X(qryReserveInvItemIds, OnUse)         \
    X(qryPriceOrderLines, OnUse)           \
    /* Price-list changes of a receive */  \
    X(qryPriceChangesRecord, OnUse)        \
    X(qryPriceChangesNewItems, OnUse)      \
    X(qryPriceReceives, OnUse)             \
    X(qryPriceChanges, OnUse)              \
    X(qryOrderPriceChanges, OnUse)         \
    /* Settings */                         \
    X(qrySettings, OnUse)                  \
    X(qrySettingsUpdDiscount, OnUse)       \
    X(qrySettingsUpdMargin, OnUse)         \
    X(qrySettingsUpdTime, OnUse)           \
    X(qrySettingsUpdExeTime, OnUse)        \
    X(qrySettingsUpdRAS, OnUse)            \
    X(qrySettingsUpdRasATSCode, OnUse)     \
    X(qrySettingsUpdRASPulse, OnUse)       \
    X(qrySettingsUpdProxy, OnUse)          \
    X(qrySettingsUpdClientCode, OnUse)     \
    X(qryUpdExportSettings, OnUse)         \
    /* Schema version */                   \
    X(qryGetVerID, OnUse)                  \
    X(qryUpdVerID, OnUse)                  \
    /* Orders */                           \
    X(qryOrders, Frequent)                 \
    X(qryOrdIdent, OnUse)                  \
    X(qryGetOrderSum, OnUse)               \
    X(qryLastOrder, OnUse)                 \
    X(qryFindEmptyOrder, OnUse)            \
    X(qryLastFullPrice, OnUse)             \
    X(qryOrderFullPrice, OnUse)            \
    X(qryCheckForNotSent, OnUse)           \
    X(qryOrderSendingMark, OnUse)          \
    X(qryOrderSendingSet, OnUse)           \
    X(qryOrderSendingClear, OnUse)         \
    X(qryFixOrder, OnUse)                  \
    X(qryOrderDetail, OnUse)               \
    X(qryOImLstSend, OnUse)                \
    X(qryGetCost, Frequent)                \
    X(qryGetRem, Frequent)                 \
    X(SP_OIMUPDRECORD, OnUse)              \
    X(SP_DELETEORDER, OnUse)               \
    X(SP_CLONEORDER, OnUse)                \
    /* The journal of order lines */       \
    X(qrySetLineCause, OnUse)              \
    X(qrySetTypingRun, OnUse)              \
    X(qryOrderJournal, OnUse)              \
    /* Ordering aids */                    \
    X(qryOrderedElsewhere, OnUse)          \
    X(qryLastSentPrice, OnUse)             \
    X(qryOrderingSettings, OnUse)          \
    X(qryOrderingSettingsUpd, OnUse)       \
    X(qrySuggestOrder, OnUse)              \
    /* Price grid and search */            \
    X(qryOImLst, Frequent)                 \
    X(qryDrugSearch, OnUse)                \
    /* Lists and printing */               \
    X(qryDrugList, Frequent)               \
    X(qryMakerList, Frequent)              \
    X(qryPrtOrder, OnUse)                  \
    X(qryPrtOrderItems, OnUse)

// The statements of the list as members, made on one transaction.
class NamedQueries {
public:
    explicit NamedQueries(fb::Transaction& transaction);
    NamedQueries(const NamedQueries&) = delete;
    NamedQueries& operator=(const NamedQueries&) = delete;

#define ORVIK_NAMED_QUERY_MEMBER(name, when) Query name;
    ORVIK_NAMED_QUERIES(ORVIK_NAMED_QUERY_MEMBER)
#undef ORVIK_NAMED_QUERY_MEMBER

    // Every statement, in the order of the list.
    std::vector<Query*> AllQueries();
    // Prepares the statements marked Frequent.
    void PrepareFrequent();

private:
    fb::Transaction& transaction_;
};
