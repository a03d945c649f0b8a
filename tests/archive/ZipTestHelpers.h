#pragma once

// Helpers of the archive tests: independent zip tools (Info-ZIP's zip/unzip and Python's
// zipfile, from Debian's /usr/bin/python3) as peers that write and check archives.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ziptest {

struct ProcessResult {
    int exitCode = -1;
    QByteArray output;
};

inline ProcessResult run(const QString& program, const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        r.output = "could not run " + program.toUtf8();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll();
    return r;
}

// Runs a Python script; sys.argv[1:] are `args`.
inline ProcessResult python(const QString& script, const QStringList& args = {})
{
    return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry below `folder`, relative, sorted; directories end with '/'.
inline QStringList tree(const QString& folder)
{
    QStringList out;
    QDir dir(folder);
    for (const QFileInfo& fi : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.isDir() && !fi.isSymLink()) {
            out.append(fi.fileName() + '/');
            for (const QString& sub : tree(fi.filePath())) out.append(fi.fileName() + '/' + sub);
        } else {
            out.append(fi.fileName());
        }
    }
    return out;
}

// A Python script that writes an archive (sys.argv[1]) from a list of members given as
// Python literals: (name, bytes, compression, external_attr or None).
inline ProcessResult pythonZip(const QString& archive, const QString& membersLiteral)
{
    const QString script = QStringLiteral(
                               "import sys, zipfile\n"
                               "members = %1\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    for name, data, method, attr in members:\n"
                               "        info = zipfile.ZipInfo(name, (2010, 12, 5, 13, 14, 16))\n"
                               "        info.compress_type = method\n"
                               "        if attr is not None:\n"
                               "            info.create_system = 3\n"
                               "            info.external_attr = attr << 16\n"
                               "        z.writestr(info, data)\n")
                               .arg(membersLiteral);
    return python(script, {archive});
}

}  // namespace ziptest
