/*
 * Runs the shell's widget test classes in one QApplication under a Russian default locale, calling
 * qExec once per class with the same argument list.
 */
#include "KeyEntryTests.h"
#include "ShellTests.h"

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <memory>
#include <vector>

// The shell's widget tests: one executable, several test classes. Russian formats are pinned
// so the captions and numbers read as a pharmacy sees them.
// `test_shell [ClassName] [QtTest options]` runs one class only.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(std::make_unique<MainWindowLayoutTest>());
    tests.emplace_back(std::make_unique<SettingsPageTest>());
    tests.emplace_back(std::make_unique<ChangesPageTest>());
    tests.emplace_back(std::make_unique<StartupTest>());
    tests.emplace_back(std::make_unique<KeyEntryTest>());
    tests.emplace_back(std::make_unique<DrugSearchTest>());
    tests.emplace_back(std::make_unique<WindowWithDatabaseTest>());
    tests.emplace_back(std::make_unique<WindowDetailsTest>());
    tests.emplace_back(std::make_unique<UpdateWindowTest>());
    tests.emplace_back(std::make_unique<ExportWindowTest>());
    tests.emplace_back(std::make_unique<ImportWindowTest>());
    tests.emplace_back(std::make_unique<PriceChangesWindowTest>());
    tests.emplace_back(std::make_unique<SuggestOrderWindowTest>());

    QStringList args = app.arguments();
    QString only;
    // The first argument counts as a class name only if it starts upper-case and is neither an
    // option nor contains a colon; it is then removed so QtTest never sees it.
    if (args.size() > 1 && !args[1].startsWith(QLatin1Char('-')) && !args[1].contains(QLatin1Char(':')) &&
        args[1].front().isUpper()) {
        only = args[1];
        args.removeAt(1);
    }
    int failed = 0;
    // qExec returns the failure count of one class; the counts are summed, and any failure gives
    // exit code 1.
    for (auto& t : tests)
        if (only.isEmpty() || only == QLatin1String(t->metaObject()->className()))
            failed += QTest::qExec(t.get(), args);
    return failed == 0 ? 0 : 1;
}
