// orvik-demo positions DIR N       prints the ids of N price-list positions that have stock
// A set-up step for scripted runs such as the demo, where nobody types into the window (the
// access code is stored with `orvik settings set-code`).
#include "common/OrvikError.h"
#include "database/datMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

void err(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

int usage()
{
    err(QStringLiteral("usage: orvik-demo positions PROGRAM_FOLDER N"));
    return 2;
}

int positions(TdmlMain& dm, const QString& countText)
{
    bool ok = false;
    const int count = countText.toInt(&ok);
    if (!ok || count < 1) return usage();
    Query q(dm.tranOrvikClient, QStringLiteral("demoPositions"),
            QStringLiteral("SELECT FIRST %1 INVITEMID FROM TBLINVITEMS WHERE REMSTOCK > 0 ORDER BY INVITEMID")
                .arg(count));
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        std::printf("%d\n", q.FieldByName(QStringLiteral("INVITEMID")).AsInteger());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return usage();
    qputenv("ORVIK_HOME", QFile::encodeName(QDir(args[2]).absolutePath()));
    try {
        TdmlMain dm([](const QString& message) { err(message); });
        if (dm.UpgradeFailed()) return 1;
        if (args[1] == QLatin1String("positions")) return positions(dm, args[3]);
        return usage();
    } catch (const OrvikError& e) {
        err(e.message());
        return 1;
    }
}
