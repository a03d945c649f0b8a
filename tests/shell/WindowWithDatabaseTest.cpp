/*
 * Drives the main window end to end over a database copy. Each test builds a Fixture, seeds tables
 * through exec and pins the clock where the age of the price list matters. It installs a
 * UiPrompt::Script that records every message box and answers it, then calls start and works the
 * window through its named child widgets. Results are read back from the page name, widget states,
 * the data module's queries and the ConnectInfo, ProxyInfo and AuthInfo records. Local helpers
 * supply a modem pool that is always busy, a distributor server process and the modal print
 * preview, so dialling, updating and printing run with no user.
 */
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "TestSupport.h"
#include "common/AccessCode.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "shell/GridColumns.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"
#include "transport/HttpRecords.h"
#include "transport/RASUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using testsupport::TempProgramFolder;

namespace {

// The window on a copy of the new database, with what the tests do to it.
struct Fixture : NewDatabaseWindow {
    // Finds a child of the window by object name through the namespace-scope ::child helper; the
    // qualification is needed because this member of the same name hides it.
    template <typename T>
    T* child(const char* name)
    {
        return ::child<T>(*window, name);
    }
    // Tests compare pages by object name, for example tabOrdEdit, so renaming a tab affects every
    // check below.
    QString page() const { return window->CurrentPage()->objectName(); }

    // A price list of one position and a price-list date.
    void priceList(const QDateTime& stamp)
    {
        // Every row uses id 1 so that the single TBLINVITEMS row can refer to drug, form and maker
        // 1; the price model then shows title and form together, as captionWithPriceList checks.
        exec(
            QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'АНАЛЬГИН', 0)"));
        exec(QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл. 0,5 №10')"));
        exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')"));
        exec(
            QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
                           "REMEXTRA, ISLIMITLIFE, PACK) VALUES (1, 1, 1, 12.5, 10, 100, 0, 0, '10')"));
        // The stamp becomes the price-list date in the caption; tests pass a related time to
        // ClockOverride to control how fresh the list looks.
        markPriceListReceived(stamp);
    }
};

}  // namespace

void WindowWithDatabaseTest::firstStartWithoutPriceList()
{
    Fixture f;
    UiPrompt::Script script;
    // Every unscripted question is answered No, which declines fetching a price list and leads to
    // the settings page.
    script.defaultAnswer = mbNo;
    f.start();
    QCOMPARE(f.window->windowTitle(),
             QStringLiteral("Электронный заказ ООО \"ТАРВЕЛ компани\" (прайс-лист отсутствует)"));
    // The first activation opened a new order and, without a price list, asked for one;
    // "No" leads to the settings page with an empty code box.
    QVERIFY(f.dm->CurrentOrderID > 0);
    QCOMPARE(script.texts(), QStringList{"Для работы необходим прайс-лист. Получить прайс-лист?"});
    QCOMPARE(f.page(), QStringLiteral("tabSettings"));
    QCOMPARE(f.child<QLineEdit>("edtPassCode")->text(), QStringLiteral("---------"));
    // The hidden save-status label is what tells this empty state apart from a stored code, which
    // shows the same dashes in the box.
    QVERIFY(!f.child<QLabel>("lblCodeSaveStatus")->isVisible());
    // Later activations do not open the order again.
    const int boxes = script.boxes.size();
    f.window->FormActivate();
    QCOMPARE(script.boxes.size(), boxes);
    // With no settings saved, the connection record starts with direct access.
    QVERIFY(ConnectInfo);
    QCOMPARE(ConnectInfo->AccessType, qint32(kAccessDirect));
}

void WindowWithDatabaseTest::captionWithPriceList()
{
    Fixture f;
    const QDateTime stamp(QDate(2011, 3, 15), QTime(9, 30));
    f.priceList(stamp);
    testsupport::ClockOverride clock(stamp.addSecs(6 * 3600));  // exactly six hours: still fresh
    UiPrompt::Script script;
    f.start();
    // The caption carries the price-list date in brackets in place of the missing-list note.
    QCOMPARE(f.window->windowTitle(),
             QStringLiteral("Электронный заказ ООО \"ТАРВЕЛ компани\" [прайс-лист от 15.03.2011]"));
    QVERIFY(script.boxes.isEmpty());
    QCOMPARE(f.page(), QStringLiteral("tabOrdEdit"));
    // One row: the single position seeded by priceList.
    QCOMPARE(f.window->priceModel->rowCount(), 1);
    QCOMPARE(f.window->priceModel->index(0, 0).data().toString(), QStringLiteral("АНАЛЬГИН табл. 0,5 №10"));
}

