/*
 * Splits a script into statements and runs them on the shared transaction. Split scans one
 * character at a time and copies quoted text and comments whole, so a terminator inside them does
 * not end a statement; a SET TERM directive changes the terminator for the rest of the scan. Run
 * skips the SET lines it ignores, turns COMMIT into a retaining commit, asks the optional
 * predicate whether a statement is already done, and commits after each DDL statement. Split is
 * static, and its terminator lasts only for one call.
 */
#include "database/ScriptRunner.h"

#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QRegularExpression>

namespace {

// Directive statements handled by the runner itself.
const QRegularExpression& setTermPattern()
{
    // Matched against the simplified statement, so any run of whitespace between the words still
    // matches; capture 1 is the new terminator, for example "^".
    static const QRegularExpression re(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isIgnoredSet(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

bool isCommit(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

// Removes comments at the start so the directive checks see the keyword first.
QString leadingCommentsRemoved(QString s)
{
    for (;;) {
        s = s.trimmed();
        if (s.startsWith(QLatin1String("--"))) {
            const qsizetype nl = s.indexOf(QLatin1Char('\n'));
            s = nl < 0 ? QString() : s.mid(nl + 1);
        } else if (s.startsWith(QLatin1String("/*"))) {
            const qsizetype end = s.indexOf(QLatin1String("*/"));
            s = end < 0 ? QString() : s.mid(end + 2);
        } else {
            return s;
        }
    }
}

}  // namespace

QStringList ScriptRunner::Split(const QString& script)
{
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    // Called at each terminator and once at the end of the script. A piece made only of whitespace
    // or comments produces no statement, and a SET TERM piece only changes the terminator.
    auto flush = [&] {
        const QString statement = leadingCommentsRemoved(current);
        current.clear();
        if (statement.isEmpty()) return;
        const auto m = setTermPattern().match(statement.simplified());
        if (m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        statements << statement;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        // An unclosed quote runs to the end of the script, because mid clamps to the string's
        // length.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && script[j] != c) ++j;  // a doubled quote simply closes and reopens
            current += script.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            qsizetype j = script.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            current += script.mid(i, j - i);
            // j - 1 makes the loop's ++i land on the newline, which is then copied as an ordinary
            // character.
            i = j - 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            qsizetype j = script.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            current += script.mid(i, j - i);
            i = j - 1;
        } else if (QStringView(script).mid(i).startsWith(terminator)) {
            flush();
            i += terminator.size() - 1;
        } else {
            current += c;
        }
    }
    // Text after the last terminator still becomes a statement, so a script need not end with one.
    flush();
    return statements;
}

void ScriptRunner::Run(const QString& script)
{
    for (const QString& statement : Split(script)) {
        if (isIgnoredSet(statement)) continue;
        if (isCommit(statement)) {
            transaction_.CommitRetaining();
            continue;
        }
        // Consulted only after the SET and COMMIT checks, so the predicate never sees directives.
        if (alreadyDone_ && alreadyDone_(statement)) continue;
        // Procedure bodies use ":name" for their own variables: no parameter parsing here.
        fb::Statement sql(transaction_, statement, fb::Statement::RawText);
        sql.Prepare();
        sql.Execute();
        // Without this commit, later statements in the same script would not see the new metadata.
        if (sql.IsDdl()) transaction_.CommitRetaining();
    }
}
