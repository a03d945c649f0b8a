// orvik-distributor: the distributor simulator (serve), the catalogue generator
// (generate) and the access-code issuer (access-code).

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"
#include "DistributorServer.h"

#include <pthread.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

using namespace distributor;

namespace {

// Printed after every usage error and on its own when no command is given. Both paths exit with
// status 2.
const char* const kUsage =
    "usage:\n"
    "  orvik-distributor serve --root DIR [--port N] [--customers FILE] [--fault NAME]...\n"
    "                          [--proxy-credentials USER:PASS]\n"
    "  orvik-distributor generate --out DIR --positions N --layout 20|21|22|23\n"
    "                          [--drugs N] [--forms N] [--makers N] [--seed S] [--date YYYY-MM-DD] "
    "[--no-info]\n"
    "                          [--customer HTTPID:password [--personal] [--discount D] [--margin 0|1]]...\n"
    "                          [--update-date dd.MM.yyyy] [--update-time hh:mm:ss] [--update-url PATH]\n"
    "                          [--update-file SRC[=REL]]... [--update-from DIR] [--update-zip]\n"
    "                          [--update-digest NAME=HEX]... [--update-entry ATTRIBUTES]...\n"
    "  orvik-distributor access-code HTTPID PASSWORD\n"
    "faults: drop-body no-content-length always-401 refuse-head upload-reject proxy-407 hold-upload\n";

// Thrown for bad command lines. main turns it into exit status 2, apart from other exceptions,
// which give 1.
struct UsageError {
    QString text;
};

// Walks the arguments after the sub-command.
class Args {
public:
    Args(const QStringList& args) : args_(args) {}
    bool done() const { return pos_ >= args_.size(); }
    // Does no bounds check; callers test done() first, or go through value().
    QString next() { return args_[pos_++]; }
    // `option` only names the option in the error, as in "--port needs a value".
    QString value(const QString& option)
    {
        if (done()) throw UsageError{option + QStringLiteral(" needs a value")};
        return next();
    }
    // The value must parse completely as an int within [min, max]: "--port 70000" and "--port 80x"
    // both throw.
    int integer(const QString& option, int min, int max)
    {
        const QString v = value(option);
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < min || n > max)
            throw UsageError{QStringLiteral("bad value for %1: %2").arg(option, v)};
        return n;
    }

private:
    QStringList args_;
    qsizetype pos_ = 0;
};

// Recurses through `dir` in name order and records each visible file with its absolute source, its
// name and its folder relative to the top with backslash separators, leaving the last two fields
// empty. For example, top/lib/a.so gives name "a.so" and path "lib\".
void publishFolder(const QDir& dir, const QString& path, std::vector<UpdateFileSpec>& files)
{
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name))
        files.push_back({fi.absoluteFilePath(), fi.fileName(), path, QString(), QString()});
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only the top level skips Data, In and Out, since only there is `path` empty; a lib/Data
        // folder is still published.
        if (path.isEmpty() &&
            (sub.fileName() == QLatin1String("Data") || sub.fileName() == QLatin1String("In") ||
             sub.fileName() == QLatin1String("Out")))
            continue;
        publishFolder(QDir(sub.absoluteFilePath()), path + sub.fileName() + QLatin1Char('\\'), files);
    }
}

