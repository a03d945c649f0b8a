#pragma once

#include <QString>

struct OperationUi;
class ReceptionDb;

// The three reference lists of the price-list archive (drugs.txt, outforms.txt, makers.txt):
// each line inserted, or its row updated where the line differs, by its identifier, in the order
// of the file; the lines reach the engine in blocks. Rows are never deleted; nothing is committed
// here. Every failure raises OrvikError.
void LoadDrugList(const QString& archive, OperationUi& ui, ReceptionDb& db);
void LoadOutFormList(const QString& archive, OperationUi& ui, ReceptionDb& db);
void LoadMakerList(const QString& archive, OperationUi& ui, ReceptionDb& db);
