/*
 * Tests packing an order into a zip of fixed-size little-endian records, and SendOrder's path from
 * packing through an optional modem dial and the upload to a local distributor process, then to
 * the sent mark. Each OrderSendTest case starts with a two-line order queued by SendOpenOrder and
 * ORVIK_SERVER pointed at the fixture's server. finalError runs SendOrder and turns its OrvikError
 * into the message, so an empty string means success. Modem and dialler doubles count dials and
 * hang-ups, and stored state is read back with the fixture's committed queries.
 */
#include "DistributorProcess.h"
#include "OrdersFixture.h"

#include "archive/uZipFiles.h"
#include "common/AccessCode.h"
#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "orders/OrderPackage.h"
#include "orders/OrderSend.h"
#include "orders/SendTexts.h"
#include "transport/HttpRecords.h"
#include "version.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstring>

using namespace orderstest;

namespace {

// Swaps the eight bytes at offset into host order as an integer, then copies them into a double
// with memcpy instead of casting pointers; the offset is not checked, so cases assert the record
// size before reading.
double readDouble(const QByteArray& bytes, int offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + offset);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A little-endian 32-bit integer at offset; like readDouble it relies on the caller's size checks.
qint32 readInt(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// Plain files in the home's Out folder; cases expect none after packing or sending.
QStringList outFiles(const OrdersFixture& f)
{
    return QDir(f.home.file("Out")).entryList(QDir::Files);
}

// A modem that is enabled in the settings: connects or fails with the given code.
class FakeModem : public OrderModem {
public:
    explicit FakeModem(int result) : result_(result) {}
    // Code 0 stands for a connected dial; any other code is kept as the result and leaves the
    // modem disconnected.
    void ModemConnect() override
    {
        ++dials;
        FRasResult = result_;
        FRasConnected = result_ == 0;
    }
    int RasResult() const override { return FRasResult; }
    bool RasConnected() const override { return FRasConnected; }
    void ModemHangUp() override
    {
        ++hangUps;
        FRasConnected = false;
    }
    int dials = 0, hangUps = 0;
    // Starts at -1, so a modem never dialled reports no result and no connection.
    int FRasResult = -1;
    bool FRasConnected = false;

private:
    int result_;
};

// Each case gets a fresh OrdersFixture, so orders added in one case are not seen by the next.
class OrderPackageDbTest : public ::testing::Test {
protected:
    OrdersFixture f;
};

TEST_F(OrderPackageDbTest, PackageOfARealOrder)
{
    // Lines of 3 × 12.35, 2 × 10.0 and 1 × 7.5 give the 64.55 total checked at header offset 8.
    const int id = f.addOrder(0, 0, {{Aspirin, 3, 12.35}, {Analgin, 2, 10.0}, {AnalginShort, 1, 7.5}},
                              QStringLiteral("Срочно"), QDate(2010, 11, 20));
    // The package is built from the row under qryOrders' cursor, so the query is opened and moved
    // to the new order first.
    f.dm->qryOrders.Open();
    f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), id);
    const QString archive = f.home.file("order.zip");
    // A path with no extension gets .zip appended, which is why the archive is read from
    // order.zip.
    f.lifecycle->SaveSelectedOrderToFile(f.home.file("order"));

