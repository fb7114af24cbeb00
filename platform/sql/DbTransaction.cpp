/*
 * Ties a transaction to a C++ scope, with m_active telling whether a rollback is still owed when
 * the scope ends. The connection is held by reference and must outlive it.
 */
#include "platform/sql/DbTransaction.h"

#include "platform/sql/DbConnection.h"

namespace platform {

DbTransaction::DbTransaction(DbConnection &connection)
    : m_connection(connection), m_active(connection.beginTransaction())
{
}

DbTransaction::~DbTransaction()
{
    if (m_active) {
        // The failure that ended the scope early is the one worth keeping.
        const DbError error = m_connection.lastError();
        m_connection.rollbackTransaction();
        if (error.isError())
            m_connection.setError(error);
    }
}

bool DbTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before the commit, so a failed commit is not followed by the destructor's rollback.
    m_active = false;
    return m_connection.commitTransaction();
}

bool DbTransaction::rollback()
{
    if (!m_active)
        return false;
    m_active = false;
    return m_connection.rollbackTransaction();
}

} // namespace platform
