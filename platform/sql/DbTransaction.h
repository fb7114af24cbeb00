#pragma once

namespace platform {

class DbConnection;

// A transaction for the span of a scope: begun when made, rolled back when it goes unless committed.
class DbTransaction
{
public:
    explicit DbTransaction(DbConnection &connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    // False when the transaction could not begin (the reason is the connection's last error).
    bool isActive() const { return m_active; }
    bool commit();
    bool rollback();

private:
    DbConnection &m_connection;
    bool m_active = false;
};

} // namespace platform
