#pragma once

#include "update/UpdateDescriptor.h"

#include <QString>
#include <QStringList>

struct OperationUi;
struct THttpConnectInfo;
struct UpdateWindow;

// Names the update uses inside the program folder.
inline constexpr const char* kUpdaterName = "renew";           // the external updater
inline constexpr const char* kUpdateListName = "updates.txt";  // in In/
inline constexpr const char* kDescriptorArchive = "UpdateInfo2.zip";
inline constexpr const char* kDescriptorMember = "UpdateInfo2.xml";
inline constexpr const char* kDescriptorRemotePath = "ORVIK/DATA/COMMON/UpdateInfo2.zip";

// The update check: compares the published stamp with the stored one, digests the listed
// program files, downloads the packages of those that differ into In/, checks each against its
// published digest, replaces the updater at once and writes In/updates.txt for the rest.
// Every failure raises OrvikError with its message; the outcome is left in UpdateFound(),
// NewDate() and NewTime().
class TUpdateManager {
public:
    // `log` (may be null) is the log panel whose last line shows a download of unknown size.
    explicit TUpdateManager(UpdateWindow& window, OperationUi* log = nullptr);

    void SetConnectInfo(const THttpConnectInfo* connectInfo) { FConnectInfo = connectInfo; }
    // The stamp of the last installed update (day count and time-of-day fraction); -1: not given.
    double FLastDate = -1;
    double FLastTime = -1;

    void RunUpdate();
    // Reads the descriptor's stamp into NewDate()/NewTime(); true when it differs from the last one.
    bool CheckNeedUpdate();
    // HTTPGetFileEx with the connection settings and no credentials; raises with the full text.
    void DownloadFile(const QString& remotePath, const QString& localPath);
    // Replaces the updater from its downloaded package; the old updater stays on any failure.
    void UpdateRenew(const QString& package);

    // Cancel pressed (or the window asked to close): the run ends after the current download.
    void Cancel() { FCancel = true; }

    bool UpdateFound() const { return FUpdateFound; }
    double NewDate() const { return FNewDate; }
    double NewTime() const { return FNewTime; }

private:
    void fetchDescriptor();
    void processEntries();
    // False when the local file already has the published digest.
    bool fetchEntry(const UpdateFileEntry& entry, int index, int count, QStringList& list,
                    QString& updaterPackage);
    void checkPackage(const UpdateFileEntry& entry, const QString& packagePath);
    void saveList(const QStringList& list);

    UpdateWindow& window_;
    OperationUi* log_;
    UpdateDescriptor descriptor_;

    bool FUpdateFound = false;
    const THttpConnectInfo* FConnectInfo = nullptr;
    double FNewDate = 0;
    double FNewTime = 0;
    bool FCancel = false;
};

// One line of In/updates.txt: "In\<package>"="<Path><FileName>".
QString UpdateListLine(const QString& packageName, const QString& relativeName);
// The list as written: lines ending with CR LF, cp1251.
QByteArray UpdateListBytes(const QStringList& lines);
