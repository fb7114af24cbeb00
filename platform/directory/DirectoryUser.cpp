#include "platform/directory/DirectoryUser.h"

bool DirectoryUser::CanEditMedia(qint32 MediaID) const
{
    if (m_userNumber < 1 || m_administrator)
        return true;
    return m_mediaRights.CanEditMedia(MediaID);
}
