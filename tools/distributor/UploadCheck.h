#pragma once

// The order upload as the server receives it: a multipart/form-data body with the fields
// "username" and "filename" and a Base64 file part, whose zip must hold the three order
// package members with their fixed sizes.

#include <QByteArray>
#include <QString>
#include <vector>

namespace distributor {

struct MultipartPart {
    QString name;              // form field name
    QString fileName;          // filename="..." when given
    QString transferEncoding;  // Content-Transfer-Encoding, lower case
    QByteArray data;
};

// Splits a multipart/form-data body. `contentType` is the request's Content-Type header.
// Returns false (with a reason) when the body is not well formed.
bool parseMultipart(const QByteArray& contentType, const QByteArray& body, std::vector<MultipartPart>& parts,
                    QString& error);

struct UploadedOrder {
    QString userName;
    QString fileName;
    QByteArray archive;  // the decoded zip
};

// Extracts the order from the parts: "username", "filename" and the file part (Base64
// decoded when it says so). False with a reason when a field is missing or undecodable.
bool extractUpload(const std::vector<MultipartPart>& parts, UploadedOrder& order, QString& error);

// Checks the package: Order.ord of 64 bytes, OrderItems.oim of a non-zero multiple of 64
// bytes, info.dat of 20 bytes, and nothing else.
bool checkOrderPackage(const QByteArray& archive, QString& error);

}  // namespace distributor
