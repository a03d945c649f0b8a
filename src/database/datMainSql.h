#pragma once

// The statements of the main data module, by query name.
namespace sql {

// Titles are listed the way a Russian dictionary orders them, on the sort keys the reference
// tables keep beside their titles (letter case ignored, Ё taken as Е); ids break ties, so the
// order is the same at every open.
#define ORVIK_TITLE_ORDER \
    "D.DRUGTITLEKEY, D.DRUGID, F.OUTFORMTITLEKEY, F.OUTFORMID, M.MAKERTITLEKEY, M.MAKERID"

inline constexpr const char* qryCheckDrug = "SELECT DRUGID FROM TBLDRUGS WHERE DRUGID = :DrugID";
inline constexpr const char* qryDrugInsert =
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:DRUGID, :DRUGTITLE, :ISLIFEDRUG)";
inline constexpr const char* qryDrugUpdate =
    "UPDATE TBLDRUGS SET DRUGTITLE = :DrugTitle, ISLIFEDRUG = :ISLIFEDRUG WHERE DRUGID = :DrugID "
    "AND (DRUGTITLE IS DISTINCT FROM :DrugTitle OR ISLIFEDRUG IS DISTINCT FROM :ISLIFEDRUG)";
inline constexpr const char* qryCheckOutForm =
    "SELECT OUTFORMID FROM TBLOUTFORMS WHERE OUTFORMID = :OUTFORMID";
inline constexpr const char* qryOutFormInsert =
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:OUTFORMID, :OUTFORMTITLE)";
inline constexpr const char* qryOutFormUpdate =
    "UPDATE TBLOUTFORMS SET OUTFORMTITLE = :OUTFORMTITLE WHERE OUTFORMID = :OUTFORMID "
    "AND OUTFORMTITLE IS DISTINCT FROM :OUTFORMTITLE";
inline constexpr const char* qryCheckMaker = "SELECT MAKERID FROM TBLMAKERS WHERE MAKERID = :MAKERID";
inline constexpr const char* qryMakerInsert =
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:MAKERID, :MAKERTITLE)";
inline constexpr const char* qryMakerUpdate =
    "UPDATE TBLMAKERS SET MAKERTITLE = :MAKERTITLE WHERE MAKERID = :MAKERID "
    "AND MAKERTITLE IS DISTINCT FROM :MAKERTITLE";
inline constexpr const char* qryClearTmpPrice = "delete from TBLTMPINVITEMS";
inline constexpr const char* qryGenTmpInvItemsSetZero = "SET GENERATOR GEN_TMPINVITEMID TO 0;";
inline constexpr const char* qryTmpPriceInsert =
    "INSERT INTO TBLTMPINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, REMEXTRA, OUTDATEMIN, "
    "OUTDATEMAX, PACK, NDS, ISLIMITLIFE, GOODSID, ISLIFEDRUG, MARGINPERCENT, MAKERCOST, REESTRCOST, "
    "CURRENCYID, "
    "REESTRCOSTR) VALUES (:DrugID, :OutFormID, :MakerID, :DrugOCostR, :RemStock, :RemExtra, :OutDateMin, "
    ":OutDateMax, :Pack, :NDS, :IsLimitLife, :GoodsID, :IsLifeDrug, :MarginPercent, :MakerCost, :ReestrCost, "
    ":CurrencyID, :ReestrCostR)";
inline constexpr const char* qryTmpPriceUpdLifeDrug =
    "UPDATE TBLTMPINVITEMS T SET ISLIFEDRUG = (SELECT D.ISLIFEDRUG FROM TBLDRUGS D WHERE D.DRUGID = "
    "T.DRUGID)";
inline constexpr const char* SP_PRICEIMPORT = "EXECUTE PROCEDURE SP_PRICEIMPORT";
// The first receive: an empty price list is written straight, in the grid's order, each position
// with its key made from the titles of its drug, form and maker (see TBLINVITEMS.TITLESORTKEY).
inline constexpr const char* qryPriceListEmpty =
    "SELECT 1 FROM RDB$DATABASE WHERE NOT EXISTS(SELECT 1 FROM TBLINVITEMS)";
