/*
 * Gives characters the factories and services their init() asks for, over either the sample
 * database or an edited copy of its skeletons, skins and skin items. The constructor chooses the
 * source: with an edit, the copied containers are loaded first and Parts points at them, while the
 * weapons still come from the sample database. Parts also fills the static settings of the
 * animation pair table and resets them when it goes, so two of these objects alive at once would
 * disturb each other. Placing a character runs the same set-up as setUp() and then puts it in a
 * room.
 */
#include "tests/support/SampleCharacters.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/support/SampleHud.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponFactory.h"

#include "O_File.h"

struct SampleCharacters::EditedContent
{
    explicit EditedContent(const Edit& edit)
    {
        const std::filesystem::path sample = DF_CONTENT_DIR "/data/SharedDB";
        for (const char* part : {"Skeletons", "Skins", "Skin_Items", "ObligatoryIndices.txt"}) {
            std::filesystem::copy(sample / part, dir.path() / part, std::filesystem::copy_options::recursive);
        }
        // The edit has to run before the containers below are built, since they read the folder in
        // their constructors.
        edit(dir.path());
        // The containers are given names relative to the current folder, so this change must be in
        // force while all three are built.
        const O_FileDirectoryChange root(dir.path().string().c_str());
        skeletons = std::make_unique<X_SharedDBSkeletonContainer>("Skeletons");
        skinItems = std::make_unique<X_SharedDBSkinItemContainer>("Skin_Items");
        skins = std::make_unique<X_SharedDBSkinContainer>("Skins", *skeletons, *skinItems, "ObligatoryIndices.txt");
    }

    // Members are destroyed in reverse order: skins goes before the two containers it was given by
    // reference, and the folder is removed last.
    ScratchDir dir;
    std::unique_ptr<X_SharedDBSkeletonContainer> skeletons;
    std::unique_ptr<X_SharedDBSkinItemContainer> skinItems;
    std::unique_ptr<X_SharedDBSkinContainer> skins;
};

struct SampleCharacters::Parts
{
    Parts(X_SharedDB& sharedDB, const EditedContent* edited)
        : db(sharedDB), skeletons(edited ? edited->skeletons.get() : db.getSkeletons()),
          skins(edited ? edited->skins.get() : db.getSkins()),
          skinItemRecords(edited ? edited->skinItems.get() : db.getSkinItems())
    {
        // Set here because the table is shared by the whole program and has to match the skins in
        // use, edited or not.
        X_AnimationPairTable::setObligatoryIndices(skins->getObligatoryIndices());
        X_AnimationPairTable::setWeaponCount(db.getWeapons()->getCount());
        services.characterFactory = &characters;
        services.weaponFactory = &weapons;
        services.skinItemFactory = &skinItems;
    }
    ~Parts()
    {
        // The indices were obtained from the skins container, which the edited content destroys
        // after Parts, so the table must not keep them.
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // The order of these members matters: db initialises the three pointers, the pointers
    // initialise the factories, and services ends up holding the factories' addresses.
    X_SharedDB& db;
    const X_SharedDBSkeletonContainer* skeletons;
    const X_SharedDBSkinContainer* skins;
    const X_SharedDBSkinItemContainer* skinItemRecords;
    SampleHud hud;
    X_CharacterFactory characters{skeletons, skins};
    X_WeaponFactory weapons{db.getWeapons(), nullptr};
    X_SkinItemFactory skinItems{skinItemRecords, nullptr, nullptr};
    X_Character::Services services;
    X_CharacterConfig config = SampleCharacters::config();
};

X_CharacterConfig SampleCharacters::config()
{
    X_CharacterConfig block;
    block.fallingThresholdVelocity = 3.5f;
    block.landingThresholdVelocity = 2.5f;
    block.capsuleTopLimit = 1.8f;
    block.capsuleBottomLimit = 0.0f;
    block.capsuleRadiusLimit = 0.35f;
    block.useTriggerAngle = 60.0f;
    return block;
}

SampleCharacters::SampleCharacters() : m_parts(std::make_unique<Parts>(*testworld::sampleSharedDB(), nullptr))
{}

// m_content is declared before m_parts, so the containers exist before Parts takes pointers to
// them and outlive it on destruction.
SampleCharacters::SampleCharacters(const Edit& edit)
    : m_content(std::make_unique<EditedContent>(edit)),
      m_parts(std::make_unique<Parts>(*testworld::sampleSharedDB(), m_content.get()))
{}

SampleCharacters::~SampleCharacters() = default;

void SampleCharacters::setShadowDetail(int detail)
{
    m_parts->config.shadowDetail = detail;
}

void SampleCharacters::place(X_Character& character, const char* name, X_LevelRuntimeRoom* room, const V3& centre,
                             const M3& rotation, bool player)
{
    setUp(character, name, player);
    X_Character::M43 transform;
    transform.R = rotation;
    transform.t = centre;
    character.setInitialPlacement(room, centre, transform);
}

void SampleCharacters::setUp(X_Character& character, const char* name, bool player)
{
    int skin = 0;
    m_parts->skins->findIndex(player ? "Player" : "Thug", skin);
    character.init(skin, m_parts->services, V3(0.0f, -9.81f, 0.0f), m_parts->config, false, nullptr, "Painkiller",
                   false);
    character.setPlayer(player);
    // The pool files names by object number, so the character's activator supplies the number to
    // be named.
    X_ObjectIDImplementation<X_Character>::instance().setName(character.getActivator().getObjectNumber(), name);
}
