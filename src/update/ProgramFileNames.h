#pragma once

#include <QString>

// Names of program files as the update descriptor and the installation list give them: a
// folder relative to the program folder ("\" or "/" between the parts) and a bare file name.
// Both the program and the updater judge them by these rules, so that nothing an update
// names can reach outside the program folder. This file uses QtCore only: the updater
// compiles it too.

// A relative name made of plain parts: not empty, no leading separator, no drive ("C:"), no
// part that is empty, "." or "..", no control character. Either separator is allowed.
bool IsSafeRelativeName(const QString& name);

// A bare file name: a safe relative name of one part (no separator at all).
bool IsSafeFileName(const QString& name);

// The name with every backslash turned into "/".
QString SlashedName(const QString& name);
