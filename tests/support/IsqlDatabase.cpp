/*
 * Builds Firebird database files by feeding scripts to the isql program. CreateDatabaseWithIsql
 * joins the scripts, puts the quoted target path in place of @DATABASE@ and runs isql on the
 * result, throwing std::runtime_error on any failure. InstallIsqlDatabase builds each script list
 * once per run and copies the result into a program folder. The fielddb functions only name script
 * lists under tests/data/field-version8/.
 */
#include "IsqlDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <stdexcept>

namespace testsupport {

namespace {

QString isqlProgram()
{
    // A non-empty ORVIK_ISQL overrides the search for isql-fb on PATH; finding neither throws.
    const QByteArray env = qgetenv("ORVIK_ISQL");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    const QString found = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (!found.isEmpty()) return found;
    throw std::runtime_error("isql-fb (Firebird's isql) is not installed");
}

QByteArray readScript(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the script " + path.toStdString());
    return f.readAll();
}

}  // namespace

void CreateDatabaseWithIsql(const QString& file, const QStringList& scripts)
{
    if (scripts.isEmpty()) throw std::runtime_error("no script to make a database from");
    // The old file is removed first because CREATE DATABASE fails on a file that already exists;
    // the parent folder is made for the same reason.
    QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());

    QByteArray text;
    // A newline after each script keeps the last statement of one script from running into the
    // first of the next.
    for (const QString& script : scripts) text += readScript(script) + "\n";
    QString quoted = QFileInfo(file).absoluteFilePath();
    // Single quotes are doubled for the SQL string literal: /tmp/o'k/x.gdb becomes
    // /tmp/o''k/x.gdb.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    text.replace("@DATABASE@", quoted.toUtf8());

    QTemporaryDir work;
    if (!work.isValid()) throw std::runtime_error("no temporary folder for the isql script");
    const QString input = work.filePath(QStringLiteral("script.sql"));
    QFile out(input);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        throw std::runtime_error("cannot write the isql script");
    out.close();

    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(isqlProgram(), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), input});
    if (!isql.waitForFinished(120000)) {
        isql.kill();
        isql.waitForFinished(5000);
        throw std::runtime_error("isql did not finish");
    }
    const QString output = QString::fromUtf8(isql.readAll()).trimmed();
    // A clean exit is not enough on its own: the database file must also exist.
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || !QFileInfo::exists(file))
        throw std::runtime_error("isql failed on " + scripts.join(QStringLiteral(" + ")).toStdString() +
                                 ":\n" + output.toStdString());
}

QString InstallIsqlDatabase(const TempProgramFolder& folder, const QStringList& scripts)
{
    // Both statics live for the whole test run; the cached files go only when the process ends.
    static QTemporaryDir cache;
    static QMap<QString, QString> made;
    const QString key = scripts.join(QLatin1Char('\n'));
    if (!made.contains(key)) {
        // Names follow the map size at insertion: the first script list gets isql0.gdb, the second
        // isql1.gdb.
        const QString path = cache.filePath(QStringLiteral("isql%1.gdb").arg(made.size()));
        CreateDatabaseWithIsql(path, scripts);
        made.insert(key, path);
    }
    const QString target = folder.file(QStringLiteral("Data/DB.gdb"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(made.value(key), target)) throw std::runtime_error("cannot copy the database fixture");
    // Gives the copy owner read and write permission so the program under test can write to it.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

namespace fielddb {

namespace {
QString script(const char* name)
{
    return fixturePath(QStringLiteral("field-version8/") + QString::fromLatin1(name));
}
}  // namespace

QStringList Version8()
{
    return {script("create.sql")};
}

QStringList Version8WithGoodsId()
{
    return {script("create.sql"), script("interrupted-9.sql")};
}

QStringList Version10WithLifeDrug()
{
    return {script("create.sql"), script("version10.sql"), script("interrupted-11.sql")};
}

}  // namespace fielddb

}  // namespace testsupport
