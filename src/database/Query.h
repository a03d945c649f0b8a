#pragma once

#include "database/Dataset.h"
#include "database/fb/FbStatement.h"

#include <memory>

namespace fb {
class Transaction;
}

// A named statement of a data module. As a select it is a Dataset (Open fetches the rows
// into the client-side copy); as any other statement it is run with ExecSQL.
// Parameters are bound by name without regard to case and keep their values between runs.
class Query : public Dataset {
public:
    Query(fb::Transaction& transaction, QString name, QString sql);
    ~Query() override;

    const QString& Name() const { return name_; }
    const QString& SQL() const { return sql_; }
    void SetSQL(const QString& sql);

    void Prepare();
    void Unprepare();
    bool Prepared() const;

    QStringList ParamNames() const;  // distinct names, in order of first use
    // The parameter places in statement order (a name used twice has two places).
    int ParamCount() const;
    QString ParamNameAt(int place) const;
    bool HasParam(const QString& name) const;
    void SetParam(const QString& name, const QVariant& value);
    QVariant Param(const QString& name) const;

    void Open();
    void Close() override;
    // Re-runs the select and keeps the cursor on the same row number where possible.
    void Refresh();
    // Runs a statement without rows; an executed procedure's output values come back.
    QVariantList ExecSQL();

    // Statements that write a cached change of this query, with ":FIELD" for the row's new
    // values and ":OLD_FIELD" for the values before the change. Empty: that kind is not
    // written (and fails, so nothing is silently lost).
    struct UpdateSql {
        QString modifySql, insertSql, deleteSql;
    };
    void SetUpdateSql(const UpdateSql& sql);

    fb::Transaction& transaction() { return transaction_; }

    // The engine's plan of the statement (prepares it when needed).
    QString Plan();

protected:
    UpdateAction writeRow(UpdateKind kind) override;

private:
    fb::Statement& statement();

    fb::Transaction& transaction_;
    QString name_;
    QString sql_;
    std::unique_ptr<fb::Statement> statement_;
    std::map<QString, QVariant> params_;  // by upper-case name, kept across SQL changes
    UpdateSql updateSql_;
    bool hasUpdateSql_ = false;
};
