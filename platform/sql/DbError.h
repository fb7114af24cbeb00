#pragma once

#include <QString>

namespace platform {

// The last error of a connection. number is 0 only when there was none; description never holds a password.
struct DbError
{
    // Numbers of the failures the data layer finds itself (ADO's own numbers for the same failures).
    enum Number : int {
        None = 0,
        InvalidArgument = 3001,     // a statement, name or value the layer refuses
        NoCurrentRecord = 3021,     // read or write past the end of a recordset
        ItemNotFound = 3265,        // a table, column or field that is not there
        ObjectClosed = 3704,        // no open connection
        ProviderNotFound = 3706,    // a connection text without a known provider
        ConnectionLost = 3709,      // the engine no longer answers on this connection
        RowChanged = -2147217864,   // the row was changed by someone else since it was read
        Busy = -2147217871,         // another session held what the statement needed past busyTimeoutMs
        Unspecified = -2147467259,  // an engine failure that came without a number of its own
    };

    int number = None;
    QString description;
    QString nativeCode;          // the engine's own code: SQLite result code, PostgreSQL SQLSTATE
    bool connectionLost = false; // the connection itself is gone (server restarted, file unreadable): reopen it

    bool isError() const { return number != None; }
};

} // namespace platform