void WindowWithDatabaseTest::closeQuestion()
{
    Fixture f;
    f.priceList(QDateTime(QDate(2011, 3, 15), QTime(9, 30)));
    testsupport::ClockOverride clock(QDateTime(QDate(2011, 3, 15), QTime(10, 0)));
    UiPrompt::Script script;
    f.start();
    // An empty unsent order does not hold the program.
    QVERIFY(f.window->FormCloseQuery());
    QVERIFY(script.boxes.isEmpty());

    // An unsent order with an item asks; anything but Yes keeps the window open.
    f.dm->SP_OIMUPDRECORD.SetParam(QStringLiteral("ORDERID"), f.dm->CurrentOrderID);
    f.dm->SP_OIMUPDRECORD.SetParam(QStringLiteral("INVITEMID"), 1);
    f.dm->SP_OIMUPDRECORD.SetParam(QStringLiteral("DRUGOCOSTR"), 12.5);
    f.dm->SP_OIMUPDRECORD.SetParam(QStringLiteral("DRUGCOUNT"), 3);
    f.dm->SP_OIMUPDRECORD.ExecSQL();
    f.dm->tranOrvikClient.CommitRetaining();
    // The first answer, No, refuses the exit; the queued Yes would only be used by a second
    // question, and the count of one box shows there was none.
    script.answers = {mbNo, mbYes};
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isVisible());
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].text,
             QStringLiteral("Есть неотправленные заказы. Вы действительно хотите выйти?"));
    QCOMPARE(script.boxes[0].caption, QStringLiteral("Внимание"));
    QCOMPARE(script.boxes[0].buttons, mbYes | mbNo);
    QCOMPARE(script.boxes[0].icon, MsgIcon::Question);

    // After a renewal the window closes without asking.
    f.window->CloseWithoutAsking = true;
    bool released = false;
    // Replaced so the test can observe that the release step ran.
    f.window->ReleaseInstance = [&] { released = true; };
    QVERIFY(f.window->close());
    QCOMPARE(script.boxes.size(), 1);
    QVERIFY(released);
    QVERIFY(!ConnectInfo);
    QVERIFY(!f.dm->dbsOrvikClient.Connected());
}

void WindowWithDatabaseTest::navigation()
{
    Fixture f;
    f.priceList(QDateTime(QDate(2011, 3, 15), QTime(9, 30)));
    testsupport::ClockOverride clock(QDateTime(QDate(2011, 3, 15), QTime(10, 0)));
    UiPrompt::Script script;
    f.start();
    const int order = f.dm->CurrentOrderID;
    struct Step {
        const char* button;
        const char* page;
    };
    // Steps run in order, each starting from the page the previous one reached, so reordering them
    // changes what is tested.
    const Step steps[] = {
        {"ToolButton9", "tabOrdList"},        {"btnOrdAdd", "tabOrdEdit"},    {"tbtnSettings", "tabSettings"},
        {"btnCancelCodeClick", "tabOrdEdit"}, {"ToolButton10", "tabOrdEdit"}, {"ToolButton9", "tabOrdList"},
        {"btnOrdEdit", "tabOrdEdit"},
    };
    for (const Step& s : steps) {
        // A name is tried as a tool button first and otherwise looked up as a push button.
        if (auto* tb = f.window->findChild<QToolButton*>(QString::fromLatin1(s.button)))
            tb->click();
        else
            f.child<QPushButton>(s.button)->click();
        QCOMPARE(f.page(), QString::fromLatin1(s.page));
        // Away from the order page the price query and the maker list are closed.
        const bool orderPage = f.page() == QLatin1String("tabOrdEdit");
        // The price query and the maker list must be active exactly on the order page, checked
        // after every step.
        QCOMPARE(f.dm->qryOImLst.Active(), orderPage);
        QCOMPARE(f.dm->qryMakerList.Active(), orderPage);
    }
    // "Добавить" and "Новый заказ" reuse the empty order instead of making another.
    QCOMPARE(f.dm->CurrentOrderID, order);
    // Only one order row exists: the one opened at start.
    QCOMPARE(f.window->ordersModel->rowCount(), 1);
    QVERIFY(script.boxes.isEmpty());

    // The view toggle switches between the price list and the order's items.
    auto* view = f.child<QToolButton>("btnViewOrder");
    QCOMPARE(view->text(), QStringLiteral("Прайс > Заказ"));
    view->click();
    QCOMPARE(view->text(), QStringLiteral("Заказ > Прайс"));
    // Showing the order's items gives zero rows because nothing was added to the open order.
    QCOMPARE(f.window->priceModel->rowCount(), 0);
    view->click();
    QCOMPARE(f.window->priceModel->rowCount(), 1);

    // "Принять прайс" on the order page: the connection page in receive mode. Without an
    // access code the receive stops with its message; "Вернуться к заказу" leads back.
    f.child<QToolButton>("btnOrdEditReceive")->click();
    QCOMPARE(f.page(), QStringLiteral("tabMain"));
    QVERIFY(f.child<QToolButton>("btnConReceive")->isVisible());
    QVERIFY(!f.child<QToolButton>("btnConSend")->isVisible());
    // Break stays disabled because the receive has already stopped by the time click returns.
    QVERIFY(!f.child<QToolButton>("btnConBreak")->isEnabled());
    // The missing-code message came up as a box while the receive ran.
    QVERIFY(!script.boxes.isEmpty());
    QVERIFY(f.child<QToolButton>("btnConClose")->isEnabled());
    f.child<QToolButton>("btnConClose")->click();
    QCOMPARE(f.page(), QStringLiteral("tabOrdEdit"));
}

