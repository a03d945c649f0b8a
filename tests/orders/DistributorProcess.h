/*
 * Starts the distributor simulator for a test against a fresh temporary folder. The constructor
 * writes customers.txt with one customer per line, creates ORVIK/DATA/COMMON and then launches
 * testsupport::SimulatorProcess on that folder with the extra arguments. Tests pass address() to
 * the client's --server option and read uploads() to see what the simulator stored.
 */
#pragma once

#include "SimulatorProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

// The distributor simulator on a free loopback port, serving a temporary folder; stopped on destruction.
class DistributorProcess {
public:
    explicit DistributorProcess(const QStringList& customers, const QStringList& extraArgs = {})
    {
        // Any setup failure throws, so the test stops here and does not go on to run against no
        // server.
        if (!root_.isValid()) throw std::runtime_error("no temporary folder for the simulator");
        QFile file(root_.path() + QStringLiteral("/customers.txt"));
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write customers.txt");
        for (const QString& c : customers) file.write(c.toUtf8() + '\n');
        file.close();
        QDir(root_.path()).mkpath(QStringLiteral("ORVIK/DATA/COMMON"));

        // Launched only after customers.txt and the folder exist, since the simulator serves
        // root_.
        process_ = std::make_unique<testsupport::SimulatorProcess>(root_.path(), extraArgs);
        if (!process_->running())
            throw std::runtime_error("the simulator did not come up: " +
                                     process_->startError().toStdString());
    }

    QString address() const { return process_->address(); }  // "127.0.0.1:PORT"
    QString root() const { return root_.path() + QLatin1Char('/'); }

    // Uploads the simulator accepted for a customer.
    QStringList uploads(const QString& httpId) const
    {
        // The list is sorted by name; a customer folder that is missing gives an empty list.
        return QDir(root() + QStringLiteral("uploads/") + httpId).entryList(QDir::Files, QDir::Name);
    }

private:
    // Declared before process_, so it is destroyed after it: the simulator is stopped before its
    // folder goes away.
    QTemporaryDir root_;
    std::unique_ptr<testsupport::SimulatorProcess> process_;
};
