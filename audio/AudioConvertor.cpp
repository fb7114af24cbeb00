/*
 * Converts audio files to 16-bit WAVE files on background jobs, with callers knowing each
 * conversion by a numeric handle. A registry maps handles to conversions, and registryLock guards
 * that map. ConvertFile checks its arguments and starts the job, which decodes, converts if needed
 * and writes block by block. State and percentage come back through a Progress shared by the job
 * and the converter; GetState and GetProgress poll it, and WaitForEnd sleeps on its condition
 * variable.
 */
#include "audio/AudioConvertor.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioSampleConverter.h"
#include "audio/WaveFileWriter.h"
#include "audio/WaveFormatEx.h"
#include "platform/events/BackgroundJob.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace AudioConvertor {

namespace {

// What a conversion's work tells its callers: written by the work, read from any thread. Shared, so that
// work which outlives its converter's close still writes into something.
struct Progress
{
    std::atomic<int> state{csWaiting};
    std::atomic<double> percent{0};
    // The end (finished or failed) is set under this lock, so a waiter never misses it.
    std::mutex endLock;
    std::condition_variable ended;
};

struct Conversion
{
    // Held jointly with the job's function, which takes its own copy of the pointer.
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    // Set when the job starts and not reset at its end, so a converter does one conversion only.
    bool started = false;
    // Last, so that it goes first: its end stops the work before the rest of the converter goes.
    platform::BackgroundJob job;
};

// The whole conversion; its result is the state it ends in. It stops, failed, when the job is stopped.
int convert(const platform::BackgroundJob::Worker &worker, Progress &progress, const QString &source,
            const QString &destination, int sampleRate, int channels)
{
    AudioDecoder reader;
    QString error;
    if (!reader.Open(source, error)) {
        return csFailed;
    }
    const int inRate = reader.SampleRate();
    const int inChannels = reader.Channels();
    // Zero or less keeps the source's value: a 22050 Hz mono source with 44100 and 0 asked for
    // becomes 44100 Hz mono.
    const int outRate = sampleRate > 0 ? sampleRate : inRate;
    const int outChannels = channels > 0 ? channels : inChannels;
    WaveFileWriter writer;
    if (!writer.Create(destination, WaveFormatEx::Pcm16(quint16(outChannels), quint32(outRate)).ToBytes(), error)) {
        return csFailed;
    }
    AudioSampleConverter converter;
    // When both formats agree, the decoded samples go straight to the writer and the converter is
    // not started.
    const bool convert = inRate != outRate || inChannels != outChannels;
    if (convert) {
        bool started = false;
        converter.SetInputFormat(inRate, qint16(inChannels));
        converter.SetOutputFormat(outRate, qint16(outChannels), 16);
        converter.Start(1, started);
        if (!started) {
            return csFailed;   // the writer deletes its file
        }
    }
    // Until the source, the writer and the converter are ready, callers still see csWaiting.
    progress.state = csConverting;
    // At least 1, so that an unknown length of 0 does not end up as a divisor.
    const double length = double(std::max<qint64>(1, reader.LengthFrames()));
    qint64 done = 0;
    AudioSamples samples;
    for (;;) {
        // Reading inRate frames takes one second of audio per round, which is also how often a
        // stop request is looked at.
        if (worker.Stopping() || !reader.Read(inRate, samples, error)) {
            return csFailed;
        }
        // An empty read marks the end. That empty block still goes through the converter with last
        // set, so that it learns of the end after all the input.
        const bool last = samples.empty();
        done += qint64(samples.size()) / inChannels;
        bool ok = true;
        if (convert) {
            const QByteArray bytes = converter.Convert(samples, last);
            // Two bytes per sample: 4096 bytes in stereo are 1024 frames.
            ok = writer.Write(reinterpret_cast<const qint16 *>(bytes.constData()), bytes.size() / 2 / outChannels, error);
        } else {
            ok = writer.Write(samples.data(), qint64(samples.size()) / inChannels, error);
        }
        if (!ok) {
            return csFailed;
        }
        progress.percent = done / length * 100.0;
        if (last)
            break;
    }
    // The file counts as finished only if closing it succeeds too.
    return writer.Close(error) ? csFinished : csFailed;
}

std::mutex registryLock;
std::map<qint16, std::unique_ptr<Conversion>> &registry()
{
    static std::map<qint16, std::unique_ptr<Conversion>> conversions;
    return conversions;
}

// The lock covers the lookup alone. The pointer stays good while other handles come and go, since
// the map holds pointers, and ends when CloseConvertor takes out this entry.
Conversion *find(qint16 handle)
{
    std::lock_guard<std::mutex> lock(registryLock);
    const auto found = registry().find(handle);
    return found == registry().end() ? nullptr : found->second.get();
}

} // namespace

