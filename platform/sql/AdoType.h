#pragma once

namespace platform::ado {

// The ADO data type numbers that table definitions and the catalog speak in.
enum DataType : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBoolean = 11,
    adUnsignedTinyInt = 17,
    adBigInt = 20,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// True for the types that the data layer can create.
bool isSupported(int type);
// Text types (compared without regard to case); their size is a count of characters.
bool isText(int type);
// Text types whose defined size is kept (the "var" and fixed ones, not the long ones).
bool hasSize(int type);
bool isDate(int type);
bool isBinary(int type);

} // namespace platform::ado