void WindowWithDatabaseTest::settingsValidation_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("network");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("autoExport");
    QTest::addColumn<QString>("message");
    const QString code = "Неправильно введен код";
    const QString port = "Неправильно введен порт прокси";
    // Twelve digits are too few to fill the code.
    QTest::newRow("code cut short") << "123456789012" << 0 << ""
                                    << "" << false << code;
    // "-" typed after two digits moves on to the next group: every later group is shifted.
    QTest::newRow("a group typed short") << "12-3456789012345678901234567890" << 0 << ""
                                         << "" << false << code;
    // Network index 2 selects rgTypeConnect_2, the named proxy that proxyRecords maps to
    // kAccessNamedProxy.
    QTest::newRow("proxy without port") << "" << 2 << "proxy.local"
                                        << "" << false << port;
    // A zero port is rejected with the same message as an empty one.
    QTest::newRow("proxy with port 0") << "" << 2 << "proxy.local"
                                       << "0" << false << port;
    // A port above 65535 is rejected the same way.
    QTest::newRow("proxy with port 99999") << "" << 2 << "proxy.local"
                                           << "99999" << false << port;
    QTest::newRow("proxy without address") << "" << 2 << ""
                                           << "3128" << false << "Не указан адрес прокси-сервера";
    // Auto export is on while the test clears the format combo for every row, so no format is
    // chosen.
    QTest::newRow("export without format")
        << "" << 0 << ""
        << "" << true << "Параметр \"формат экспорта\" для прайса должен быть выбран";
    // An empty message marks the success case: with a direct connection the empty port is not
    // checked and is stored as 0.
    QTest::newRow("direct with empty port is fine") << "" << 0 << ""
                                                    << "" << false << "";
}