qint32 CreateConvertor()
{
    std::lock_guard<std::mutex> lock(registryLock);
    static qint16 last = 0;
    auto &conversions = registry();
    for (int tries = 0; tries < 32767; ++tries) {
        // Counts on from the last handle and wraps from 32767 to 1, so a number just released is
        // not handed out again at once. The loop tries each number once; 0 means that all are
        // taken.
        last = qint16(last >= 32767 ? 1 : last + 1);
        if (!conversions.count(last)) {
            conversions[last] = std::make_unique<Conversion>();
            return last;
        }
    }
    return 0;
}

qint32 ConvertFile(qint16 handle, const QString &source, const QString &destination, qint32, qint32 sampleRate,
                   qint32 bitsPerSample, qint16 channels)
{
    Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    if (!QFileInfo(source).isFile())
        return 2;
    if (bitsPerSample != 16)
        return 3;
    if (conversion->started)
        return 4;
    // Set after all the checks, so a refused call leaves the converter free for another try.
    conversion->started = true;
    // The strings are captured by value, because the job runs on after this call has returned.
    conversion->job.Start([progress = conversion->progress, source, destination, sampleRate,
                           channels](const platform::BackgroundJob::Worker &worker) {
        const int last = convert(worker, *progress, source, destination, sampleRate, channels);
        {
            std::lock_guard<std::mutex> lock(progress->endLock);
            progress->state = last;
        }
        progress->ended.notify_all();
    });
    return 0;
}

qint32 GetState(qint16 handle, qint32 &state)
{
    const Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    state = conversion->progress->state;
    return 0;
}

qint32 WaitForEnd(qint16 handle, qint32 timeoutMs, qint32 &state)
{
    Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    Progress &progress = *conversion->progress;
    std::unique_lock<std::mutex> lock(progress.endLock);
    // Tested before sleeping and after each wake-up, so a conversion already over returns at once
    // and a spurious wake-up does not end the wait.
    const auto over = [&progress] {
        const int now = progress.state;
        return now == csFailed || now == csFinished;
    };
    // Not started: nothing will end it, so the caller gets the state at once.
    if (conversion->started)
        progress.ended.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), over);
    // After a timeout this can still be csWaiting or csConverting; a negative timeout counts as 0
    // and merely polls.
    state = progress.state;
    return 0;
}

qint32 GetProgress(qint16 handle, double &progress)
{
    const Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    progress = conversion->progress->percent;
    return 0;
}

qint32 CloseConvertor(qint16 handle)
{
    std::unique_ptr<Conversion> conversion;
    {
        std::lock_guard<std::mutex> lock(registryLock);
        const auto found = registry().find(handle);
        if (found == registry().end())
            return 1;
        // Taken out of the map under the lock but destroyed after its release, so that stopping
        // the job does not hold up calls on other handles.
        conversion = std::move(found->second);
        registry().erase(found);
    }
    return 0;   // the conversion stops and its thread ends as it goes
}

} // namespace AudioConvertor
