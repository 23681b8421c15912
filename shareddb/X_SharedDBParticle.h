#pragma once

// Particle definitions: a named effect, the particle-system file it plays on each surface material (with a
// "default" entry), whether it loops or is sorted, the lowest particle detail level at which it shows, and
// whether it is adult content. The top-level blocks of "Particles.txt" in "Particles". The particle service
// looks effects up by name and walks their entries to prepare its systems.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBMaterialVariants.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

#include <string_view>

class O_Script;
class X_SharedDBSurfaceMaterialContainer;

class X_SharedDBException_DuplicateParticleMaterial final : public X_SharedDBException
{
};
class X_SharedDBException_InvalidDetailLevelInParticle final : public X_SharedDBException
{
};
class X_SharedDBException_ParticleFileDoesNotExist final : public X_SharedDBException
{
};

class X_SharedDBParticleEntry
{
public:
    // script: locked on a "default" or "material" block, with the "Particles" directory current.
    explicit X_SharedDBParticleEntry(O_Script& script);

    // The material served ("default" for the default entry).
    const std::os& getName() const { return m_name; }
    // Lower case, relative to the particle directory; opened through O_File, which resolves the case on disk.
    const std::os& getFileName() const { return m_fileName; }
    int getItemsToCache() const { return m_itemsToCache; }

private:
    std::os m_name;
    std::os m_fileName;
    int m_itemsToCache = 0;
};

class X_SharedDBParticle
{
public:
    // script: locked on the effect's block, with the "Particles" directory current.
    X_SharedDBParticle(O_Script& script, const std::os& directory);

    const std::os& getName() const { return m_name; }
    // The material's entry, else the "default" entry (also for a material whose entry the check dropped).
    const X_SharedDBParticleEntry* getEntry(std::string_view material) const { return m_entries.find(material); }
    // Entries in case-insensitive order of their material names; null at or past getEntryCount().
    const X_SharedDBParticleEntry* getEntryByIndex(int index) const { return m_entries.getByIndex(index); }
    int getEntryCount() const { return m_entries.getCount(); }
    const std::os& getDirectory() const { return *m_directory; } // absolute "Particles" directory
    bool isSorting() const { return m_sorting; }
    bool isLooping() const { return m_looping; }
    bool isAdultContent() const { return m_adultContent; }
    float getInitialUpdateLength() const { return m_initialUpdateLength; }
    float getInvisibleTimeout() const { return m_invisibleTimeout; }
    int getAvailableInDetailLevels() const { return m_availableInDetailLevels; } // 0 to 2

    // True when the particle detail level is at least the effect's "AvailableInDetailLevels".
    bool isEnabledAtDetailLevel() const { return sm_particleDetailLevel >= m_availableInDetailLevels; }
    // Process-wide, -1 (nothing shown) until the mode switch sets it from "Particle Detail".
    static void setParticleDetailLevel(int level) { sm_particleDetailLevel = level; }
    static int getParticleDetailLevel() { return sm_particleDetailLevel; }

    // The container's check pass (see X_SharedDBMaterialVariants::checkMaterials).
    void checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials);

private:
    static int sm_particleDetailLevel;

    std::os m_name;
    X_SharedDBMaterialVariants<X_SharedDBParticleEntry> m_entries;
    const std::os* m_directory;
    bool m_sorting = false;
    bool m_looping = false;
    bool m_adultContent = false;
    float m_initialUpdateLength = 0;
    float m_invisibleTimeout = 0;
    int m_availableInDetailLevels = 0;
};

class X_SharedDBParticleContainer final : public X_SharedDBTemplate<X_SharedDBParticle>
{
public:
    // Reads directory/scriptFile ("Particles", "Particles.txt"), then checks every entry's material. The materials
    // are kept for the readers of saved effects, and must outlive the container.
    X_SharedDBParticleContainer(const std::os& directory, const std::os& scriptFile,
                                const X_SharedDBSurfaceMaterialContainer& materials);

    void unload();
    bool isResolved() const { return m_resolved; }
    // The surface materials an effect may be started for, the entries' among them.
    const X_SharedDBSurfaceMaterialContainer& getSurfaceMaterials() const { return *m_materials; }

private:
    bool m_resolved = false;
    const X_SharedDBSurfaceMaterialContainer* m_materials;
};
