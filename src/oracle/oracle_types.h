#pragma once

namespace vesk::oracle {

// The types a variable of a query, data set or package call is declared with.
enum TOracleVariableType
{
    otString,
    otInteger,
    otFloat,
    otDate,
    otLong,
    otCursor
};

// What a field of a result holds, as the grids and the windows tell them apart.
enum class TFieldType
{
    Number,
    String,
    Date,
    Memo, // LONG and CLOB
    Blob, // RAW, LONG RAW and BLOB
    RowId
};

enum class TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsQBE
};

enum class TLockingMode
{
    lmNone,
    lmImmediate
};

enum class TConnectAs
{
    caNormal,
    caSYSDBA
};

} // namespace vesk::oracle