void WindowWithDatabaseTest::settingsValidation()
{
    QFETCH(QString, code);
    QFETCH(int, network);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(bool, autoExport);
    QFETCH(QString, message);
    Fixture f;
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();  // no price list: "No" shows the settings page
    QCOMPARE(f.page(), QStringLiteral("tabSettings"));
    // Clearing the boxes drops the start-up price-list question, so only the validation message is
    // left to compare.
    script.boxes.clear();

    auto* codeBox = f.child<QLineEdit>("edtPassCode");
    // Focus plus keyClicks types as a user would, so the box handles each key, dashes included.
    codeBox->setFocus();
    QTest::keyClicks(codeBox, code);
    // Builds the radio button name from the row's index; 2 gives rgTypeConnect_2.
    f.child<QRadioButton>(qPrintable(QStringLiteral("rgTypeConnect_%1").arg(network)))->click();
    f.child<QLineEdit>("edtProxyAddress")->setText(address);
    f.child<QLineEdit>("edtProxyPort")->setText(port);
    f.child<QCheckBox>("chbSettExportPriceUseDefault")->setChecked(autoExport);
    // Index -1 leaves no export format selected, which only matters when auto export is checked.
    f.child<QComboBox>("cbSettExportPriceFormat")->setCurrentIndex(-1);
    f.child<QPushButton>("btnAcceptCode")->click();
    if (message.isEmpty()) {
        // Stored, and back to the order page (which asks again for the missing price list).
        QCOMPARE(script.texts(), QStringList{"Для работы необходим прайс-лист. Получить прайс-лист?"});
        // Closing and reopening the settings query rereads what btnAcceptCode wrote.
        f.dm->qrySettings.Close();
        f.dm->qrySettings.Open();
        QCOMPARE(f.dm->qrySettings.FieldByName(QStringLiteral("PROXYPORT")).AsInteger(), 0);
        return;
    }
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(f.page(), QStringLiteral("tabSettings"));
    // Nothing was stored.
    f.dm->qrySettings.Close();
    f.dm->qrySettings.Open();
    // An empty CLIENT_CODE and a zero PROXYENABLED show that the rejected save wrote nothing.
    QVERIFY(f.dm->qrySettings.FieldByName(QStringLiteral("CLIENT_CODE")).AsString().isEmpty());
    QCOMPARE(f.dm->qrySettings.FieldByName(QStringLiteral("PROXYENABLED")).AsInteger(), 0);
}

void WindowWithDatabaseTest::savedCodeAndEmptyCodeBox()
{
    Fixture f;
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();
    // EncodeAccessCode builds the dashed code for user 742; typing it without dashes checks that
    // the box inserts them itself.
    const QString code = EncodeAccessCode(742, "secret12");
    auto* codeBox = f.child<QLineEdit>("edtPassCode");
    codeBox->setFocus();
    QTest::keyClicks(codeBox, QString(code).remove(QLatin1Char('-')));
    QCOMPARE(codeBox->text(), code);
    f.child<QPushButton>("btnAcceptCode")->click();  // stored; the price-list question sends us back here
    QCOMPARE(f.page(), QStringLiteral("tabSettings"));
    QVERIFY(AuthInfo);
    // The user id is padded to four digits: 742 becomes 0742.
    QCOMPARE(AuthInfo->UserID, QStringLiteral("0742"));
    QCOMPARE(AuthInfo->Password, QStringLiteral("secret12"));
    // The page shows that a code is stored, never the code itself.
    QCOMPARE(codeBox->text(), QStringLiteral("---------"));
    QVERIFY(f.child<QLabel>("lblCodeSaveStatus")->isVisible());
    QCOMPARE(f.child<QLabel>("lblCodeSaveStatus")->text(), QStringLiteral("Код сохранен"));
    QCOMPARE(f.child<QLabel>("lblHttpID")->text(), QStringLiteral("[HTTPID=0742]"));
    QVERIFY(f.child<QLabel>("lblHttpID")->isVisible());

    // Saving with the untouched box keeps the stored code.
    f.child<QPushButton>("btnAcceptCode")->click();
    f.dm->qrySettings.Close();
    f.dm->qrySettings.Open();
    // The stored code is still the full encoded one, not the dashes left in the box.
    QCOMPARE(f.dm->qrySettings.FieldByName(QStringLiteral("CLIENT_CODE")).AsString(), code);
    QCOMPARE(AuthInfo->UserID, QStringLiteral("0742"));
}

