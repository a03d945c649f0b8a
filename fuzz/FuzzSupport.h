#pragma once

// Shared by the fuzz targets: a scratch folder of the process and byte helpers.

#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// A folder of this process below $TMPDIR (or /tmp), made once; the targets write their files here.
inline const QString& scratch()
{
    static const QString folder = [] {
        const QByteArray base =
            qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        QByteArray pattern = base + "/orvik-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return QString::fromLocal8Bit(pattern);
    }();
    return folder;
}

inline QString writeScratch(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = scratch() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (size && f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) std::abort();
    return path;
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Takes the first bytes of the input: a cursor over it.
struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (!size) return 0;
        --size;
        return *data++;
    }
    QByteArray take(size_t n)
    {
        n = n < size ? n : size;
        QByteArray out(reinterpret_cast<const char*>(data), qsizetype(n));
        data += n;
        size -= n;
        return out;
    }
    QByteArray rest() { return take(size); }
};

}  // namespace fuzz
