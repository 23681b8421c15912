#pragma once

// The failures of the shared content database. Every definition error of every kind derives from
// X_SharedDBException; the classes here are shared by several kinds, each kind's own live in its header.
// Thrown through O_Exception::raise, caught as O_Exception* (never deleted).

#include "O_Exception.h"

class X_SharedDBException : public O_Exception
{
};

// A script without top-level blocks, or a directory without "*.txt" files.
class X_SharedDBException_DatabaseIncomplete final : public X_SharedDBException
{
};
// Two items of one script whose names are equal regardless of case.
class X_SharedDBException_DuplicateEntry final : public X_SharedDBException
{
};
// A name or file name longer than the limit of its kind.
class X_SharedDBException_NameTooLong final : public X_SharedDBException
{
};
// A material-dependent entry (particles, sounds, decals) that names no surface material.
class X_SharedDBException_UnknownMaterial final : public X_SharedDBException
{
};
// Materials.txt without a "default" block, or a decal without a "default" texture or no-decal line.
class X_SharedDBException_NoDefaultMaterial final : public X_SharedDBException
{
};

// An ItemsToCache below 0, or one so large that no pool could keep that many items ready (sounds, particle systems,
// projectiles).
class X_SharedDBException_ItemsToCacheOutOfRange final : public X_SharedDBException
{
};
// The same for the meshes a projectile pool keeps ready.
class X_SharedDBException_MeshesToCacheOutOfRange final : public X_SharedDBException
{
};

// A fade time below 0 (camera paths, music): the fades divide by it.
class X_SharedDBException_NegativeFadeTime final : public X_SharedDBException
{
};

namespace X_SharedDBText {
inline constexpr const char* kDatabaseIncomplete = "X_SharedDB: There was nothing inside \"%s\", database incomplete";
inline constexpr const char* kDuplicateEntry = "X_SharedDB: Duplicate entry \"%s\" in script \"%s\"";
inline constexpr const char* kNameTooLong = "X_SharedDB: %s identifier '%s' is too long. The limit is %d characters\n";
inline constexpr const char* kUnknownMaterial =
    "X_SharedDB: Material \"%s\" referenced by block\n%s\nNot found in Database\n";
inline constexpr const char* kNoDefaultMaterial = "X_SharedDB: No Default Material defined in \n%s\n\n";
} // namespace X_SharedDBText
