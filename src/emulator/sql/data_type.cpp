#include "emulator/sql/data_type.h"

namespace vesk::emu {

std::string DataType::name() const
{
    switch (type) {
    case OraType::Varchar2:
        return "VARCHAR2";
    case OraType::Char:
        return "CHAR";
    case OraType::Number:
        return "NUMBER";
    case OraType::Float:
        return "FLOAT";
    case OraType::Date:
        return "DATE";
    case OraType::Long:
        return "LONG";
    case OraType::Clob:
        return "CLOB";
    case OraType::Blob:
        return "BLOB";
    case OraType::Raw:
        return "RAW";
    case OraType::Rowid:
        return "ROWID";
    }
    return "VARCHAR2";
}

int DataType::dataLength() const
{
    switch (type) {
    case OraType::Number:
    case OraType::Float:
        return 22;
    case OraType::Date:
        return 7;
    case OraType::Rowid:
        return 10;
    case OraType::Long:
    case OraType::Clob:
    case OraType::Blob:
        return length.value_or(4000);
    case OraType::Varchar2:
    case OraType::Char:
    case OraType::Raw:
        return length.value_or(4000);
    }
    return 4000;
}

} // namespace vesk::emu
