#pragma once

#include "TestSupport.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <memory>

class TdmlMain;
class TfrmMain;

// A program folder with its own copy of a new database, the data module on it and the main window
// over it. The new database is made once per test run and copied for each window.
struct NewDatabaseWindow {
    NewDatabaseWindow();
    // The same over a copy of another database file (a test's own template).
    explicit NewDatabaseWindow(const QString& databaseTemplate);
    ~NewDatabaseWindow();

    // Shows the window as the layout tests look at it: the first activation, which opens an order
    // and asks for a price list, is not run.
    void showWithoutFirstActivation();
    // Shows the window and lets the first activation open the oldest unsent order, as the clerk
    // finds it.
    void start();

    // One statement of a test's data on the window's connection, committed.
    void exec(const QString& sql);
    // A price list received at `at`: the window opens on it without asking for one.
    void markPriceListReceived(const QDateTime& at);

    testsupport::TempProgramFolder home;
    std::unique_ptr<TdmlMain> dm;
    std::unique_ptr<TfrmMain> window;
};

// The control of that object name; a missing one ends the test run.
template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}
