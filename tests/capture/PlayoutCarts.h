#pragma once

// A cart of the playout system taken by an old item without audio, of the given length in seconds: one that
// a capture's cart range must clear before it imports, or (negative) leave alone.

#include "newsmodel/NewsEnums.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <gtest/gtest.h>

namespace capturetest {

inline void occupyCart(PlaySysAudio &audio, qint32 cart, float length = 1)
{
    PlayoutMediaItem item;
    item.SetTitle("Old " + QString::number(cart));
    item.SetItemType(nitAudio);
    item.SetAudioLength(length);
    ASSERT_TRUE(audio.SaveMediaItem(cart, item, PlaySysAudio::lkSave,
                                    PlaySysAudio::aoDefault | PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify))
        << audio.LastError().toStdString();
}

} // namespace capturetest
