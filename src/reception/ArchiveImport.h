#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct ReceiveUi;
struct TClientConfig;
class ReceptionDb;

// The import of a price-list archive: the three reference lists, the staged and merged price
// list, the price-list date in the settings, one commit, and the summary line. When
// `deleteArchive` is set the archive is deleted after a successful load (a downloaded one).
//
// Any failure rolls the shared transaction back (retaining it) before it is raised again, so that
// nothing of a half-loaded archive stays pending where a later commit could make it durable; the
// previous price list stays whole. The error is raised unchanged (no log line: the caller logs).
void ImportPriceArchive(const QString& archive, const TClientConfig* config, bool deleteArchive,
                        ReceiveUi& ui, ReceptionDb& db, QStringList& summary);