// A reference list's sort keys, its titles upper-cased as the search column holds them, and its
// titles as the grid shows them.
inline constexpr const char* qryDrugTitleKeys =
    "SELECT DRUGID, DRUGTITLEKEY, UPPER(DRUGTITLE), DRUGTITLE, ISLIFEDRUG FROM TBLDRUGS";
inline constexpr const char* qryOutFormTitleKeys =
    "SELECT OUTFORMID, OUTFORMTITLEKEY, UPPER(OUTFORMTITLE), OUTFORMTITLE FROM TBLOUTFORMS";
inline constexpr const char* qryMakerTitleKeys =
    "SELECT MAKERID, MAKERTITLEKEY, UPPER(MAKERTITLE), MAKERTITLE FROM TBLMAKERS";
inline constexpr const char* qryReserveInvItemIds =
    "SELECT GEN_ID(GEN_INVITEMID, CAST(:Count AS BIGINT)) FROM RDB$DATABASE";
inline constexpr const char* qryPriceOrderLines = "EXECUTE PROCEDURE SP_PRICEORDERLINES";

// What a receive changed in the price list (SP_PRICECHANGES records it before the merge; the
// positions new to the list learn their price rows after it). RECEIVEID is null for the first
// list, which has nothing to be compared with.
inline constexpr const char* qryPriceChangesRecord = "SELECT RECEIVEID FROM SP_PRICECHANGES(:ReceivedAt)";
// "+ 0": without it the engine finds the least key by walking the primary key's index from its
// start for every new position, through all the positions before it (seconds for a whole new
// list); the position index alone gives the few rows to choose from.
inline constexpr const char* qryPriceChangesNewItems =
    "UPDATE TBLPRICECHANGES C SET INVITEMID = (SELECT MIN(I.INVITEMID + 0) FROM TBLINVITEMS I "
    "WHERE I.DRUGID = C.DRUGID AND I.OUTFORMID = C.OUTFORMID AND I.MAKERID = C.MAKERID "
    "AND I.ISLIMITLIFE = C.ISLIMITLIFE AND (C.ISLIMITLIFE <> 1 OR I.OUTDATEMIN IS NOT DISTINCT FROM "
    "C.OUTDATEMIN)) "
    "WHERE C.RECEIVEID = :ReceiveID AND C.INVITEMID IS NULL";
// The receives kept, the last first.
inline constexpr const char* qryPriceReceives =
    "SELECT RECEIVEID, RECEIVEDAT, NEWCOUNT, GONECOUNT, UPCOUNT, DOWNCOUNT, BACKCOUNT, OUTCOUNT "
    "FROM TBLPRICERECEIVES ORDER BY RECEIVEID DESC";
// One receive's changes (Kind 0: every kind), the largest first: the change of price in percent,
// then the change of stock; titles in dictionary order after that.
inline constexpr const char* qryPriceChanges =
    "SELECT C.CHANGEKIND, C.INVITEMID, "
    "CAST(COALESCE(D.DRUGTITLE, '') || ' ' || COALESCE(F.OUTFORMTITLE, '') AS VARCHAR(101)) AS TITLE, "
    "M.MAKERTITLE, C.ISLIMITLIFE, C.OUTDATEMIN, C.OLDPRICE, C.NEWPRICE, "
    "IIF(C.OLDPRICE > 0 AND C.NEWPRICE IS NOT NULL, "
    "ROUND((CAST(C.NEWPRICE AS DOUBLE PRECISION) - C.OLDPRICE) * 100 / C.OLDPRICE, 2), NULL) AS "
    "CHANGEPERCENT, "
    "C.OLDSTOCK, C.NEWSTOCK "
    "FROM TBLPRICECHANGES C "
    "LEFT JOIN TBLDRUGS D ON D.DRUGID = C.DRUGID "
    "LEFT JOIN TBLOUTFORMS F ON F.OUTFORMID = C.OUTFORMID "
    "LEFT JOIN TBLMAKERS M ON M.MAKERID = C.MAKERID "
    "WHERE C.RECEIVEID = :ReceiveID AND (:Kind = 0 OR C.CHANGEKIND = :Kind) "
    "ORDER BY ABS(IIF(C.OLDPRICE > 0 AND C.NEWPRICE IS NOT NULL, "
    "(CAST(C.NEWPRICE AS DOUBLE PRECISION) - C.OLDPRICE) / C.OLDPRICE, NULL)) DESC NULLS LAST, "
    "ABS(COALESCE(C.NEWSTOCK, 0) - COALESCE(C.OLDSTOCK, 0)) DESC, " ORVIK_TITLE_ORDER ", C.CHANGEKIND";
