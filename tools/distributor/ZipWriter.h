#pragma once

// Writes zip archives from members held in memory, deterministically: fixed member
// order, fixed time stamp, deflate. Same members in, same bytes out.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace distributor {

struct ZipMember {
    QString name;
    QByteArray data;
};

// Throws std::runtime_error when the archive cannot be written.
void writeZip(const QString& path, const std::vector<ZipMember>& members);

// Reads every member of an archive (for checks of uploads and for tests). Returns false
// when the archive cannot be opened or a member cannot be read.
bool readZip(const QByteArray& archive, std::vector<ZipMember>& members, QString* error = nullptr);

}  // namespace distributor
