/*
 * Runs the orvik command-line program as a child process on the fixture's home folder and checks
 * its output lines, exit codes and error texts. orvik() releases the fixture's database first,
 * then starts the binary with --home and waits up to a minute. The tests expect 0 on success, 1
 * for a refused command and 2 for a usage error. Send tests store an encoded client code, release
 * the database, start DistributorProcess simulators (some with a --fault option) and point orvik
 * at them with --server, then check the uploads and the orders listing.
 */
#include "DistributorProcess.h"
#include "OrdersFixture.h"

#include "archive/uZipFiles.h"
#include "common/AccessCode.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace orderstest;

namespace {

// code stays -1 when the process does not finish in time, so a check on it fails.
struct CliRun {
    int code = -1;
    QString out, err;
};

// The command line runs in its own process: the test holds no connection to the database meanwhile.
class OrderCliTest : public ::testing::Test {
protected:
    CliRun orvik(const QStringList& args)
    {
        f.releaseDatabase();
        QProcess p;
        p.start(testsupport::binDir() + QStringLiteral("/orvik"),
                QStringList{QStringLiteral("--home"), f.home.path()} + args);
        CliRun r;
        // After a 60-second wait with no exit, the run comes back with code -1 and empty output.
        if (!p.waitForFinished(60000)) return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    void reopen() { f.dm = std::make_unique<TdmlMain>(); }

    OrdersFixture f;
};

TEST_F(OrderCliTest, OrdersAreListedNewestFirst)
{
    // Worked: the listing columns are id, date, the two flags, sum, comment and a last column that
    // is empty here. The sums are 3 × 12.35 = 37.05 and 2 × 10.00 = 20.00, and the later date
    // comes first.
    const int a = f.addOrder(1, 0, {{Aspirin, 3, 12.35}}, QStringLiteral("первый"), QDate(2010, 11, 30));
    const int b = f.addOrder(0, 1, {{Analgin, 2, 10.0}}, QString(), QDate(2010, 12, 4));
    const CliRun r = orvik({QStringLiteral("orders")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral("%1\t2010-12-04\t0\t1\t20.00\t\t\n%2\t2010-11-30\t1\t0\t37.05\tпервый\t\n")
                  .arg(b)
                  .arg(a));
}

TEST_F(OrderCliTest, OpenAndSetQuantities)
{
    const int sent = f.addOrder(1, 1, {{Analgin, 1, 10.0}});
    // Nothing unsent exists, so "open 0" creates an order; "open -1" then returns that same empty
    // order.
    CliRun r = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("0")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const int opened = r.out.trimmed().toInt();
    EXPECT_GT(opened, sent);  // nothing unsent: a new order
    r = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
    EXPECT_EQ(r.out.trimmed().toInt(), opened);  // still empty: reused

    // Asking for 9 against a stock of 5 stores 5 at 12.35 and prints the stock warning on stderr,
    // yet the exit code is still 0.
    r = orvik({QStringLiteral("order"), QStringLiteral("set"), QString::number(opened),
               QString::number(Aspirin), QStringLiteral("9")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("5\t12.35\n"));
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Нет такого количества препарата на складе!"));

    r = orvik({QStringLiteral("order"), QStringLiteral("set"), QString::number(opened),
               QString::number(Analgin), QStringLiteral("2")});
    EXPECT_EQ(r.out, QStringLiteral("2\t10.00\n"));
    r = orvik({QStringLiteral("order"), QStringLiteral("set"), QString::number(opened),
               QString::number(Aspirin), QStringLiteral("0")});
    // A quantity of 0 removes the item; it prints 0 and 0.00 and is journalled as "deleted" with
    // the old count of 5.
    EXPECT_EQ(r.out, QStringLiteral("0\t0.00\n"));
    // The journal of those writes, the time aside.
    r = orvik({QStringLiteral("order"), QStringLiteral("history"), QString::number(opened)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Header plus three entries. Each time column is checked against the format and then cut off,
    // since it changes from run to run.
    QStringList history = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(history.size(), 4) << r.out.toStdString();
    EXPECT_EQ(history.takeFirst(), QStringLiteral("time\tstation\tcause\tinvitemid\ttitle\tmaker\told_count\t"
                                                  "new_count\told_price\tnew_price"));
    for (QString& line : history) {
        EXPECT_TRUE(QDateTime::fromString(line.section(QLatin1Char('\t'), 0, 0),
                                          QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                        .isValid());
        line = line.section(QLatin1Char('\t'), 1);
    }
    const QString station = TdmlMain::WorkstationName();
    EXPECT_EQ(
        history,
        (QStringList{station + QStringLiteral("\ttyped\t102\tАСПИРИН табл. №10\tБайер\t\t5\t\t12.35"),
                     station + QStringLiteral("\ttyped\t101\tАНАЛЬГИН табл. №10\tФармстандарт\t\t2\t\t10.00"),
                     station + QStringLiteral("\tdeleted\t102\tАСПИРИН табл. №10\tБайер\t5\t\t12.35\t")}));
    r = orvik({QStringLiteral("order"), QStringLiteral("history"), QStringLiteral("999")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Заказ 999 не найден"));

    r = orvik({QStringLiteral("orders")});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("%1\t").arg(opened)));
    // The sum of 20.00 is the 2 Analgin at 10.00 left once Aspirin is removed.
    EXPECT_TRUE(r.out.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("\t20.00\t")));

    struct Bad {
        QStringList args;
        int code;
        QString err;
    };
    // Refused cases: a sent order, an unknown order and an item missing from the price list exit
    // with 1 and a message. A non-numeric item id is a usage error with code 2, whose text is not
    // checked.
    const Bad bad[] = {
        {{QStringLiteral("order"), QStringLiteral("set"), QString::number(sent), QString::number(Analgin),
          QStringLiteral("1")},
         1,
         QStringLiteral("Редактирование отправленных заказов не допускается")},
        {{QStringLiteral("order"), QStringLiteral("set"), QStringLiteral("999"), QString::number(Analgin),
          QStringLiteral("1")},
         1,
         QStringLiteral("Заказ 999 не найден")},
        {{QStringLiteral("order"), QStringLiteral("set"), QString::number(opened), QStringLiteral("777"),
          QStringLiteral("1")},
         1,
         QStringLiteral("Позиция 777 отсутствует в прайс-листе заказа")},
        {{QStringLiteral("order"), QStringLiteral("set"), QString::number(opened), QStringLiteral("x"),
          QStringLiteral("1")},
         2,
         QString()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args.join(' ').toStdString());
        r = orvik(b.args);
        EXPECT_EQ(r.code, b.code);
        if (!b.err.isEmpty()) {
            EXPECT_EQ(r.err.trimmed(), b.err);
        }
    }
}

TEST_F(OrderCliTest, PackWritesThePackageOrRefuses)
{
    const int full = f.addOrder(1, 1, {{Analgin, 1, 10.0}, {Aspirin, 2, 12.35}});
    const int empty = f.addOrder(0, 1, {});
    const QString archive = f.home.file("saved/order.zip");
    QDir().mkpath(f.home.file("saved"));
    CliRun r = orvik({QStringLiteral("pack"), QString::number(full), archive});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QByteArray items;
    // The archive must contain OrderItems.oim, 128 bytes for the two items.
    ASSERT_GE(UnZipFileToBuffer(archive, QStringLiteral("OrderItems.oim"), items), 1);
    EXPECT_EQ(items.size(), 128);
    // Pack writes only to the path given; nothing appears in Out.
    EXPECT_TRUE(QDir(f.home.file("Out")).entryList(QDir::Files).isEmpty());

    r = orvik({QStringLiteral("pack"), QString::number(empty), f.home.file("empty.zip")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("Невозможно сформировать файл т.к. заказ не содержит ниодной позиции"));
}

TEST_F(OrderCliTest, SendMarksTheOrderSentOnlyWhenTheServerTookIt)
{
    // The same customer and key as the simulators' customers.txt line, stored encoded.
    f.exec(
        QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'").arg(EncodeAccessCode(1234, "secret12")));
    const int id = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    const int empty = f.addOrder(0, 1, {});
    // A child started while the database is open inherits the engine's locked file: start the
    // servers with the database closed.
    f.releaseDatabase();
    DistributorProcess server({QStringLiteral("1234:secret12")});
    // This simulator refuses the upload, so the client's error path runs.
    DistributorProcess rejecting({QStringLiteral("1234:secret12")},
                                 {QStringLiteral("--fault"), QStringLiteral("upload-reject")});

    CliRun r =
        orvik({QStringLiteral("--server"), rejecting.address(), QStringLiteral("send"), QString::number(id)});
    // Refused by the server: exit 1 and the order is still listed unsent with its original date.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Отправка заказа не выполнена из-за ошибки"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Сервер не принял POST запрос")));
    r = orvik({QStringLiteral("orders")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1\t2010-12-01\t0\t1\t").arg(id))) << r.out.toStdString();

    r = orvik({QStringLiteral("--server"), server.address(), QStringLiteral("send"), QString::number(empty)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Невозможно отправить пустой заказ"));

    r = orvik({QStringLiteral("--server"), server.address(), QStringLiteral("send"), QString::number(id)});
    // Accepted: one upload stored for customer 1234, and the order is listed sent with today's
    // date.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Заказ успешно загружен на сервер")));
    EXPECT_EQ(server.uploads(QStringLiteral("1234")).size(), 1);
    r = orvik({QStringLiteral("orders")});
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("%1\t%2\t1\t1\t10.00").arg(id).arg(QDate::currentDate().toString(Qt::ISODate))))
        << r.out.toStdString();

    // Once sent, a second send is refused.
    r = orvik({QStringLiteral("--server"), server.address(), QStringLiteral("send"), QString::number(id)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Заказ уже был отправлен"));
}

// Below the minimum order sum the window asks; the command line refuses unless told --force, which
// answers only that question.
TEST_F(OrderCliTest, SendBelowTheMinimumSumNeedsForce)
{
    // The minimum of 150 is well above the order's 20.00.
    f.exec(QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1', MINORDERSUM = 150")
               .arg(EncodeAccessCode(1234, "secret12")));
    const int id = f.addOrder(0, 1, {{Analgin, 2, 10.0}});  // 20,00
    const int empty = f.addOrder(0, 1, {});
    f.releaseDatabase();
    DistributorProcess server({QStringLiteral("1234:secret12")});
    const auto send = [&](const QStringList& extra) {
        return orvik(QStringList{QStringLiteral("--server"), server.address(), QStringLiteral("send")} +
                     extra);
    };

    // --resend does not answer the minimum question: two stderr lines, nothing uploaded, the order
    // still unsent.
    CliRun r = send({QString::number(id), QStringLiteral("--resend")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{
                  QStringLiteral("Сумма заказа меньше минимальной (150,00 р.)"),
                  QStringLiteral("Заказ не отправлен; отправить всё равно: orvik send %1 --force").arg(id)}));
    EXPECT_TRUE(server.uploads(QStringLiteral("1234")).isEmpty());
    r = orvik({QStringLiteral("orders")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1\t2010-12-01\t0\t1\t20.00").arg(id))) << r.out.toStdString();

    // --force answers the minimum only: an empty order is still refused.
    r = send({QStringLiteral("--force"), QString::number(empty)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Невозможно отправить пустой заказ"));

    r = send({QString::number(id), QStringLiteral("--force")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Заказ успешно загружен на сервер")));
    EXPECT_EQ(server.uploads(QStringLiteral("1234")).size(), 1);
    r = orvik({QStringLiteral("orders")});
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("%1\t%2\t1\t1\t20.00").arg(id).arg(QDate::currentDate().toString(Qt::ISODate))))
        << r.out.toStdString();

    // Without an order id the usage line is printed with code 2.
    r = orvik({QStringLiteral("send")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(
        r.err.trimmed(),
        QStringLiteral("usage: orvik [--home DIR] [--server HOST:PORT] send ORDERID [--resend] [--force]"));
}

// The server stores the upload and the client is killed (SIGKILL) before the answer comes: the
// order is not marked sent, but the next send does not deliver a second copy unasked.
TEST_F(OrderCliTest, KilledSendIsNotRepeatedUnasked)
{
    f.exec(
        QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'").arg(EncodeAccessCode(1234, "secret12")));
    const int id = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    f.releaseDatabase();
    // This simulator stores the upload but holds back its answer; the second one behaves normally.
    DistributorProcess holding({QStringLiteral("1234:secret12")},
                               {QStringLiteral("--fault"), QStringLiteral("hold-upload")});
    DistributorProcess server({QStringLiteral("1234:secret12")});

    QProcess send;
    // Started directly rather than through orvik(), so it can be killed while the send is still
    // waiting.
    send.start(testsupport::binDir() + QStringLiteral("/orvik"),
               {QStringLiteral("--home"), f.home.path(), QStringLiteral("--server"), holding.address(),
                QStringLiteral("send"), QString::number(id)});
    ASSERT_TRUE(send.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms until the upload appears, a minute passes or the client exits.
    while (holding.uploads(QStringLiteral("1234")).isEmpty() && waited.elapsed() < 60000 &&
           send.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(holding.uploads(QStringLiteral("1234")).size(), 1) << send.readAllStandardError().toStdString();
    ASSERT_EQ(send.state(), QProcess::Running) << "the client must still wait for the answer";
    send.kill();
    ASSERT_TRUE(send.waitForFinished());

    CliRun r = orvik({QStringLiteral("orders")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Worked: the newest line has 7 columns, the sent flag 0, and an ISO time in the last column
    // where sent and listed orders show nothing. That time is what blocks a plain send below.
    const QStringList line = r.out.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('\t'));
    ASSERT_EQ(line.size(), 7) << r.out.toStdString();
    EXPECT_EQ(line[0].toInt(), id);
    EXPECT_EQ(line[2], QStringLiteral("0"));
    EXPECT_TRUE(QDateTime::fromString(line[6], Qt::ISODate).isValid()) << r.out.toStdString();

    // Without --resend the send is refused with exit 1, the message points to --resend and nothing
    // is uploaded.
    r = orvik({QStringLiteral("--server"), server.address(), QStringLiteral("send"), QString::number(id)});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Заказ №%1, возможно, уже получен поставщиком").arg(id)))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--resend")));
    EXPECT_TRUE(server.uploads(QStringLiteral("1234")).isEmpty());

    // With --resend one copy is delivered; the listing then shows the order sent with the last
    // column empty again.
    r = orvik({QStringLiteral("--server"), server.address(), QStringLiteral("send"), QString::number(id),
               QStringLiteral("--resend")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(server.uploads(QStringLiteral("1234")).size(), 1);
    r = orvik({QStringLiteral("orders")});
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("%1\t%2\t1\t1\t10.00\t\t\n").arg(id).arg(QDate::currentDate().toString(Qt::ISODate))))
        << r.out.toStdString();
}

}  // namespace
