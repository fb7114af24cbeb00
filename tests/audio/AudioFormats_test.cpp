// Each format in and out: a tone copied into every destination format, and each of those copied back
// into PCM WAVE, keeps its length and level within what the codec allows.
#include "audio/AudioFormatClass.h"
#include "audio/AudioTagCopier.h"
#include "audio/cCopyAudioFileVKR.h"
#include "tests/audio/AudioTestFiles.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

using audiotest::decodeFile;
using audiotest::peakPercent;

namespace {

// Builds a new destination format for one copy. Left at their defaults, the last two arguments
// give tag 1, which with type 2 is PCM WAVE, and a bit rate of 128. CopyAudioFile takes the shared
// pointer itself and can store a format in it, so copies do not share one object.
std::shared_ptr<AudioFormatClass> makeFormat(qint32 type, qint32 rate, qint16 channels, qint16 tag = 1,
                                             qint32 bitRate = 128)
{
    auto format = std::make_shared<AudioFormatClass>();
    format->SetFormatType(type);
    format->SetSampleRate(rate);
    format->SetChannels(channels);
    format->SetWaveFormatTag(tag);
    format->SetBitRate(bitRate);
    return format;
}

struct FormatCase
{
    const char *name;
    qint32 type;
    qint16 tag;
    const char *extension;
    double secondsTolerance;   // codec frames and padding
    double levelTolerance;     // percent of full scale
    bool exactLength;          // the reader knows the exact length (no codec padding counted)
};

// To cover another format, add a row. A seconds tolerance of 0.0 still leaves one frame of slack,
// added where the length is compared, so the first four rows demand a length without codec
// padding.
const FormatCase formatCases[] = {
    {"WAVE PCM", 2, 1, "wav", 0.0, 0.01, true}, {"WAVE IMA ADPCM", 2, 17, "wav", 0.0, 2.0, true},
    {"MP3", 4, 0, "mp3", 0.0, 3.0, true},       {"Ogg Vorbis", 8, 0, "ogg", 0.0, 3.0, true},
    {"WMA", 16, 0, "wma", 0.1, 3.0, false},     {"MP2", 32, 0, "mp2", 0.06, 3.0, false},
};

} // namespace

