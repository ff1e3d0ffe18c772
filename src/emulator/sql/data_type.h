#pragma once

#include <optional>
#include <string>

namespace vesk::emu {

// Oracle's built-in column types as the instance keeps them. INTEGER is NUMBER
// with scale 0 (as in Oracle), FLOAT keeps its binary precision in `precision`.
enum class OraType
{
    Varchar2,
    Char,
    Number,
    Float,
    Date,
    Long,
    Clob,
    Blob,
    Raw,
    Rowid
};

// A column or expression type: VARCHAR2(20), NUMBER(10,2), NUMBER, DATE, ...
struct DataType
{
    OraType type = OraType::Varchar2;
    std::optional<int> length;    // VARCHAR2, CHAR, RAW: maximum length in bytes
    std::optional<int> precision; // NUMBER(p[,s]), FLOAT(p)
    std::optional<int> scale;     // NUMBER(p,s); 0 for INTEGER

    // Oracle's type name as the dictionary spells it ("VARCHAR2", "NUMBER", "DATE").
    std::string name() const;
    // DATA_LENGTH as the dictionary shows it: 22 for NUMBER/FLOAT, 7 for DATE, the
    // declared length for VARCHAR2/CHAR/RAW, 4000 for an unbounded text expression.
    int dataLength() const;
    bool isText() const
    {
        return type == OraType::Varchar2 || type == OraType::Char || type == OraType::Long ||
               type == OraType::Clob || type == OraType::Rowid;
    }
    bool isNumeric() const { return type == OraType::Number || type == OraType::Float; }
    bool operator==(const DataType&) const = default;
};

} // namespace vesk::emu
