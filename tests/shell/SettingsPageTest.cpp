/*
 * Drives the main window's settings page through Qt Test the way a user would. Each slot builds a
 * fresh NewDatabaseWindow, shows it without its first-activation step, switches to the settings
 * page, then clicks, types and checks named child widgets found with child<T>. Message boxes and
 * folder choices go through a UiPrompt::Script held in scope, which records what would be shown
 * and supplies answers, so no real dialog blocks the run. The connection test also replaces the
 * window's RunDialog hook, so the connection dialog runs non-modally and the current `inside`
 * check can act on it before its result is read.
 */
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "database/DatabaseFile.h"
#include "shell/UiPrompt.h"
#include "shell/unDatabaseConnection.h"
#include "shell/unMain.h"

#include <sys/stat.h>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

// Each control is toggled both ways, so the dependent widget is proven to follow it rather than
// merely to start in the expected state.
void SettingsPageTest::enablingRules()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    // The window must be shown because a child's isVisible is only true while all its ancestors
    // are visible.
    f.showWithoutFirstActivation();
    w.ShowPage(OrderPage::Settings);

    child<QRadioButton>(w, "rgConnection_1")->click();
    QVERIFY(child<QLineEdit>(w, "edtRASATSCode")->isEnabled());
    QVERIFY(child<QGroupBox>(w, "rgDialType")->isEnabled());
    child<QRadioButton>(w, "rgConnection_0")->click();
    QVERIFY(!child<QLineEdit>(w, "edtRASATSCode")->isEnabled());
    QVERIFY(!child<QGroupBox>(w, "rgDialType")->isEnabled());

    child<QRadioButton>(w, "rgTypeConnect_2")->click();
    QVERIFY(child<QGroupBox>(w, "gbProxySettings")->isVisible());
    child<QRadioButton>(w, "rgTypeConnect_1")->click();
    QVERIFY(!child<QGroupBox>(w, "gbProxySettings")->isVisible());

    auto* useDefault = child<QCheckBox>(w, "chbSettExportPriceUseDefault");
    // Unchecking first fixes the starting state, so the first click is known to check the box and
    // show the panel whatever the page's default.
    useDefault->setChecked(false);
    useDefault->click();
    QVERIFY(child<QWidget>(w, "PanelExportPriceDefaultSett")->isVisible());
    useDefault->click();
    QVERIFY(!child<QWidget>(w, "PanelExportPriceDefaultSett")->isVisible());
}

void SettingsPageTest::proxyPortTakesDigitsOnly()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    f.showWithoutFirstActivation();
    w.ShowPage(OrderPage::Settings);
    auto* port = child<QLineEdit>(w, "edtProxyPort");
    port->setFocus();
    // From "8a0-8 0x" only the four digits survive, giving 8080; the letters, the minus and the
    // space are each dropped.
    QTest::keyClicks(port, QStringLiteral("8a0-8 0x"));
    QCOMPARE(port->text(), QStringLiteral("8080"));
    QTest::keyClick(port, Qt::Key_Backspace);
    QCOMPARE(port->text(), QStringLiteral("808"));
    // Pasting comes as a control character and is discarded like any other non-digit.
    QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(port->text(), QStringLiteral("808"));

    // Entering the field selects its number, so that typing replaces it.
    child<QRadioButton>(w, "rgTypeConnect_2")->click();  // the proxy fields show
    // Waits for activation before moving focus, since the click below tests what happens when
    // focus enters the port field from the address field.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    child<QLineEdit>(w, "edtProxyAddress")->setFocus();
    // The click lands near the left edge, inside the field; QTRY_COMPARE polls because the
    // selection need not exist yet when the click returns.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, QPoint(2, port->height() / 2));
    QTRY_COMPARE(port->selectedText(), QStringLiteral("808"));
    // Typing over the selection replaces it, so 808 becomes 3128 rather than 8083128.
    QTest::keyClicks(port, QStringLiteral("3128"));
    QCOMPARE(port->text(), QStringLiteral("3128"));
}

