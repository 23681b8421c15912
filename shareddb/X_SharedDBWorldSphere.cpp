/*
 * Builds spheres that copy their block's name but only point at the script and directory, and
 * counts the container as resolved as soon as loading returns.
 */
#include "shareddb/X_SharedDBWorldSphere.h"

#include "O_Script.h"

X_SharedDBWorldSphere::X_SharedDBWorldSphere(O_Script& script, const std::os& directory)
    : m_name(script.getBlockName()), m_script(&script), m_directory(&directory)
{}

X_SharedDBWorldSphereContainer::X_SharedDBWorldSphereContainer(const std::os& directory, const std::os& scriptFile)
{
    loadFromScript(directory, scriptFile);
    m_resolved = true;
}

void X_SharedDBWorldSphereContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
