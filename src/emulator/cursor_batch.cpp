#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/statement_cache.h"

#include <algorithm>

// Batch fetching: the path of clients that stream many rows into a buffer.

namespace vesk::emu {

namespace {

Cursor::ValueView columnView(sqlite3_stmt* stmt, int c, bool isDate)
{
    Cursor::ValueView out;
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        out.kind = SqlValue::Kind::Integer;
        out.integer = sqlite3_column_int64(stmt, c);
        break;
    case SQLITE_FLOAT:
        out.kind = SqlValue::Kind::Real;
        out.real = sqlite3_column_double(stmt, c);
        break;
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        out.kind = SqlValue::Kind::Blob;
        out.bytes = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
        break;
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        const auto n = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        if (!p || n == 0)
            break; // Oracle has no empty text
        out.kind = isDate ? SqlValue::Kind::Date : SqlValue::Kind::Text;
        out.bytes = std::string_view(p, n);
        break;
    }
    }
    return out;
}

} // namespace

Cursor::ValueView Cursor::view(size_t column)
{
    if (column >= row_.size())
        throw oraError(1007, "variable not in select list");
    if (loaded_[column] || !stmt_) {
        const SqlValue& v = row_[column];
        return {v.kind, v.integer, v.real, v.text};
    }
    return columnView(stmt_, static_cast<int>(column),
                      statement_->translated.columns[column].type.type == OraType::Date);
}

void Cursor::viewRow(ValueView* out)
{
    if (!stmt_) {
        for (size_t i = 0; i < row_.size(); ++i)
            out[i] = view(i);
        return;
    }
    const auto& columns = statement_->translated.columns;
    for (size_t i = 0; i < row_.size(); ++i)
        out[i] = loaded_[i] ? view(i)
                            : columnView(stmt_, static_cast<int>(i), columns[i].type.type == OraType::Date);
}

size_t Cursor::nextRows(size_t maxRows, const std::function<void(Cursor&)>& onRow)
{
    if (done_ || !stmt_)
        return 0;
    Session::CallScope call(session_);
    size_t n = 0;
    while (n < maxRows) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            ++rowsProcessed_;
            ++n;
            std::fill(loaded_.begin(), loaded_.end(), false);
            onRow(*this);
            continue;
        }
        if (rc == SQLITE_DONE) {
            close();
            break;
        }
        try {
            session_.failStatement(rc, static_cast<int>(StatementKind::Select));
        } catch (...) {
            close();
            throw;
        }
    }
    return n;
}

} // namespace vesk::emu
