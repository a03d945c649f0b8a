#include "shell/Startup.h"

#include "common/OrvikError.h"
#include "common/ProgramLocale.h"
#include "common/ProgramVersion.h"
#include "common/uUtils.h"
#include "database/DatabaseFile.h"
#include "shell/UiPrompt.h"
#include "update/RenewJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <exception>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

bool ProbeDatabaseWriteAccess(const QString& databaseFile)
{
    const int fd = ::open(QFile::encodeName(databaseFile).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (locked) ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}

QString WriteAccessMessage(const QString& programFolder)
{
    return QStringLiteral("Запуск программы не возможен, необходимы права на запись в папку:\r\n") +
           programFolder + QStringLiteral("Data\r\n") +
           QStringLiteral("Обратитесь с системному администратору");
}

bool RunStartChecks()
{
    // A fresh program folder has no working folders yet. When Data/ cannot be made, the probe
    // below reports it with the write-access message.
    QDir().mkpath(DataFolder());
    DatabaseLocation database;
    try {
        database = ProgramDatabaseLocation();
    } catch (const std::exception& e) {
        UiPrompt::ShowPlain(nullptr, ErrorText(e));
        return false;
    }
    // A database on a server is the server's to guard; its file is not ours to open.
    if (!database.server && !ProbeDatabaseWriteAccess(database.path)) {
        UiPrompt::ShowPlain(nullptr, WriteAccessMessage(ProgramFolder()));
        return false;
    }
    try {
        EnsureFolder(InFolder());
        EnsureFolder(OutFolder());
        ClearFolder(InFolder(), QStringLiteral("*.*"));
        ClearFolder(OutFolder(), QStringLiteral("*.*"));
    } catch (const std::exception& e) {
        UiPrompt::ShowPlain(
            nullptr,
            QStringLiteral("Невозможно очистить папки обмена файлами (\"In\" и \"Out\")\r\n") + ErrorText(e));
    }
    // An updater stopped half-way left a journal: its old files come back before their backups go.
    RecoverInterruptedRenewal(ProgramFolder());
    try {
        ClearFolder(ProgramFolder(), QStringLiteral("*.back"));
    } catch (const std::exception& e) {
        UiPrompt::ShowPlain(
            nullptr, QStringLiteral("Невозможно очистить старые версии файлов (*.back)\r\n") + ErrorText(e));
    }
    return true;
}

bool IsUpdateStart(const QStringList& arguments)
{
    return arguments.size() >= 2 && arguments.at(1) == QLatin1String("UPDATE=YES");
}

void ConfigureApplication(QApplication& app)
{
    app.setApplicationName(QStringLiteral("orvikclient"));
    app.setApplicationVersion(ProgramVersionText());
    // The window's icon is the menu entry's picture (orvikclient.png of the program folder).
    app.setWindowIcon(QIcon(QStringLiteral(":/toolbar/0.png")));
    // Dates and numbers in the window and in every file are Russian whatever the machine's locale.
    UseProgramLocale();
    LoadQtTranslations(QLocale::system());
}

bool LoadQtTranslations(const QLocale& locale)
{
    // One translator for the whole run; a second call replaces the first language.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
