#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <stdexcept>

// The distributor simulator on a free loopback port, serving a temporary folder; stopped on destruction.
class DistributorProcess {
public:
    explicit DistributorProcess(const QStringList& customers, const QStringList& extraArgs = {})
    {
        if (!root_.isValid()) throw std::runtime_error("no temporary folder for the simulator");
        QFile file(root_.path() + QStringLiteral("/customers.txt"));
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write customers.txt");
        for (const QString& c : customers) file.write(c.toUtf8() + '\n');
        file.close();
        QDir(root_.path()).mkpath(QStringLiteral("ORVIK/DATA/COMMON"));

        process_.setProgram(testsupport::binDir() + QStringLiteral("/orvik-distributor"));
        process_.setArguments(QStringList{QStringLiteral("serve"), QStringLiteral("--root"), root_.path(),
                                          QStringLiteral("--port"), QStringLiteral("0")} +
                              extraArgs);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) throw std::runtime_error("the simulator did not start");
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(5000)) throw std::runtime_error("the simulator gave no port");
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        const QString prefix = QStringLiteral("listening on ");
        if (!line.startsWith(prefix))
            throw std::runtime_error("unexpected first line of the simulator: " + line.toStdString());
        address_ = line.mid(prefix.size());
    }

    ~DistributorProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
    }

    QString address() const { return address_; }  // "127.0.0.1:PORT"
    QString root() const { return root_.path() + QLatin1Char('/'); }

    // Uploads the simulator accepted for a customer.
    QStringList uploads(const QString& httpId) const
    {
        return QDir(root() + QStringLiteral("uploads/") + httpId).entryList(QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir root_;
    QProcess process_;
    QString address_;
};