int serve(Args& a)
{
    ServerOptions o;
    while (!a.done()) {
        const QString opt = a.next();
        if (opt == QLatin1String("--root"))
            o.root = a.value(opt);
        else if (opt == QLatin1String("--port"))
            o.port = a.integer(opt, 0, 65535);
        else if (opt == QLatin1String("--customers"))
            o.customersFile = a.value(opt);
        else if (opt == QLatin1String("--proxy-credentials"))
            o.proxyCredentials = a.value(opt);
        else if (opt == QLatin1String("--fault")) {
            const QString name = a.value(opt);
            // `f` is used only to validate the name; the option stores the name itself.
            Fault f;
            if (!faultFromName(name, f)) throw UsageError{QStringLiteral("unknown fault: ") + name};
            o.faults << name;
        } else
            throw UsageError{QStringLiteral("unknown option: ") + opt};
    }
    if (o.root.isEmpty()) throw UsageError{QStringLiteral("--root is required")};
    if (!QFileInfo(o.root).isDir()) throw UsageError{QStringLiteral("not a folder: ") + o.root};

    // Signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocking must come before the worker thread starts, so that no thread takes SIGINT or
    // SIGTERM by default action and sigwait below receives them instead.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a socket the client has closed fails with an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    DistributorServer server(o);
    QString error;
    // A negative result means binding failed and `error` says why. Otherwise the port bound is
    // printed from this result, not from o.port.
    const int port = server.bind(error);
    if (port < 0) {
        std::fprintf(stderr, "orvik-distributor: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);

    std::thread worker([&server] {
        server.run();
        // Both signals are blocked in every thread, so this SIGTERM reaches the sigwait below and
        // lets main return normally.
        kill(getpid(), SIGTERM);  // the listener ended by itself: let the main thread finish
    });
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // stop() must come before join(), or join would wait on run() forever when a signal stopped
    // the server.
    server.stop();
    worker.join();
    return 0;
}

int generate(Args& a)
{
    GeneratorOptions o;
    // Zero and -1 are sentinels that no accepted value can take, so the check at the end can tell
    // which required options were never given.
    o.layout = 0;
    o.catalogue.positions = -1;
    while (!a.done()) {
        const QString opt = a.next();
        if (opt == QLatin1String("--out"))
            o.outDir = a.value(opt);
        else if (opt == QLatin1String("--positions"))
            o.catalogue.positions = a.integer(opt, 1, 10000000);
        else if (opt == QLatin1String("--layout"))
            o.layout = a.integer(opt, 20, 23);
        else if (opt == QLatin1String("--drugs"))
            o.catalogue.drugs = a.integer(opt, 1, 2000000);
        else if (opt == QLatin1String("--forms"))
            o.catalogue.forms = a.integer(opt, 1, 2000000);
        else if (opt == QLatin1String("--makers"))
            o.catalogue.makers = a.integer(opt, 1, 2000000);
        else if (opt == QLatin1String("--seed")) {
            bool ok = false;
            const QString v = a.value(opt);
            o.catalogue.seed = v.toULongLong(&ok);
            if (!ok) throw UsageError{QStringLiteral("bad seed: ") + v};
        } else if (opt == QLatin1String("--date")) {
            const QString v = a.value(opt);
            o.catalogue.date = QDate::fromString(v, Qt::ISODate);
            if (!o.catalogue.date.isValid()) throw UsageError{QStringLiteral("bad date: ") + v};
        } else if (opt == QLatin1String("--no-info")) {
            o.withInfo = false;
        } else if (opt == QLatin1String("--customer")) {
            const QString v = a.value(opt);
            const qsizetype colon = v.indexOf(QLatin1Char(':'));
            // The HTTPID is 1 to 64 letters, digits, underscores or hyphens. The password is split
            // at the first colon and may hold any character but a newline: "ab12:p:w" gives HTTPID
            // "ab12" and password "p:w".
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
            if (colon <= 0 || !plain.match(v.left(colon)).hasMatch() ||
                v.mid(colon + 1).contains(QLatin1Char('\n')))
                throw UsageError{
                    QStringLiteral("--customer wants HTTPID:password (HTTPID of letters, digits, _ or -)")};
            o.customers.push_back({v.left(colon), v.mid(colon + 1)});
        } else if (opt == QLatin1String("--personal") || opt == QLatin1String("--discount") ||
                   opt == QLatin1String("--margin")) {
            // These options change the most recent --customer, so their order on the command line
            // matters.
            if (o.customers.empty()) throw UsageError{opt + QStringLiteral(" must follow a --customer")};
            CustomerSpec& c = o.customers.back();
            if (opt == QLatin1String("--personal"))
                c.personal = true;
            else if (opt == QLatin1String("--margin"))
                c.margin = a.integer(opt, 0, 1);
            else {
                const QString v = a.value(opt);
                // An empty result from normalisedDiscount marks the value as unusable.
                c.discount = normalisedDiscount(v);
                if (c.discount.isEmpty()) throw UsageError{QStringLiteral("bad discount: ") + v};
            }
        } else if (opt == QLatin1String("--update-date")) {
            o.updateDate = a.value(opt);
            if (!QDate::fromString(o.updateDate, QStringLiteral("dd.MM.yyyy")).isValid())
                throw UsageError{QStringLiteral("bad --update-date (dd.MM.yyyy): ") + o.updateDate};
        } else if (opt == QLatin1String("--update-time")) {
            o.updateTime = a.value(opt);
            if (!QTime::fromString(o.updateTime, QStringLiteral("hh:mm:ss")).isValid())
                throw UsageError{QStringLiteral("bad --update-time (hh:mm:ss): ") + o.updateTime};
        } else if (opt == QLatin1String("--update-url")) {
            o.updateUrl = a.value(opt);
            // "ORVIK/upd/" is accepted; "ORVIK/upd", "upd/" and "ORVIK/../x/" are refused.
            if (!o.updateUrl.startsWith(QLatin1String("ORVIK/")) || !o.updateUrl.endsWith(QLatin1Char('/')) ||
                o.updateUrl.contains(QLatin1String("..")))
                throw UsageError{
                    QStringLiteral("--update-url must be a folder path below ORVIK/ ending with /")};
        } else if (opt == QLatin1String("--update-from")) {
            // Every program file of a program folder, its subfolders (lib/ ...) included, but
            // for the folder's data (Data/, In/, Out/) and hidden files: a newer program folder
            // published this way is what a client installed from an older one becomes.
            const QString folder = a.value(opt);
            if (!QFileInfo(folder).isDir()) throw UsageError{QStringLiteral("not a folder: ") + folder};
            publishFolder(QDir(folder), QString(), o.updateFiles);
        } else if (opt == QLatin1String("--update-zip")) {
            o.updateZip = true;
        } else if (opt == QLatin1String("--update-digest")) {
            // Lists another digest for an entry already given (a damaged publication).
            const QString v = a.value(opt);
            // Every earlier entry with that file name gets the digest. A value with no '=' or one
            // that starts with '=' matches nothing and throws.
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            bool found = false;
            for (UpdateFileSpec& f : o.updateFiles) {
                if (eq > 0 && f.fileName == v.left(eq)) {
                    f.digest = v.mid(eq + 1);
                    found = true;
                }
            }
            if (!found) throw UsageError{QStringLiteral("--update-digest names no entry given before: ") + v};
        } else if (opt == QLatin1String("--update-entry")) {
            // An entry listed exactly as given, nothing published for it: a broken or hostile
            // descriptor. "FileName=...;Path=...;MD5HASH=...;PackName=..." (a part left out is listed empty).
            UpdateFileSpec f;
            for (const QString& part : a.value(opt).split(QLatin1Char(';'))) {
                const qsizetype eq = part.indexOf(QLatin1Char('='));
                // A part without '=' has the whole part as its key and an empty value, so
                // "FileName" alone lists an empty name. A trailing ';' gives an empty part, which
                // is refused.
                const QString key = part.left(eq), value = eq < 0 ? QString() : part.mid(eq + 1);
                if (key == QLatin1String("FileName"))
                    f.fileName = value;
                else if (key == QLatin1String("Path"))
                    f.path = value;
                else if (key == QLatin1String("MD5HASH"))
                    f.digest = value;
                else if (key == QLatin1String("PackName"))
                    f.packName = value;
                else
                    throw UsageError{QStringLiteral("bad --update-entry part: ") + part};
            }
            o.updateFiles.push_back(f);
        } else if (opt == QLatin1String("--update-file")) {
            // "build/app=bin/app" gives source "build/app", name "app" and path "bin\". Without
            // '=', the name is the source file's own name and the path is empty.
            const QString v = a.value(opt);
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            UpdateFileSpec f;
            f.source = eq < 0 ? v : v.left(eq);
            QString rel = eq < 0 ? QFileInfo(f.source).fileName() : v.mid(eq + 1);
            rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
            const qsizetype cut = rel.lastIndexOf(QLatin1Char('\\'));
            f.fileName = rel.mid(cut + 1);
            f.path = cut < 0 ? QString() : rel.left(cut + 1);
            // Checked only after splitting, so that an empty name from a relative path ending in a
            // separator is also refused.
            if (!QFileInfo(f.source).isFile() || f.fileName.isEmpty() || rel.contains(QLatin1String("..")))
                throw UsageError{QStringLiteral("bad --update-file: ") + v};
            o.updateFiles.push_back(f);
        } else
            throw UsageError{QStringLiteral("unknown option: ") + opt};
    }
    if (o.outDir.isEmpty() || o.catalogue.positions < 1 || o.layout == 0)
        throw UsageError{QStringLiteral("--out, --positions and --layout are required")};
    // Runs only once all options have been read, so later options such as --update-digest have
    // already been applied.
    generateTree(o);
    std::printf("generated %d positions, layout %d, into %s\n", o.catalogue.positions, o.layout,
                qPrintable(o.outDir));
    return 0;
}

int accessCode(Args& a)
{
    // The placeholder names only serve the error text, such as "HTTPID needs a value".
    const QString id = a.value(QStringLiteral("HTTPID"));
    const QString password = a.value(QStringLiteral("PASSWORD"));
    if (!a.done()) throw UsageError{QStringLiteral("too many arguments")};
    // An empty result means the HTTPID or password cannot be encoded; the message spells out what
    // is accepted.
    const auto code = encodeAccessCode(id, password);
    if (!code)
        throw UsageError{
            QStringLiteral("an access code holds a 4-digit HTTPID and an 8-character password of printable "
                           "ASCII characters and Cyrillic letters")};
    std::printf("%s\n", qPrintable(*code));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped, so the first element is the sub-command.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = args.takeFirst();
    Args a(args);
    try {
        if (command == QLatin1String("serve")) return serve(a);
        if (command == QLatin1String("generate")) return generate(a);
        if (command == QLatin1String("access-code")) return accessCode(a);
        // Thrown inside the try block, so an unknown command is reported like any other usage
        // error, with status 2.
        throw UsageError{QStringLiteral("unknown command: ") + command};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orvik-distributor: %s\n%s", qPrintable(e.text), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvik-distributor: %s\n", e.what());
        return 1;
    }
}
