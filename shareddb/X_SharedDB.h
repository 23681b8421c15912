#pragma once

// The shared content database: the read-only catalogue of every content definition of the game, loaded from
// one directory of text scripts at start-up and checked completely. The mode switch creates it with the
// "SharedDBPath" setting and deletes it at teardown; every other subsystem reaches the containers through it
// and looks its definitions up by name. Any definition error fails the whole load: nothing stays loaded and
// the current directory is what it was. Main thread only.

#include "O_String.h"

#include <memory>

class X_SharedDBCameraPathContainer;
class X_SharedDBDecalContainer;
class X_SharedDBGraphicNovelPageContainer;
class X_SharedDBLevelContainer;
class X_SharedDBLevelItemContainer;
class X_SharedDBMusicContainer;
class X_SharedDBParticleContainer;
class X_SharedDBProjectileContainer;
class X_SharedDBSkeletonContainer;
class X_SharedDBSkinContainer;
class X_SharedDBSkinItemContainer;
class X_SharedDBSoundCategoryContainer;
class X_SharedDBStringTable;
class X_SharedDBSurfaceMaterialContainer;
class X_SharedDBWeaponContainer;
class X_SharedDBWorldSphereContainer;

class X_SharedDB
{
public:
    // Loads the database of the directory (absolute, or relative to the current directory). The load's
    // exception leaves the constructor unchanged.
    explicit X_SharedDB(const std::os& path);
    ~X_SharedDB();
    X_SharedDB(const X_SharedDB&) = delete;
    X_SharedDB& operator=(const X_SharedDB&) = delete;

    // Unloads first. Throws the first definition error (X_SharedDBException_*), script error (O_ScriptException_*)
    // or file error (O_FileException_*); the database is then unloaded and the current directory restored.
    void load(const std::os& path);
    // Deletes the containers; nothing happens when nothing is loaded.
    void unload();
    bool isLoaded() const { return m_loaded; }

    // Null while unloaded.
    X_SharedDBSurfaceMaterialContainer* getSurfaceMaterials() const { return m_surfaceMaterials.get(); }
    X_SharedDBParticleContainer* getParticles() const { return m_particles.get(); }
    X_SharedDBProjectileContainer* getProjectiles() const { return m_projectiles.get(); }
    X_SharedDBSkinItemContainer* getSkinItems() const { return m_skinItems.get(); }
    X_SharedDBLevelItemContainer* getLevelItems() const { return m_levelItems.get(); }
    X_SharedDBWeaponContainer* getWeapons() const { return m_weapons.get(); }
    X_SharedDBSkeletonContainer* getSkeletons() const { return m_skeletons.get(); }
    X_SharedDBSkinContainer* getSkins() const { return m_skins.get(); }
    X_SharedDBMusicContainer* getMusic() const { return m_music.get(); }
    X_SharedDBSoundCategoryContainer* getSoundCategories() const { return m_soundCategories.get(); }
    X_SharedDBWorldSphereContainer* getWorldSpheres() const { return m_worldSpheres.get(); }
    X_SharedDBLevelContainer* getLevels() const { return m_levels.get(); }
    X_SharedDBGraphicNovelPageContainer* getGraphicNovelPages() const { return m_graphicNovelPages.get(); }
    X_SharedDBCameraPathContainer* getCameraPaths() const { return m_cameraPaths.get(); }
    X_SharedDBDecalContainer* getDecals() const { return m_decals.get(); }
    X_SharedDBStringTable* getStringTable() const { return m_stringTable.get(); }

private:
    void create();

    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_surfaceMaterials;
    std::unique_ptr<X_SharedDBParticleContainer> m_particles;
    std::unique_ptr<X_SharedDBProjectileContainer> m_projectiles;
    std::unique_ptr<X_SharedDBSkinItemContainer> m_skinItems;
    std::unique_ptr<X_SharedDBLevelItemContainer> m_levelItems;
    std::unique_ptr<X_SharedDBWeaponContainer> m_weapons;
    std::unique_ptr<X_SharedDBSkeletonContainer> m_skeletons;
    std::unique_ptr<X_SharedDBSkinContainer> m_skins;
    std::unique_ptr<X_SharedDBMusicContainer> m_music;
    std::unique_ptr<X_SharedDBSoundCategoryContainer> m_soundCategories;
    std::unique_ptr<X_SharedDBWorldSphereContainer> m_worldSpheres;
    std::unique_ptr<X_SharedDBLevelContainer> m_levels;
    std::unique_ptr<X_SharedDBGraphicNovelPageContainer> m_graphicNovelPages;
    std::unique_ptr<X_SharedDBCameraPathContainer> m_cameraPaths;
    std::unique_ptr<X_SharedDBDecalContainer> m_decals;
    std::unique_ptr<X_SharedDBStringTable> m_stringTable;
    bool m_loaded = false;
};
