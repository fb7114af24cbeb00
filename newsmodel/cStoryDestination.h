#pragma once

#include <QDateTime>

// One destination of a story: plain stored values. A new record holds 0, 0 and the zero date.
class cStoryDestination
{
public:
    cStoryDestination();

    // The destination's number in the destinations tree.
    qint16 DestinationItemNumber() const { return m_destinationItemNumber; }
    void SetDestinationItemNumber(qint16 DestinationItemNumber) { m_destinationItemNumber = DestinationItemNumber; }
    qint32 Status() const { return m_status; }
    void SetStatus(qint32 Status) { m_status = Status; }
    QDateTime DateSent() const { return m_dateSent; }
    void SetDateSent(const QDateTime &DateSent) { m_dateSent = DateSent; }

private:
    qint16 m_destinationItemNumber = 0;
    qint32 m_status = 0;
    QDateTime m_dateSent;
};
