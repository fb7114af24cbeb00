/*
 * Lists the capture devices of the ALSA cards and probes what each can record. Devices walks the
 * cards, then the PCM devices of each card, and hands every capture device's address to
 * takesPcm16, which opens it briefly and tries format, channel and rate combinations. ALSA handles
 * are held in smart pointers, so the early returns and the continue statements release them.
 */
#include "capture/dialogs/AudioInputDevices.h"

#include "common/DebugLog.h"

#include <alsa/asoundlib.h>

#include <memory>

namespace {

struct PcmCloser
{
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};
struct ControlCloser
{
    void operator()(snd_ctl_t *control) const { snd_ctl_close(control); }
};
struct HwParamsFreer
{
    void operator()(snd_pcm_hw_params_t *params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFreer>;

HwParams newParams()
{
    snd_pcm_hw_params_t *params = nullptr;
    // A failed allocation gives an empty pointer, which both callers test before use.
    return HwParams(snd_pcm_hw_params_malloc(&params) == 0 ? params : nullptr);
}

// Whether the device opens for capture and takes one of the recording formats. Opened without waiting,
// so a device that another program holds is reported as not taking them rather than blocking the window.
bool takesPcm16(const QString &address)
{
    snd_pcm_t *opened = nullptr;
    if (snd_pcm_open(&opened, address.toUtf8().constData(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) != 0)
        return false;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(opened);
    // This holds the device's whole range of settings. Setting a format or channel count narrows
    // the parameters it is applied to, so each of the six trials (two channel counts by three
    // rates) starts from a fresh copy.
    HwParams any = newParams();
    if (!any || snd_pcm_hw_params_any(pcm.get(), any.get()) < 0)
        return false;
    for (unsigned channels : {1u, 2u}) {
        for (unsigned rate : {11025u, 22050u, 44100u}) {
            HwParams trial = newParams();
            if (!trial)
                return false;
            snd_pcm_hw_params_copy(trial.get(), any.get());
            // The order goes from format to channels to rate, each tested within what the earlier
            // ones left. The final 0 asks for exactly that rate, not a near one.
            if (snd_pcm_hw_params_set_format(pcm.get(), trial.get(), SND_PCM_FORMAT_S16_LE) == 0
                && snd_pcm_hw_params_set_channels(pcm.get(), trial.get(), channels) == 0
                && snd_pcm_hw_params_test_rate(pcm.get(), trial.get(), rate, 0) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

std::vector<AudioInputDevice> SystemAudioInputDevices::Devices() const
{
    std::vector<AudioInputDevice> devices;
    int card = -1;
    // Starting from -1 asks for the first card; ALSA sets the number back to -1 after the last
    // one, which ends the loop. A card that cannot be opened or described is skipped.
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t *opened = nullptr;
        if (snd_ctl_open(&opened, ("hw:" + QByteArray::number(card)).constData(), 0) != 0)
            continue;
        std::unique_ptr<snd_ctl_t, ControlCloser> control(opened);
        snd_ctl_card_info_t *cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        if (snd_ctl_card_info(control.get(), cardInfo) != 0)
            continue;
        const QString cardId = QString::fromUtf8(snd_ctl_card_info_get_id(cardInfo));
        int device = -1;
        while (snd_ctl_pcm_next_device(control.get(), &device) == 0 && device >= 0) {
            snd_pcm_info_t *pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, unsigned(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(control.get(), pcmInfo) != 0)
                continue;   // a playback-only device
            AudioInputDevice input;
            input.ProductName = (QString::fromUtf8(snd_ctl_card_info_get_name(cardInfo)) + QStringLiteral(": ")
                                 + QString::fromUtf8(snd_pcm_info_get_name(pcmInfo)))
                                    .trimmed();
            // The card goes in by its identifier, not by its number in the loop.
            input.Address = QStringLiteral("hw:CARD=") + cardId + QStringLiteral(",DEV=") + QString::number(device);
            input.TakesPcm16 = takesPcm16(input.Address);
            // A device that fails the format test is listed all the same, so it still counts in
            // the numbering.
            devices.push_back(input);
        }
    }
    WriteDebugLog("Sound input devices found: " + QString::number(devices.size()), dbmMax);
    return devices;
}
