/*
 * Builds and releases all content containers as one unit. load() drops the previous content,
 * enters the database directory and runs create(), where later containers receive references to
 * earlier ones. An exception on the way empties everything again before it reaches the caller.
 * m_loaded decides whether unload() has work to do, so it is raised before the first container
 * exists.
 */
#include "shareddb/X_SharedDB.h"

#include "shareddb/X_SharedDBCameraPath.h"
#include "shareddb/X_SharedDBDecal.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBProjectile.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "shareddb/X_SharedDBWorldSphere.h"

#include "O_File.h"
#include "O_Memory.h"
#include "O_Profile.h"
#include "O_String.h"

namespace {
constexpr const char* kMemoryScope = "Shared Database";

// A level item that stands for a weapon must name one that exists: the pickup code looks the weapon up by ID.
void checkLevelItemWeapons(const X_SharedDBLevelItemContainer& items, const X_SharedDBWeaponContainer& weapons)
{
    for (int i = 0; i < items.getCount(); ++i) {
        const X_SharedDBLevelItem& item = *items.getItem(i);
        int index = 0;
        // Items without a matching weapon skip the lookup. Only the lookup's success counts; the
        // index it writes is not used. The first unknown ID ends the whole load.
        if (item.hasMatchingWeapon() && !weapons.findIndexByWeaponID(index, item.getMatchingWeaponID())) {
            const std::os where = o_printable(item.getFullPath()) + " in LEVEL_ITEMS";
            O_Exception::raise<X_SharedDBException_UnknownWeaponID>(
                "X_SharedDB: MatchingWeaponID %d referenced by block\n%s\nNot found in Database\n",
                item.getMatchingWeaponID(), where.c_str());
        }
    }
}
} // namespace

X_SharedDB::X_SharedDB(const std::os& path)
{
    // If this throws, the destructor does not run for the object, so load() cleans up by itself.
    load(path);
}

X_SharedDB::~X_SharedDB()
{
    unload();
}

void X_SharedDB::load(const std::os& path)
{
    O_MemoryScope scope(kMemoryScope);
    // Runs before the new directory is entered, so a failed load does not fall back to the
    // previous content.
    unload();
    // Set early so that unload() in the handler does not return at once. If the weapon container
    // throws, for example, the seven containers made before it are released there.
    m_loaded = true;
    try {
        // The relative names in create() depend on this directory. Leaving the try block destroys
        // the object, so the old directory is back before the handler runs.
        O_FileDirectoryChange change(path.c_str());
        O_Profile profile("X_SharedDB");
        O_MemoryScope inner(kMemoryScope);
        create();
    } catch (...) {
        unload();
        throw;
    }
}

void X_SharedDB::create()
{
    // Each container checks its references against the containers made before it, so the order is fixed.
    m_surfaceMaterials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
    m_particles = std::make_unique<X_SharedDBParticleContainer>("Particles", "Particles.txt", *m_surfaceMaterials);
    m_soundCategories = std::make_unique<X_SharedDBSoundCategoryContainer>("Sounds", *m_surfaceMaterials);
    m_music = std::make_unique<X_SharedDBMusicContainer>("Music", "Music.txt");
    m_projectiles = std::make_unique<X_SharedDBProjectileContainer>("Projectiles");
    m_skinItems = std::make_unique<X_SharedDBSkinItemContainer>("Skin_Items");
    m_levelItems = std::make_unique<X_SharedDBLevelItemContainer>("Level_Items");
    m_weapons = std::make_unique<X_SharedDBWeaponContainer>("Weapons");
    // Needs both containers, so it cannot be part of the level item constructor, which runs before
    // the weapons exist.
    checkLevelItemWeapons(*m_levelItems, *m_weapons);
    m_skeletons = std::make_unique<X_SharedDBSkeletonContainer>("Skeletons");
    m_skins = std::make_unique<X_SharedDBSkinContainer>("Skins", *m_skeletons, *m_skinItems, "ObligatoryIndices.txt");
    m_worldSpheres = std::make_unique<X_SharedDBWorldSphereContainer>("WorldSpheres", "WorldSpheres.txt");
    m_levels = std::make_unique<X_SharedDBLevelContainer>("Levels", "Levels.txt", *m_worldSpheres, *m_skins);
    m_graphicNovelPages =
        std::make_unique<X_SharedDBGraphicNovelPageContainer>("GraphicNovelPages", "GraphicNovelPages.txt");
    m_cameraPaths = std::make_unique<X_SharedDBCameraPathContainer>("CameraPaths", "CameraPaths.txt");
    m_decals = std::make_unique<X_SharedDBDecalContainer>("Decals", "Decals.txt", *m_surfaceMaterials);
    m_stringTable = std::make_unique<X_SharedDBStringTable>("StringTable.txt");
}

void X_SharedDB::unload()
{
    if (!m_loaded) {
        return;
    }
    // Surface materials go last, after the decals, particles and sound categories that were
    // constructed with them. Likewise levels go before world spheres and skins, and skins before
    // skeletons.
    m_stringTable.reset();
    m_decals.reset();
    m_cameraPaths.reset();
    m_graphicNovelPages.reset();
    m_levels.reset();
    m_worldSpheres.reset();
    m_particles.reset();
    m_projectiles.reset();
    m_skinItems.reset();
    m_levelItems.reset();
    m_weapons.reset();
    m_skins.reset();
    m_skeletons.reset();
    m_music.reset();
    m_soundCategories.reset();
    m_surfaceMaterials.reset();
    m_loaded = false;
}