    EXPECT_EQ(f.ui.boxTexts(), QStringList{QStringLiteral("Операция успешно завершена")});
    QByteArray header, items, info;
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("Order.ord"), header), 1);
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("OrderItems.oim"), items), 1);
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("info.dat"), info), 1);
    // One 64-byte header, three 64-byte item records (3 × 64 = 192) and a 20-byte info record of
    // three ints and a double.
    ASSERT_EQ(header.size(), 64);
    ASSERT_EQ(items.size(), 192);
    ASSERT_EQ(info.size(), 20);

    EXPECT_EQ(readInt(header, 4), id);
    EXPECT_NEAR(readDouble(header, 8), 3 * 12.35 + 20 + 7.5, 1e-4);
    EXPECT_DOUBLE_EQ(readDouble(header, 16), 40517.0);  // the day of packing, not the order's date
    EXPECT_EQ(header.mid(24, 7), QByteArray("\x06\xD1\xF0\xEE\xF7\xED\xEE", 7));
    EXPECT_EQ(readInt(header, 56), 0);

    // Items in the order they were written: aspirin first.
    EXPECT_EQ(readInt(items, 8), 2);
    // Further fields of the first item record, which holds the aspirin line.
    EXPECT_EQ(readInt(items, 12), 1);
    EXPECT_EQ(readInt(items, 16), 2);
    EXPECT_DOUBLE_EQ(readDouble(items, 24), 0.0);  // no expiry date
    EXPECT_EQ(readInt(items, 36), 3);
    EXPECT_NEAR(readDouble(items, 40), 12.35, 1e-5);
    // The second record starts at byte 64; its expiry date is stored as a Delphi day number at the
    // same offset 24 as in the first record.
    EXPECT_DOUBLE_EQ(readDouble(items, 64 + 24), DateToDelphi(QDate(2011, 3, 15)));
    // The third record is read here with a 16-bit field at its offset 32, unlike the 32-bit fields
    // above.
    EXPECT_EQ(qFromLittleEndian<qint16>(items.constData() + 128 + 32), 1);

    TPackageInfo version;
    // Parsing the build's own version string keeps the expected numbers in step with the version
    // the package writes.
    ParseProgramVersion(QStringLiteral(ORVIK_VERSION_STRING), version);
    EXPECT_EQ(readInt(info, 0), version.VersionMajor);
    EXPECT_EQ(readInt(info, 4), version.VersionMinor);
    EXPECT_EQ(readInt(info, 8), version.VersionBuild);
    // The packing time adds the clock's time of day as a fraction of a day: 10 hours is 10/24.
    EXPECT_DOUBLE_EQ(readDouble(info, 12), 40517.0 + 10.0 / 24);
    EXPECT_TRUE(outFiles(f).isEmpty());

    // "order.ZIP" is not taken as ending in ".zip".
    f.lifecycle->SaveSelectedOrderToFile(f.home.file("order.ZIP"));
    // The extension check is case-sensitive, so order.ZIP still gets .zip appended.
    EXPECT_TRUE(QFile::exists(f.home.file("order.ZIP.zip")));
}

TEST_F(OrderPackageDbTest, RefusesEmptyOrdersAndAMissingPriceListDate)
{
    // An order with no lines for the first refusal, and a one-line order for the missing
    // price-list date.
    const int empty = f.addOrder(0, 1, {});
    const int full = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    f.dm->qryOrders.Open();
    f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), empty);
    try {
        BuildOrderPackage(*f.dm, f.home.file("x.zip"), &f.ui);
        // Reached only when BuildOrderPackage returns without throwing.
        FAIL();
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Невозможно сформировать файл т.к. заказ не содержит ниодной позиции"));
    }
    // With LASTUPDATEDATE zeroed there is no price-list date, so even the non-empty order is
    // refused.
    f.exec(QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = 0"));
    f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), full);
    EXPECT_THROW(BuildOrderPackage(*f.dm, f.home.file("x.zip"), &f.ui), OrvikError);
    // Neither refusal leaves an archive at the target path or in Out.
    EXPECT_FALSE(QFile::exists(f.home.file("x.zip")));
    EXPECT_TRUE(outFiles(f).isEmpty());
}

class OrderSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The only credentials the server is started with, so uploads land in its folder for user
        // 1234.
        AuthInfo = std::make_unique<TAuthInfo>(TAuthInfo{QStringLiteral("1234"), QStringLiteral("secret12")});
        connect.AccessType = kAccessDirect;
        // SendOrder takes the server address from ORVIK_SERVER; TearDown unsets it so later suites
        // do not reach this process.
        qputenv("ORVIK_SERVER", server.address().toUtf8());
        orderId = f.addOrder(0, 1, {{Aspirin, 3, 12.35}, {Analgin, 2, 10.0}});
        f.lifecycle->Quiet = true;
        f.lifecycle->OpenOrder(orderId);
        // Every case starts from a queued order; if queueing fails, the case stops here.
        ASSERT_TRUE(f.lifecycle->SendOpenOrder());
    }
    void TearDown() override
    {
        qunsetenv("ORVIK_SERVER");
        AuthInfo.reset();
    }
    // Runs SendOrder once with the fixture's state and the given modem, returning the error
    // message or an empty string.
    QString finalError(OrderModem& modem)
    {
        try {
            SendOrder(*f.dm, *f.lifecycle, f.ui, modem, connect, AuthInfo.get());
        } catch (const OrvikError& e) {
            return e.message();
        }
        return QString();
    }
    // The order's ISSENT as stored, read with committedValue, so 0 and 1 are checked against the
    // database rather than the window's copy.
    int storedSent()
    {
        return f
            .committedValue(QStringLiteral("SELECT ISSENT FROM TBLORDERS WHERE ORDERID = %1").arg(orderId))
            .toInt();
    }
    // The sending mark of the order as another connection sees it: its time, null when none.
    QVariant storedMark()
    {
        const QList<QVariantList> rows = f.committed(
            QStringLiteral("SELECT SENDSTARTED FROM TBLORDERSENDING WHERE ORDERID = %1").arg(orderId));
        return rows.isEmpty() ? QVariant() : rows[0].value(0);
    }

    // Declared before f, so the server starts before the fixture and stops after it is destroyed.
    DistributorProcess server{{QStringLiteral("1234:secret12")}};
    OrdersFixture f;
    THttpConnectInfo connect;
    int orderId = 0;
};

TEST_F(OrderSendTest, SentOrderIsUploadedMarkedAndTheNextOrderOpened)
{
    // A fixed clock makes the order date written on sending predictable.
    f.clock->set(QDateTime(QDate(2010, 12, 6), QTime(8, 30)));
    NoOrderModem modem;
    EXPECT_EQ(finalError(modem), QString());

    ASSERT_EQ(server.uploads(QStringLiteral("1234")).size(), 1);
    const QString uploaded =
        server.root() + QStringLiteral("uploads/1234/") + server.uploads(QStringLiteral("1234"))[0];
    QByteArray header;
    ASSERT_GE(UnZipFileToBuffer(uploaded, QStringLiteral("Order.ord"), header), 1);
    EXPECT_EQ(readInt(header, 4), orderId);

    EXPECT_EQ(storedSent(), 1);
    // The sent order's date becomes the day of sending with the time cut to midnight, not the 8:30
    // of the clock.
    EXPECT_EQ(
        f.committedValue(QStringLiteral("SELECT ORDERDATE FROM TBLORDERS WHERE ORDERID = %1").arg(orderId))
            .toDateTime(),
        QDateTime(QDate(2010, 12, 6), QTime(0, 0)));
    EXPECT_TRUE(outFiles(f).isEmpty());
    EXPECT_EQ(f.ui.log, (QStringList{QStringLiteral("Сформирована шапка накладной"),
                                     QStringLiteral("Сформировано содержимое накладной"),
                                     QStringLiteral("Накладная упакована и готова к отправке"),
                                     QStringLiteral("\r\nУстанавливаем соединение с сервером"),
                                     QStringLiteral("Передаем заказ на сервер"),
                                     QStringLiteral("Заказ успешно загружен на сервер"),
                                     QStringLiteral("Соединение с сервером окончено")}));
    // The first box shown after a successful send is the information box.
    ASSERT_FALSE(f.ui.boxes.isEmpty());
    EXPECT_EQ(f.ui.boxes[0].text, QStringLiteral("Отправка успешно завершена."));
    EXPECT_EQ(f.ui.boxes[0].caption, QStringLiteral("Информация"));
    // No unsent order is left: a new one is open.
    EXPECT_GT(f.dm->CurrentOrderID, orderId);
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
    EXPECT_FALSE(f.ui.conSend);
}

