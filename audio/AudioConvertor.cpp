#include "audio/AudioConvertor.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioSampleConverter.h"
#include "audio/WaveFileWriter.h"
#include "audio/WaveFormatEx.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace AudioConvertor {

namespace {

struct Conversion
{
    std::thread worker;
    std::atomic<int> state{csWaiting};
    std::atomic<double> progress{0};
    std::atomic<bool> stop{false};
    // The end (finished or failed) is set under this lock, so a waiter never misses it.
    std::mutex endLock;
    std::condition_variable ended;

    ~Conversion()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }

    void run(const QString &source, const QString &destination, int sampleRate, int channels);
    int convert(const QString &source, const QString &destination, int sampleRate, int channels);
};

void Conversion::run(const QString &source, const QString &destination, int sampleRate, int channels)
{
    const int last = convert(source, destination, sampleRate, channels);
    {
        std::lock_guard<std::mutex> lock(endLock);
        state = last;
    }
    ended.notify_all();
}

// The whole conversion; its result is the state it ends in.
int Conversion::convert(const QString &source, const QString &destination, int sampleRate, int channels)
{
    AudioDecoder reader;
    QString error;
    if (!reader.Open(source, error)) {
        return csFailed;
    }
    const int inRate = reader.SampleRate();
    const int inChannels = reader.Channels();
    const int outRate = sampleRate > 0 ? sampleRate : inRate;
    const int outChannels = channels > 0 ? channels : inChannels;
    WaveFileWriter writer;
    if (!writer.Create(destination, WaveFormatEx::Pcm16(quint16(outChannels), quint32(outRate)).ToBytes(), error)) {
        return csFailed;
    }
    AudioSampleConverter converter;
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
    state = csConverting;
    const double length = double(std::max<qint64>(1, reader.LengthFrames()));
    qint64 done = 0;
    AudioSamples samples;
    for (;;) {
        if (stop || !reader.Read(inRate, samples, error)) {
            return csFailed;
        }
        const bool last = samples.empty();
        done += qint64(samples.size()) / inChannels;
        bool ok = true;
        if (convert) {
            const QByteArray bytes = converter.Convert(samples, last);
            ok = writer.Write(reinterpret_cast<const qint16 *>(bytes.constData()), bytes.size() / 2 / outChannels, error);
        } else {
            ok = writer.Write(samples.data(), qint64(samples.size()) / inChannels, error);
        }
        if (!ok) {
            return csFailed;
        }
        progress = done / length * 100.0;
        if (last)
            break;
    }
    return writer.Close(error) ? csFinished : csFailed;
}

std::mutex registryLock;
std::map<qint16, std::unique_ptr<Conversion>> &registry()
{
    static std::map<qint16, std::unique_ptr<Conversion>> conversions;
    return conversions;
}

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
    if (conversion->worker.joinable())
        return 4;
    conversion->worker = std::thread(&Conversion::run, conversion, source, destination, sampleRate, channels);
    return 0;
}

qint32 GetState(qint16 handle, qint32 &state)
{
    const Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    state = conversion->state;
    return 0;
}

qint32 WaitForEnd(qint16 handle, qint32 timeoutMs, qint32 &state)
{
    Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    std::unique_lock<std::mutex> lock(conversion->endLock);
    const auto over = [conversion] {
        const int now = conversion->state;
        return now == csFailed || now == csFinished;
    };
    // Not started: nothing will end it, so the caller gets the state at once.
    if (conversion->worker.joinable())
        conversion->ended.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), over);
    state = conversion->state;
    return 0;
}

qint32 GetProgress(qint16 handle, double &progress)
{
    const Conversion *conversion = find(handle);
    if (!conversion)
        return 1;
    progress = conversion->progress;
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
        conversion = std::move(found->second);
        registry().erase(found);
    }
    return 0;   // the conversion stops and its thread ends as it goes
}

} // namespace AudioConvertor
