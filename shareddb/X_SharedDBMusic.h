#pragma once

// Music entries: an identifier, a music file (streamed), its fade-in time and whether it loops. The top-level
// blocks of "Music.txt" in the database's "Music" directory; the audio subsystem resolves the argument of its
// play-music message here.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

class O_Script;

class X_SharedDBException_MusicNotFound final : public X_SharedDBException
{
};

class X_SharedDBMusic
{
public:
    // script: locked on the entry's block, with the "Music" directory current. Throws
    // X_SharedDBException_NameTooLong (above 31 characters), X_SharedDBException_MusicNotFound and
    // X_SharedDBException_NegativeFadeTime.
    X_SharedDBMusic(O_Script& script, const std::os& directory);

    bool isLoaded() const { return m_loaded; }
    const std::os& getName() const { return m_name; }
    const std::os& getFilePath() const { return m_filePath; } // absolute
    float getFadeInTime() const { return m_fadeInTime; }      // seconds, 0 or more; 0: no fade
    bool isLooping() const { return m_looping; }
    const std::os& getDirectory() const { return *m_directory; }

private:
    std::os m_name;
    std::os m_filePath;
    const std::os* m_directory;
    float m_fadeInTime = 0;
    bool m_looping = false;
    bool m_loaded = true;
};

class X_SharedDBMusicContainer final : public X_SharedDBTemplate<X_SharedDBMusic>
{
public:
    X_SharedDBMusicContainer(const std::os& directory, const std::os& scriptFile);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
