#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One line of In/updates.txt: "In\<package>"="<Path><FileName>".
struct ListedPackage {
    QString package;  // bare name in In/
    QString target;   // relative to the program folder, "/" between parts
};

using RenewLog = std::function<void(const QString&)>;

// Reads the list (cp1251, CR LF or LF). False, with the reason logged, when a line is not of
// that form or names anything outside the program folder; nothing is installed then.
bool ReadUpdateList(const QString& listFile, std::vector<ListedPackage>& packages, const RenewLog& log);

// Installs every package over its target, all or nothing: each new file is first written beside
// its target, then the targets are replaced one by one under the journal, the old files kept as
// "*.back"; any failure puts every replaced file back. A zip package (name ending exactly in
// ".zip") gives its member of the target's file name, any other package is the file itself.
// A replaced file keeps its permission bits. True when every file was installed.
bool InstallPackages(const QString& programFolder, const std::vector<ListedPackage>& packages,
                     const RenewLog& log);
