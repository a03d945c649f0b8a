/*
 * Checks an order upload in three steps that the server calls in this order. parseMultipart splits
 * a multipart/form-data body into parts, strictly, keeping each part's headers. extractUpload
 * picks the username, filename and image fields and decodes a Base64 file part. checkOrderPackage
 * opens the archive and demands exactly three members of fixed sizes. Each step reports its first
 * problem in error and returns false.
 */
#include "UploadCheck.h"

#include "ZipWriter.h"

#include <QMap>
#include <QRegularExpression>

namespace distributor {

namespace {

// Example: "multipart/form-data; boundary=\"xyz\"" gives xyz. Anything else as the first item, or
// no boundary parameter, gives an empty result, which parseMultipart reports.
QByteArray boundaryOf(const QByteArray& contentType)
{
    const QList<QByteArray> params = contentType.split(';');
    if (params.isEmpty() || params.first().trimmed().toLower() != "multipart/form-data") return {};
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray p = params[i].trimmed();
        if (!p.toLower().startsWith("boundary=")) continue;
        QByteArray b = p.mid(9);
        if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"')) b = b.mid(1, b.size() - 2);
        return b;
    }
    return {};
}

// Value of a parameter such as name="x" in a Content-Disposition header.
QString dispositionParam(const QByteArray& header, const char* param)
{
    // Anchoring at the start or a semicolon keeps name= from matching inside filename=; only
    // quoted values are found.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QLatin1String(param)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(header));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool parsePart(const QByteArray& raw, MultipartPart& part, QString& error)
{
    // Headers end at the first blank line; everything after it is the part's data.
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        error = QStringLiteral("part without header end");
        return false;
    }
    bool disposition = false;
    for (const QByteArray& line : raw.left(headerEnd).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = l.indexOf(':');
        // Every header line needs a name before its colon; a line with no colon, or a colon first,
        // is refused.
        if (colon <= 0) {
            error = QStringLiteral("malformed part header");
            return false;
        }
        const QByteArray key = l.left(colon).trimmed().toLower();
        const QByteArray value = l.mid(colon + 1).trimmed();
        if (key == "content-disposition") {
            if (!value.toLower().startsWith("form-data")) {
                error = QStringLiteral("part is not form-data");
                return false;
            }
            disposition = true;
            part.name = dispositionParam(value, "name");
            part.fileName = dispositionParam(value, "filename");
        } else if (key == "content-transfer-encoding") {
            // Headers other than these two are ignored.
            part.transferEncoding = QString::fromLatin1(value).toLower();
        }
    }
    if (!disposition) {
        error = QStringLiteral("part without Content-Disposition");
        return false;
    }
    part.data = raw.mid(headerEnd + 4);
    return true;
}

}  // namespace

bool parseMultipart(const QByteArray& contentType, const QByteArray& body, std::vector<MultipartPart>& parts,
                    QString& error)
{
    parts.clear();
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) {
        error = QStringLiteral("not multipart/form-data or no boundary");
        return false;
    }
    const QByteArray delimiter = "--" + boundary;
    // The body starts with the first delimiter (a preamble before it is allowed).
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (pos < 0) {
        error = QStringLiteral("no delimiter");
        return false;
    }
    // Skips the CRLF before a delimiter found after a preamble, then the delimiter itself.
    if (pos > 0) pos += 2;
    pos += delimiter.size();
    while (true) {
        // "--" right after a delimiter closes the body; a body closed before any part is refused.
        if (body.mid(pos, 2) == "--") {
            if (parts.empty()) error = QStringLiteral("no parts");
            return !parts.empty();
        }
        // No padding is allowed after a delimiter: it must be followed at once by CRLF.
        if (body.mid(pos, 2) != "\r\n") {
            error = QStringLiteral("malformed delimiter line");
            return false;
        }
        pos += 2;
        // The CRLF before the next delimiter belongs to the delimiter, not to the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0) {
            error = QStringLiteral("missing closing delimiter");
            return false;
        }
        MultipartPart part;
        // Example: "--b\r\nH: v\r\n\r\nDATA\r\n--b--" yields one part with data "DATA", then stops
        // at the "--".
        if (!parsePart(body.mid(pos, next - pos), part, error)) return false;
        parts.push_back(part);
        pos = next + 2 + delimiter.size();
    }
}

bool extractUpload(const std::vector<MultipartPart>& parts, UploadedOrder& order, QString& error)
{
    const MultipartPart* user = nullptr;
    const MultipartPart* name = nullptr;
    const MultipartPart* file = nullptr;
    // When a name repeats, the last part with it wins.
    for (const MultipartPart& p : parts) {
        if (p.name == QLatin1String("username"))
            user = &p;
        else if (p.name == QLatin1String("filename"))
            name = &p;
        else if (p.name == QLatin1String("image"))
            file = &p;
    }
    if (!user || !file) {
        error = !user ? QStringLiteral("no username field") : QStringLiteral("no file part");
        return false;
    }
    // The username is read as Latin-1 bytes.
    order.userName = QString::fromLatin1(user->data);
    // The separate filename field takes precedence over the filename parameter of the image part.
    order.fileName = name ? QString::fromLatin1(name->data) : file->fileName;
    if (file->transferEncoding == QLatin1String("base64")) {
        // Decoding is strict: any character outside Base64 refuses the upload.
        auto decoded = QByteArray::fromBase64Encoding(file->data, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            error = QStringLiteral("file part is not valid Base64");
            return false;
        }
        order.archive = *decoded;
    } else {
        order.archive = file->data;
    }
    return true;
}

bool checkOrderPackage(const QByteArray& archive, QString& error)
{
    std::vector<ZipMember> members;
    if (!readZip(archive, members, &error)) return false;
    QMap<QString, qsizetype> sizes;
    // Member names repeated in the archive collapse into one entry holding the last size.
    for (const ZipMember& m : members) sizes[m.name] = m.data.size();
    const auto need = [&](const char* member, auto sizeOk, const char* rule) {
        const QString n = QString::fromLatin1(member);
        if (!sizes.contains(n)) {
            error = QStringLiteral("%1 missing").arg(n);
            return false;
        }
        if (!sizeOk(sizes.value(n))) {
            error = QStringLiteral("%1 has %2 bytes, expected %3")
                        .arg(n)
                        .arg(sizes.value(n))
                        .arg(QLatin1String(rule));
            return false;
        }
        // Removing each checked member leaves only unexpected ones in sizes.
        sizes.remove(n);
        return true;
    };
    // The checks run in this order, so the first failing member is the one reported. Example: an
    // OrderItems.oim of 128 bytes passes, while one of 100 bytes fails as not a non-zero multiple
    // of 64.
    if (!need(
            "Order.ord", [](qsizetype s) { return s == 64; }, "64"))
        return false;
    if (!need(
            "OrderItems.oim", [](qsizetype s) { return s > 0 && s % 64 == 0; }, "a non-zero multiple of 64"))
        return false;
    if (!need(
            "info.dat", [](qsizetype s) { return s == 20; }, "20"))
        return false;
    if (!sizes.isEmpty()) {
        // QMap is sorted, so the alphabetically first leftover name is reported.
        error = QStringLiteral("unexpected member %1").arg(sizes.firstKey());
        return false;
    }
    return true;
}

}  // namespace distributor
