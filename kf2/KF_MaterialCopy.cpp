/*
 * Copy-constructs an engine material and hands its ownership to the caller.
 */
#include "kf2/KF_MaterialCopy.h"

#include "P_Material.h"

std::unique_ptr<P_Material> newMaterialCopy(const P_Material& prototype)
{
    return std::make_unique<P_Material>(prototype);
}
