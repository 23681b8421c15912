#pragma once

// Camera paths: scripted camera movements: a keyframe animation of the camera (its "AnimationSet" block, read
// again by the camera code from the kept script), fade-in and fade-out times, whether the player may abort
// it, and the message lines sent when it ends. The top-level blocks of "CameraPaths.txt" in "CameraPaths";
// the cameras start them by name.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

#include <memory>

class O_Script;
class X_SharedDBAnimationSet;

class X_SharedDBCameraPath
{
public:
    // script: locked on the path's block; script and directory belong to the container and outlive the path.
    X_SharedDBCameraPath(O_Script& script, const std::os& directory);
    ~X_SharedDBCameraPath();

    const std::os& getName() const { return m_name; }
    const std::os& getDirectory() const { return *m_directory; }
    // The container's script; the path's block is named like the path. Valid while the database is loaded.
    O_Script* getScript() const { return m_script; }
    // Seconds, 0 or more; 0 (also without an "attributes" block) means no fade.
    float getFadeInTime() const { return m_fadeInTime; }
    float getFadeOutTime() const { return m_fadeOutTime; }
    bool isAbortable() const { return m_abortable; }
    X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet.get(); }
    // Script message lines sent when the path ends, kept as text.
    int getExitMessageCount() const { return static_cast<int>(m_exitMessages.size()); }
    const std::os& getExitMessage(int index) const { return m_exitMessages[static_cast<std::size_t>(index)]; }

    static const std::os& getAnimationSetBlockName();

private:
    const std::os* m_directory;
    std::os m_name;
    O_Script* m_script;
    float m_fadeInTime = 0;
    float m_fadeOutTime = 0;
    bool m_abortable = false;
    std::unique_ptr<X_SharedDBAnimationSet> m_animationSet;
    std::ov<std::os> m_exitMessages;
};

class X_SharedDBCameraPathContainer final : public X_SharedDBTemplate<X_SharedDBCameraPath>
{
public:
    X_SharedDBCameraPathContainer(const std::os& directory, const std::os& scriptFile);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
