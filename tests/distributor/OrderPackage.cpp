/*
 * Builds test inputs shaped like the client's: order zips, made by writing members to a temporary
 * file and reading the bytes back, and multipart upload bodies with a fixed boundary.
 */
#include "OrderPackage.h"

#include <QFile>
#include <QTemporaryDir>

namespace testdist {

QByteArray orderPackage(int orderSize, int itemsSize, int infoSize,
                        const std::vector<distributor::ZipMember>& extra)
{
    std::vector<distributor::ZipMember> members;
    // A negative size omits the member and zero adds an empty one. Each member has its own fill
    // byte.
    if (orderSize >= 0) members.push_back({QStringLiteral("Order.ord"), QByteArray(orderSize, '\x01')});
    if (itemsSize >= 0) members.push_back({QStringLiteral("OrderItems.oim"), QByteArray(itemsSize, '\x02')});
    if (infoSize >= 0) members.push_back({QStringLiteral("info.dat"), QByteArray(infoSize, '\x03')});
    members.insert(members.end(), extra.begin(), extra.end());
    // The temporary folder and its zip are removed when the function returns, after the bytes are
    // read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ord.zip"));
    distributor::writeZip(path, members);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray uploadBody(const QString& userName, const QString& fileName, const QByteArray& fileContent)
{
    const QByteArray d = "-----------------------------7d71613a100b2e";
    QByteArray b;
    b += d + "\r\n";
    b += "Content-Disposition: form-data; name=\"username\"\r\n";
    b += "\r\n";
    // Names are sent as Latin-1 bytes.
    b += userName.toLatin1() + "\r\n";
    b += d + "\r\n";
    b += "Content-Disposition: form-data; name=\"filename\"\r\n";
    b += "\r\n";
    b += fileName.toLatin1() + "\r\n";
    b += d + "\r\n";
    b += "Content-Disposition: form-data; name=\"image\"; filename=\"" + fileName.toLatin1() + "\"\r\n";
    b += "Content-Type: application/octet-stream\r\n";
    b += "Content-Transfer-Encoding: base64\r\n";
    b += "\r\n";
    // The whole file goes as one base64 line, matching the declared transfer encoding.
    b += fileContent.toBase64() + "\r\n";
    // The closing delimiter ends with "--" after the boundary.
    b += d + "--\r\n";
    return b;
}

}  // namespace testdist
