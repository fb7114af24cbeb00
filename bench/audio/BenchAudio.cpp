// Copies a long stereo 44.1 kHz MP3 into a normalised 48 kHz WAVE file with the copy object, and does
// the same conversion with FFmpeg's command-line tool in the same run, on the same file, for comparison.
// Usage: bench_audio [minutes] (10 by default).
#include "audio/AudioEncoder.h"
#include "audio/AudioFormatClass.h"
#include "audio/AudioSamples.h"
#include "audio/cCopyAudioFileVKR.h"
#include "bench/BenchHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Programme-like material: two drifting tones, a slow swell and a little noise, so the encoder works.
bool makeSource(const QString &path, int minutes)
{
    const int rate = 44100;
    AudioEncoder encoder;
    AudioEncoder::Settings settings;
    settings.muxer = "mp3";
    settings.encoder = "libmp3lame";
    settings.sampleRate = rate;
    settings.channels = 2;
    settings.bitRate = 128000;
    QString error;
    if (!encoder.Create(path, settings, error)) {
        std::fprintf(stderr, "cannot make the source: %s\n", qPrintable(error));
        return false;
    }
    // The fixed seed gives the same hiss, and so the same samples, in every run.
    quint32 noise = 12345;
    // Holds one second of interleaved stereo, 88200 samples, refilled for each write: frame 10
    // sits at 20 (left) and 21 (right).
    AudioSamples second(size_t(rate) * 2);
    for (int s = 0; s < minutes * 60; ++s) {
        for (int i = 0; i < rate; ++i) {
            // Time runs on across the seconds, so the tones do not jump where one buffer follows
            // another.
            const double t = s + double(i) / rate;
            // Swings between 0.10 and 0.60 every seven seconds. With at most 0.01 of hiss a sample
            // peaks near 0.61 * 32767, about 19988, which fits 16 bits.
            const double swell = 0.35 + 0.25 * std::sin(2 * std::numbers::pi * t / 7.0);
            // The unsigned arithmetic wraps at 32 bits. The upper 16 bits, 0 to 65535, then become
            // a hiss of -0.01 to 0.01.
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (double(noise >> 16) / 65535.0 - 0.5) * 0.02;
            const double left = swell * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t / 3)) * t) + hiss;
            const double right = swell * std::sin(2 * std::numbers::pi * (330 + 15 * std::sin(t / 5)) * t) + hiss;
            second[size_t(i) * 2] = SaturateSample(left * 32767);
            second[size_t(i) * 2 + 1] = SaturateSample(right * 32767);
        }
        // The count is in frames, not samples: 44100 for the buffer of 88200.
        if (!encoder.Write(second.data(), rate, error)) {
            std::fprintf(stderr, "cannot write the source: %s\n", qPrintable(error));
            return false;
        }
    }
    return encoder.Close(error);
}

} // namespace

// Returns 2 without a temporary folder, and 1 when the source or the copy fails or ffmpeg is not
// found.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number; the lower bound turns that, like -5, into one
    // minute.
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const bench::BenchHome folder("audio");
    if (!folder.isValid())
        return 2;

    const QString source = folder.filePath("programme.mp3");
    std::printf("making a %d-minute stereo 44.1 kHz MP3 ...\n", minutes);
    if (!makeSource(source, minutes))
        return 1;

    cCopyAudioFileVKR copier;
    copier.SetNormalise(true);
    copier.SetNormalisePercentage(90);
    auto format = std::make_shared<AudioFormatClass>();
    format->SetFormatType(2);
    format->SetWaveFormatTag(1);
    format->SetSampleRate(48000);
    format->SetChannels(2);
    QElapsedTimer timer;
    // Started once the source exists, so that only the copy is measured.
    timer.start();
    const qint32 result = copier.CopyAudioFile(source, folder.filePath("ours.wav"), format);
    const double ours = timer.nsecsElapsed() / 1e9;
    if (result != 0) {
        std::fprintf(stderr, "the copy failed: %s\n", qPrintable(copier.GetLastErrorDescription()));
        return 1;
    }

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("copy object (scan, normalise, resample, write): %.3f s\n", ours);
        std::fprintf(stderr, "ffmpeg is not installed: no comparison\n");
        return 1;
    }
    QProcess process;
    // Restarted before the launch, so the tool's figure includes starting its process.
    timer.restart();
    process.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", source, "-ar", "48000",
                           folder.filePath("ffmpeg.wav")});
    // -1 waits without a limit; the default of 30 seconds could run out during a long conversion.
    process.waitForFinished(-1);
    const double theirs = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return 1;
    }

    std::printf("%d-minute stereo 44.1 kHz MP3 -> 48 kHz WAVE\n", minutes);
    std::printf("  copy object, normalised (two passes): %8.3f s\n", ours);
    std::printf("  ffmpeg -i in.mp3 -ar 48000 out.wav:  %8.3f s\n", theirs);
    // Above 1 the copy object was slower: 6 s against 4 s gives 1.50. It also normalises, which
    // the ffmpeg command does not.
    std::printf("  ratio (copy object / ffmpeg):        %8.2f\n", ours / theirs);
    return 0;
}
