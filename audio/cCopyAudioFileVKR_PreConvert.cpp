// The pre-conversion of MPEG-4 and 3GP family files into a temporary WAVE file before they are copied.
#include "audio/cCopyAudioFileVKR.h"

#include "audio/AudioConvertor.h"
#include "audio/AudioFormatClass.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "platform/prompt/iPrompter.h"

#include <QFile>

namespace {

// How often the progress of a running conversion is looked at.
constexpr qint32 kProgressSliceMs = 100;

void warn(const QString &text, bool silent)
{
    if (!silent)
        platform::Prompter().show(text, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                                  GeneralFunctions::ApplicationTitle());
}

} // namespace

QString cCopyAudioFileVKR::PreConvertToWave(const QString &SourceFile, const std::shared_ptr<AudioFormatClass> &format,
                                            bool SilentMode)
{
    const qint32 handle = AudioConvertor::CreateConvertor();
    if (handle <= 0) {
        warn(QStringLiteral("The file '") + SourceFile
                 + QStringLiteral("' cannot be converted because Zephra couldn't open a connection to the Media "
                                  "Foundation Services"),
             SilentMode);
        return {};
    }
    const auto handle16 = qint16(handle);
    const QString temporary = GetTempFile(QString(), QStringLiteral("wav"));
    const auto cannotImport = [&] {
        warn(QStringLiteral("The file '") + SourceFile
                 + QStringLiteral("' cannot be imported because it could not be converted to a temporary WAV file '")
                 + temporary + QStringLiteral("'"),
             SilentMode);
        AudioConvertor::CloseConvertor(handle16);
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        return QString();
    };

    bool cancel = false;
    emit ScanAudioStart(cancel);
    if (cancel) {
        AudioConvertor::CloseConvertor(handle16);
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        return {};
    }
    if (temporary.isEmpty())
        return cannotImport();

    // Without a destination format the source keeps its own rate and channels (0 asks for that).
    const qint32 rate = format && format->SampleRate() > 0 ? format->SampleRate() : 0;
    const qint16 channels = format && format->Channels() > 0 ? format->Channels() : qint16(0);
    if (AudioConvertor::ConvertFile(handle16, SourceFile, temporary, 0, rate, 16, channels) != 0)
        return cannotImport();

    // The conversion runs on the converter's own thread. The caller waits for its end in slices, reporting
    // the progress between them, and handles no events meanwhile: the import's callers hold their window's
    // configuration across it, so no other work of the program may run nested inside it (and free that).
    // What ports deliver meanwhile waits in the system's buffers and is read once the import returns.
    qint32 state = AudioConvertor::csWaiting;
    qint16 lastPercentage = -1;
    for (;;) {
        AudioConvertor::WaitForEnd(handle16, kProgressSliceMs, state);
        if (state == AudioConvertor::csConverting) {
            double progress = 0;
            AudioConvertor::GetProgress(handle16, progress);
            const auto percentage = qint16(GeneralFunctions::Clamp(qint32(RoundHalfEven(progress)), 0, 100));
            if (percentage != lastPercentage) {
                bool ignored = false;   // a cancel here is not looked at
                emit ScanAudioProgress(percentage, ignored);
                lastPercentage = percentage;
            }
        } else if (state == AudioConvertor::csFailed || state == AudioConvertor::csFinished || state == 4) {
            break;
        }
    }
    emit ScanAudioEnd();

    if (state == AudioConvertor::csFailed)
        return cannotImport();
    AudioConvertor::CloseConvertor(handle16);
    return temporary;
}
