#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The updater's journal, "renew.journal" in the program folder. It exists only while the
// updater puts new files into place, and lists every target with whether an old file stood
// there. While the updater runs it holds the journal locked; a journal that nobody holds is
// what an updater that was stopped half-way left behind, and is undone: each replaced file is
// put back from its ".back", each file that was new is removed. So the program folder holds
// either the old files or the new ones, never a mix. This file uses QtCore only: the updater
// compiles it too.

inline constexpr const char* kRenewJournalName = "renew.journal";
inline constexpr const char* kBackupSuffix = ".back";
inline constexpr const char* kStagedSuffix = ".renew-new";

struct RenewJournalEntry {
    QString target;  // relative to the program folder, "/" between parts
    bool replaced;   // an old file stood there (it is kept as target + ".back")
};

class RenewJournal {
public:
    explicit RenewJournal(const QString& programFolder);
    ~RenewJournal();
    RenewJournal(const RenewJournal&) = delete;
    RenewJournal& operator=(const RenewJournal&) = delete;

    // Writes the journal to disk (flushed) and keeps it locked. False when it cannot be written.
    bool Begin(const std::vector<RenewJournalEntry>& entries);
    // The installation is complete or undone: the journal goes.
    void Finish();

private:
    QString path_;
    int fd_ = -1;
};

// Undoes an installation a stopped updater left behind (see above). Returns the lines to log
// (empty when there was nothing to undo or another updater holds the journal).
QStringList RecoverInterruptedRenewal(const QString& programFolder);

// Puts the entries back as RecoverInterruptedRenewal does; the updater calls it for its own
// failed installation. Lines to log come back.
QStringList RollBackRenewal(const QString& programFolder, const std::vector<RenewJournalEntry>& entries);
