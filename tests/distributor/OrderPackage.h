#pragma once

// Order packages and upload bodies for the tests, built the way the client sends them.

#include "ZipWriter.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace testdist {

// A zip holding Order.ord, OrderItems.oim and info.dat of the given sizes (a negative
// size leaves the member out), plus any extra members.
QByteArray orderPackage(int orderSize, int itemsSize, int infoSize,
                        const std::vector<distributor::ZipMember>& extra = {});

const char* const kBoundaryHeader = "multipart/form-data; boundary=---------------------------7d71613a100b2e";

// The multipart body line by line as the client writes it (CR LF after every line).
QByteArray uploadBody(const QString& userName, const QString& fileName, const QByteArray& fileContent);

}  // namespace testdist
