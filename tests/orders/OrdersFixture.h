#pragma once

#include "TestSupport.h"
#include "database/datMain.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderUi.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace orderstest {

// Price rows of the small catalogue every test database starts with (INVITEMID, what matters).
enum Item : int {
    Analgin = 101,  // АНАЛЬГИН табл. №10, Фармстандарт, 10.00, stock 100, expires 15.03.2011
    Aspirin = 102,  // АСПИРИН табл. №10, Байер, 12.346, stock 5, vital drug, no expiry date
    Bromhexin = 103,      // БРОМГЕКСИН сироп, stock 0 + extra 20: only in the full price list
    AnalginShort = 104,   // АНАЛЬГИН short shelf life, 8.00, stock 10
    Validol = 105,        // ВАЛИДОЛ, 12.344, stock 3 + extra 7
    AnalginShort2 = 106,  // АНАЛЬГИН short shelf life, 7.50, stock 4
};

// A window that records what the order rules asked of it.
class RecordingOrderUi : public OrderUi {
public:
    void AddLogLine(const QString& line) override { log << line; }
    void AppendToLastLogLine(const QString& text) override
    {
        if (log.isEmpty()) log << QString();
        log.last() += text;
    }
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override
    {
        boxes << testsupport::RecordingUi::Box{text, caption, buttons, icon};
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    void ShowPage(OrderPage page) override { pages << page; }
    void CloseOrderViews() override { ++closedViews; }
    void SetPriceTypeRadio(int fullPrice) override { radio = fullPrice; }
    void EnablePriceTypeRadio(bool enabled) override { radioEnabled = enabled; }
    void ResetPriceFilters() override { ++filtersReset; }
    void ShowMaker(int makerId) override { maker = makerId; }
    void EnableDescription(bool enabled) override { descriptionEnabled = enabled; }
    void ShowViewToggle(const QString& caption, int imageIndex, bool enabled) override
    {
        toggleCaption = caption;
        toggleImage = imageIndex;
        toggleEnabled = enabled;
    }
    void ShowChangesPanels(ChangesReason reason) override { changes << reason; }
    void PressReceive() override { ++receives; }
    void PressSettings() override { ++settings; }
    void StartSendSession() override { ++sendSessions; }
    void ClearLog() override { log.clear(); }
    void EnableConSend(bool enabled) override { conSend = enabled; }
    void EnableConClose(bool enabled) override { conClose = enabled; }

    OrderPage page() const { return pages.isEmpty() ? OrderPage::Main : pages.last(); }
    QStringList boxTexts() const
    {
        QStringList t;
        for (const auto& b : boxes) t << b.text;
        return t;
    }

    QStringList log;
    QList<testsupport::RecordingUi::Box> boxes;
    QList<int> answers;
    int defaultAnswer = mbNo;
    QList<OrderPage> pages;
    QList<ChangesReason> changes;
    int closedViews = 0, filtersReset = 0, receives = 0, settings = 0, sendSessions = 0;
    int radio = -1, maker = -1, toggleImage = -1;
    bool radioEnabled = true, descriptionEnabled = true, toggleEnabled = true, conSend = true,
         conClose = true;
    QString toggleCaption;
};

// A program folder with a fresh copy of the test database (small catalogue, no orders, price-list
// date 05.12.2010 10:00, access code filled in), the data module on it, and the order rules.
class OrdersFixture {
public:
    OrdersFixture();
    ~OrdersFixture();

    testsupport::TempProgramFolder home;
    std::unique_ptr<testsupport::ClockOverride> clock;
    std::unique_ptr<TdmlMain> dm;
    RecordingOrderUi ui;
    std::unique_ptr<OrderItemRules> rules;
    std::unique_ptr<OrderLifecycle> lifecycle;

    // Runs a statement in the program's transaction and commits retaining.
    void exec(const QString& sql);
    // Rows as another connection sees them: only what was committed.
    QList<QVariantList> committed(const QString& sql);
    QVariant committedValue(const QString& sql);

    // An order written directly (id from the generator); items as (INVITEMID, count, price).
    int addOrder(int isSent, int isFullPrice, const QList<std::tuple<int, int, double>>& items,
                 const QString& description = QString(), const QDate& date = QDate(2010, 12, 1));
    // Moves the cursor of qryOImLst onto a price row (the price view must show it).
    void selectRow(int invItemId);
    // Closes the data module so that another process may open the database.
    void releaseDatabase();
};

// Today as the tests see it.
QDateTime testNow();

// A real-size buying history: 30,000 positions (ids 1000 ... 30999, drugs of the same ids, price
// 100 + i mod 50, stock 1 + i mod 90) and 300 sent orders with the ids 1 ... 300 over the twelve
// weeks up to `lastDay`, order j dated bulkDaysAgo(j) days before it and holding 30 positions,
// bulkItem(j, k) with 1 + (j + k) mod 4 packs. The order id generator continues above them.
constexpr int kBulkFirst = 1000;
constexpr int kBulkOrders = 300;
inline int bulkDaysAgo(int j)
{
    return 84 - (j - 1) * 84 / kBulkOrders;  // order 1 twelve weeks ago, order 300 the day before
}
inline int bulkItem(int j, int k)
{
    return kBulkFirst + (j * 97 + k * 991) % 30000;
}
void addBulkHistory(OrdersFixture& f, const QDate& lastDay);

}  // namespace orderstest
