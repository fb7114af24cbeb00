/*
 * Tags travel through m_tags: ReadTags fills it from one file, and WriteTags puts it on a remuxed
 * copy of another. WriteTags copies the audio packets without decoding them, into a temporary file
 * whose rename over the destination is the last step, so earlier failures leave the destination as
 * it was. ReadTags has to come first, since the destination's own tags are not carried over. Both
 * leave a reason in m_lastError when they return false.
 */
#include "audio/AudioTagCopier.h"

#include "audio/FFmpegSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

namespace {

// Tags that describe the file's making, not its content: the writer sets its own.
bool isTechnicalTag(const QString &key)
{
    // Containers differ in the case of their keys, so the comparison is made in lower case. The
    // id3v2_priv test is a prefix because FFmpeg appends the frame's owner to that key.
    const QString lower = key.toLower();
    return lower == QLatin1String("encoder") || lower == QLatin1String("encoded_by") || lower.startsWith(QLatin1String("id3v2_priv"))
           || lower == QLatin1String("major_brand") || lower == QLatin1String("minor_version")
           || lower == QLatin1String("compatible_brands") || lower == QLatin1String("wmfsdkversion")
           || lower == QLatin1String("wmfsdkneeded") || lower == QLatin1String("isvbr")
           || lower == QLatin1String("deviceconformancetemplate");
}

// Appends to tags rather than replacing them, so the first dictionary collected wins: with "title"
// already taken from the container, a stream's "TITLE" is dropped.
void collect(const AVDictionary *dictionary, QList<QPair<QString, QString>> &tags)
{
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and handing back the previous
    // entry moves the search on; null ends it.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = QString::fromUtf8(entry->key);
        if (isTechnicalTag(key))
            continue;
        bool known = false;
        for (const auto &tag : tags)
            known = known || tag.first.compare(key, Qt::CaseInsensitive) == 0;
        if (!known)
            tags.append({key, QString::fromUtf8(entry->value)});
    }
}

struct OutputFreer
{
    void operator()(AVFormatContext *context) const
    {
        // avformat_free_context does not close the file, so an early return needs this. After a
        // regular close pb is already null and the step is skipped.
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

} // namespace

bool AudioTagCopier::ReadTags(const QString &file)
{
    ffmpeg::quietLogging();
    // Cleared before opening, so a failed read leaves no tags of an earlier file for WriteTags.
    m_tags.clear();
    AVFormatContext *raw = nullptr;
    const int rc = avformat_open_input(&raw, file.toUtf8().constData(), nullptr, nullptr);
    if (rc < 0) {
        m_lastError = QStringLiteral("The file could not be opened: ") + ffmpeg::errorText(rc);
        return false;
    }
    ffmpeg::InputPtr input(raw);
    // The result is not checked: tags found while opening are collected even if probing the
    // streams fails.
    avformat_find_stream_info(input.get(), nullptr);
    collect(input->metadata, m_tags);
    // Some containers, such as Ogg, keep their tags on the stream instead of the container. These
    // come second and fill only the keys still absent.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            collect(input->streams[i]->metadata, m_tags);
    return true;
}

bool AudioTagCopier::WriteTags(const QString &file)
{
    ffmpeg::quietLogging();
    AVFormatContext *raw = nullptr;
    int rc = avformat_open_input(&raw, file.toUtf8().constData(), nullptr, nullptr);
    if (rc < 0) {
        m_lastError = QStringLiteral("The file could not be opened: ") + ffmpeg::errorText(rc);
        return false;
    }
    ffmpeg::InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        m_lastError = QStringLiteral("The file's streams could not be read");
        return false;
    }

    const QFileInfo info(file);
    // Kept in the destination's directory because a rename cannot cross file systems. For
    // "song.mp3" the name is ".tags-", six random characters and ".mp3".
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.tags-XXXXXX.") + info.suffix());
    if (!temporary.open()) {
        m_lastError = QStringLiteral("No temporary file could be made beside the file");
        return false;
    }
    const QByteArray temporaryPath = temporary.fileName().toUtf8();
    // Only the handle is closed, as FFmpeg opens the path itself. The object lives until the
    // method returns, and its destructor removes the file on the early returns.
    temporary.close();

    // The container is chosen from the file's name, as it was when the file was written.
    const AVOutputFormat *format = av_guess_format(nullptr, file.toUtf8().constData(), nullptr);
    AVFormatContext *outRaw = nullptr;
    rc = avformat_alloc_output_context2(&outRaw, format, nullptr, temporaryPath.constData());
    if (rc < 0 || !outRaw) {
        m_lastError = QStringLiteral("The container could not be set up: ") + ffmpeg::errorText(rc);
        return false;
    }
    std::unique_ptr<AVFormatContext, OutputFreer> output(outRaw);

    // Input stream index to output index, -1 for streams left out. With a picture at 0 and audio
    // at 1 it becomes {-1, 0}, so cover pictures and video do not reach the new file.
    std::vector<int> streamMap(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream *in = input->streams[i];
        if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *out = avformat_new_stream(output.get(), nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            m_lastError = QStringLiteral("The audio stream could not be copied");
            return false;
        }
        // A codec tag belongs to the container it came from; zero lets the muxer choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        // Set on the stream as well as on the container below, since formats differ in which of
        // the two they store.
        for (const auto &tag : m_tags)
            av_dict_set(&out->metadata, tag.first.toUtf8().constData(), tag.second.toUtf8().constData(), 0);
        streamMap[i] = out->index;
    }
    for (const auto &tag : m_tags)
        av_dict_set(&output->metadata, tag.first.toUtf8().constData(), tag.second.toUtf8().constData(), 0);

    // From here one rc carries the outcome: a failed open or header skips the packet loop, the
    // trailer and the checked close, and is reported after the cleanup.
    rc = avio_open(&output->pb, temporaryPath.constData(), AVIO_FLAG_WRITE);
    if (rc >= 0)
        rc = avformat_write_header(output.get(), nullptr);
    ffmpeg::PacketPtr packet(av_packet_alloc());
    while (rc >= 0) {
        if (av_read_frame(input.get(), packet.get()) < 0)
            break;
        const int target = streamMap[size_t(packet->stream_index)];
        if (target >= 0) {
            // Writing the header may have changed the output's time base, so it is read from the
            // stream here. From 1/44100 to 1/1000, a timestamp of 44100 becomes 1000. This must
            // precede the change of stream_index, which still selects the input stream.
            av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
                                 output->streams[target]->time_base);
            packet->stream_index = target;
            // The byte position in the old file means nothing in the new one; -1 marks it unknown.
            packet->pos = -1;
            rc = av_interleaved_write_frame(output.get(), packet.get());
        }
        // Needed for skipped packets; a written one has already given up its data to the muxer.
        av_packet_unref(packet.get());
    }
    if (rc >= 0)
        rc = av_write_trailer(output.get());
    // Closed here and not left to OutputFreer, because the last buffered bytes are flushed now and
    // a full disk must show in rc.
    if (rc >= 0)
        rc = avio_closep(&output->pb);
    // Both files are released before the rename puts one in place of the other.
    output.reset();
    input.reset();
    if (rc < 0) {
        m_lastError = QStringLiteral("The tagged file could not be written: ") + ffmpeg::errorText(rc);
        QFile::remove(QString::fromUtf8(temporaryPath));
        return false;
    }
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(temporaryPath.toStdString()),
                            std::filesystem::path(file.toStdString()), renameError);
    if (renameError) {
        m_lastError = QStringLiteral("The tagged file could not replace the file");
        QFile::remove(QString::fromUtf8(temporaryPath));
        return false;
    }
    return true;
}
