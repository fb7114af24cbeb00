/*
 * Keeps one source's cart numbers in members filled from the Audio section of its slot file, and
 * lends them to each audio import. ReadSlotCarts has to come first: until it runs the range is 0,
 * so ClearHalfRecordedCarts returns at once and SaveSlotCarts would write zeros. ProcessAudio
 * builds a new SourceAudioImport for each file and hands it the write position by pointer, so the
 * position carries over from one file to the next.
 */
#include "capture/sources/audio/SourceCarts.h"

#include "capture/frame/Vuver45_Common.h"
#include "capture/sources/SourceAudioImport.h"
#include "capture/sources/iSourceContext.h"
#include "platform/ini/IniFile.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

using platform::IniFile;

namespace {

constexpr qint32 kDefaultCartStart = 9001;
constexpr qint32 kDefaultCartEnd = 9099;
constexpr qint32 kDefaultClearCount = 10;

} // namespace

SourceCarts::SourceCarts(iSourceContext &source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
}

void SourceCarts::ReadSlotCarts()
{
    const QString slotFile = m_source.SlotFile();
    m_soundCard = qint16(IniFile::readInt(slotFile, QStringLiteral("Audio"), QStringLiteral("SoundCard"), 0));
    const auto cartKey = [&slotFile](const QString &key, qint32 defaultValue) {
        // Only -1 brings in the default. A 0 in the file is kept as a real value, and a
        // CaptureCartStart of 0 turns ClearHalfRecordedCarts off.
        qint32 value = IniFile::readInt(slotFile, QStringLiteral("Audio"), key, -1);
        if (value == -1) {
            value = defaultValue;
            IniFile::writeInt(slotFile, QStringLiteral("Audio"), key, value);
        }
        return value;
    };
    m_startCart = cartKey(QStringLiteral("CaptureCartStart"), kDefaultCartStart);
    m_endCart = cartKey(QStringLiteral("CaptureCartEnd"), kDefaultCartEnd);
    m_clearCount = cartKey(QStringLiteral("CaptureCartClearCount"), kDefaultClearCount);
    // Has to follow the reading of m_startCart: with no LastCapturedCart in the file this gives 0,
    // and the position becomes the start cart, 9001 with the defaults.
    m_lastRecordedCart = IniFile::readInt(slotFile, QStringLiteral("Audio"), QStringLiteral("LastCapturedCart"), 0);
    if (m_lastRecordedCart < 1)
        m_lastRecordedCart = m_startCart;
}

void SourceCarts::SaveSlotCarts() const
{
    const QString slotFile = m_source.SlotFile();
    const auto orDefault = [](qint32 value, qint32 defaultValue) { return value == -1 ? defaultValue : value; };
    IniFile::writeInt(slotFile, QStringLiteral("Audio"), QStringLiteral("SoundCard"), m_soundCard);
    IniFile::writeInt(slotFile, QStringLiteral("Audio"), QStringLiteral("CaptureCartStart"), orDefault(m_startCart, kDefaultCartStart));
    IniFile::writeInt(slotFile, QStringLiteral("Audio"), QStringLiteral("CaptureCartEnd"), orDefault(m_endCart, kDefaultCartEnd));
    IniFile::writeInt(slotFile, QStringLiteral("Audio"), QStringLiteral("CaptureCartClearCount"),
                      orDefault(m_clearCount, kDefaultClearCount));
}

void SourceCarts::ClearHalfRecordedCarts()
{
    PlaySysAudio *audio = Tool().PlayoutAudio;
    if (m_startCart <= 0 || !audio)
        return;
    m_source.WriteSourceLog(QStringLiteral("Removing old half recorded files"), 5, 0);
    // The end cart is included, so 9001 to 9099 looks at 99 carts; an end below the start looks at
    // none.
    for (qint32 cart = m_startCart; cart <= m_endCart; ++cart) {
        const std::shared_ptr<PlayoutMediaItem> item = audio->GetMediaItem(QString::number(cart), 3);
        // Both tests must hold: a cart with this title that has audio is kept, and so is an empty
        // one under another title.
        if (item && item->Title().trimmed() == QLatin1String("The next cut from") && item->AudioLength() == 0)
            audio->EraseCart(item->MediaNumber(), -32767);
    }
}

qint32 SourceCarts::ProcessAudio(const QString &FileName, const QString &DisplayName, bool LinkToStory,
                                 qint32 StoryReference)
{
    SourceAudioImport::Source source;
    source.audioStartCart = m_startCart;
    source.audioEndCart = m_endCart;
    source.AudioClearCartCount = m_clearCount;
    // This pointer and the callbacks below reach into this object; the import is a temporary that
    // is gone once the return statement ends.
    source.LastRecordedCart = &m_lastRecordedCart;
    source.INIFile = m_source.SlotFile();
    source.clsSourceConfig = m_source.SourceConfig();
    source.WriteSourceLog = [this](const QString &text, qint32 level, qint32 indent) {
        m_source.WriteSourceLog(text, level, indent);
    };
    source.SetAudioStatus = [this](const QString &text) { emit audioStatusChanged(text); };
    return SourceAudioImport(std::move(source), Tool().PlayoutAudio, m_source.NewsDatabase())
        .ProcessAudio(FileName, DisplayName, LinkToStory, StoryReference);
}
