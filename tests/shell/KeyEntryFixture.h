#pragma once

#include "TestSupport.h"
#include "database/datMain.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderUi.h"
#include "shell/OrderPageKeys.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class DatasetModel;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableView;
class QWidget;

namespace keyentrytest {

// Price rows of the test catalogue (INVITEMID).
enum Item : int {
    Yolkin = 201,   // ЁЛКИН БАЛЬЗАМ фл., first in the list (Ё sorts before А in the database)
    Analgin = 202,  // АНАЛЬГИН табл., stock 500
    Analgin2 = 203,    // АНАЛЬГИН табл. from another maker
    Aspirin = 204,     // АСПИРИН табл., stock 5
    Validol = 205,     // ВАЛИДОЛ табл., VAT 0
    FirstFiller = 301  // ПРЕПАРАТ 001 ... ПРЕПАРАТ 080, VAT 18
};

// The order page as the window lays it out, small: a page control with the order page (search
// box, filter and maker boxes, price grid, comment) and another page; the data module on a copy
// of the test database with a new order open, the item rules, and the key preview installed.
class KeyEntryFixture {
public:
    KeyEntryFixture();
    ~KeyEntryFixture();

    testsupport::TempProgramFolder home;
    std::unique_ptr<testsupport::ClockOverride> clock;
    std::unique_ptr<TdmlMain> dm;
    std::unique_ptr<OrderUi> ui;
    std::unique_ptr<OrderItemRules> rules;
    std::unique_ptr<OrderLifecycle> lifecycle;

    std::unique_ptr<QWidget> window;
    QTabWidget* pages = nullptr;
    QWidget* orderPage = nullptr;
    QWidget* otherPage = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* filter = nullptr;
    QComboBox* makers = nullptr;
    QTableView* grid = nullptr;
    QLineEdit* comment = nullptr;
    QLineEdit* otherEdit = nullptr;
    DatasetModel* model = nullptr;
    std::unique_ptr<OrderPageKeys> keys;
    int beeps = 0;
    QStringList errors;
    int orderId = 0;

    // Shows the window, makes it active and gives the grid the focus.
    bool show();
    Query& lst() { return dm->qryOImLst; }
    int current();  // INVITEMID at the price cursor
    QVariant count();
    int rowOf(int invItem);
    int firstRowTitled(const QString& prefix);
    void select(int invItem);  // as the grid moves its cursor
    // What another connection sees: only what was committed.
    QVariant stored(int invItem);
    int addSentOrder(const QList<std::pair<int, int>>& items);  // (INVITEMID, quantity)

    // Characters typed into the focused widget one by one (Cyrillic cannot go through keyClicks).
    static void type(const QString& text);
    static void key(Qt::Key key);

private:
    int cursorListener_ = 0;
};

// Creates the template database of the catalogue once per run.
QString TemplateDatabase();

}  // namespace keyentrytest
