/*
 * Wraps an fb::Statement that is created on first use and kept until the SQL text changes.
 * Parameter values are stored by upper-case name in params_, so a statement rebuilt after SetSQL
 * gets back every value whose name it still declares. Open fetches every row into the Dataset's
 * copy. ExecSQL runs any other statement. writeRow turns a cached edit into the matching statement
 * given to SetUpdateSql.
 */
#include "database/Query.h"

#include "common/OrvikError.h"
#include "database/fb/FbDatabase.h"

Query::Query(fb::Transaction& transaction, QString name, QString sql)
    : transaction_(transaction), name_(std::move(name)), sql_(std::move(sql))
{
}

Query::~Query() = default;

fb::Statement& Query::statement()
{
    if (!statement_) {
        statement_ = std::make_unique<fb::Statement>(transaction_, sql_);
        // A fresh statement is given the remembered values of the names it declares; values for
        // names it lacks stay stored but unbound.
        for (const QString& name : statement_->ParamNames()) {
            const auto it = params_.find(name.toUpper());
            if (it != params_.end()) statement_->SetParam(name, it->second);
        }
    }
    return *statement_;
}

void Query::SetSQL(const QString& sql)
{
    // Closing first releases the old text's rows and cursor. The statement is then dropped rather
    // than prepared again, so its next use builds it from the new text.
    Close();
    statement_.reset();
    sql_ = sql;
}

void Query::Prepare()
{
    statement().Prepare();
}

void Query::Unprepare()
{
    if (statement_) statement_->Unprepare();
}

bool Query::Prepared() const
{
    return statement_ && statement_->Prepared();
}

QStringList Query::ParamNames() const
{
    // Before a statement exists, names come from parsing the text, so asking never creates one.
    return statement_ ? statement_->ParamNames() : fb::parseNamedParams(sql_).names;
}

int Query::ParamCount() const
{
    // Counts places, not names: "A = :X OR B = :X" gives 2.
    return int(fb::parseNamedParams(sql_).written.size());
}

QString Query::ParamNameAt(int place) const
{
    return fb::parseNamedParams(sql_).written.value(place);
}

bool Query::HasParam(const QString& name) const
{
    return statement_ ? statement_->HasParam(name)
                      : fb::parseNamedParams(sql_).positions.contains(name.toUpper());
}

void Query::SetParam(const QString& name, const QVariant& value)
{
    fb::Statement& s = statement();
    // The value is bound before it is stored, so an unknown name throws and is not remembered.
    s.SetParam(name, value);  // throws for a name the statement does not have
    params_[name.toUpper()] = value;
}

QVariant Query::Param(const QString& name) const
{
    const auto it = params_.find(name.toUpper());
    return it == params_.end() ? QVariant() : it->second;
}

void Query::Open()
{
    // An open query is left as it is; Refresh is the way to run it again.
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    fb::Statement& s = statement();
    s.Prepare();
    QList<FieldDef> defs;
    for (const fb::Column& c : s.Columns()) {
        FieldDef def;
        def.name = c.name;
        def.kind = c.kind;
        def.size = c.size;
        defs << def;
    }
    QList<QVariantList> rows = s.FetchAll(calculatedFieldCount());
    setData(defs, std::move(rows));
    if (AfterOpen) AfterOpen(*this);
    if (AfterScroll) AfterScroll(*this);
}

void Query::Close()
{
    Dataset::Close();
    if (statement_) statement_->CloseCursor();
}

void Query::Refresh()
{
    // The row is read before Close; a row other than 0 is moved to only when the new result has
    // rows.
    const int row = Row();
    Close();
    Open();
    if (row > 0 && RecordCount() > 0) MoveTo(row);
}

QVariantList Query::ExecSQL()
{
    fb::Statement& s = statement();
    s.Prepare();
    if (s.IsSelect()) {
        // A selectable procedure run for its effect: fetch its rows and keep the first.
        const QList<QVariantList> rows = s.FetchAll();
        return rows.isEmpty() ? QVariantList() : rows.first();
    }
    return s.Execute();
}

void Query::SetUpdateSql(const UpdateSql& sql)
{
    updateSql_ = sql;
    hasUpdateSql_ = true;
}

UpdateAction Query::writeRow(UpdateKind kind)
{
    // Fails when no update SQL was set, or when this kind's text is empty, before anything is
    // written.
    if (!hasUpdateSql_) throw OrvikError(QStringLiteral("Запрос %1 не может сохранять изменения").arg(name_));
    const QString& text = kind == UpdateKind::Modify   ? updateSql_.modifySql
                          : kind == UpdateKind::Insert ? updateSql_.insertSql
                                                       : updateSql_.deleteSql;
    if (text.isEmpty()) throw OrvikError(QStringLiteral("Запрос %1 не может сохранять изменения").arg(name_));
    fb::Statement write(transaction_, text);
    for (const QString& name : write.ParamNames()) {
        // For example, ":OLD_PRICE" takes the PRICE field's value before the change and ":PRICE"
        // its current value.
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        const QString fieldName = old ? name.mid(4) : name;
        // A parameter that names no field throws before the statement runs.
        if (FieldIndex(fieldName) < 0)
            throw OrvikError(QStringLiteral("Поле '%1' не найдено").arg(fieldName));
        const Field field = FieldByName(fieldName);
        write.SetParam(name, old ? field.OldValue() : field.Value());
    }
    write.Execute();
    return UpdateAction::Applied;
}

QString Query::Plan()
{
    return statement().Plan();
}
