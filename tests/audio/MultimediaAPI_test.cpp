/*
 * Checks the sample-less WAVE files that CreateAudioFile makes, and two helpers that work on
 * format types and file names. Each created file is read back whole: the PCM one is compared with
 * a complete expected image, the IMA ADPCM ones field by field at fixed offsets through two
 * little-endian readers. Refused arguments are judged by the result and by no file appearing. The
 * helper tests walk tables and touch no files.
 */
#include "audio/MultimediaAPI.h"
#include "audio/WaveFormatEx.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

namespace {

// Reads at an offset from the start of the file without a bounds check, so the caller first has to
// make sure that offset + 4 bytes are there.
quint32 le32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace

TEST(CreateAudioFile, EmptyPcmFileIsTheExact46Bytes)
{
    const QString path = testsupport::makeScratchFolder("wave") + "/empty.wav";
    ASSERT_TRUE(CreateAudioFile(path, 44100, 2, 1));

    QByteArray expected("RIFF");
    const auto add32 = [&](quint32 v) {
        char raw[4];
        qToLittleEndian(v, raw);
        expected.append(raw, 4);
    };
    const auto add16 = [&](quint16 v) {
        char raw[2];
        qToLittleEndian(v, raw);
        expected.append(raw, 2);
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 8 + 18 for the fmt chunk and 8
    // for the empty data chunk make 38.
    add32(38);
    expected += "WAVEfmt ";
    add32(18);
    add16(1);        // PCM
    add16(2);        // channels
    add32(44100);    // rate
    add32(176400);   // bytes per second
    add16(4);        // block align
    add16(16);       // bits
    add16(0);        // extra size
    expected += "data";
    add32(0);
    EXPECT_EQ(testsupport::readFile(path), expected);
    // Guards the expected bytes themselves against a slip in the lines above.
    EXPECT_EQ(expected.size(), 46);
}

TEST(CreateAudioFile, ImaAdpcmTemplateFollowsTheBlockRule)
{
    struct Case
    {
        qint32 rate;
        qint16 channels;
        quint16 blockAlign;
        quint16 samplesPerBlock;
    };
    // Each channel spends 4 bytes of a block on its header, which holds one sample, and the rest
    // holds two samples per byte. Mono with 512 bytes: 508 * 2 + 1 = 1017. Stereo with 2048 bytes:
    // 1020 data bytes per channel, so 1020 * 2 + 1 = 2041.
    const Case cases[] = {
        {44100, 2, 2048, 2041},
        {22050, 1, 512, 1017},
        {8000, 1, 256, 505},
        {48000, 2, 2048, 2041},
    };
    const QString folder = testsupport::makeScratchFolder("ima");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const QString path = folder + "/ima.wav";
        ASSERT_TRUE(CreateAudioFile(path, c.rate, c.channels, 17));
        const QByteArray bytes = testsupport::readFile(path);
        // 28 is the 12-byte RIFF header plus the 8-byte fmt and data chunk headers, and 20 is the
        // fmt body. The ASSERT comes first because the reads below go up to byte 47.
        ASSERT_EQ(bytes.size(), 28 + 20);
        EXPECT_EQ(le32At(bytes, 4), 4u + 8 + 20 + 8);
        EXPECT_EQ(le32At(bytes, 16), 20u);
        EXPECT_EQ(le16At(bytes, 20), 17);
        EXPECT_EQ(le16At(bytes, 22), c.channels);
        EXPECT_EQ(le32At(bytes, 24), quint32(c.rate));
        // Bytes per second are rounded down: 44100 * 2048 / 2041 is 44251.2 and is stored as
        // 44251.
        EXPECT_EQ(le32At(bytes, 28), quint32(quint64(c.rate) * c.blockAlign / c.samplesPerBlock));
        EXPECT_EQ(le16At(bytes, 32), c.blockAlign);
        EXPECT_EQ(le16At(bytes, 34), 4);
        EXPECT_EQ(le16At(bytes, 36), 2);
        EXPECT_EQ(le16At(bytes, 38), c.samplesPerBlock);
        EXPECT_EQ(bytes.mid(40, 4), QByteArray("data"));
        EXPECT_EQ(le32At(bytes, 44), 0u);
    }
}

TEST(CreateAudioFile, RefusesWithoutWritingAnything)
{
    struct Case
    {
        const char *what;
        bool emptyName;
        qint32 rate;
        qint16 channels;
        qint16 tag;
    };
    // Each row has one thing wrong and is otherwise acceptable, so a refusal can be traced to that
    // argument.
    const Case cases[] = {
        {"empty name", true, 44100, 2, 1},
        {"rate 0", false, 0, 2, 1},
        {"channels 0", false, 44100, 0, 1},
        {"tag without a codec", false, 44100, 2, 85},
        {"IMA ADPCM for more than two channels", false, 44100, 3, 17},
    };
    const QString folder = testsupport::makeScratchFolder("refused");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + "/refused.wav";
        EXPECT_FALSE(CreateAudioFile(c.emptyName ? QString() : path, c.rate, c.channels, c.tag));
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(AudioFormatHelpers, ExtensionOfEachFormatType)
{
    const std::pair<qint32, const char *> cases[] = {{2, "wav"}, {4, "mp3"}, {8, "ogg"}, {16, "wma"},
                                                     {32, "mp2"}, {64, ""},   {0, ""}};
    for (const auto &[type, extension] : cases)
        EXPECT_EQ(GetAudioFileExtension(type), QString::fromLatin1(extension)) << type;
}

TEST(AudioFormatHelpers, MediaFoundationFilesByExtension)
{
    // Case is ignored, a dot in a folder name does not count as the start of the extension, and a
    // bare "m4a" without a dot is a name, not an extension.
    const std::pair<const char *, bool> cases[] = {
        {"/news/item.M4A", true},  {"clip.3gp", true},     {"a.b/c.aac", true}, {"x.mp4", true},
        {"item.wav", false},       {"noextension", false}, {"m4a", false},      {"item.mp3", false}};
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(IsMediaFoundationFile(QString::fromLatin1(name)), expected) << name;
}