// One copier serves both directions of a row, so this also shows that a copier can start again
// after a finished copy.
TEST(AudioFormats, EachFormatOutAndBackIn)
{
    const QString folder = testsupport::makeScratchFolder("formats");
    const QString source = folder + "/tone.wav";
    ASSERT_TRUE(audiotest::writeTone(source, 44100, 2, {{2.0, 50}}));

    for (const FormatCase &c : formatCases) {
        SCOPED_TRACE(c.name);
        const QString encoded = folder + "/out." + c.extension;
        cCopyAudioFileVKR copier;
        auto format = makeFormat(c.type, 44100, 2, c.tag);
        ASSERT_EQ(copier.CopyAudioFile(source, encoded, format), 0) << copier.GetLastErrorDescription().toStdString();

        AudioFormatClass written;
        bool ok = false;
        written.ReadFromFile(encoded, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(written.FormatType(), c.type);
        EXPECT_EQ(written.SampleRate(), 44100);
        EXPECT_EQ(written.Channels(), 2);
        if (c.type == 2) {
            EXPECT_EQ(written.WaveFormatTag(), c.tag);
        }
        // Read before the copier is used again, so the value belongs to the encoding run and not
        // to the copy back.
        EXPECT_NEAR(copier.DestinationDuration(), 2.0, 0.001);

        // Back in: the encoded file is read and copied into PCM.
        const QString back = folder + "/back.wav";
        auto pcm = makeFormat(2, 44100, 2, 1);
        // Both begin at -1, a value no real position has, so the comparison with 2.0 below can
        // succeed only if the copy wrote the end position.
        float start = -1;
        float end = -1;
        ASSERT_EQ(copier.CopyAudioFile(encoded, back, pcm, &start, &end), 0)
            << copier.GetLastErrorDescription().toStdString();
        if (c.exactLength) {
            EXPECT_FLOAT_EQ(end, 2.0f);
        }
        const auto decoded = decodeFile(back);
        ASSERT_TRUE(decoded.ok);
        // The slack is one frame, 1/44100 s. Block padding would show here: 88200 frames in IMA
        // ADPCM blocks of 2041, for instance, fill 43.2 blocks, and counting all 44 as whole would
        // give 89804 frames, 0.036 s too many.
        EXPECT_NEAR(decoded.seconds(), 2.0, c.secondsTolerance + 1.0 / 44100);
        // The level is measured away from the ends, where codecs fade in and pad.
        EXPECT_NEAR(peakPercent(decoded.samples, 2, 4410, 4410 * 15), 50.0, c.levelTolerance);
    }
}

TEST(AudioFormats, MpegFourAudioComesInThroughATemporaryWaveFile)
{
    const QString folder = testsupport::makeScratchFolder("m4a");
    const QString source = folder + "/item.m4a";
    ASSERT_TRUE(audiotest::encodeFile(source, "ipod", "aac", 44100, 2, audiotest::makeSignal(44100, 2, {{2.0, 50}})));
    // A private temporary folder, to see that the pre-converted file does not stay behind.
    const QString temporaryFolder = testsupport::makeScratchFolder("m4a-temp");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Qt takes the temporary path from TMPDIR on Unix, so this has to come before the copy for the
    // pre-converted file to land in the watched folder.
    qputenv("TMPDIR", temporaryFolder.toUtf8());

    cCopyAudioFileVKR copier;
    int scanStarts = 0;
    int scanEnds = 0;
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioStart, [&](bool &) { ++scanStarts; });
    QObject::connect(&copier, &cCopyAudioFileVKR::ScanAudioEnd, [&] { ++scanEnds; });
    auto format = makeFormat(2, 48000, 1);
    const QString dest = folder + "/item.wav";
    // The null pointers leave out the start and end positions, and the closing true keeps the
    // copier from showing a prompt if the conversion fails.
    ASSERT_EQ(copier.CopyAudioFile(source, dest, format, nullptr, nullptr, false, 128, true), 0)
        << copier.GetLastErrorDescription().toStdString();
    EXPECT_EQ(scanStarts, 1);   // the pre-conversion's own scan events (the copy does not normalise)
    EXPECT_EQ(scanEnds, 1);

    const auto decoded = decodeFile(dest);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.rate, 48000);
    EXPECT_EQ(decoded.channels, 1);
    // AAC works in frames of 1024 samples, about 23 ms at 44100 Hz, so 0.05 s allows for roughly
    // two of them at the ends.
    EXPECT_NEAR(decoded.seconds(), 2.0, 0.05);
    EXPECT_NEAR(peakPercent(decoded.samples, 1, 4800, 4800 * 15), 50.0, 3.0);
    // Shows that the emptiness check on the next line looks at the folder Qt names as the
    // temporary one.
    EXPECT_EQ(QDir::tempPath(), temporaryFolder);
    EXPECT_TRUE(QDir(temporaryFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    qputenv("TMPDIR", oldTemp);
}

TEST(AudioFormats, RateAndChannelConversionKeepsLengthAndLevel)
{
    struct Case
    {
        int inRate, inChannels, outRate, outChannels;
    };
    const Case cases[] = {{44100, 2, 48000, 1}, {44100, 1, 48000, 2}, {48000, 2, 22050, 2}, {22050, 1, 44100, 1}};
    const QString folder = testsupport::makeScratchFolder("convert");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inRate << "/" << c.inChannels << " -> " << c.outRate << "/" << c.outChannels);
        const QString source = folder + "/in.wav";
        const QString dest = folder + "/out.wav";
        ASSERT_TRUE(audiotest::writeTone(source, c.inRate, c.inChannels, {{2.0, 50}}));
        cCopyAudioFileVKR copier;
        auto format = makeFormat(2, c.outRate, qint16(c.outChannels));
        ASSERT_EQ(copier.CopyAudioFile(source, dest, format), 0);
        const auto decoded = decodeFile(dest);
        ASSERT_EQ(decoded.rate, c.outRate);
        ASSERT_EQ(decoded.channels, c.outChannels);
        // The expected count follows from the output rate: 48000 Hz to 22050 Hz over two seconds
        // must give 44100 frames, and the result may miss that by two at most.
        EXPECT_NEAR(double(decoded.frames()), 2.0 * c.outRate, 2);
        // A mono source is heard at full level on both sides, and stereo folds into mono unchanged.
        EXPECT_NEAR(peakPercent(decoded.samples, c.outChannels, c.outRate / 10, c.outRate), 50.0, 1.0);
    }
}

TEST(AudioFormats, NoDestinationFormatCopiesInTheSourceFormat)
{
    const QString folder = testsupport::makeScratchFolder("sameformat");
    const QString source = folder + "/in.wav";
    ASSERT_TRUE(audiotest::writeTone(source, 22050, 1, {{1.0, 40}}));
    cCopyAudioFileVKR copier;
    // An empty pointer asks for the source's own format. It has to be a variable, because the copy
    // stores the format it settled on in it.
    std::shared_ptr<AudioFormatClass> format;
    ASSERT_EQ(copier.CopyAudioFile(source, folder + "/out.wav", format), 0);
    ASSERT_TRUE(format);   // handed back to the caller
    EXPECT_EQ(format->FormatType(), 2);
    EXPECT_EQ(format->SampleRate(), 22050);
    EXPECT_EQ(format->Channels(), 1);
    // Comparing whole files covers the header as well as every sample, so a copy that merely
    // sounds the same does not pass.
    EXPECT_EQ(testsupport::readFile(folder + "/out.wav"), testsupport::readFile(source));
}

