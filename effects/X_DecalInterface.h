#pragma once

// The decal service as the game mode and projectiles reach it: its frame, its level reset, dump and save, the
// budgets the game mode sets from the decal detail, the check of a D_CreateDecal line and the creation of the
// decal where a projectile hit. Projectiles hold the service through X_DecalReceiver.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"

class O_MemoryFile;
class X_DecalMessage_CreateDecal;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_SharedDBDecal;
class X_SharedDBSurfaceMaterial;
class X_TimeUpdate;

class X_DecalException : public O_Exception
{
};
// "X_Decal: Decal \"%s\" not defined in sharedDB"
class X_DecalException_MissingDecal final : public X_DecalException
{
};
// "X_Decal: Message \"%s\" not material dependent"
class X_DecalException_NotMaterialDependentMessageBased final : public X_DecalException
{
};
// "X_Decal: Multiple alpha files used with decal map \"%s\""
class X_DecalException_UsingMultipleAlphas final : public X_DecalException
{
};
// "X_Decal: Decal map \"%s\" size out of range (%d-%d)"
class X_DecalException_SizeOutOfRange final : public X_DecalException
{
};
// "X_Decal: Decal map \"%s\" is not square"
class X_DecalException_NotASquareMap final : public X_DecalException
{
};
// "X_Decal: Decal map \"%s\" size (%d) is not a power of 2"
class X_DecalException_SizeNotPowerOf2 final : public X_DecalException
{
};
// "X_Decal: Decal alpha map's \"%s\" size differs from map \"%s\""
class X_DecalException_AlphaImageSizeDiffers final : public X_DecalException
{
};
// Saved marks that no game writes: counts beyond their chunk, a triangle naming a vertex the marks lack, a value
// that is not a number. Names the file and the room or object.
class X_DecalException_BadMarks final : public X_DecalException
{
};
// A receiver part asked to forward before it was given a service.
class X_DecalException_NoService final : public X_DecalException
{
};

class X_DecalInterface
{
public:
    virtual ~X_DecalInterface() = default;

    // The game mode's frame: the effects and sounds the decals started run on. A service that keeps nothing
    // between decals (the projectiles' tests) needs none of these first eight.
    virtual void update(const X_TimeUpdate&) {}
    // The end of a level: every mark goes, with the sounds and effects the decals started.
    virtual void reset() {}
    // Counts through the debug dump printer.
    virtual void dump() {}
    virtual void load(O_MemoryFile&, X_LevelRuntimeRoomContainer*) {}
    virtual void save(O_MemoryFile&) const {}
    // Budgets: the triangles the marks of one room and of one dynamic object may hold (the last mark may pass
    // them), and the step their stores grow by.
    virtual void setMaximumTrianglesPerRoom(int) {}
    virtual void setMaximumTrianglesPerDynamicObject(int) {}
    virtual void setAllocationGranularity(int) {}

    // The shared database's decal that the message names; throws X_DecalException_MissingDecal.
    virtual const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal& message) = 0;
    // Puts the decal at the transform in the room. The surface material is that of the surface hit, null when a
    // character was hit.
    virtual void createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                             const M_Matrix4x3Template<float>& transform, const X_SharedDBSurfaceMaterial* material,
                             const M_Vector3Template<float>& offset) = 0;
};
