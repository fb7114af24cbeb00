#pragma once

#include "audio/AudioCodecFile.h"
#include "audio/AudioFormatClass.h"
#include "audio/WMAFileWriter.h"

#include <memory>

// One open audio file of the copy object: its reader (or writer), its format and its length.
struct AudioFileRecord
{
    std::unique_ptr<AudioCodecFile> CodecFile;   // reader of a source; writer of a WAVE, MP3, Ogg or MP2 file
    std::unique_ptr<WMAFileWriter> WMAWriter;    // writer of a WMA destination
    std::shared_ptr<AudioFormatClass> Format;
    float Duration = 0;                          // seconds
    qint32 Length = 0;                           // frames
};
