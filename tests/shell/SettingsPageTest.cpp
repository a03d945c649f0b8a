#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

void SettingsPageTest::enablingRules()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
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
    QTest::keyClicks(port, QStringLiteral("8a0-8 0x"));
    QCOMPARE(port->text(), QStringLiteral("8080"));
    QTest::keyClick(port, Qt::Key_Backspace);
    QCOMPARE(port->text(), QStringLiteral("808"));
    // Pasting comes as a control character and is discarded like any other non-digit.
    QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(port->text(), QStringLiteral("808"));

    // Entering the field selects its number, so that typing replaces it.
    child<QRadioButton>(w, "rgTypeConnect_2")->click();  // the proxy fields show
    QVERIFY(QTest::qWaitForWindowActive(&w));
    child<QLineEdit>(w, "edtProxyAddress")->setFocus();
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, QPoint(2, port->height() / 2));
    QTRY_COMPARE(port->selectedText(), QStringLiteral("808"));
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
    QCOMPARE(code->text(), QStringLiteral("123-456--------"));
    QCOMPARE(code->displayText().left(12), QStringLiteral("123-456-___-"));
    QCOMPARE(code->maxLength(), 39);
    QVERIFY(!code->hasAcceptableInput());  // every group needs its three digits
    QTest::keyClicks(code, QStringLiteral("789012345678901234567890123456"));
    QCOMPARE(code->text(), QStringLiteral("123-456-789-012-345-678-901-234-567-890"));
    QVERIFY(code->hasAcceptableInput());
    // "-" moves on to the next group and leaves the short one unfilled.
    code->clear();
    QTest::keyClicks(code, QStringLiteral("12-345"));
    QCOMPARE(code->displayText().left(8), QStringLiteral("12_-345-"));
    QVERIFY(!code->hasAcceptableInput());

    auto* ats = child<QLineEdit>(w, "edtRASATSCode");
    ats->setEnabled(true);
    ats->setFocus();
    QVERIFY(ats->hasAcceptableInput());  // the exchange digit may be left out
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