void WindowWithDatabaseTest::proxyRecords()
{
    Fixture f;
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();
    // Index 2 is the named proxy.
    f.child<QRadioButton>("rgTypeConnect_2")->click();
    f.child<QLineEdit>("edtProxyAddress")->setText(QStringLiteral("127.0.0.1"));
    f.child<QLineEdit>("edtProxyPort")->setText(QStringLiteral("3128"));
    f.child<QLineEdit>("edtProxyUserName")->setText(QStringLiteral("user"));
    f.child<QLineEdit>("edtProxyUserPass")->setText(QStringLiteral("pass"));
    f.child<QPushButton>("btnAcceptCode")->click();
    // Both records exist, and the connection record points at the proxy record held by ProxyInfo.
    QVERIFY(ConnectInfo && ProxyInfo);
    QCOMPARE(ConnectInfo->AccessType, qint32(kAccessNamedProxy));
    QCOMPARE(ConnectInfo->Proxy, ProxyInfo.get());
    // Address and port are stored together, joined by a colon.
    QCOMPARE(ProxyInfo->Address, QStringLiteral("127.0.0.1:3128"));
    QCOMPARE(ProxyInfo->UserName, QStringLiteral("user"));

    // The page is filled from the record when entered again.
    QCOMPARE(f.page(), QStringLiteral("tabSettings"));
    QVERIFY(f.child<QRadioButton>("rgTypeConnect_2")->isChecked());
    QVERIFY(f.child<QWidget>("gbProxySettings")->isVisible());
    QCOMPARE(f.child<QLineEdit>("edtProxyPort")->text(), QStringLiteral("3128"));

    // Back to a direct connection: the proxy record goes.
    f.child<QRadioButton>("rgTypeConnect_0")->click();
    f.child<QPushButton>("btnAcceptCode")->click();
    QCOMPARE(ConnectInfo->AccessType, qint32(kAccessDirect));
    QVERIFY(!ConnectInfo->Proxy);
    // The connection's proxy pointer is cleared and the ProxyInfo record is released.
    QVERIFY(!ProxyInfo);
}

void WindowWithDatabaseTest::doubleClickOnEmptyList()
{
    Fixture f;
    UiPrompt::Script script;
    // Reopening refreshes the orders query; it is empty because start was never called and no
    // order was opened.
    f.dm->qryOrders.Close();
    f.dm->qryOrders.Open();
    QVERIFY(f.dm->qryOrders.IsEmpty());
    f.window->ShowPage(OrderPage::OrdList);
    // A double-click with no row must neither open an order nor change page, so CurrentOrderID
    // stays 0.
    f.window->DBGridEh1DblClick();
    QCOMPARE(f.page(), QStringLiteral("tabOrdList"));
    QVERIFY(script.boxes.isEmpty());
    QCOMPARE(f.dm->CurrentOrderID, 0);
}

namespace {

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
public:
    // count_ is a reference, so the counted int must outlive this filter.
    EventCounter(QObject* watched, QEvent::Type type, int& count) : type_(type), count_(count)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_) ++count_;
        // Returning false passes every event on to the widget; the filter only counts.
        return false;
    }

private:
    QEvent::Type type_;
    int& count_;
};

// A modem pool that is always busy. While it dials, `whileDialling` plays the user.
struct BusyDialler : Dialler {
    std::function<void()> whileDialling;
    int dials = 0;
    // Each call hands out a distinct nonzero handle, runs the user hook inside the dial, then
    // reports kRasLineBusy so the window tries again.
    int Dial(const QString&, const QString&, const QString&, quintptr& connection) override
    {
        ++dials;
        connection = quintptr(dials);
        if (whileDialling) whileDialling();
        return kRasLineBusy;
    }
    // Nothing to hang up: no line was ever held.
    void HangUp(quintptr) override {}
};

}  // namespace

void WindowWithDatabaseTest::breakButtonsStopTheDialling_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("dials");
    // With no press, the window gives up after four busy attempts.
    QTest::newRow("nothing pressed: four attempts") << QString() << 4;
    // A break during the first attempt stops any further dialling, so there is one dial.
    QTest::newRow("btnRasConBreak during attempt 1") << "btnRasConBreak" << 1;
    QTest::newRow("btnConBreak during attempt 1") << "btnConBreak" << 1;
}

