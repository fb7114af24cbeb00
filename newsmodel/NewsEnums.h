#pragma once

// The enumerations of the core library's component interface. Their numbers are stored in the news
// database and exchanged with other programs: they never change.

enum enNewsItemType { nitUnknown = 0, nitStory = 41, nitAudio = 42, nitBulletin = 43 };

enum enStoryFlags { sfLocked = 1, sfAsCaptured = 512 };

enum enDefStoryCats { dscLocal = 100, dscWirefeeds = 200, dscTwitter = 400, dscRSS = 500, dscArchive = 900 };

enum enBulletinType { btDynamic = 0, btTemplate = 1 };

enum enSendToFileType { sftAudioFile = 0, sftAudioTransportFile = 1, sftCustomCMS = 2 };

enum enCaptureFeedType { enTwitter = 1, enRSS = 2 };

enum enNewsAppType { natNone = 0, natCapture = 16, natWebsite = 80, natEdit = 256, natTool = 336 };

enum enStoryType { stStory = 0, stEmail = 1 };

enum enCatSortOrder { csmDefault = 0, csmTitle = 1 };

enum enRSSWriteStatus { rwsEmpty = 0, rwsHeader = 32, rwsItems = 128, rwsComplete = 256 };