TEST_F(OrderSendTest, RefusedUploadLeavesTheOrderUnsent)
{
    // A second server started with a fault option that refuses uploads; ORVIK_SERVER is redirected
    // to it for this case.
    DistributorProcess rejecting({QStringLiteral("1234:secret12")},
                                 {QStringLiteral("--fault"), QStringLiteral("upload-reject")});
    qputenv("ORVIK_SERVER", rejecting.address().toUtf8());
    NoOrderModem modem;
    EXPECT_EQ(finalError(modem), QStringLiteral("Отправка заказа не выполнена из-за ошибки"));
    EXPECT_EQ(storedSent(), 0);
    EXPECT_TRUE(rejecting.uploads(QStringLiteral("1234")).isEmpty());
    EXPECT_EQ(f.dm->qryOrders.FieldByName(QStringLiteral("ISSENT")).AsInteger(), 0);
    EXPECT_TRUE(f.ui.log.contains(QStringLiteral("\r\nError:\r\nСервер не принял POST запрос")));
    EXPECT_TRUE(outFiles(f).isEmpty());
    EXPECT_TRUE(f.ui.conClose);
    EXPECT_EQ(f.dm->CurrentOrderID, orderId);
    // The server said no: the next send need not ask.
    EXPECT_FALSE(storedMark().isValid());
}

// The server took the order but the sent mark could not be written: the order stays unsent, and
// the sending mark (committed before the upload) makes the next send ask instead of uploading a
// second copy unasked.
TEST_F(OrderSendTest, OrderTheServerMayHaveIsSentAgainOnlyWhenTheClerkSaysSo)
{
    f.clock->set(QDateTime(QDate(2010, 12, 6), QTime(8, 30)));
    // This trigger raises on any update setting ISSENT to 1, so the upload succeeds but the sent
    // mark cannot be written.
    f.exec(QStringLiteral("CREATE EXCEPTION E_TEST_NOMARK 'the disk is full'"));
    f.exec(
        QStringLiteral("CREATE TRIGGER T_TEST_NOMARK FOR TBLORDERS ACTIVE BEFORE UPDATE POSITION 9 AS "
                       "BEGIN IF (NEW.ISSENT = 1) THEN EXCEPTION E_TEST_NOMARK; END"));
    NoOrderModem modem;
    EXPECT_EQ(finalError(modem), QStringLiteral("Отправка заказа не выполнена из-за ошибки"));
    EXPECT_EQ(server.uploads(QStringLiteral("1234")).size(), 1);
    EXPECT_EQ(storedSent(), 0);
    EXPECT_EQ(storedMark().toDateTime(), QDateTime(QDate(2010, 12, 6), QTime(8, 30)));
    // The sending mark also stores a 32-character package digest.
    EXPECT_EQ(
        f.committedValue(QStringLiteral("SELECT CHAR_LENGTH(PACKAGEDIGEST) FROM TBLORDERSENDING")).toInt(),
        32);
    // With the trigger gone, the retries below can write the sent mark.
    f.exec(QStringLiteral("DROP TRIGGER T_TEST_NOMARK"));

    const QString question = QStringLiteral(
                                 "Заказ №%1, возможно, уже получен поставщиком ООО \"ТАРВЕЛ компани\": его "
                                 "отправка 06.12.2010 в 08:30 не была завершена.\r\nОтправить ещё раз?")
                                 .arg(orderId);
    struct Case {
        int answer;
        bool sent;
        int uploads;
    };
    // mbNo leaves the one earlier upload and the order unsent; mbYes uploads a second copy and
    // marks the order sent.
    for (const Case& c : {Case{mbNo, false, 1}, Case{mbYes, true, 2}}) {
        SCOPED_TRACE(c.answer);
        f.ui.boxes.clear();
        // The queued answer is what the question box returns to SendOrder.
        f.ui.answers = {c.answer};
        // Each round reopens the order and moves qryOrders to it, as the first send did through
        // SetUp.
        f.lifecycle->OpenOrder(orderId);
        f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), orderId);
        bool result = false;
        EXPECT_NO_THROW(result = SendOrder(*f.dm, *f.lifecycle, f.ui, modem, connect, AuthInfo.get()));
        EXPECT_EQ(result, c.sent);
        ASSERT_FALSE(f.ui.boxes.isEmpty());
        EXPECT_EQ(f.ui.boxes[0].text, question);
        EXPECT_EQ(f.ui.boxes[0].buttons, mbYes | mbNo);
        EXPECT_EQ(server.uploads(QStringLiteral("1234")).size(), c.uploads);
        EXPECT_EQ(storedSent(), c.sent ? 1 : 0);
        // The mark goes only together with the sent mark.
        EXPECT_EQ(storedMark().isValid(), !c.sent);
        if (!c.sent) {
            EXPECT_EQ(f.ui.log, QStringList{QStringLiteral("Отправка отменена")});  // nothing packed
            EXPECT_TRUE(f.ui.conClose);
        }
    }
}