void WindowWithDatabaseTest::breakButtonsStopTheDialling()
{
    QFETCH(QString, press);
    QFETCH(int, dials);
    Fixture f;
    // Enabling RAS in the settings makes the receive go through the dialler set below.
    f.exec(QStringLiteral("UPDATE TBLSETTINGS SET RASENABLED = 1"));
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();
    // The window takes ownership through UseDialler; the raw pointer is kept for the checks after
    // the receive.
    auto owned = std::make_unique<BusyDialler>();
    BusyDialler* dialler = owned.get();
    f.window->UseDialler(std::move(owned),
                         TDialAccount{{QStringLiteral("1111111"), QStringLiteral("2222222")},
                                      QStringLiteral("tarvel_dialup1"),
                                      EncodeAccessCode(1, "dialpass")});
    auto* rasBreak = f.child<QToolButton>("btnRasConBreak");
    auto* conBreak = f.child<QToolButton>("btnConBreak");
    // The dial break button stays hidden until dialling starts.
    QVERIFY(!rasBreak->isVisible());
    QList<bool> shownWhileDialling;
    // While the receive runs the cursor says so, and a click on the log is dropped.
    auto* logPanel = f.child<QPlainTextEdit>("memInfo");
    int clicksOnLog = 0;
    // Counts presses on the log's viewport, where a plain text edit receives its mouse events.
    EventCounter counter(logPanel->viewport(), QEvent::MouseButtonPress, clicksOnLog);
    bool busyCursor = true;
    // Runs inside each Dial, so it sees the window in the middle of a receive: it records the
    // cursor, clicks the log, records the break button's visibility and presses a break if the row
    // asks for one.
    dialler->whileDialling = [&] {
        busyCursor = busyCursor && QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::mouseClick(logPanel->viewport(), Qt::LeftButton);
        shownWhileDialling.append(rasBreak->isVisible());
        if (press == QLatin1String("btnRasConBreak"))
            QTest::mouseClick(rasBreak, Qt::LeftButton);
        else if (press == QLatin1String("btnConBreak"))
            emit conBreak->clicked();  // created hidden: the press reaches its handler all the same
    };

    f.child<QToolButton>("btnOrdEditReceive")->click();

    QCOMPARE(dialler->dials, dials);
    // One true per dial: the break button was shown during every attempt.
    QCOMPARE(shownWhileDialling, QList<bool>(dials, true));
    QVERIFY(busyCursor);
    // The log got no press while dialling; the click after the receive arrives, making the count
    // 1.
    QCOMPARE(clicksOnLog, 0);
    // The override cursor is removed once the receive ends.
    QVERIFY(!QApplication::overrideCursor());
    QTest::mouseClick(logPanel->viewport(), Qt::LeftButton);
    QCOMPARE(clicksOnLog, 1);
    QVERIFY(!rasBreak->isVisible());
    const QString log = f.child<QPlainTextEdit>("memInfo")->toPlainText();
    // One busy-line entry is logged per attempt: four with no press, one with a break.
    QCOMPARE(log.count(QStringLiteral("ОШИБКА МОДЕМА: Линия занята")), dials);
    QVERIFY2(log.contains(QStringLiteral("Не удалось установить соединение по модему")), qPrintable(log));
    QVERIFY(script.texts().contains(QStringLiteral("Прием данных прерван из-за ошибки")));
    QCOMPARE(f.window->ModemLinkState().FRasResult, qint32(kRasLineBusy));
}

