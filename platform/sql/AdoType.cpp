/*
 * Sorts ADO type numbers into groups by fixed lists, without any state. A number outside a list,
 * adEmpty included, gives false.
 */
#include "platform/sql/AdoType.h"

namespace platform::ado {

bool isSupported(int type)
{
    switch (type) {
    case adSmallInt: case adInteger: case adSingle: case adDouble: case adCurrency: case adDate:
    case adBoolean: case adUnsignedTinyInt: case adBigInt: case adGUID: case adBinary: case adChar:
    case adWChar: case adNumeric: case adDBTimeStamp: case adVarChar: case adLongVarChar:
    case adVarWChar: case adLongVarWChar: case adVarBinary: case adLongVarBinary:
        return true;
    default:
        return false;
    }
}

bool isText(int type)
{
    switch (type) {
    case adGUID: case adChar: case adWChar: case adVarChar: case adLongVarChar: case adVarWChar:
    case adLongVarWChar:
        return true;
    default:
        return false;
    }
}

// Covers fixed and variable binary types as well as text. The groups do not coincide: adGUID is
// text for isText but has no size here, and the long types have none either.
bool hasSize(int type)
{
    return type == adChar || type == adWChar || type == adVarChar || type == adVarWChar
        || type == adBinary || type == adVarBinary;
}

bool isDate(int type)
{
    return type == adDate || type == adDBTimeStamp;
}

bool isBinary(int type)
{
    return type == adBinary || type == adVarBinary || type == adLongVarBinary;
}

} // namespace platform::ado
