#pragma once

// World spheres: the background objects that enclose levels. Each is a named top-level block of
// "WorldSpheres.txt" whose content, a keyframe object description, the sky scene reads later from the kept
// script; nothing inside a block is checked while the database loads. Levels name their sphere.

#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

class O_Script;

class X_SharedDBWorldSphere
{
public:
    // script: locked on the sphere's block; script and directory belong to the container and outlive the sphere.
    X_SharedDBWorldSphere(O_Script& script, const std::os& directory);

    bool isLoaded() const { return m_loaded; }
    const std::os& getName() const { return m_name; }
    // The container's script, which holds the block named like the sphere.
    O_Script* getScript() const { return m_script; }
    // The absolute "WorldSpheres" directory, to be current while the block's object loads.
    const std::os& getDirectory() const { return *m_directory; }

private:
    std::os m_name;
    O_Script* m_script;
    const std::os* m_directory;
    bool m_loaded = true;
};

class X_SharedDBWorldSphereContainer final : public X_SharedDBTemplate<X_SharedDBWorldSphere>
{
public:
    X_SharedDBWorldSphereContainer(const std::os& directory, const std::os& scriptFile);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