TEST_F(OrderSendTest, ShortAccessCodeStopsBeforeAnythingIsBuilt)
{
    // The spaces around nine digits do not make a valid access code; the send stops with the
    // access-code box before dialling.
    f.exec(QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '  123456789  '"));
    FakeModem modem(0);
    EXPECT_EQ(finalError(modem), QStringLiteral("Формирование файла заказа не выполнено из-за ошибки"));
    ASSERT_EQ(f.ui.boxes.size(), 1);
    EXPECT_EQ(f.ui.boxes[0].text,
              QStringLiteral("Код доступа не заполнен\r\nДля получения кода свяжитесь с Вашим менеджером"));
    EXPECT_EQ(f.ui.boxes[0].caption, QStringLiteral("Ошибка"));
    // No dial means nothing was uploaded and the modem was never used.
    EXPECT_EQ(modem.dials, 0);
    EXPECT_TRUE(server.uploads(QStringLiteral("1234")).isEmpty());
    EXPECT_EQ(storedSent(), 0);
    EXPECT_TRUE(f.ui.conClose);
}

TEST_F(OrderSendTest, FailedDialSendsNothing)
{
    // Any nonzero result makes the dial fail, so nothing is packed or uploaded.
    FakeModem modem(676);
    EXPECT_EQ(finalError(modem), QStringLiteral("Отправка заказа не выполнена из-за ошибки"));
    EXPECT_TRUE(
        f.ui.log.contains(QStringLiteral("\r\nError:\r\nНе удалось установить соединение по модему")));
    EXPECT_TRUE(server.uploads(QStringLiteral("1234")).isEmpty());
    EXPECT_EQ(storedSent(), 0);
    EXPECT_TRUE(outFiles(f).isEmpty());
}

TEST_F(OrderSendTest, DialledSessionsAlwaysHangUp)
{
    FakeModem ok(0);
    EXPECT_EQ(finalError(ok), QString());
    // One hang-up after a successful send.
    EXPECT_EQ(ok.hangUps, 1);
    EXPECT_EQ(storedSent(), 1);

    // A failure after dialling hangs up too: here the server is unknown to the upload.
    orderId = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    f.lifecycle->OpenOrder(orderId);
    ASSERT_TRUE(f.lifecycle->SendOpenOrder());
    // No server account matches user 9999, so the upload fails after the modem has connected; the
    // hang-up is still expected.
    AuthInfo->UserID = QStringLiteral("9999");
    FakeModem failing(0);
    EXPECT_EQ(finalError(failing), QStringLiteral("Отправка заказа не выполнена из-за ошибки"));
    EXPECT_EQ(failing.hangUps, 1);
    EXPECT_EQ(storedSent(), 0);
}

TEST(OrderSendTexts, UploadCodes)
{
    // Codes 3, 5 and 8 have texts of their own; any other code, negative ones included, gets the
    // generic text with the code appended.
    EXPECT_EQ(UploadErrorText(3), QStringLiteral("Сервер не принял POST запрос"));
    EXPECT_EQ(UploadErrorText(5),
              QStringLiteral("Невозможно соединиться с сервером. Нет подключения к интернету или "
                             "проверьте настройки сети"));
    EXPECT_EQ(UploadErrorText(8), QStringLiteral("Прокси сервер не принял пару логин/пароль"));
    EXPECT_EQ(UploadErrorText(-1), QStringLiteral("Ошибка выгрузки заказа. ErrorCode=-1"));
    EXPECT_EQ(UploadErrorText(12), QStringLiteral("Ошибка выгрузки заказа. ErrorCode=12"));
}

}  // namespace

