#pragma once

// Characters set up from the sample content's skins as the game mode sets them up, for the tests of what meets a
// character in the rooms: the factories and services over the sample shared database, and a stand-in for the HUD
// that the skins' death lines address. One per test, beside the drawing engine the level tests keep (the skins'
// meshes are made for a driver); the characters it places must go before it.

#include "characters/X_Character.h"

#include <filesystem>
#include <functional>
#include <memory>

class SampleCharacters
{
public:
    using V3 = X_Character::V3;
    using M3 = X_Character::M3;

    // The characters' part of the sample database (skeletons, skins, skin items, obligatory indices) copied into a
    // scratch folder, changed by the edit (given that folder) and read from there: for a test that needs a
    // skeleton or skin the sample does not ship.
    using Edit = std::function<void(const std::filesystem::path& sharedDB)>;

    SampleCharacters();
    explicit SampleCharacters(const Edit& edit);
    ~SampleCharacters();
    SampleCharacters(const SampleCharacters&) = delete;
    SampleCharacters& operator=(const SampleCharacters&) = delete;

    // Sets the character up from the sample skin (the Player's for a player, the Thug's otherwise) and places it
    // with its capsule's centre at the position, under that name in the character pool. Both skins' capsules have
    // radius 0.35 and half axis 0.55. A place that collides throws as the placement does.
    void place(X_Character& character, const char* name, X_LevelRuntimeRoom* room, const V3& centre,
               const M3& rotation = M3(), bool player = false);
    // The set-up alone, for a test that asks the character's skin and needs it in no room.
    void setUp(X_Character& character, const char* name, bool player = false);

    // The sample settings' character block, with the capsule limits both sample skins fit exactly.
    static X_CharacterConfig config();
    // Characters set up from now on make this many shadows (0, 1 or 2; none while the shadow class is not set).
    void setShadowDetail(int detail);

private:
    struct EditedContent;
    struct Parts;
    std::unique_ptr<EditedContent> m_content;
    std::unique_ptr<Parts> m_parts;
};
