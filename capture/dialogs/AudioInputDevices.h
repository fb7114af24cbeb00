#pragma once

#include <QString>

#include <vector>

// One sound input device as the system lists it.
struct AudioInputDevice
{
    // The device's product name, as an operator recognises it.
    QString ProductName;
    // What a recorder opens (the ALSA device name, "hw:CARD=...,DEV=...").
    QString Address;
    // Whether it records 16-bit PCM, mono or stereo, at 11025, 22050 or 44100 Hz in at least one of those
    // combinations: the formats that the capture program records in.
    bool TakesPcm16 = false;
};

// The sound input devices of this computer, in device order: device n of a slot file's SoundCard value
// is entry n - 1 of this list, so the order is that of the system's own numbering and never sorted.
// The system's list is ALSA's (SystemAudioInputDevices); a caller may hand in its own.
class AudioInputDevices
{
public:
    virtual ~AudioInputDevices() = default;
    virtual std::vector<AudioInputDevice> Devices() const = 0;
};

// The capture devices of the ALSA sound cards, card by card and device by device. Empty, never failing,
// when the system has no sound card or ALSA cannot be read.
class SystemAudioInputDevices : public AudioInputDevices
{
public:
    std::vector<AudioInputDevice> Devices() const override;
};