// The open order's lines whose price the last receive changed (while the order is unsent: the
// receive re-priced them), with the old price as a line carried it (whole kopecks after the
// customer's discount).
inline constexpr const char* qryOrderPriceChanges =
    "SELECT OI.INVITEMID, C.CHANGEKIND, "
    "CAST(ROUND(CAST(C.OLDPRICE - C.OLDPRICE * (SELECT COALESCE(MAX(S.CUSTOMERDISCOUNT), 0) FROM TBLSETTINGS "
    "S) "
    "/ 100 AS NUMERIC(18, 4)), 2) AS DOUBLE PRECISION) AS OLDCOST "
    "FROM TBLPRICECHANGES C "
    "JOIN TBLORDERITEMS OI ON OI.INVITEMID = C.INVITEMID AND OI.ORDERID = :OrderID "
    "JOIN TBLORDERS O ON O.ORDERID = OI.ORDERID AND O.ISSENT IS NOT NULL AND O.ISSENT <> 1 "
    "WHERE C.RECEIVEID = (SELECT MAX(R.RECEIVEID) FROM TBLPRICERECEIVES R) AND C.CHANGEKIND IN (3, 4)";

inline constexpr const char* qrySettings = "select * from tblSettings";
inline constexpr const char* qrySettingsUpdDiscount =
    "UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = :CustomerDiscount";
inline constexpr const char* qrySettingsUpdMargin = "UPDATE TBLSETTINGS SET MARGIN = :Margin";
inline constexpr const char* qrySettingsUpdTime =
    "UPDATE TBLSETTINGS SET LASTUPDATETIME = :Time, LASTUPDATEDATE = :Date";
inline constexpr const char* qrySettingsUpdExeTime =
    "UPDATE TBLSETTINGS SET EXETIME = :ExeTime, EXEDATE = :ExeDate";
inline constexpr const char* qrySettingsUpdRAS = "UPDATE TBLSETTINGS SET RASENABLED = :RASEnabled";
inline constexpr const char* qrySettingsUpdRasATSCode = "UPDATE TBLSETTINGS SET RASATSCODE = :RasATSCode";
inline constexpr const char* qrySettingsUpdRASPulse = "UPDATE TBLSETTINGS SET RASPULSE = :RASPulse";
inline constexpr const char* qrySettingsUpdProxy =
    "UPDATE TBLSETTINGS SET PROXYENABLED = :ProxyEnabled, PROXYADDRESS = :ProxyAddress, PROXYPORT = "
    ":ProxyPort, "
    "PROXYUSERNAME = :ProxyUserName, PROXYUSERPASS = :ProxyUserPass";
inline constexpr const char* qrySettingsUpdClientCode = "UPDATE TBLSETTINGS SET CLIENT_CODE = :CLIENT_CODE";
inline constexpr const char* qryUpdExportSettings =
    "UPDATE TBLSETTINGS SET EXPORTPRICE_USEDEFAULT = :EXPORTPRICE_USEDEFAULT, "
    "EXPORTPRICE_FORMAT = :EXPORTPRICE_FORMAT, EXPORTPRICE_FOLDER = :EXPORTPRICE_FOLDER, "
    "EXPORTPRICE_FILENAME = :EXPORTPRICE_FILENAME";

inline constexpr const char* qryGetVerID = "SELECT VERID FROM TBLVERSIONS";
inline constexpr const char* qryUpdVerID = "UPDATE TBLVERSIONS SET VERID = :VerID";

// SENDING: when a send of the order began that never reached its sent mark (null when none).
inline constexpr const char* qryOrders =
    "SELECT O.*, (SELECT S.SENDSTARTED FROM TBLORDERSENDING S WHERE S.ORDERID = O.ORDERID) AS SENDING "
    "FROM TBLORDERS O ORDER BY O.ORDERID DESC";
