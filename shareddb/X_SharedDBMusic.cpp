/*
 * Turns each block of a music script into an entry with an absolute file path, a fade-in time and
 * a loop flag. An entry is validated as it is built, so a long name, a missing file or a negative
 * fade ends the load with an exception. The container marks itself resolved only after the whole
 * script has loaded.
 */
#include "shareddb/X_SharedDBMusic.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"

namespace {
constexpr int kMusicNameLimit = 31;
constexpr unsigned kMusicFileNameBuffer = 256;
} // namespace

// Only the address of directory is kept, so that string must outlive the entry.
X_SharedDBMusic::X_SharedDBMusic(O_Script& script, const std::os& directory)
    : m_name(script.getBlockName()), m_directory(&directory)
{
    X_SharedDBCheckNameLength("Music", m_name, kMusicNameLimit);

    char fileName[kMusicFileNameBuffer] = {};
    float fadeInTime = 0;
    int looping = 0;
    const O_Script::Variables table[] = {
        {"Filename", fileName, nullptr, O_Script::t_string, kMusicFileNameBuffer},
        {"FadeInTime", &fadeInTime, nullptr, O_Script::t_float},
        {"Looping", &looping, nullptr, O_Script::t_int},
        {},
    };
    script.parse(table, true);

    // Made absolute while the music directory is current, so the stored path does not depend on
    // later directory changes.
    m_filePath = File.getFullPathName(fileName);
    if (!X_SharedDBFileExists(m_filePath.c_str())) {
        O_Exception::raise<X_SharedDBException_MusicNotFound>("X_SharedDB: Music \"%s\": File not found\n",
                                                              o_printable(m_filePath).c_str());
    }
    // 0 passes and -0.5 raises; the member is set only after this test.
    if (fadeInTime < 0) {
        O_Exception::raise<X_SharedDBException_NegativeFadeTime>(
            "X_SharedDB: FadeInTime %g of music \"%s\" is below 0\n%s in MUSIC\n", static_cast<double>(fadeInTime),
            o_printable(m_name).c_str(), o_printable(script.staticNesting()).c_str());
    }
    m_fadeInTime = fadeInTime;
    m_looping = looping != 0;
}

X_SharedDBMusicContainer::X_SharedDBMusicContainer(const std::os& directory, const std::os& scriptFile)
{
    loadFromScript(directory, scriptFile);
    m_resolved = true;
}

void X_SharedDBMusicContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
