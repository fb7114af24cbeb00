#pragma once

#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

class NewsDBContext;
class cNewsStory;

namespace platform {
class DbRecordset;
}

// The news database's story readers: a stored story read in full or for display, with its attachments,
// destinations and audio links (cNewsDB tells their contracts). A story read here belongs to the caller.
class StoryReader
{
public:
    explicit StoryReader(NewsDBContext &context);

    // cNewsDB::GetStory, GetStoryDisplay, GetStories.
    std::shared_ptr<cNewsStory> GetStory(qint32 Reference);
    std::shared_ptr<cNewsStory> GetStoryDisplay(qint32 Reference);
    std::vector<std::shared_ptr<cNewsStory>> GetStories(const QString &sqlQuery, bool FullInfo,
                                                        const QVariantList &Parameters);
    // cNewsDB::ReadStoryAttachments and AddDefaultDestinationsToStory.
    bool ReadStoryAttachments(cNewsStory *clsStory);
    void AddDefaultDestinationsToStory(cNewsStory *story);

private:
    // The story of the recordset's current row; its destinations, attachments and audio links too when
    // FullStory. Nothing at the end of the rows.
    std::shared_ptr<cNewsStory> ReadStoryFromRecordset(platform::DbRecordset &rs, bool FullStory);
    bool ReadStoryDestinations(cNewsStory *clsStory);
    void readStoryAudio(cNewsStory &story);

    NewsDBContext &m_context;
};