inline constexpr const char* usqOrdersModify =
    "UPDATE TBLORDERS SET ORDERDATE = :ORDERDATE, ORDERNO = :ORDERNO, PAYTYPE = :PAYTYPE, PAYDELAY = "
    ":PAYDELAY, "
    "SUMMAR = :SUMMAR, ISSENT = :ISSENT, DESCRIPTION = :DESCRIPTION, ISFULLPRICE = :ISFULLPRICE "
    "WHERE ORDERID = :OLD_ORDERID";
inline constexpr const char* usqOrdersInsert =
    "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, DESCRIPTION, ISFULLPRICE) "
    "VALUES (:ORDERDATE, :ORDERNO, :PAYTYPE, :PAYDELAY, :SUMMAR, :ISSENT, :DESCRIPTION, :ISFULLPRICE)";
inline constexpr const char* usqOrdersDelete = "DELETE FROM TBLORDERS WHERE ORDERID = :OLD_ORDERID";
inline constexpr const char* qryOrdIdent = "SELECT GEN_ID(GEN_ORDERID, 0) FROM RDB$DATABASE";
inline constexpr const char* qryGetOrderSum = "SELECT SUMMAR FROM TBLORDERS WHERE ORDERID = :ORderID";
inline constexpr const char* qryLastOrder =
    "SELECT MIN(O.ORDERID) AS ORDERID FROM TBLORDERS O "
    "WHERE O.ORDERID = :OrderID "
    "OR (O.ISSENT <> 1 AND NOT EXISTS (SELECT 1 FROM TBLORDERS G WHERE G.ORDERID = :OrderID))";
inline constexpr const char* qryFindEmptyOrder =
    "SELECT COALESCE(MIN(O.ORDERID), 0) AS RESULT FROM TBLORDERS O "
    "WHERE NOT EXISTS (SELECT 1 FROM TBLORDERITEMS OI WHERE OI.ORDERID = O.ORDERID) "
    "AND (:OrderID = 0 OR O.ORDERID = :OrderID)";
inline constexpr const char* qryLastFullPrice =
    "SELECT ISFULLPRICE FROM TBLORDERS WHERE ORDERID = (SELECT MAX(ORDERID) FROM TBLORDERS)";
inline constexpr const char* qryOrderFullPrice = "SELECT ISFULLPRICE FROM TBLORDERS WHERE ORDERID = :OrderID";
inline constexpr const char* qryCheckForNotSent =
    "SELECT COALESCE(MIN(O.ISSENT), 1) AS ACHTUNG FROM TBLORDERS O "
    "WHERE EXISTS (SELECT 1 FROM TBLORDERITEMS OI WHERE OI.ORDERID = O.ORDERID)";
inline constexpr const char* qryOrderSendingMark =
    "SELECT PACKAGEDIGEST, SENDSTARTED FROM TBLORDERSENDING WHERE ORDERID = :OrderID";
inline constexpr const char* qryOrderSendingSet =
    "UPDATE OR INSERT INTO TBLORDERSENDING (ORDERID, PACKAGEDIGEST, SENDSTARTED) "
    "VALUES (:OrderID, :PackageDigest, :SendStarted) MATCHING (ORDERID)";
inline constexpr const char* qryOrderSendingClear = "DELETE FROM TBLORDERSENDING WHERE ORDERID = :OrderID";
inline constexpr const char* qryFixOrder = "SELECT * FROM SP_FIXORDER(:FULLPRICE, :OrderID)";
// Titles are cut to the column widths the callers expect instead of failing on long names.
inline constexpr const char* qryOrderDetail =
    "SELECT OI.ORDERITEMID, "
    "CAST(SUBSTRING(D.DRUGTITLE || ' ' || F.OUTFORMTITLE FROM 1 FOR 100) AS VARCHAR(100)) AS DRUGNAME, "
    "M.MAKERTITLE, I.NDS, OI.DRUGCOUNT, OI.DRUGOCOSTR, OI.DRUGCOUNT * OI.DRUGOCOSTR AS ORDERITEMSUMM "
    "FROM TBLORDERITEMS OI "
    "JOIN TBLINVITEMS I ON I.INVITEMID = OI.INVITEMID "
    "JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
    "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
    "JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
    "WHERE OI.ORDERID = :OrderID "
    "ORDER BY " ORVIK_TITLE_ORDER ", OI.ORDERITEMID";
