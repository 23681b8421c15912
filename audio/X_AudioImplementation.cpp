#include "audio/X_AudioImplementation.h"

#include "audio/X_AudioStateChunk.h"
#include "messages/X_Dump.h"

#include "O_System.h"

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "S_Listener.h"

X_AudioImplementation::X_AudioImplementation(X_SharedDBSoundCategoryContainer* soundCategories,
                                             X_SharedDBMusicContainer* music)
    : m_listener(std::make_unique<S_Listener>(M_Vector3Template<float>(0.0f, 0.0f, 0.0f),
                                              M_Matrix3Template<float>::identity(),
                                              M_Vector3Template<float>(0.0f, 0.0f, 0.0f), 1.0f, 1.0f)),
      m_soundCategories(soundCategories), m_music(music)
{}

X_AudioImplementation::~X_AudioImplementation() = default;

void X_AudioImplementation::resume()
{
    m_listener->resume();
}

void X_AudioImplementation::pause(bool flag)
{
    m_listener->pause(flag);
}

void X_AudioImplementation::mute()
{
    m_listener->mute();
}

void X_AudioImplementation::unmute()
{
    m_listener->unmute();
}

float X_AudioImplementation::getMusicVolume() const
{
    return m_listener->getMusicVolume();
}

float X_AudioImplementation::getEffectsVolume() const
{
    return m_listener->getEffectsVolume();
}

void X_AudioImplementation::keepAllFactories()
{
    m_factoriesKept = true;
}

void X_AudioImplementation::releaseAllSounds()
{
    ++m_soundReleases;
}

void X_AudioImplementation::dump() const
{
    struct Kind
    {
        const char* title;
        const char* header;
    };
    constexpr Kind kKinds[] = {
        {"X_SoundFactory2D dump\n", "Sort,Name,Material,Alloc,Total,PreCacheDelta,Filename\n"},
        {"X_SoundFactory3D dump\n", "SortByThis,Name,Material,Alloc,Total,PreCacheDelta,Filename\n"},
    };
    for (const Kind& kind : kKinds) {
        X_Dump::printf("%s", kind.title);
        X_Dump::printf("=====================\n");
        Sys.verbose("\n%s", kind.title);
        Sys.verbose("=====================\n");
        Sys.verbose("%s", kind.header);
        X_Dump::printf("    %3i/%3i - Total %i entries\n", 0, 0, 0);
        X_Dump::printf("\n");
    }
    X_Dump::printf("\n");
    Sys.verbose("\n");
}

void X_AudioImplementation::releaseUnusedFactories()
{
    ++m_factoryReleases;
}

float X_AudioImplementation::getGlobalMusicVolume()
{
    return kDefaultGlobalMusicVolume;
}

float X_AudioImplementation::getGlobalEffectsVolume()
{
    return kDefaultGlobalEffectsVolume;
}

void X_AudioImplementation::save(O_MemoryFile& file) const
{
    audio_state::write(file);
}

void X_AudioImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    audio_state::read(file, "audio");
}