namespace {

// The simulator publishing one new program file; ORVIK_SERVER points at it while it lives.
class PublishedFile {
public:
    // Writes the bytes as tool.dat, has orvik-distributor generate a server root that publishes
    // them as a program update, starts the tool serving that root, and reads its first output line
    // to learn the address.
    explicit PublishedFile(const QByteArray& bytes)
    {
        QFile f(source_.path() + QStringLiteral("/tool.dat"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        const QString tool = testsupport::binDir() + QStringLiteral("/orvik-distributor");
        QProcess::execute(
            tool, {QStringLiteral("generate"), QStringLiteral("--out"), root_.path(),
                   QStringLiteral("--positions"), QStringLiteral("10"), QStringLiteral("--layout"),
                   QStringLiteral("23"), QStringLiteral("--update-date"), QStringLiteral("01.02.2027"),
                   QStringLiteral("--update-file"), f.fileName()});
        server_.start(tool, {QStringLiteral("serve"), QStringLiteral("--root"), root_.path()});
        server_.waitForStarted();
        // Reads until the server has printed a whole line or a wait of 5 s passes with no output.
        while (!server_.canReadLine() && server_.waitForReadyRead(5000)) {
        }
        // Strips the leading "listening on " so that ORVIK_SERVER holds only what follows it.
        qputenv("ORVIK_SERVER", QString::fromUtf8(server_.readLine())
                                    .trimmed()
                                    .mid(QStringLiteral("listening on ").size())
                                    .toUtf8());
    }
    ~PublishedFile()
    {
        // Unset before the server stops, so nothing started afterwards is pointed at a stopped
        // server.
        qunsetenv("ORVIK_SERVER");
        server_.terminate();
        server_.waitForFinished(5000);
    }

private:
    QTemporaryDir source_, root_;
    QProcess server_;
};

}  // namespace

// The window's receive finds a new program file: the update window fetches it, the box says the
// program restarts, `renew` is started from the program folder for this process, and the
// window closes without asking.
void WindowWithDatabaseTest::receiveFindsAProgramUpdate()
{
    Fixture f;
    // A price list is present, so start goes straight to the order page with no question.
    f.priceList(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    PublishedFile published("tool v2");
    // An updater that only says how it was started.
    const QString renew = f.home.file(QStringLiteral("renew"));
    {
        QFile script(renew);
        script.open(QIODevice::WriteOnly);
        // $PWD shows which folder renew was started in; the slash after it matches the expected
        // text.
        script.write("#!/bin/sh\necho \"$PWD/ $@\" > renew-started.txt\n");
    }
    // Made executable so the window can start it.
    QFile::setPermissions(renew, QFile::permissions(renew) | QFile::ExeOwner);
    UiPrompt::Script script;
    f.start();

    f.child<QToolButton>("btnOrdEditReceive")->click();

    QVERIFY2(script.texts().contains(
                 QStringLiteral("Чтобы обновления вступили в силу, будет выполнен перезапуск программы.")),
             qPrintable(script.texts().join(QLatin1Char('|'))));
    QVERIFY(f.window->CloseWithoutAsking);
    QVERIFY(!f.window->isVisible());
    // updates.txt maps the Windows-style path under In to the file name, with a CRLF line end.
    QCOMPARE(f.home.read(QStringLiteral("In/updates.txt")), QByteArray("\"In\\tool.dat\"=\"tool.dat\"\r\n"));
    QCOMPARE(f.home.read(QStringLiteral("In/tool.dat")), QByteArray("tool v2"));
    // QTRY waits because renew runs as a separate process, possibly after the window has already
    // closed.
    QTRY_VERIFY(QFile::exists(f.home.file(QStringLiteral("renew-started.txt"))));
    // Expected: the program folder's canonical path, the update list, this process id to wait for,
    // and the program to restart.
    QTRY_COMPARE(QString::fromUtf8(f.home.read(QStringLiteral("renew-started.txt"))).trimmed(),
                 QStringLiteral("%1 In/updates.txt --wait-pid %2 --restart orvikclient")
                     .arg(QFileInfo(f.home.path()).canonicalFilePath() + QLatin1Char('/'))
                     .arg(QCoreApplication::applicationPid()));
}

namespace {

// What the modal print preview showed while it was open.
struct PreviewSeen {
    QString docName;
    // -1 means the preview widget was not found.
    int pages = -1;
};

// Presses `button`, waits for the modal print preview, runs `inside` on it and closes it.
PreviewSeen pressAndClosePreview(QAbstractButton* button,
                                 const std::function<void(QPrintPreviewDialog&)>& inside = {})
{
    // The timer is started before the click because the preview is modal: click returns only after
    // the poll rejects the dialog, and the timer keeps firing inside the dialog's event loop.
    PreviewSeen seen;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!preview) {
            // 500 ticks at 20 ms give up after about ten seconds.
            if (++ticks > 500) poll.stop();  // no preview came: the caller's checks fail
            return;
        }
        poll.stop();
        seen.docName = preview->printer()->docName();
        if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) seen.pages = pages->pageCount();
        if (inside) inside(*preview);
        preview->reject();
    });
    poll.start(20);
    button->click();
    return seen;
}

}  // namespace