inline constexpr const char* qryOImLstSend =
    "SELECT I.DRUGID, I.OUTFORMID, I.MAKERID, OI.DRUGCOUNT, OI.DRUGOCOSTR, I.ISLIMITLIFE, I.OUTDATEMIN "
    "FROM TBLORDERITEMS OI JOIN TBLINVITEMS I ON I.INVITEMID = OI.INVITEMID "
    "WHERE OI.ORDERID = :OrderID ORDER BY OI.ORDERITEMID";
inline constexpr const char* qryGetCost =
    "SELECT * FROM SP_GETCOST(:DRUGID, :OUTFORMID, :MAKERID, :ISLIMITLIFE, :DRUGCOUNT, :INVITEMID)";
// A missing remainder counts as none.
inline constexpr const char* qryGetRem =
    "SELECT CAST((SELECT COALESCE(R.REMSTOCK, 0) + IIF(:FULLPRICE = 1, COALESCE(R.REMEXTRA, 0), 0) "
    "FROM TBLINVITEMS R WHERE R.INVITEMID = I.INVITEMID) AS BIGINT) AS REMAINDER "
    "FROM TBLINVITEMS I WHERE I.INVITEMID = :InvItemID";
inline constexpr const char* SP_OIMUPDRECORD =
    "EXECUTE PROCEDURE SP_OIMUPDRECORD(:ORDERID, :INVITEMID, :DRUGOCOSTR, :DRUGCOUNT)";
inline constexpr const char* SP_DELETEORDER = "EXECUTE PROCEDURE SP_DELETEORDER(:ORDERID)";
inline constexpr const char* SP_CLONEORDER =
    "EXECUTE PROCEDURE SP_CLONEORDER(:OrderDate, :OrderIDForCopy, :IsFullPrice)";

// The journal of order lines (TBLORDERJOURNAL, written by the lines' trigger) learns the cause of
// the writes that follow and, for typed quantities, which number the digits belong to, from the
// connection's context (the engine's session variables).
inline constexpr const char* qrySetLineCause =
    "SELECT RDB$SET_CONTEXT('USER_SESSION', 'ORVIK_LINECAUSE', CAST(:Cause AS VARCHAR(20))) FROM "
    "RDB$DATABASE";
inline constexpr const char* qrySetTypingRun =
    "SELECT RDB$SET_CONTEXT('USER_SESSION', 'ORVIK_TYPINGRUN', CAST(:Run AS INTEGER)) FROM RDB$DATABASE";
inline constexpr const char* qrySetStation =
    "SELECT RDB$SET_CONTEXT('USER_SESSION', 'ORVIK_STATION', CAST(:Station AS VARCHAR(100))) FROM "
    "RDB$DATABASE";
// One order's journal in the order of its entries, with the position's titles (empty for a
// position no longer known).
inline constexpr const char* qryOrderJournal =
    "SELECT J.JOURNALID, J.CHANGEDAT, J.STATION, J.CAUSE, J.INVITEMID, "
    "CAST(COALESCE(D.DRUGTITLE, '') || ' ' || COALESCE(F.OUTFORMTITLE, '') AS VARCHAR(101)) AS TITLE, "
    "M.MAKERTITLE, J.OLDCOUNT, J.NEWCOUNT, J.OLDPRICE, J.NEWPRICE "
    "FROM TBLORDERJOURNAL J "
    "LEFT JOIN TBLINVITEMS I ON I.INVITEMID = J.INVITEMID "
    "LEFT JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
    "LEFT JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
    "LEFT JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
    "WHERE J.ORDERID = :OrderID ORDER BY J.JOURNALID";

// The lines of the other orders that mark a position as already ordered: every unsent order
// but the one open, and the orders sent since :Since, the newest first. One pass over the
// orders (a few hundred rows) and their lines through the order's index, once per open of the
// price grid, not per row. "+ 0": the engine, guessing the tables' rows from their pages, may
// otherwise read every line of every order kept and find its order by the key (it did so on
// pages of 16 KiB with 500 orders: 17 ms a read where this way takes 1.4 ms, and it grows with
// every order sent).
inline constexpr const char* qryOrderedElsewhere =
    "SELECT OI.INVITEMID, O.ORDERID, O.ORDERDATE, OI.DRUGCOUNT, O.ISSENT "
    "FROM TBLORDERS O JOIN TBLORDERITEMS OI ON OI.ORDERID = O.ORDERID + 0 "
    "WHERE O.ORDERID <> :OrderID AND (COALESCE(O.ISSENT, 0) <> 1 OR O.ORDERDATE >= :Since) "
    "ORDER BY O.ORDERDATE DESC, O.ORDERID DESC, OI.ORDERITEMID";