#include "orders/SettingsOrderModem.h"
#include "transport/RASUnit.h"

namespace {

// The modem pool as the dial-up dialogue sees it: every number answers with the same code.
class ScriptedDialler : public Dialler {
public:
    explicit ScriptedDialler(int code) : code_(code) {}
    // Records each number dialled, hands back connection handle 1 and answers with the fixed code.
    int Dial(const QString& number, const QString&, const QString&, quintptr& connection) override
    {
        numbers << number;
        connection = 1;
        return code_;
    }
    void HangUp(quintptr) override { ++hangUps; }
    QStringList numbers;
    int hangUps = 0;

private:
    int code_;
};

TEST_F(OrderSendTest, ModemOfTheSettingsDialsBeforeTheUpload)
{
    // RAS enabled with prefix 9 and RASPULSE 0; the prefix shows up in each dialled number as T9w.
    f.exec(QStringLiteral("UPDATE TBLSETTINGS SET RASENABLED = 1, RASATSCODE = '9', RASPULSE = 0"));
    TDialAccount account;
    account.PhoneNumbers = {QStringLiteral("1111111"), QStringLiteral("2222222")};
    account.UserName = QStringLiteral("orvikdialuser1");
    // The account keeps its password only in scrambled form, as EncodeAccessCode writes it.
    account.ScrambledPassword = EncodeAccessCode(1, "dialpass");

    ScriptedDialler busy(kRasLineBusy);
    TModemLink busyLink(busy, account);
    ModemLinkOrderModem busyModem(busyLink, *f.dm, f.ui);
    EXPECT_EQ(finalError(busyModem), QStringLiteral("Отправка заказа не выполнена из-за ошибки"));
    // On a busy line each number is tried in turn, and the whole list twice, before the send fails
    // with the modem error.
    EXPECT_EQ(busy.numbers, (QStringList{QStringLiteral("T9w1111111"), QStringLiteral("T9w2222222"),
                                         QStringLiteral("T9w1111111"), QStringLiteral("T9w2222222")}));
    EXPECT_TRUE(f.ui.log.contains(QStringLiteral("ОШИБКА МОДЕМА: Линия занята")));
    EXPECT_TRUE(server.uploads(QStringLiteral("1234")).isEmpty());
    EXPECT_EQ(storedSent(), 0);

    // The order is queued again before the second send.
    ASSERT_TRUE(f.lifecycle->SendOpenOrder());
    ScriptedDialler answering(0);
    TModemLink link(answering, account);
    ModemLinkOrderModem modem(link, *f.dm, f.ui);
    EXPECT_EQ(finalError(modem), QString());
    // A dialler that answers at once is called only for the first number.
    EXPECT_EQ(answering.numbers.size(), 1);
    EXPECT_EQ(answering.hangUps, 1);
    // After the hang-up the link reports itself disconnected.
    EXPECT_FALSE(link.FRasConnected);
    EXPECT_EQ(storedSent(), 1);
}

}  // namespace
