#include "oracle/row_store.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace vesk::oracle::detail {

namespace {

// Blocks double from 64 KB (small results stay small) up to 4 MB; large
// blocks ask for transparent huge pages, because a grid of a million rows
// otherwise spends much of its fetch time in page faults.
constexpr size_t maxBlockSize = 4 * 1024 * 1024;
constexpr size_t hugePage = 2 * 1024 * 1024;

enum Tag : uint8_t
{
    TagNull,
    TagInteger,
    TagReal,
    TagText,
    TagDate,
    TagDateText,
    TagBlob
};

uint64_t getVarint(const char*& p)
{
    uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<uint8_t>(*p++);
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

uint64_t zigzag(int64_t v)
{
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t unzigzag(uint64_t v)
{
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Reads one cell at p and moves p past it.
RowStore::Cell readCell(const char*& p)
{
    RowStore::Cell c;
    const auto tag = static_cast<uint8_t>(*p++);
    switch (tag) {
    case TagNull:
        break;
    case TagInteger:
        c.kind = DbValue::Kind::Integer;
        c.integer = unzigzag(getVarint(p));
        break;
    case TagReal:
        c.kind = DbValue::Kind::Real;
        std::memcpy(&c.real, p, sizeof(double));
        p += sizeof(double);
        break;
    case TagDate:
        c.kind = DbValue::Kind::Date;
        c.integer = unzigzag(getVarint(p));
        break;
    case TagText:
    case TagDateText:
    case TagBlob: {
        c.kind = tag == TagText   ? DbValue::Kind::Text
                 : tag == TagBlob ? DbValue::Kind::Blob
                                  : DbValue::Kind::Date;
        const auto len = static_cast<size_t>(getVarint(p));
        c.bytes = std::string_view(p, len);
        p += len;
        break;
    }
    }
    return c;
}

} // namespace

void RowStore::FreeBlock::operator()(char* p) const
{
    std::free(p);
}

char* RowStore::reserve(size_t bytes)
{
    if (bytes > freeLeft_) {
        size_t size = nextBlockSize_;
        if (nextBlockSize_ < maxBlockSize)
            nextBlockSize_ *= 2;
        const bool own = bytes > size / 4;
        if (own)
            size = bytes; // a large row gets a block of its own; keep filling the current one
        char* b = nullptr;
        if (size >= hugePage) {
            size = (size + hugePage - 1) / hugePage * hugePage;
            b = static_cast<char*>(std::aligned_alloc(hugePage, size));
            if (b)
                madvise(b, size, MADV_HUGEPAGE);
        } else {
            b = static_cast<char*>(std::malloc(size));
        }
        if (!b)
            throw std::bad_alloc();
        blocks_.emplace_back(b);
        blockBytes_ += size;
        if (own)
            return b;
        free_ = b;
        freeLeft_ = size;
    }
    char* p = free_;
    free_ += bytes;
    freeLeft_ -= bytes;
    return p;
}

namespace {

char* putVarint(char* out, uint64_t v)
{
    while (v >= 0x80) {
        *out++ = static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<char>(v);
    return out;
}

char* putBytes(char* out, Tag tag, std::string_view bytes)
{
    *out++ = static_cast<char>(tag);
    out = putVarint(out, bytes.size());
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

} // namespace

char* RowStore::putCell(char* out, const CellView& v)
{
    switch (v.kind) {
    case DbValue::Kind::Null:
        *out++ = static_cast<char>(TagNull);
        break;
    case DbValue::Kind::Integer:
        *out++ = static_cast<char>(TagInteger);
        out = putVarint(out, zigzag(v.integer));
        break;
    case DbValue::Kind::Real:
        *out++ = static_cast<char>(TagReal);
        std::memcpy(out, &v.real, sizeof(double));
        out += sizeof(double);
        break;
    case DbValue::Kind::Date: {
        std::optional<int64_t> secs;
        if (v.bytes.size() == lastDate_.size &&
            std::memcmp(v.bytes.data(), lastDate_.text, lastDate_.size) == 0) {
            secs = lastDate_.seconds;
        } else if ((secs = dateTextToSeconds(v.bytes)) && v.bytes.size() <= sizeof lastDate_.text) {
            std::memcpy(lastDate_.text, v.bytes.data(), v.bytes.size());
            lastDate_.size = v.bytes.size();
            lastDate_.seconds = *secs;
        }
        if (secs) {
            *out++ = static_cast<char>(TagDate);
            out = putVarint(out, zigzag(*secs));
        } else {
            out = putBytes(out, TagDateText, v.bytes);
        }
        break;
    }
    case DbValue::Kind::Text:
        out = putBytes(out, TagText, v.bytes);
        break;
    case DbValue::Kind::Blob:
        out = putBytes(out, TagBlob, v.bytes);
        break;
    }
    return out;
}

const char* RowStore::encode(const std::vector<DbValue>& row)
{
    views_.resize(row.size());
    for (size_t i = 0; i < row.size(); ++i)
        views_[i] = {row[i].kind, row[i].integer, row[i].real, row[i].text};
    return encode(views_);
}

const char* RowStore::encode(const std::vector<CellView>& row)
{
    // Upper bound first, so the record is written in one pass without growing:
    // straight into the arena when it fits, else through the scratch buffer.
    size_t bound = static_cast<size_t>(columns_);
    for (int i = 0; i < columns_ && i < static_cast<int>(row.size()); ++i)
        bound += 10 + row[static_cast<size_t>(i)].bytes.size();
    const bool direct = bound <= freeLeft_;
    if (!direct && scratch_.size() < bound)
        scratch_.resize(bound);
    char* const start = direct ? free_ : scratch_.data();
    char* out = start;
    for (int i = 0; i < columns_; ++i) {
        if (i >= static_cast<int>(row.size()))
            *out++ = static_cast<char>(TagNull);
        else
            out = putCell(out, row[static_cast<size_t>(i)]);
    }
    const size_t size = static_cast<size_t>(out - start);
    if (direct) {
        free_ += size;
        freeLeft_ -= size;
        return start;
    }
    char* p = reserve(size);
    std::memcpy(p, start, size);
    return p;
}

void RowStore::append(const std::vector<DbValue>& row)
{
    rows_.push_back(encode(row));
    if (!ids_.empty()) {
        status_.push_back(RowStatus::Unchanged);
        ids_.push_back(nextId_);
    }
    ++nextId_;
}

void RowStore::append(const std::vector<CellView>& row)
{
    rows_.push_back(encode(row));
    if (!ids_.empty()) {
        status_.push_back(RowStatus::Unchanged);
        ids_.push_back(nextId_);
    }
    ++nextId_;
}

uint32_t RowStore::insert(int at, const std::vector<DbValue>& row, RowStatus status, uint32_t id)
{
    keepIdsAndStates();
    if (id == 0)
        id = nextId_++;
    rows_.insert(rows_.begin() + at, encode(row));
    status_.insert(status_.begin() + at, status);
    ids_.insert(ids_.begin() + at, id);
    return id;
}

int RowStore::indexOfId(uint32_t id) const
{
    if (ids_.empty())
        return id >= 1 && id <= rows_.size() ? static_cast<int>(id) - 1 : -1;
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

void RowStore::replace(int at, const std::vector<DbValue>& row)
{
    // The old record stays in the arena until the store is dropped; edits are
    // few against the rows fetched.
    rows_[static_cast<size_t>(at)] = encode(row);
}

void RowStore::keepIdsAndStates()
{
    if (!ids_.empty() || rows_.empty())
        return;
    ids_.resize(rows_.size());
    for (size_t i = 0; i < ids_.size(); ++i)
        ids_[i] = static_cast<uint32_t>(i) + 1;
    status_.assign(rows_.size(), RowStatus::Unchanged);
}

void RowStore::setStatus(int row, RowStatus s)
{
    if (status_.empty() && s == RowStatus::Unchanged)
        return;
    keepIdsAndStates();
    status_[static_cast<size_t>(row)] = s;
}

void RowStore::remove(int at)
{
    keepIdsAndStates();
    rows_.erase(rows_.begin() + at);
    status_.erase(status_.begin() + at);
    ids_.erase(ids_.begin() + at);
}

RowStore::Cell RowStore::cell(int row, int column) const
{
    const char* p = rows_[static_cast<size_t>(row)];
    for (int i = 0; i < column; ++i)
        readCell(p);
    return readCell(p);
}

DbValue RowStore::value(int row, int column) const
{
    const Cell c = cell(row, column);
    switch (c.kind) {
    case DbValue::Kind::Null:
        return {};
    case DbValue::Kind::Integer:
        return DbValue::fromInteger(c.integer);
    case DbValue::Kind::Real:
        return DbValue::fromReal(c.real);
    case DbValue::Kind::Date:
        if (!c.bytes.empty() || c.bytes.data() != nullptr)
            return DbValue::fromDate(std::string(c.bytes));
        return DbValue::fromDate(secondsToDateText(c.integer));
    case DbValue::Kind::Text:
        return DbValue::fromText(std::string(c.bytes));
    case DbValue::Kind::Blob:
        return DbValue::fromBlob(std::string(c.bytes));
    }
    return {};
}

std::vector<DbValue> RowStore::values(int row) const
{
    std::vector<DbValue> out;
    out.reserve(static_cast<size_t>(columns_));
    for (int i = 0; i < columns_; ++i)
        out.push_back(value(row, i));
    return out;
}

size_t RowStore::memoryBytes() const
{
    return blockBytes_ + rows_.capacity() * sizeof(const char*) + status_.capacity() * sizeof(RowStatus) +
           ids_.capacity() * sizeof(uint32_t) + blocks_.capacity() * sizeof(std::unique_ptr<char, FreeBlock>);
}

} // namespace vesk::oracle::detail