// The position's price on the last sent order that holds it (through the position's index).
inline constexpr const char* qryLastSentPrice =
    "SELECT FIRST 1 OI.DRUGOCOSTR, O.ORDERID, O.ORDERDATE "
    "FROM TBLORDERITEMS OI JOIN TBLORDERS O ON O.ORDERID = OI.ORDERID "
    "WHERE OI.INVITEMID = :InvItemID AND O.ISSENT = 1 "
    "ORDER BY O.ORDERDATE DESC, O.ORDERID DESC";
inline constexpr const char* qryOrderingSettings =
    "SELECT FIRST 1 ORDEREDDAYS, MINORDERSUM, FREEDELIVERYSUM FROM TBLSETTINGS";
inline constexpr const char* qryOrderingSettingsUpd =
    "UPDATE TBLSETTINGS SET ORDEREDDAYS = :OrderedDays, MINORDERSUM = :MinOrderSum, "
    "FREEDELIVERYSUM = :FreeDeliverySum";

// "Предложить заказ": per position (drug, form, maker) the packs on the orders sent since :Since
// (USED) and on every unsent order (ONORDERS), in one pass over the orders (a few hundred rows),
// their lines through the order's index and each line's position through its key, sorted once.
// ("+ 0": without it the engine reads every line of every order, the old ones too, and looks each
// order up by its key.) Then, for each position whose :Cover weeks of use (USED over :Weeks weeks) exceed
// what the unsent orders hold, its row of the price list through the position index: the regular row (a
// short-life lot is a position of its own), still in the distributor's list, in stock as the
// order's price-list type (:FullPrice) counts it, shown by the price grid (drug, form and maker
// known), with the price a typed quantity would get (SP_GETCOST). The most used first.
inline constexpr const char* qrySuggestOrder =
    "SELECT P.INVITEMID, P.DRUGID, P.OUTFORMID, P.MAKERID, U.USED, U.ONORDERS, "
    "CAST(COALESCE(P.REMSTOCK, 0) + IIF(:FullPrice = 1, COALESCE(P.REMEXTRA, 0), 0) AS BIGINT) AS REMAINDER, "
    "(SELECT G.DRUGOCOSTR FROM SP_GETCOST(P.DRUGID, P.OUTFORMID, P.MAKERID, 0, 0, NULL) G) AS PRICE, "
    "CAST(D.DRUGTITLE || ' ' || F.OUTFORMTITLE AS VARCHAR(101)) AS TITLE, M.MAKERTITLE "
    "FROM (SELECT I.DRUGID, I.OUTFORMID, I.MAKERID, "
    "SUM(IIF(O.ISSENT = 1, OI.DRUGCOUNT, 0)) AS USED, SUM(IIF(O.ISSENT = 1, 0, OI.DRUGCOUNT)) AS ONORDERS "
    "FROM TBLORDERS O "
    "JOIN TBLORDERITEMS OI ON OI.ORDERID = O.ORDERID + 0 "
    "JOIN TBLINVITEMS I ON I.INVITEMID = OI.INVITEMID "
    "WHERE COALESCE(O.ISSENT, 0) <> 1 OR O.ORDERDATE >= :Since "
    "GROUP BY I.DRUGID, I.OUTFORMID, I.MAKERID) U "
    "JOIN TBLINVITEMS P ON P.DRUGID = U.DRUGID AND P.OUTFORMID = U.OUTFORMID AND P.MAKERID = U.MAKERID "
    "AND P.ISLIMITLIFE = 0 "
    "JOIN TBLDRUGS D ON D.DRUGID = P.DRUGID "
    "JOIN TBLOUTFORMS F ON F.OUTFORMID = P.OUTFORMID "
    "JOIN TBLMAKERS M ON M.MAKERID = P.MAKERID "
    "WHERE U.USED * CAST(:Cover AS INTEGER) > U.ONORDERS * CAST(:Weeks AS INTEGER) "
    "AND P.INPRICELIST IS DISTINCT FROM 0 "
    "AND COALESCE(P.REMSTOCK, 0) + IIF(:FullPrice = 1, COALESCE(P.REMEXTRA, 0), 0) > 0 "
    "ORDER BY U.USED DESC, P.TITLESORTKEY, P.INVITEMID";