TEST(AudioFormats, SixChannelSourceIsMixedDownNotOverrun)
{
    const QString folder = testsupport::makeScratchFolder("surround");
    const QString source = folder + "/surround.wav";
    ASSERT_TRUE(audiotest::writeTone(source, 48000, 6, {{2.0, 30}}));

    struct Case
    {
        const char *what;
        bool giveFormat;
        qint16 channels;
    };
    // Without a given format the result has two channels, not the source's six, so taking over the
    // source's format still includes a mix-down.
    const Case cases[] = {{"in the source's format", false, 2}, {"into mono", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cCopyAudioFileVKR copier;
        copier.SetNormalise(true);   // the level scan reads every chunk into its work buffer
        // Normalising sets the final level, so the check at the end holds whatever level the
        // mix-down itself produces.
        copier.SetNormalisePercentage(60);
        auto format = c.giveFormat ? makeFormat(2, 48000, c.channels) : std::shared_ptr<AudioFormatClass>();
        ASSERT_EQ(copier.CopyAudioFile(source, folder + "/out.wav", format), 0);
        EXPECT_EQ(format->Channels(), c.channels);
        const auto decoded = decodeFile(folder + "/out.wav");
        EXPECT_EQ(decoded.channels, c.channels);
        EXPECT_EQ(decoded.frames(), 96000);
        EXPECT_NEAR(peakPercent(decoded.samples, c.channels), 60.0, 0.1);
    }
}

TEST(AudioFormats, TagsAreCopiedAsMetadata)
{
    const QString folder = testsupport::makeScratchFolder("tags");
    const QString plain = folder + "/plain.wav";
    ASSERT_TRUE(audiotest::writeTone(plain, 44100, 2, {{1.0, 30}}));

    // A WAVE file with an INFO list (title and artist), made by hand from the plain one.
    QByteArray bytes = testsupport::readFile(plain);
    // Makes one INFO entry: a four-letter id, a little-endian size, then the text with its
    // terminating zero. The size counts the terminator but not the pad byte that brings the value
    // to an even length. "Newsroom" gives 9 in the size field and 10 bytes of value; "Morning
    // headlines" gives 18 for both.
    const auto infoItem = [](const char *id, const QByteArray &text) {
        QByteArray value = text + '\0';
        if (value.size() % 2)
            value += '\0';
        QByteArray item(id);
        char size[4];
        qToLittleEndian(quint32(text.size() + 1), size);
        return item + QByteArray(size, 4) + value;
    };
    // 4 bytes of INFO plus 26 and 18 for the two entries make 48, the size written into the LIST
    // header.
    const QByteArray info = "INFO" + infoItem("INAM", "Morning headlines") + infoItem("IART", "Newsroom");
    char listSize[4];
    qToLittleEndian(quint32(info.size()), listSize);
    bytes += "LIST" + QByteArray(listSize, 4) + info;
    char riffSize[4];
    // The RIFF size counts what follows the first 8 bytes of the file, so it is worked out only
    // once the LIST chunk is appended. It grows by 56: the 8-byte LIST header and the 48 bytes
    // behind it.
    qToLittleEndian(quint32(bytes.size() - 8), riffSize);
    bytes.replace(4, 4, QByteArray(riffSize, 4));
    const QString tagged = folder + "/tagged.wav";
    ASSERT_TRUE(testsupport::writeFile(tagged, bytes));

    for (const auto &[type, extension] : {std::pair{4, "mp3"}, std::pair{8, "ogg"}, std::pair{2, "wav"}}) {
        SCOPED_TRACE(extension);
        const QString dest = folder + "/copy." + extension;
        cCopyAudioFileVKR copier;
        auto format = makeFormat(type, 44100, 2);
        ASSERT_EQ(copier.CopyAudioFile(tagged, dest, format, nullptr, nullptr, true), 0);
        AudioTagCopier reader;
        ASSERT_TRUE(reader.ReadTags(dest));
        QString title, artist;
        for (const auto &[key, value] : reader.Tags()) {
            // Containers differ in how they spell their keys, TITLE or title, so case is ignored.
            // If a key occurs twice, the last one counts.
            if (key.compare("title", Qt::CaseInsensitive) == 0)
                title = value;
            if (key.compare("artist", Qt::CaseInsensitive) == 0)
                artist = value;
        }
        EXPECT_EQ(title, "Morning headlines");
        EXPECT_EQ(artist, "Newsroom");
        EXPECT_NEAR(decodeFile(dest).seconds(), 1.0, 0.06);
    }
}
