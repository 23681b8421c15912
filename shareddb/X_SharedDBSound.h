#pragma once

// Sound effects: every sound any mode can play, declared in the category files of "Sounds" (one category per
// file, one sound per top-level block). A sound has a "default" variant and optional variants per surface
// material; a variant lists alternative files, one of which the audio subsystem picks at random. The
// sound-variation limit acts at load time: a variant keeps only that many of its non-streamed files, and the
// kept files cache proportionally more sound objects.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBMaterialVariants.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <string_view>

class O_Script;
class X_SharedDBSurfaceMaterialContainer;

class X_SharedDBException_LoopingSoundIDNonZero final : public X_SharedDBException
{
};
class X_SharedDBException_DuplicateSoundMaterial final : public X_SharedDBException
{
};
class X_SharedDBException_StreamingFlagInconsistent final : public X_SharedDBException
{
};
class X_SharedDBException_SoundFileDoesNotExist final : public X_SharedDBException
{
};
class X_SharedDBException_NoFalloffOrHotspotDefinedFor3DSound final : public X_SharedDBException
{
};
class X_SharedDBException_FalloffOrHotspotDefinedFor2DSound final : public X_SharedDBException
{
};

class X_SharedDBSoundFile
{
public:
    // script: locked on a "sound" block, with the category's directory current; multiplier scales ItemsToCache.
    X_SharedDBSoundFile(O_Script& script, int multiplier);

    // Relative to the category's directory; opened through O_File, which maps '\' and resolves the case.
    const std::os& getFilename() const { return m_filename; }
    float getVolume() const { return m_volume; }
    float getFalloff() const { return m_falloff; }
    float getHotspot() const { return m_hotspot; }
    std::uint32_t getPitch() const { return m_pitch; } // samples per second
    float getRandom() const { return m_random; }
    bool isStreamed() const { return m_streamed; }
    bool is3DSound() const { return m_3dSound; }
    bool isLooping() const { return m_looping; }
    float getPriority() const { return m_priority; }
    int getItemsToCache() const { return m_itemsToCache; } // already multiplied
    bool usesFrequencyScaling() const { return m_frequencyScaling; }

private:
    std::os m_filename;
    float m_volume = 0;
    float m_falloff = 0;
    float m_hotspot = 0;
    std::uint32_t m_pitch = 0;
    float m_random = 0;
    bool m_streamed = false;
    bool m_3dSound = false;
    bool m_looping = false;
    float m_priority = 0;
    int m_itemsToCache = 0;
    bool m_frequencyScaling = false;
};

class X_SharedDBSoundVariant
{
public:
    // script: locked on a "default" or "material" block.
    explicit X_SharedDBSoundVariant(O_Script& script);
    ~X_SharedDBSoundVariant();

    // "default" or the material's name.
    const std::os& getName() const { return m_name; }
    // At least 1.
    int getFileCount() const { return static_cast<int>(m_files.size()); }
    const X_SharedDBSoundFile* getFile(int i) const { return m_files[static_cast<std::size_t>(i)].get(); }

    // Process-wide, no limit (2147483647) until the mode switch sets it from "Sound Variations". Values below 1
    // count as 1: every variant keeps a file.
    static void setSoundVariationLimit(int limit);
    static int getSoundVariationLimit() { return sm_soundVariationLimit; }

    // n / kept as a float, rounded to the nearest integer with halves to the even neighbour (3 / 2 and 5 / 2
    // give 2, 7 / 2 gives 4), whatever the processor's rounding mode.
    static int itemsToCacheMultiplier(int n, int kept);

private:
    static int sm_soundVariationLimit;

    std::os m_name;
    std::ov<std::unique_ptr<X_SharedDBSoundFile>> m_files;
};

class X_SharedDBSound
{
public:
    // script: locked on the sound's block, with the category's directory current.
    X_SharedDBSound(O_Script& script, const std::os& directory);

    const std::os& getName() const { return m_name; }
    std::uint32_t getID() const { return m_id; }
    float getProbability() const { return m_probability; } // 0 to 1
    bool isAdultContent() const { return m_adultContent; }
    const std::os& getDirectory() const { return *m_directory; }
    // The material's variant, else the "default" one.
    const X_SharedDBSoundVariant* getVariant(std::string_view material) const { return m_variants.find(material); }
    int getVariantCount() const { return m_variants.getCount(); }
    // In case-insensitive order of the material names ("default" among them); null out of range.
    const X_SharedDBSoundVariant* getVariantByIndex(int i) const { return m_variants.getByIndex(i); }

    void checkMaterials(const X_SharedDBSurfaceMaterialContainer& materials);

private:
    void checkLooping(const X_SharedDBSoundVariant& variant) const;

    std::os m_name;
    std::uint32_t m_id = 0;
    float m_probability = 1.0f;
    bool m_adultContent = false;
    X_SharedDBMaterialVariants<X_SharedDBSoundVariant> m_variants;
    const std::os* m_directory;
};

class X_SharedDBSoundContainer final : public X_SharedDBTemplate<X_SharedDBSound>
{
public:
    X_SharedDBSoundContainer(const std::os& directory, const std::os& scriptFile);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};

class X_SharedDBSoundCategory
{
public:
    // fileName: in the "Sounds" directory, which is current. The name (file name up to ".txt") has at most 19
    // characters; it is checked after the sounds have loaded.
    explicit X_SharedDBSoundCategory(const std::os& fileName);
    ~X_SharedDBSoundCategory();

    const std::os& getName() const { return m_name; }
    X_SharedDBSoundContainer* getSoundContainer() const { return m_sounds.get(); }

private:
    std::os m_name;
    std::unique_ptr<X_SharedDBSoundContainer> m_sounds;
};

class X_SharedDBSoundCategoryContainer final : public X_SharedDBTemplate<X_SharedDBSoundCategory>
{
public:
    // Loads every category file of the directory ("Sounds"), then checks every variant's material. The materials
    // are kept for the readers of saved sounds, and must outlive the container.
    X_SharedDBSoundCategoryContainer(const std::os& directory, const X_SharedDBSurfaceMaterialContainer& materials);

    void unload();
    bool isResolved() const { return m_resolved; }
    // The surface materials a sound may be played for, the variants' among them.
    const X_SharedDBSurfaceMaterialContainer& getSurfaceMaterials() const { return *m_materials; }

private:
    bool m_resolved = false;
    const X_SharedDBSurfaceMaterialContainer* m_materials;
};