// The price grid and its twin for the search dialog: every available price row with its
// drug, form and maker, and the open order's line for it when there is one. Both declare the
// same seventeen parameter places in the same order (the search dialog copies them by
// position); the search adds Title as the eighteenth.
//
// The rows are read along IDX_TBLINVITEMS_TITLESORTKEY, the key SP_TITLEORDER gives each
// position for its place in the Russian order of its titles (ids breaking ties): no sort of the
// whole list at each open. The titles shown are the ones SP_TITLEORDER keeps with the key, so
// no title is looked up per row; a row without its drug, form or maker (GRIDMAKER NULL) is left
// out. The join is outer so that the price list stays the leading stream the index orders.
//
// IDRUGOCOSTR is the price a quantity typed on the row would store: SP_GETCOST's whole-kopeck
// price. A short-life lot is priced by its cheapest lot, so it asks the procedure; any other
// row is the only one of its kind in stock and its price is computed here by the same rule,
// sparing a procedure call per row. The discount (:Discount) is the settings' customer discount,
// which the data module reads and binds before each open: a sub-select in its place would be
// run again for every row.
#define ORVIK_PRICE_COLUMNS                                                                              \
    "SELECT I.DRUGID, I.OUTFORMID, I.MAKERID, I.INVITEMID, I.ISLIMITLIFE, I.NDS, I.PACK, I.OUTDATEMIN, " \
    "CAST(COALESCE(I.REMSTOCK, 0) + IIF(:FULLPRICE = 1, COALESCE(I.REMEXTRA, 0), 0) AS BIGINT) AS "      \
    "REMAINDER, "                                                                                        \
    "I.GRIDTITLE AS TITLE, I.GRIDMAKER AS MAKERTITLE, "                                                  \
    "IIF(I.ISLIMITLIFE = 1, (SELECT G.DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, 0, I.INVITEMID) G), "       \
    "CAST(ROUND(CAST(I.DRUGOCOSTR - I.DRUGOCOSTR * CAST(:Discount AS DOUBLE PRECISION) / 100 "           \
    "AS NUMERIC(18, 4)), 2) AS DOUBLE PRECISION)) AS IDRUGOCOSTR, "                                      \
    "OI.DRUGOCOSTR, OI.DRUGCOUNT, OI.ORDERITEMID, OI.ORDERID, I.ISLIFEDRUG"
#define ORVIK_PRICE_JOINS  \
    " FROM TBLINVITEMS I " \
    "LEFT JOIN TBLORDERITEMS OI ON OI.INVITEMID = I.INVITEMID AND OI.ORDERID = :OrderID "
#define ORVIK_PRICE_FILTERS                                                                                 \
    "WHERE ((:FullPrice = 1 AND COALESCE(I.REMSTOCK, 0) + COALESCE(I.REMEXTRA, 0) > 0) OR I.REMSTOCK > 0) " \
    "AND (:ViewOrder = 0 OR OI.ORDERITEMID IS NOT NULL) "                                                   \
    "AND (:FilterNDS18 = 0 OR (:FilterNDS18 <> 0 AND I.NDS = 18)) "                                         \
    "AND (:FilterNDS10 = 0 OR (:FilterNDS10 <> 0 AND I.NDS = 10)) "                                         \
    "AND (:FilterNDS0 = 0 OR (:FilterNDS0 <> 0 AND I.NDS = 0)) "                                            \
    "AND (:FilterLifeDrug = 0 OR (:FilterLifeDrug <> 0 AND I.ISLIFEDRUG = 1)) "                             \
    "AND (:FilterLimitLife = 0 OR (:FilterLimitLife <> 0 AND I.ISLIMITLIFE = 1)) "                          \
    "AND (:MakerID = 0 OR I.MAKERID = :MakerID) "                                                           \
    "AND I.GRIDMAKER IS NOT NULL "

