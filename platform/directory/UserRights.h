#pragma once

// What a directory user may do with the news items: edit stories and edit bulletins. A user the
// directory does not restrict may do both.
class UserRights
{
public:
    bool CanEditStories() const { return m_canEditStories; }
    void SetCanEditStories(bool CanEditStories) { m_canEditStories = CanEditStories; }
    bool CanEditBulletins() const { return m_canEditBulletins; }
    void SetCanEditBulletins(bool CanEditBulletins) { m_canEditBulletins = CanEditBulletins; }

private:
    bool m_canEditStories = true;
    bool m_canEditBulletins = true;
};