void SettingsPageTest::accessCodeMask()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    f.showWithoutFirstActivation();
    w.ShowPage(OrderPage::Settings);
    auto* code = child<QLineEdit>(w, "edtPassCode");
    // Entering the page always shows an empty box: the separators only.
    QCOMPARE(code->text(), QStringLiteral("---------"));
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("12a3456"));
    // Tracing "12a3456": the letter is refused, 123 fills the first group and 456 the second;
    // text() leaves out the blank positions, so only the separators remain after the typed digits.
    QCOMPARE(code->text(), QStringLiteral("123-456--------"));
    QCOMPARE(code->displayText().left(12), QStringLiteral("123-456-___-"));
    // 39 is ten groups of three digits plus nine separators: 10 × 3 + 9.
    QCOMPARE(code->maxLength(), 39);
    QVERIFY(!code->hasAcceptableInput());  // every group needs its three digits
    // Eight more groups take 24 of these 30 digits, ending with 890; the last six have no room and
    // are dropped.
    QTest::keyClicks(code, QStringLiteral("789012345678901234567890123456"));
    QCOMPARE(code->text(), QStringLiteral("123-456-789-012-345-678-901-234-567-890"));
    QVERIFY(code->hasAcceptableInput());
    // "-" moves on to the next group and leaves the short one unfilled.
    code->clear();
    QTest::keyClicks(code, QStringLiteral("12-345"));
    // After "12" the minus skips the rest of the first group, leaving one blank shown as "_", and
    // 345 then fills the second group.
    QCOMPARE(code->displayText().left(8), QStringLiteral("12_-345-"));
    QVERIFY(!code->hasAcceptableInput());

    auto* ats = child<QLineEdit>(w, "edtRASATSCode");
    // The field is enabled by hand because, as enablingRules shows, the page enables it only when
    // rgConnection_1 is chosen.
    ats->setEnabled(true);
    ats->setFocus();
    QVERIFY(ats->hasAcceptableInput());  // the exchange digit may be left out
    // The field holds a single digit: "x" is refused and "9" is kept, so "8" finds no room.
    QTest::keyClicks(ats, QStringLiteral("x98"));
    QCOMPARE(ats->text(), QStringLiteral("9"));
}

void SettingsPageTest::folderBrowser()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    f.showWithoutFirstActivation();
    w.ShowPage(OrderPage::Settings);
    auto* folder = child<QLineEdit>(w, "edtSettExportPriceFolder");
    folder->setText(QStringLiteral("/old"));
    {
        // The script answers the folder dialog with /tmp/export and records its title; the block
        // limits it to this one click.
        UiPrompt::Script script;
        script.folders << QStringLiteral("/tmp/export");
        child<QPushButton>(w, "btnSettExportPriceFolderBrowse")->click();
        QCOMPARE(script.folderTitles, QStringList{"Please specify a directory"});
    }
    QCOMPARE(folder->text(), QStringLiteral("/tmp/export"));
    {
        UiPrompt::Script script;  // cancelled: the field keeps its text
        child<QPushButton>(w, "btnSettExportPriceFolderBrowse")->click();
    }
    QCOMPARE(folder->text(), QStringLiteral("/tmp/export"));
}

