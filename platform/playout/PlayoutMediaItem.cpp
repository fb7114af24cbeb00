/*
 * Keeps one playout item's values in memory and reports no range errors: an index outside an
 * accessor's range reads as empty or 0, and a write to it is dropped. Length and user name know
 * index 1 only, the extra fields 1 to 3.
 */
#include "platform/playout/PlayoutMediaItem.h"

qint32 PlayoutMediaItem::MediaNumber() const
{
    // toInt fails on text that is no whole number or exceeds 32 bits, so " 1204 " gives 1204 and
    // "12a" gives 0.
    bool ok = false;
    const qint32 number = m_mediaId.trimmed().toInt(&ok);
    return ok ? number : 0;
}

float PlayoutMediaItem::Length(int index) const
{
    return index == 1 && m_audioLength > 0 ? m_audioLength : 0.0f;
}

float PlayoutMediaItem::Duration(int index) const
{
    return Length(index);
}

void PlayoutMediaItem::SetCreated(qint32 day, float seconds)
{
    m_createdDay = day;
    m_createdSeconds = seconds;
}

void PlayoutMediaItem::SetLastModified(qint32 day, float seconds)
{
    m_modifiedDay = day;
    m_modifiedSeconds = seconds;
}

void PlayoutMediaItem::ResetDates()
{
    SetCreated(0, 0);
    SetLastModified(0, 0);
}

QString PlayoutMediaItem::ExtraText(int index) const
{
    // Callers count from 1 and the array from 0: index 3 reads slot 2, and 0 or 4 never reaches
    // the array.
    return validIndex(index) ? m_extraText[index - 1] : QString();
}

void PlayoutMediaItem::SetExtraText(int index, const QString &text)
{
    if (validIndex(index))
        m_extraText[index - 1] = text;
}

qint32 PlayoutMediaItem::ExtraNumber(int index) const
{
    return validIndex(index) ? m_extraNumber[index - 1] : 0;
}

void PlayoutMediaItem::SetExtraNumber(int index, qint32 number)
{
    if (validIndex(index))
        m_extraNumber[index - 1] = number;
}

QString PlayoutMediaItem::ExtraNote(int index) const
{
    return validIndex(index) ? m_extraNote[index - 1] : QString();
}

void PlayoutMediaItem::SetExtraNote(int index, const QString &note)
{
    if (validIndex(index))
        m_extraNote[index - 1] = note;
}

QString PlayoutMediaItem::UserName(int index) const
{
    return index == 1 ? m_createdBy : QString();
}

void PlayoutMediaItem::SetUserName(int index, const QString &name)
{
    if (index == 1)
        m_createdBy = name;
}
