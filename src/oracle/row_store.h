#pragma once

// Compact storage of fetched rows, private to src/oracle. Each row is one
// byte record in a shared arena (a tag byte per column, integers and dates as
// variable-length numbers, texts as length + bytes), so a row costs little more
// than its data; the grid model decodes cells on demand.

#include "oracle/db_value.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vesk::oracle::detail {

enum class RowStatus : uint8_t
{
    Unchanged,
    Modified,
    Inserted
};

class RowStore
{
public:
    struct Cell
    {
        DbValue::Kind kind = DbValue::Kind::Null;
        int64_t integer = 0; // Integer; Date as seconds since 0001-01-01
        double real = 0;
        std::string_view bytes; // Text, Blob, and a Date the store could not parse
        bool isNull() const { return kind == DbValue::Kind::Null; }
    };

    explicit RowStore(int columnCount) : columns_(columnCount) {}

    int columnCount() const { return columns_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    void append(const std::vector<DbValue>& row);
    void append(const std::vector<CellView>& row);
    // Returns the new row's id; `id` 0 gives a fresh one.
    uint32_t insert(int at, const std::vector<DbValue>& row, RowStatus status, uint32_t id = 0);
    void replace(int at, const std::vector<DbValue>& row);
    void remove(int at);

    Cell cell(int row, int column) const;
    DbValue value(int row, int column) const;
    std::vector<DbValue> values(int row) const;

    // A stable id of a row for bookmarks; -1 from indexOfId when it is gone.
    uint32_t id(int row) const
    {
        return ids_.empty() ? static_cast<uint32_t>(row) + 1 : ids_[static_cast<size_t>(row)];
    }
    int indexOfId(uint32_t id) const;

    RowStatus status(int row) const
    {
        return status_.empty() ? RowStatus::Unchanged : status_[static_cast<size_t>(row)];
    }
    void setStatus(int row, RowStatus s);

    // Bytes held: arena blocks, row index and row states.
    size_t memoryBytes() const;

private:
    const char* encode(const std::vector<DbValue>& row);
    const char* encode(const std::vector<CellView>& row);
    char* reserve(size_t bytes);

    int columns_;
    struct FreeBlock
    {
        void operator()(char* p) const;
    };
    std::vector<std::unique_ptr<char, FreeBlock>> blocks_;
    size_t nextBlockSize_ = 64 * 1024;
    size_t blockBytes_ = 0; // total of the blocks
    char* free_ = nullptr;
    size_t freeLeft_ = 0;
    std::vector<const char*> rows_;
    // Fetched rows are all unchanged and numbered in order, so ids and states
    // are kept only once an edit, insert or removal makes them differ: until
    // then both vectors are empty (a row's id is its index + 1).
    void keepIdsAndStates();
    std::vector<RowStatus> status_;
    std::vector<uint32_t> ids_;
    uint32_t nextId_ = 1;
    std::string scratch_;
    std::vector<CellView> views_;
    // The last date text encoded and its seconds: a column's dates repeat
    // often, and reading the text costs more than comparing it.
    struct DateMemo
    {
        char text[24] = {};
        size_t size = 0;
        int64_t seconds = 0;
    };
    DateMemo lastDate_;
    char* putCell(char* out, const CellView& v);
};

} // namespace vesk::oracle::detail
