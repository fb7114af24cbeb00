#include "audio/FFmpegSupport.h"

#include <dlfcn.h>

#include <cerrno>
#include <type_traits>
#include <vector>

namespace ffmpeg {

namespace {

// What a call of a function that FFmpeg could not give returns: nothing, no object, or an error number,
// as FFmpeg's own calls fail.
template <typename Function>
struct Unavailable;

template <typename Result, typename... Arguments>
struct Unavailable<Result (*)(Arguments...)>
{
    static Result call(Arguments...)
    {
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_pointer_v<Result>)
            return nullptr;
        else
            return Result(AVERROR(ENOSYS));
    }
};

// The libraries by the names their headers were built for: another major version is another interface.
QString soname(const char *name, int major)
{
    return QStringLiteral("lib%1.so.%2").arg(QLatin1String(name)).arg(major);
}

} // namespace

FFmpegLibrary::FFmpegLibrary()
{
    const QString names[] = {soname("avformat", LIBAVFORMAT_VERSION_MAJOR), soname("avcodec", LIBAVCODEC_VERSION_MAJOR),
                             soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR), soname("avutil", LIBAVUTIL_VERSION_MAJOR)};
    std::vector<void *> handles;
    for (const QString &name : names) {
        // Never closed: the functions stay in use until the program ends.
        void *handle = dlopen(name.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            m_error = QStringLiteral("FFmpeg could not be loaded: ") + QString::fromUtf8(dlerror());
            break;
        }
        handles.push_back(handle);
    }
    const auto find = [&](const char *symbol) -> void * {
        for (void *handle : handles) {
            if (void *found = dlsym(handle, symbol))
                return found;
        }
        if (m_error.isEmpty())
            m_error = QStringLiteral("FFmpeg has no function %1").arg(QLatin1String(symbol));
        return nullptr;
    };
#define QUENSOR_FFMPEG_LOAD(name)                                                                                      \
    p_##name = reinterpret_cast<decltype(p_##name)>(find(#name));
    QUENSOR_FFMPEG_FUNCTIONS(QUENSOR_FFMPEG_LOAD)
#undef QUENSOR_FFMPEG_LOAD
    if (loaded())
        return;
    // All or nothing: a library of another build may lack one function, and the rest must not run half.
#define QUENSOR_FFMPEG_UNAVAILABLE(name) p_##name = &Unavailable<decltype(p_##name)>::call;
    QUENSOR_FFMPEG_FUNCTIONS(QUENSOR_FFMPEG_UNAVAILABLE)
#undef QUENSOR_FFMPEG_UNAVAILABLE
}

const FFmpegLibrary &FFmpegLibrary::instance()
{
    static const FFmpegLibrary library;
    return library;
}

} // namespace ffmpeg
