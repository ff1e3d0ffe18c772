#include "oracle/oracle_query.h"

#include "oracle/field_values.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_session.h"
#include "oracle/session_call.h"
#include "oracle/sql_text.h"
#include "oracle/statement_binds.h"

namespace vesk::oracle {

struct TOracleQuery::Row
{
    std::vector<detail::DbValue> values;
    TOracleSession* session = nullptr; // the session the cursor belongs to
};

TOracleQuery::TOracleQuery(QObject* parent) : QObject(parent), row_(std::make_unique<Row>()) {}

TOracleQuery::~TOracleQuery() = default;

void TOracleQuery::setSQLLine(int index, const QString& line)
{
    while (sql_.size() <= index)
        sql_.push_back(QString());
    sql_[index] = line;
}

QString TOracleQuery::SQLText() const
{
    return joinSqlLines(sql_);
}

void TOracleQuery::DeclareVariable(const QString& name, TOracleVariableType type)
{
    variables_.declare(name, type);
}

void TOracleQuery::SetVariable(const QString& name, const QVariant& value)
{
    variables_.set(name, value);
}

QVariant TOracleQuery::GetVariable(const QString& name) const
{
    return variables_.get(name);
}

void TOracleQuery::SetComplexVariable(const QString& name, TOracleQuery* target)
{
    variables_.setCursorTarget(name, target);
}

void TOracleQuery::Execute()
{
    Close();
    rowsProcessed_ = 0;
    errorLine_ = 0;
    errorPosition_ = 0;
    warning_.reset();
    const QString text = SQLText();
    if (debug_) {
        QString preview = text;
        for (int i = 0; i < variables_.count(); ++i)
            preview +=
                QStringLiteral("\r\n:%1 = %2").arg(variables_.at(i).name, variables_.at(i).value.toString());
        emit debugPreview(preview);
    }
    try {
        detail::SessionCall call(session_);
        std::vector<detail::Bind> binds = detail::buildBinds(text, variables_);
        std::unique_ptr<detail::BackendCursor> cursor = call.backend().execute(text.toStdString(), binds);
        detail::readBackBinds(binds, variables_);
        rowsProcessed_ = cursor->rowsProcessed();
        warning_ = cursor->warning();
        if (cursor->isQuery()) {
            cursor_ = std::move(cursor);
            row_->session = session_;
            fetchRow();
        }
    } catch (const EOracleError& e) {
        errorLine_ = e.ErrorLine();
        errorPosition_ = e.ErrorPosition();
        Close();
        throw;
    }
}

void TOracleQuery::attachCursor(std::shared_ptr<detail::BackendCursor> cursor)
{
    Close();
    cursor_ = std::move(cursor);
    // The cursor lives on the executing statement's session; this query may have none.
    row_->session = session_;
    eof_ = false;
    if (row_->session) {
        fetchRow();
    } else {
        std::vector<detail::DbValue> values;
        eof_ = !cursor_->fetch(values);
        if (!eof_)
            detail::trimTrailingBlanks(values, cursor_->columns());
        row_->values = std::move(values);
        rowsProcessed_ = eof_ ? 0 : 1;
    }
}

void TOracleQuery::fetchRow()
{
    detail::SessionCall call(row_->session);
    eof_ = !cursor_->fetch(row_->values);
    if (eof_) {
        row_->values.clear();
        return;
    }
    detail::trimTrailingBlanks(row_->values, cursor_->columns());
    rowsProcessed_ = cursor_->rowsProcessed();
}

void TOracleQuery::Next()
{
    if (!cursor_ || eof_)
        return;
    if (row_->session) {
        fetchRow();
    } else {
        eof_ = !cursor_->fetch(row_->values);
        if (!eof_) {
            detail::trimTrailingBlanks(row_->values, cursor_->columns());
            ++rowsProcessed_;
        }
    }
}

void TOracleQuery::Close()
{
    cursor_.reset();
    row_->values.clear();
    eof_ = true;
}

int TOracleQuery::FieldCount() const
{
    return cursor_ ? static_cast<int>(cursor_->columns().size()) : 0;
}

QString TOracleQuery::FieldName(int index) const
{
    return cursor_ ? cursor_->columns().at(static_cast<size_t>(index)).name : QString();
}

TFieldType TOracleQuery::FieldType(int index) const
{
    return cursor_ ? detail::fieldTypeOf(cursor_->columns().at(static_cast<size_t>(index)).kind)
                   : TFieldType::String;
}

int TOracleQuery::FieldIndex(const QString& name) const
{
    if (!cursor_)
        return -1;
    const auto& cols = cursor_->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int TOracleQuery::requireField(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EOracleError(0, QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

const detail::DbValue& TOracleQuery::cell(int index) const
{
    static const detail::DbValue null;
    if (eof_ || index < 0 || index >= static_cast<int>(row_->values.size()))
        return null;
    return row_->values[static_cast<size_t>(index)];
}

QVariant TOracleQuery::Field(int index) const
{
    return detail::toVariant(cell(index));
}

QVariant TOracleQuery::Field(const QString& name) const
{
    return Field(requireField(name));
}

bool TOracleQuery::FieldIsNull(const QString& name) const
{
    return cell(requireField(name)).isNull();
}

QString TOracleQuery::FieldAsString(const QString& name) const
{
    const QString nls = session_ ? session_->NlsDateFormat() : QStringLiteral("DD.MM.YYYY");
    return detail::valueAsString(cell(requireField(name)), nls);
}

qint64 TOracleQuery::FieldAsInteger(const QString& name) const
{
    return detail::valueAsInteger(cell(requireField(name)));
}

double TOracleQuery::FieldAsFloat(const QString& name) const
{
    return detail::valueAsFloat(cell(requireField(name)));
}

QDateTime TOracleQuery::FieldAsDate(const QString& name) const
{
    return detail::valueAsDate(cell(requireField(name)));
}

bool TOracleQuery::FieldAsBoolean(const QString& name) const
{
    return detail::valueAsBoolean(cell(requireField(name)));
}

} // namespace vesk::oracle
