#pragma once

#include <QString>

// The engine's root as the packaged program folder carries it (lib/firebird): the machine's
// engine plugin, character sets and messages with the program's own firebird.conf and
// plugins.conf, which is what a pharmacy's program runs with. Copied into `dir`, which is
// returned; exits the benchmark when a file cannot be copied.
QString PackagedEngineRoot(const QString& dir);

// Makes this process load the engine from `root` (PackagedEngineRoot) when it first opens a
// database; call before any database work.
void UsePackagedEngine(const QString& root);

// The machine's pace at this moment, for figures that must not move with it: a plain prepared
// check-then-insert loop of `lines` lines into a fresh database at `file` (created, filled in
// one transaction with synchronous writes on, committed, dropped). Milliseconds of wall time.
double PlainInsertLoopMs(const QString& file, int lines);