// "База данных..." on the settings page: the workstation's connection entered in a dialog,
// checked as `orvik connect-database` checks it, tried once on "Проверить", and written to
// Data/database.conf (owner-only) on "OK" for the next start; the password is never shown.
void SettingsPageTest::databaseConnection()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    f.showWithoutFirstActivation();
    w.tbtnSettingsClick();
    // The label names the database the running program has open, here the Data/DB.gdb file of the
    // test's own program folder.
    const QString inUse = QStringLiteral("База данных: файл ") + f.home.file(QStringLiteral("Data/DB.gdb"));
    QCOMPARE(child<QLabel>(w, "lblDatabaseInUse")->text(), inUse);
    const QString conf = f.home.file(QStringLiteral("Data/database.conf"));
    const QString password = QStringLiteral("s3cret word");

    // Each press of the button runs `inside` on the dialog it opens, shown but not modal.
    std::function<void(TdlgDatabaseConnection&)> inside;
    // Counts the dialogs opened, so each button press is proven to open exactly one.
    int opened = 0;
    // The dialog is shown rather than run modally, the current `inside` acts on it, and its result
    // is returned after hiding it, so the page code carries on as if the user had closed it.
    w.RunDialog = [&](QDialog& d) {
        ++opened;
        d.show();
        inside(static_cast<TdlgDatabaseConnection&>(d));
        const int result = d.result();
        d.hide();
        return result;
    };
    // The field is cleared first, so each row below starts from empty fields rather than adding to
    // the previous row's text.
    const auto enter = [](QDialog& d, const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(d, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    const auto enterAll = [&](QDialog& d, const QString& location, const QString& user, const QString& pass) {
        enter(d, "edtDatabaseLocation", location);
        enter(d, "edtDatabaseUser", user);
        enter(d, "edtDatabasePassword", pass);
    };

    inside = [&](TdlgDatabaseConnection& d) {
        // Nothing stored: the program's own file, the server's fields closed.
        QVERIFY(child<QRadioButton>(d, "rbDatabaseFile")->isChecked());
        QVERIFY(!child<QLineEdit>(d, "edtDatabaseLocation")->isEnabled());
        QCOMPARE(child<QLineEdit>(d, "edtDatabasePassword")->echoMode(), QLineEdit::Password);
        {
            UiPrompt::Script script;
            child<QPushButton>(d, "btnDatabaseCheck")->click();  // the own file opens
            QCOMPARE(script.texts(), QStringList{"Подключение к базе данных выполнено."});
        }
        child<QRadioButton>(d, "rbDatabaseServer")->click();
        QVERIFY(child<QLineEdit>(d, "edtDatabaseLocation")->isEnabled());

        // Each row is one refused input with the warning it must raise: no location, no file after
        // the colon, a space in the host, port 70000 above 65535, no user, no password, and a
        // password with a leading space.
        const struct {
            const char* location;
            const char* user;
            const char* password;
            const char* message;
        } refused[] = {
            {"", "CLERK", "pw", "Не указано расположение базы данных"},
            {"dbhost:", "CLERK", "pw", "Неверное имя базы данных: dbhost:"},
            {"db host:/srv/DB.gdb", "CLERK", "pw", "Неверное имя базы данных: db host:/srv/DB.gdb"},
            {"dbhost/70000:/srv/DB.gdb", "CLERK", "pw", "Неверное имя базы данных: dbhost/70000:/srv/DB.gdb"},
            {"dbhost:/srv/DB.gdb", "", "pw", "Для сервера нужны пользователь и пароль"},
            {"dbhost:/srv/DB.gdb", "CLERK", "", "Для сервера нужны пользователь и пароль"},
            {"dbhost:/srv/DB.gdb", "CLERK", " pw", "Недопустимое значение параметра подключения"},
        };
        for (const auto& r : refused) {
            enterAll(d, QString::fromUtf8(r.location), QString::fromUtf8(r.user),
                     QString::fromUtf8(r.password));
            // Both buttons are pressed for each row, so saving refuses exactly what checking
            // refuses; afterwards the dialog stays open and nothing is written.
            for (const char* button : {"btnDatabaseCheck", "btnDatabaseOk"}) {
                UiPrompt::Script script;
                child<QPushButton>(d, button)->click();
                QCOMPARE(script.texts(), QStringList{QString::fromUtf8(r.message)});
                QCOMPARE(script.boxes[0].caption, QStringLiteral("Внимание"));
            }
            QVERIFY(d.isVisible());
            QVERIFY(!QFile::exists(conf));
        }

        // A server nobody answers at: the check says so, without the password.
        enterAll(d, QStringLiteral("127.0.0.1/1:/srv/DB.gdb"), QStringLiteral("CLERK"), password);
        {
            UiPrompt::Script script;
            child<QPushButton>(d, "btnDatabaseCheck")->click();
            QCOMPARE(script.boxes.size(), 1);
            QCOMPARE(script.boxes[0].text,
                     QStringLiteral("Не удалось открыть базу данных (сервер 127.0.0.1:1, /srv/DB.gdb):\r\n"
                                    "сервер базы данных не отвечает (он не запущен или недоступен по сети)"));
        }
        QVERIFY(!QFile::exists(conf));

        // "OK" tries the connection as well: stored untried only when the administrator says so
        // (a server not up yet).
        enterAll(d, QStringLiteral(" 127.0.0.1/1:/srv/orvik/DB.gdb "), QStringLiteral("CLERK"), password);
        {
            UiPrompt::Script script;
            // Answering No keeps the dialog open and leaves the file unwritten.
            script.answers = {mbNo};
            child<QPushButton>(d, "btnDatabaseOk")->click();
            QCOMPARE(script.boxes.size(), 1);
            QCOMPARE(script.boxes[0].caption, QStringLiteral("Вопрос"));
            QVERIFY2(script.boxes[0].text.endsWith(QStringLiteral("Сохранить подключение без проверки?")),
                     qPrintable(script.boxes[0].text));
            QVERIFY(d.isVisible());
            QVERIFY(!QFile::exists(conf));
        }
        UiPrompt::Script script;
        // With Yes the connection is stored untried; the second box says it takes effect after a
        // restart, and no box may contain the password.
        script.answers = {mbYes};
        child<QPushButton>(d, "btnDatabaseOk")->click();
        QCOMPARE(script.boxes.size(), 2);
        QVERIFY(script.boxes[1].text.contains(QStringLiteral("после перезапуска")));
        for (const auto& box : script.boxes) QVERIFY(!box.text.contains(password));
        QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    child<QPushButton>(w, "btnDatabaseConnection")->click();
    QCOMPARE(opened, 1);

    QVERIFY(QFile::exists(conf));
    // The mode is masked to its permission bits; 0600 is read and write for the owner only.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(conf).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // Reading the file back shows the trimmed location, while the password keeps its inner space
    // unchanged.
    const auto stored = ReadDatabaseSettings();
    QVERIFY(stored);
    QCOMPARE(stored->database, QStringLiteral("127.0.0.1/1:/srv/orvik/DB.gdb"));
    QCOMPARE(stored->user, QStringLiteral("CLERK"));
    QCOMPARE(stored->password, password);
    // The program goes on with the database it has open; the log never saw the password.
    w.tbtnSettingsClick();
    QCOMPARE(child<QLabel>(w, "lblDatabaseInUse")->text(), inUse);
    QVERIFY(!child<QPlainTextEdit>(w, "memInfo")->toPlainText().contains(password));

    // Opened again: what is stored, the password as dots; back to the own file.
    inside = [&](TdlgDatabaseConnection& d) {
        QVERIFY(child<QRadioButton>(d, "rbDatabaseServer")->isChecked());
        QCOMPARE(child<QLineEdit>(d, "edtDatabaseLocation")->text(), stored->database);
        QCOMPARE(child<QLineEdit>(d, "edtDatabaseUser")->text(), QStringLiteral("CLERK"));
        auto* pass = child<QLineEdit>(d, "edtDatabasePassword");
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        // displayText is the masked form shown on screen, so none of the password's characters may
        // appear in it.
        QVERIFY(!pass->displayText().contains(QStringLiteral("s3cret")));
        // Choosing the own file and pressing OK stores an empty database name; the script catches
        // any message box the save shows.
        child<QRadioButton>(d, "rbDatabaseFile")->click();
        UiPrompt::Script script;
        child<QPushButton>(d, "btnDatabaseOk")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    child<QPushButton>(w, "btnDatabaseConnection")->click();
    QCOMPARE(opened, 2);
    // An empty stored name means the program's own file, which DatabaseConnectParams resolves to
    // Data/DB.gdb in the program folder.
    QCOMPARE(ReadDatabaseSettings()->database, QString());
    QCOMPARE(DatabaseConnectParams().databaseName, f.home.file(QStringLiteral("Data/DB.gdb")));
}