void WindowWithDatabaseTest::printButtonsOpenThePreview()
{
    Fixture f;
    f.priceList(QDateTime(QDate(2011, 3, 15), QTime(9, 30)));
    testsupport::ClockOverride clock(QDateTime(QDate(2011, 3, 15), QTime(10, 0)));
    // A sent order, older than the one the window opens.
    f.exec(QStringLiteral(
        "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
        "ISFULLPRICE) VALUES (77, '2011-03-01', 'НЗ', 1, 0, 0, 1, 1)"));
    // Gives order 77 three units of every price-list position at 12.5.
    f.exec(
        QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                       "SELECT 77, INVITEMID, 3, 12.5 FROM TBLINVITEMS"));
    UiPrompt::Script script;
    f.start();
    const int open = f.dm->CurrentOrderID;
    QVERIFY(open > 0 && open != 77);
    QCOMPARE(f.page(), QStringLiteral("tabOrdEdit"));

    // The order page prints the open order.
    PreviewSeen seen = pressAndClosePreview(f.child<QToolButton>("btnPrint"));
    // The document name carries the open order's number and the pinned clock's date.
    QCOMPARE(seen.docName, QStringLiteral("Заказ № %1 от 15.03.2011г.").arg(open));
    QCOMPARE(seen.pages, 1);

    // The list page prints the selected order, sent as it is; the preview exports a PDF.
    f.child<QToolButton>("ToolButton9")->click();
    QCOMPARE(f.page(), QStringLiteral("tabOrdList"));
    // Locate makes order 77 the current row, which the list page prints.
    QVERIFY(f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), 77));
    const QString pdf = f.home.file(QStringLiteral("order77.pdf"));
    // The scripted save dialog answers with this path.
    script.saveFiles = QStringList{pdf};
    seen = pressAndClosePreview(f.child<QToolButton>("ToolButton22"), [](QPrintPreviewDialog& preview) {
        auto* exportPdf = preview.findChild<QAction*>(QStringLiteral("actExportPdf"));
        QVERIFY(exportPdf);
        QCOMPARE(exportPdf->text(), QStringLiteral("Экспорт в PDF"));
        exportPdf->trigger();
    });
    QCOMPARE(seen.docName, QStringLiteral("Заказ № 77 от 01.03.2011г."));
    QCOMPARE(seen.pages, 1);
    // Exactly one filter was offered to the save dialog: PDF.
    QCOMPARE(script.saveFilters, QStringList{QStringLiteral("Файлы PDF (*.pdf)")});
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The written file starts with the PDF header.
    QVERIFY(file.read(5) == "%PDF-");
    QCOMPARE(f.page(), QStringLiteral("tabOrdList"));
    QVERIFY(script.boxes.isEmpty());
}

// An order whose send began and never reached its sent mark may be at the distributor already:
// the order list says so, and only for that order.
void WindowWithDatabaseTest::orderListShowsAnUnfinishedSend()
{
    Fixture f;
    f.priceList(QDateTime(QDate(2011, 3, 15), QTime(9, 30)));
    testsupport::ClockOverride clock(QDateTime(QDate(2011, 3, 15), QTime(10, 0)));
    struct Row {
        int id;
        int issent;
        bool mark;
        const char* status;
    };
    // Order 12 is unsent but has a sending record with a digest and a start time, so it reads as
    // possibly sent; 13 has neither, and 11 is marked sent.
    const Row rows[] = {
        {11, 1, false, "Отправлен"},
        {12, 0, true, "Возможно, отправлен"},
        {13, 0, false, "Не отправлен"},
    };
    for (const Row& r : rows) {
        f.exec(
            QStringLiteral("INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, "
                           "ISSENT, ISFULLPRICE) VALUES (%1, '2011-03-14', '%1', 1, 0, 0, %2, 1)")
                .arg(r.id)
                .arg(r.issent));
        if (r.mark)
            f.exec(QStringLiteral("INSERT INTO TBLORDERSENDING (ORDERID, PACKAGEDIGEST, SENDSTARTED) "
                                  "VALUES (%1, '0123456789abcdef0123456789abcdef', '2011-03-14 17:05:00')")
                       .arg(r.id));
    }
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();
    f.child<QToolButton>("ToolButton9")->click();
    QCOMPARE(f.page(), QStringLiteral("tabOrdList"));
    GridModel* model = f.window->ordersModel;
    // The status text is read from the ISSENT column; -1 would mean the model lacks it.
    const int status = model->columnOf(QStringLiteral("ISSENT"));
    QVERIFY(status >= 0);
    for (const Row& r : rows) {
        int found = -1;
        // Scans every row because the row order is not fixed here; the last match wins.
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->fieldValue(row, QStringLiteral("ORDERID")).toInt() == r.id) found = row;
        QVERIFY2(found >= 0, qPrintable(QString::number(r.id)));
        QCOMPARE(model->data(model->index(found, status)).toString(), QString::fromUtf8(r.status));
    }
}
