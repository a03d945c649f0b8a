#pragma once

#include "reception/ClientConfig.h"

#include <QStringList>

struct OperationUi;
struct THttpConnectInfo;
struct TAuthInfo;
class ReceptionDb;

// Downloads "<user id>.cfg" from the customer's folder on the server into In/, reads it, deletes
// it and parses it. Raises OrvikError with the texts of the download results (6: wrong access
// code, 8: file not found / code blocked, others: the failed download) or of the parser.
TClientConfig FetchClientConfig(const TAuthInfo* auth, const THttpConnectInfo& connectInfo, OperationUi& ui);

// Stores the configuration's discount in the settings (committed), adding "Обновлена
// конфигурация" to `summary` when it differs from the stored one.
void SaveClientConfig(const TClientConfig& config, QStringList& summary, OperationUi& ui, ReceptionDb& db);
