#pragma once

#include "database/datMain.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/ReceiveUi.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace reception_test {

// The window as the receive operation sees it: the log, the boxes, the caption and the buttons.
class RecordingReceiveUi : public ReceiveUi {
public:
    void AddLogLine(const QString& line) override { log.append(line); }
    void AppendToLastLogLine(const QString& text) override
    {
        if (log.isEmpty())
            log.append(text);
        else
            log.last() += text;
    }
    int Ask(const QString& text, const QString& caption, int, MsgIcon icon) override
    {
        boxes.append({text, caption, icon});
        return mbOK;
    }
    void ProcessMessages() override { ++processed; }
    void ShowDownloadProgress(const QString& text) override { progress.append(text); }
    void ClearLog() override { log.clear(); }
    void EnableConReceive(bool on) override { conReceive = on; }
    void EnableConClose(bool on) override { conClose = on; }
    void EnableRasConBreak(bool on) override { rasConBreak = on; }
    void SetCaption(const QString& text) override { caption = text; }
    void CloseForRenewal() override { closedForRenewal = true; }
    void ReopenCurrentOrder() override { ++orderReopened; }

    struct Box {
        QString text, caption;
        MsgIcon icon;
    };
    QStringList log;
    QList<Box> boxes;
    QStringList progress;
    QString caption;
    int processed = 0;
    bool conReceive = true, conClose = true, rasConBreak = false, closedForRenewal = false;
    int orderReopened = 0;
};

// A fresh version-14 database in a temporary program folder, opened as the program opens it.
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes and opens the data module again: what survives is what was committed.
    void reopen();
    // Closes it (another process, such as the orvik program, may then open the file).
    void closeDatabase();

    QVariant scalar(const QString& sql);
    QList<QVariantList> rows(const QString& sql);
    void exec(const QString& sql);  // and commit retaining

    QString archivePath(const QString& name = QStringLiteral("data2.zip")) const;
    // Writes a zip archive with the given members (name, bytes) into In/ and returns its path.
    QString writeArchive(const std::vector<std::pair<QString, QByteArray>>& members,
                         const QString& name = QStringLiteral("data2.zip"));

    testsupport::TempProgramFolder home;
    std::unique_ptr<TdmlMain> dm;
    std::unique_ptr<DataModuleReceptionDb> db;
    RecordingReceiveUi ui;
};

// The three reference lists for a small catalogue (cp1251, CR LF).
QByteArray cp1251(const QString& text);

}  // namespace reception_test
