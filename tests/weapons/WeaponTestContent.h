/*
 * Builds complete weapon data on disk for a test: a list of weapon descriptions becomes one text
 * file per weapon, with a folder of meshes, a crosshair and animation tracks beside it, and the
 * container is then opened on the result. The text refers to the meshes and tracks by file name,
 * so weaponText and writeWeapons must build those names alike. WeaponContent runs the steps in
 * order, files first and container second, and keeps both the folder and the container for as long
 * as it lives.
 */
#pragma once

// Helpers of the weapon tests: weapons written as the shared database's "Weapons" files, their meshes, crosshairs
// and animations written by the keyframe writer beside them, loaded by the real weapon container. A weapon's level
// k is one node "level<k>", so a test can tell which levels were loaded; every animation moves "level0".

#include "shareddb/X_SharedDBWeapon.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace weapontest {

struct Animation
{
    // Names both the entry in the animation set and its track, so index 1 refers to anim1.kf. Two
    // animations of one weapon with the same index would write to the same file.
    int index = 0;
    unsigned frames = 10;
    int framesPerSecond = 20;
    std::vector<std::pair<int, std::string>> messages; // frame, line
};

struct Weapon
{
    std::string name;
    int weaponID = 0;
    // Weapons with the same inventory ID share one pocket of ammunition.
    int inventoryID = 0;
    int clipSize = 6;
    int pocketSize = 10;
    // Bullets per reload step: 1 loads them singly and 0 loads nothing, while the arsenal tests
    // expect a weapon left at -1 to get its clip filled.
    int reloadAmount = -1;
    bool dual = false;
    int slot = 1;
    bool modeSwitch = false;
    int lods = 1;
    std::vector<Animation> animations;
};

inline std::string weaponText(const Weapon& w)
{
    std::string text;
    for (int k = 0; k < w.lods; ++k) {
        // The distance grows with the level: a weapon with two levels gets 10 for lod0.kf and 20
        // for lod1.kf.
        text += "[LOD]\n{\n[geometry]\n{\nexportdata = lod" + std::to_string(k) +
                ".kf\ndistance = " + std::to_string(10 * (k + 1)) + "\n}\n}\n";
    }
    text += "[AnimationSet]\n{\n";
    for (const Animation& a : w.animations) {
        text += "[animation]\n{\nindex = " + std::to_string(a.index) + "\nFilename = anim" + std::to_string(a.index) +
                ".kf\n}\n[properties]\n{\n";
        for (const auto& [frame, line] : a.messages) {
            text += "[message]\n{\nFrame = " + std::to_string(frame) + "\nString = " + line + "\n}\n";
        }
        text += "}\n";
    }
    text += "}\n[Attributes]\n{\n";
    const std::pair<const char*, int> values[] = {
        {"TwoHandedBones", 0},
        {"TwoHandedAnimation", 0},
        {"UseMultipleGunBones", w.dual ? 1 : 0},
        {"ShootDodgeAllowed", 1},
        {"AutoAimingAllowed", 1},
        {"SlotIndex", w.slot},
        {"InventoryID", w.inventoryID},
        {"WeaponID", w.weaponID},
        {"ClipSize", w.clipSize},
        {"PocketSize", w.pocketSize},
        {"ReloadAmount", w.reloadAmount},
        {"UseModeSwitchAnimation", w.modeSwitch ? 1 : 0},
        {"UsesLowerActivationGroup", 0},
    };
    for (const auto& [key, value] : values) {
        text += std::string(key) + " = " + std::to_string(value) + "\n";
    }
    text += "ProjectileOffset = (0, 0, 0.3)\nMaximumShootingFrequency = 6\nDefaultShootingFrequency = 3\n"
            "ShootingFrequencyMultiplier = 1\nSidewaysAimingMultiplier = 1\nFOVMultiplier = 1\nShakeLength = 0\n"
            "ShakeStrengthX = 0\nShakeStrengthY = 0\nCrouchingShakeLength = 0\nCrouchingShakeStrengthX = 0\n"
            "CrouchingShakeStrengthY = 0\n}\n";
    text += "[CrosshairAttributes]\n{\nCastLength = 100\nSphereRadius = 0.05\nSmallProjectile = 1\n"
            "ScreenSizeFrontLimit = 0.04\nScreenSizeBackLimit = 0.02\n}\n";
    return text + "[Crosshair]\n{\n[geometry]\n{\nexportdata = crosshair.kf\n}\n}\n";
}

inline void saveFile(const ScratchDir& dir, const std::string& relative, O_MemoryFile& out)
{
    // Writing an empty file first yields the full path that save then fills. ASSERT_EQ needs a
    // function returning void, and a failed save leaves this function but not its caller.
    const std::string path = dir.write(relative, "").string();
    ASSERT_EQ(out.save(path.c_str()), 1) << path;
}

inline void writeWeapons(const ScratchDir& dir, const std::vector<Weapon>& weapons)
{
    for (const Weapon& w : weapons) {
        const std::string folder = "Weapons/" + w.name + "/";
        dir.write("Weapons/" + w.name + ".txt", weaponText(w));
        for (int k = 0; k < w.lods; ++k) {
            O_MemoryFile mesh;
            kfwriter::writeMesh(mesh, kfwriter::makeNodeMesh(("level" + std::to_string(k)).c_str(), ""));
            saveFile(dir, folder + "lod" + std::to_string(k) + ".kf", mesh);
        }
        // A fogged material, which the crosshair must draw without fog.
        kfwriter::MaterialDesc reticle;
        // The crosshair mesh below refers to its material by this name, so the two must stay
        // equal. The material list goes into the file ahead of the mesh.
        reticle.name = "Reticle";
        reticle.fogged = true;
        kfwriter::MaterialListDesc materials;
        materials.materials = {reticle};
        O_MemoryFile crosshair;
        kfwriter::writeMaterialList(crosshair, materials);
        kfwriter::writeMesh(crosshair, kfwriter::makeNodeMesh("Crosshair", "", "Reticle"));
        saveFile(dir, folder + "crosshair.kf", crosshair);
        for (const Animation& a : w.animations) {
            O_MemoryFile track;
            kfwriter::writeKeyframe(track, kfwriter::makeTurnKeyframe("level0", a.framesPerSecond, a.frames, 0.5f));
            saveFile(dir, folder + "anim" + std::to_string(a.index) + ".kf", track);
        }
    }
}

// The weapons in a scratch folder, read by the shared database's weapon container.
class WeaponContent
{
public:
    explicit WeaponContent(const std::vector<Weapon>& weapons)
    {
        // The files have to be there before the container is built, since the folder's path is the
        // one thing it is given.
        writeWeapons(m_dir, weapons);
        m_weapons = std::make_unique<X_SharedDBWeaponContainer>((m_dir.path() / "Weapons").string());
    }
    const X_SharedDBWeaponContainer* weapons() const { return m_weapons.get(); }
    // The folder of the weapon's meshes and animations.
    std::filesystem::path folderOf(const std::string& name) const { return m_dir.path() / "Weapons" / name; }
    int indexOf(int weaponID) const
    {
        // Stays -1 unless the lookup writes to it. A failed lookup marks the test as failed but
        // lets it run on with this value.
        int index = -1;
        EXPECT_TRUE(m_weapons->findIndexByWeaponID(index, weaponID)) << weaponID;
        return index;
    }

private:
    // Declared ahead of the container, so the folder is made first and removed last.
    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBWeaponContainer> m_weapons;
};

} // namespace weapontest
