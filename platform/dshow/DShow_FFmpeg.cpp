/*
 * Loads FFmpeg's five libraries at run time and collects their functions in one table, so the
 * program can run without them. The table is handed out complete or not at all: one missing
 * library or function makes get() answer null.
 */
#include "DShow_FFmpeg.h"

#include "O_System.h"

#include <dlfcn.h>

#include <memory>

namespace {
struct FFmpegLibrary
{
    const char* soname;
    void* handle = nullptr;
};

// The versions the player was built against, by their sonames: a library of another major version has another
// interface.
#define DSHOW_SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)
// Each name joins the library and the major version from the headers used in the build.
FFmpegLibrary g_avutil{DSHOW_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)};
FFmpegLibrary g_avcodec{DSHOW_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)};
FFmpegLibrary g_avformat{DSHOW_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
FFmpegLibrary g_swresample{DSHOW_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR)};
FFmpegLibrary g_swscale{DSHOW_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR)};
#undef DSHOW_SONAME

bool openFFmpegLibrary(FFmpegLibrary& library)
{
    // A library that is already open is not opened again.
    if (!library.handle) {
        // Kept for the rest of the process: decoders may leave threads and tables behind.
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            Sys.verbose("Video clips: cannot load %s: %s\n", library.soname, dlerror());
        }
    }
    return library.handle != nullptr;
}

std::unique_ptr<DShow_FFmpeg> loadFFmpeg()
{
    for (FFmpegLibrary* library : {&g_avutil, &g_avcodec, &g_avformat, &g_swresample, &g_swscale}) {
        if (!openFFmpegLibrary(*library)) {
            return nullptr;
        }
    }
    auto functions = std::make_unique<DShow_FFmpeg>();
    // The lookup goes on after a missing function, so that the log names all of them.
    bool complete = true;
// Each pointer takes its type from FFmpeg's own declaration of that name.
#define DSHOW_FFMPEG_LOOKUP(library, name)                                                                             \
    functions->name = reinterpret_cast<decltype(&::name)>(dlsym(g_##library.handle, #name));                           \
    if (!functions->name) {                                                                                            \
        Sys.verbose("Video clips: %s has no %s\n", g_##library.soname, #name);                                         \
        complete = false;                                                                                              \
    }
    DSHOW_FFMPEG_FUNCTIONS(DSHOW_FFMPEG_LOOKUP)
#undef DSHOW_FFMPEG_LOOKUP
    return complete ? std::move(functions) : nullptr;
}
} // namespace

const DShow_FFmpeg* DShow_FFmpeg::get()
{
    // Loading happens once, at the first call; a failure is remembered too and not tried again.
    static const std::unique_ptr<DShow_FFmpeg> functions = loadFFmpeg();
    return functions.get();
}
