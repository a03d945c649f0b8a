// The keystroke and page benchmarks on a Firebird server over loopback against the same
// benchmarks on the embedded file, run one after the other in this run: for each figure the
// embedded value, the server value and their ratio (target: at most 2).
//
//   bench_server [POSITIONS]      default: 30000 (pages with 2,000 makers)

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Figures = std::vector<std::pair<QString, double>>;

QString runBench(const QString& program, const QStringList& args)
{
    QProcess bench;
    bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bench.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, args);
    bench.waitForFinished(-1);
    const QString out = QString::fromUtf8(bench.readAllStandardOutput());
    if (bench.exitStatus() != QProcess::NormalExit || bench.exitCode() != 0)
        std::printf("%s %s failed:\n%s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                    qPrintable(out));
    return out;
}

// "search keystroke (...): p50 A ms  p95 B ms" and the quantity digit line: their p95.
Figures keyboardFigures(const QString& out)
{
    Figures figures;
    static const QRegularExpression line(
        QStringLiteral("^(search keystroke|quantity digit)[^:]*: p50 [0-9.]+ ms  p95 ([0-9.]+) ms"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        figures.emplace_back(m.captured(1) + QStringLiteral(" p95"), m.captured(2).toDouble());
    }
    return figures;
}

// Every step line of the pages benchmark ("  NAME   12.3 ms  (...)"), the baseline among them.
Figures pageFigures(const QString& out)
{
    Figures figures;
    static const QRegularExpression line(QStringLiteral("^  (\\S.{21}) +([0-9.]+) ms  \\("),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        figures.emplace_back(m.captured(1).trimmed(), m.captured(2).toDouble());
    }
    return figures;
}

void compare(const char* title, const Figures& embedded, const Figures& server)
{
    std::printf("\n%s\n  %-24s %12s %12s %8s\n", title, "", "embedded", "server", "ratio");
    std::map<QString, double> onServer(server.begin(), server.end());
    for (const auto& [name, ms] : embedded) {
        const auto found = onServer.find(name);
        if (found == onServer.end()) {
            std::printf("  %-24s %9.3f ms   (no server figure)\n", qPrintable(name), ms);
            continue;
        }
        const double ratio = found->second / ms;
        std::printf("  %-24s %9.3f ms %9.3f ms %8.2f   %s\n", qPrintable(QString(name).leftJustified(24)), ms,
                    found->second, ratio, ratio <= 2.0 ? "ok" : "OVER 2x");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString positions = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("30000");
    const QString size = positions + QStringLiteral(":2000");

    const QString keyEmbedded = runBench(QStringLiteral("bench_keyboard"), {positions});
    const QString keyServer =
        runBench(QStringLiteral("bench_keyboard"), {positions, QStringLiteral("--server")});
    compare("keystrokes", keyboardFigures(keyEmbedded), keyboardFigures(keyServer));

    const QString pagesEmbedded =
        runBench(QStringLiteral("bench_pages"), {size, QStringLiteral("--no-import")});
    const QString pagesServer = runBench(QStringLiteral("bench_pages"), {size, QStringLiteral("--server")});
    compare("pages (median of runs)", pageFigures(pagesEmbedded), pageFigures(pagesServer));
    return 0;
}