inline constexpr const char* qryOImLst = ORVIK_PRICE_COLUMNS
    ", CAST(I.MARGINPERCENT AS FLOAT) AS MarginPercent" ORVIK_PRICE_JOINS ORVIK_PRICE_FILTERS
    "ORDER BY I.TITLESORTKEY";
// The search matches the typed fragment against the search title each position keeps (the
// upper-cased "drug form" title, kept by SP_TITLEORDER with the key), so it finds its rows in
// the price list alone, without the titles of every position. The whole list ("%", as the
// dialog opens) is read along the sort-key index as the grid is; a typed fragment matches a
// few hundred rows, which are found by one pass over the price list and then sorted ("|| ''"
// keeps the engine from walking the whole index for them). The data module picks the text by
// the Title parameter; both declare the same parameter places.
inline constexpr const char* qryDrugSearch = ORVIK_PRICE_COLUMNS ORVIK_PRICE_JOINS ORVIK_PRICE_FILTERS
    "AND I.SEARCHTITLE LIKE UPPER(:Title) "
    "ORDER BY I.TITLESORTKEY";
inline constexpr const char* qryDrugSearchFragment = ORVIK_PRICE_COLUMNS ORVIK_PRICE_JOINS ORVIK_PRICE_FILTERS
    "AND I.SEARCHTITLE LIKE UPPER(:Title) "
    "ORDER BY I.TITLESORTKEY || ''";

// Keys the positions not keyed yet for the title order the price grid reads them by.
inline constexpr const char* SP_TITLEORDER = "EXECUTE PROCEDURE SP_TITLEORDER";

#undef ORVIK_PRICE_COLUMNS
#undef ORVIK_PRICE_JOINS
#undef ORVIK_PRICE_FILTERS

inline constexpr const char* qryDrugList =
    "SELECT I.INVITEMID, "
    "CAST(SUBSTRING(D.DRUGTITLE || ' ' || F.OUTFORMTITLE FROM 1 FOR 100) AS VARCHAR(100)) AS DRUGTITLE, "
    "M.MAKERTITLE FROM TBLINVITEMS I "
    "JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
    "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
    "JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
    "WHERE UPPER(D.DRUGTITLE || ' ' || F.OUTFORMTITLE) LIKE UPPER(:DrugTitle) "
    "AND ((:FULLPRICE = 1) OR I.REMSTOCK > 0) "
    "ORDER BY " ORVIK_TITLE_ORDER;
// One index probe per maker (IDX_TBLINVITEMS_MAKER), never a pass over the price list per maker.
inline constexpr const char* qryMakerList =
    "SELECT M.MAKERID, M.MAKERTITLE FROM TBLMAKERS M "
    "WHERE M.MAKERID = 0 OR EXISTS (SELECT 1 FROM TBLINVITEMS I WHERE I.MAKERID = M.MAKERID) "
    "ORDER BY M.MAKERTITLEKEY, M.MAKERID";
inline constexpr const char* qryPrtOrder =
    "SELECT ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, DESCRIPTION, ISFULLPRICE "
    "FROM TBLORDERS WHERE ORDERID = :OrderID";
inline constexpr const char* qryPrtOrderItems =
    "SELECT I.DRUGID, I.OUTFORMID, I.MAKERID, OI.INVITEMID AS InvitemID, OI.ORDERITEMID AS OrderItemID, "
    "OI.ORDERID AS OrderID, CAST(D.DRUGTITLE || ' ' || F.OUTFORMTITLE AS VARCHAR(255)) AS Title, "
    "CAST(M.MAKERTITLE AS VARCHAR(255)) AS MakerTitle, I.OUTDATEMIN AS OutDateMin, I.NDS, "
    "OI.DRUGOCOSTR AS DrugOCostR, OI.DRUGCOUNT AS DrugCount, "
    "OI.DRUGOCOSTR * I.NDS / (100 + I.NDS) AS DrugOCostRWoNDS "
    "FROM TBLORDERITEMS OI "
    "JOIN TBLINVITEMS I ON I.INVITEMID = OI.INVITEMID "
    "JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
    "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
    "JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
    "WHERE OI.ORDERID = :OrderID "
    "ORDER BY " ORVIK_TITLE_ORDER ", OI.ORDERITEMID";

#undef ORVIK_TITLE_ORDER

}  // namespace sql
