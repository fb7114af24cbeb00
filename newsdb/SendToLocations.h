#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

#include "newsmodel/NewsEnums.h"

class NewsDBContext;
class cSendTo;

// The news database's send-to locations: the export targets of news items, read from SendTo and
// replaced as a whole (cNewsDB tells the members' contracts).
class SendToLocations
{
public:
    explicit SendToLocations(NewsDBContext &context);

    std::vector<std::shared_ptr<cSendTo>> GetSendToLocations(enNewsItemType ItemType);
    std::shared_ptr<cSendTo> GetSendToLocationByDescription(const QString &SendToDescription);
    std::shared_ptr<cSendTo> GetSendToLocation(qint32 Reference);
    bool SaveSendToLocations(std::vector<std::shared_ptr<cSendTo>> &Locations);

private:
    NewsDBContext &m_context;
};
