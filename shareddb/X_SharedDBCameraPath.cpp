/*
 * Reads one camera path block into fade times, an abort flag, an animation set and exit messages;
 * the container loads such paths from a script file. The block layout is checked before anything
 * is read, and the animation set is the only sub-block that must be present.
 */
#include "shareddb/X_SharedDBCameraPath.h"

#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"
#include "O_String.h"

// Only the addresses of the directory and the script are kept, so both objects must outlive any
// use of those pointers.
X_SharedDBCameraPath::X_SharedDBCameraPath(O_Script& script, const std::os& directory)
    : m_directory(&directory), m_name(script.getBlockName()), m_script(&script)
{
    const O_Script::Blocks blocks[] = {
        {getAnimationSetBlockName().c_str(), 1, 1},
        {"exit", 0, 1},
        {"attributes", 0, 1},
        {},
    };
    script.blockCheck(blocks, false);
    if (script.count("attributes") > 0) {
        unsigned abortable = 0;
        const O_Script::Variables table[] = {
            {"FadeInTime", &m_fadeInTime, nullptr, O_Script::t_float},
            {"FadeOutTime", &m_fadeOutTime, nullptr, O_Script::t_float},
            {"Abortable", &abortable, nullptr, O_Script::t_unsigned},
            {},
        };
        script.parse(table, "attributes", 0, true);
        m_abortable = abortable != 0;
        for (const auto& [key, value] :
             {std::pair{"FadeInTime", m_fadeInTime}, std::pair{"FadeOutTime", m_fadeOutTime}}) {
            // Zero is accepted. If both times are negative, FadeInTime is the one reported.
            if (value < 0) {
                O_Exception::raise<X_SharedDBException_NegativeFadeTime>(
                    "X_SharedDB: %s %g of camera path \"%s\" is below 0\n%s in CAMERAPATHS\n", key,
                    static_cast<double>(value), o_printable(m_name).c_str(),
                    o_printable(script.staticNesting()).c_str());
            }
        }
    }
    {
        // The inner scope ends this lock before "exit" is looked up, as that block is a sibling of
        // the animation set.
        O_ScriptLock lock(script, getAnimationSetBlockName().c_str());
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(&script);
    }
    if (script.count("exit") > 0) {
        O_ScriptLock lock(script, "exit");
        m_exitMessages = X_SharedDBReadMessageLines(script, "message");
    }
}

X_SharedDBCameraPath::~X_SharedDBCameraPath() = default;

const std::os& X_SharedDBCameraPath::getAnimationSetBlockName()
{
    static const std::os name = "AnimationSet";
    return name;
}

X_SharedDBCameraPathContainer::X_SharedDBCameraPathContainer(const std::os& directory, const std::os& scriptFile)
{
    loadFromScript(directory, scriptFile);
    // Reached only when loading did not throw.
    m_resolved = true;
}

void X_SharedDBCameraPathContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
