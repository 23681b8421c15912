// The object factories: meshes of weapons, crosshairs, skin items and characters lent from pools shared by every
// factory object, loaded once, cloned while lent, freed and lent again, trimmed at the end of a level by the rules
// of each kind, loaded by the character-detail setting, and characters dressed in their skins' texture sets.

#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/DumpCapture.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_ObjectFactory.h"
#include "weapons/X_WeaponFactory.h"

#include "kf2/KF_Material.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "kf2/KF_Texture.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_Random.h"
#include "O_System.h"
#include "P_Map.h"
#include "P_Material.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
using charactertest::CharacterContent;
using weapontest::Weapon;
using weapontest::WeaponContent;
using Counts = std::pair<int, int>; // lent, free

// The setting for the scope, off again after it.
class LowCharacterDetail
{
public:
    // The setting is static and so outlives any single factory. Switching it off in the destructor
    // also covers a test that an ASSERT leaves early. The destructor writes false and not the
    // earlier value, so these scopes must not be nested: the inner one would end the outer one's
    // effect.
    LowCharacterDetail() { X_ObjectFactory::setLowCharacterDetail(true); }
    ~LowCharacterDetail() { X_ObjectFactory::setLowCharacterDetail(false); }
    // A copy's destructor would switch the setting off while the first object is still in scope.
    LowCharacterDetail(const LowCharacterDetail&) = delete;
    LowCharacterDetail& operator=(const LowCharacterDetail&) = delete;
};

// The rifle's three levels are there for the low-detail test, which expects level1 and level2 of
// them and level0 of the gun. The order of the list matters too, since the fixture looks the
// weapons up by their place in it.
std::vector<Weapon> weapons()
{
    Weapon gun;
    gun.name = "Gun";
    gun.weaponID = 0;
    Weapon rifle;
    rifle.name = "Rifle";
    rifle.weaponID = 1;
    rifle.inventoryID = 1;
    rifle.lods = 3;
    return {gun, rifle};
}

// The texture of the first material of a level's skin.
std::string skinTexture(const KF2::KF_VertexAnimationLODs& mesh, int level)
{
    // The name is read through the given level's own skin object, so asking for each level in turn
    // shows whether the whole mesh was dressed or just one level of it.
    const KF2::KF_Material& material = *mesh.getLOD(level)->getSkinObject()->getSharedData()->getMaterial(0);
    return material.getLayerTextureName(KF2::KF_Material::kLayerBase, 0);
}

class XObjectFactoriesTest : public ::testing::Test
{
protected:
    // Both numbers go into one pair, so a single comparison checks them together and a failure
    // prints both.
    Counts weaponCounts(const X_WeaponFactory& factory, int weapon) const
    {
        const X_WeaponFactory::PoolCounts c = factory.getMeshCounts(weapon);
        return {c.inUse, c.free};
    }
    Counts itemCounts(const X_SkinItemFactory& factory) const
    {
        const X_SkinItemFactory::PoolCounts c = factory.getCounts(m_holster);
        return {c.inUse, c.free};
    }
    Counts characterCounts(const X_CharacterFactory& factory) const
    {
        const X_CharacterFactory::PoolCounts c = factory.getCounts(m_thug);
        return {c.inUse, c.free};
    }

    // Members are built in the order they stand: the engine comes before any content, and the
    // contents before the indices that are looked up in them below. Moving an index above its
    // content would read an object not yet built.
    RecordingEngine m_engine;
    CharacterContent m_characters{[](const std::filesystem::path& root) {
        // Thug's three sets in turn, Player's two at random, and a skin of its own materials only.
        charactertest::replaceInFile(root / "Skins/Thug.txt", "RandomizeTextureSet = 1", "RandomizeTextureSet = 0");
        // This edit has to come before the copy below. Plain inherits the random setting from it,
        // and so shows that a skin which asks for random sets but has none draws no number.
        charactertest::replaceInFile(root / "Skins/Player.txt", "RandomizeTextureSet = 0", "RandomizeTextureSet = 1");
        std::filesystem::copy(root / "Skins/Player.txt", root / "Skins/Plain.txt");
        std::filesystem::copy(root / "Skins/Player", root / "Skins/Plain", std::filesystem::copy_options::recursive);
        // With its block header renamed, the block no longer counts as a texture set, which leaves
        // Plain with its own materials alone.
        charactertest::replaceInFile(root / "Skins/Plain.txt", "[TextureSet]", "[Unused]");
    }};
    WeaponContent m_weapons{weapons()};
    const int m_gun = m_weapons.indexOf(0);
    const int m_rifle = m_weapons.indexOf(1);
    const int m_holster = m_characters.skinItemIndex("Holster");
    const int m_thug = m_characters.skinIndex("Thug");
};

// The three kinds of factory keep the same lending rules, so one sequence of steps runs over a
// table of them. The counts go (1, 0), (2, 0), (1, 1), then the freed mesh is lent and given back
// again, a second release of it is refused at (1, 1), and the last release leaves nothing lent.
TEST_F(XObjectFactoriesTest, aLentMeshIsClonedWithoutItsFilesAndAGivenBackMeshIsLentAgainButNotTwiceGivenBack)
{
    X_WeaponFactory weapons(m_weapons.weapons(), nullptr);
    X_SkinItemFactory items(m_characters.skinItems(), nullptr, nullptr);
    X_CharacterFactory characters(m_characters.skeletons(), m_characters.skins());
    // The factories lend different mesh types, so the rows pass them as the common base. Casting
    // back with static_cast holds because each row releases only pointers that its own get
    // returned.
    struct Row
    {
        const char* name;
        std::function<P_BaseObject*()> get;
        std::function<void(P_BaseObject*)> release;
        std::function<Counts()> counts;
        std::filesystem::path files;
    };
    const Row rows[] = {
        {"weapon", [&] { return weapons.getMesh(m_gun); },
         [&](P_BaseObject* m) { weapons.releaseMesh(m_gun, static_cast<KF2::KF_ObjectAnimationLODs*>(m)); },
         [&] { return weaponCounts(weapons, m_gun); }, m_weapons.folderOf("Gun")},
        {"skin item", [&] { return items.getMesh(m_holster); },
         [&](P_BaseObject* m) { items.releaseMesh(m_holster, static_cast<KF2::KF_ObjectAnimationLODs*>(m)); },
         [&] { return itemCounts(items); }, m_characters.root() / "Skin_Items/Holster"},
        {"character", [&] { return characters.getMesh(m_thug, 0); },
         [&](P_BaseObject* m) { characters.releaseMesh(m_thug, static_cast<KF2::KF_VertexAnimationLODs*>(m)); },
         [&] { return characterCounts(characters); }, m_characters.root() / "Skins/Thug"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        P_BaseObject* first = row.get();
        // The weapon factory already cached one mesh when it was built, and the other two load
        // theirs at this call. Either way one mesh is lent and none is left free.
        EXPECT_EQ(row.counts(), Counts(1, 0));
        // With the files gone, the next get can succeed only by cloning the mesh that is already
        // loaded.
        std::filesystem::remove_all(row.files);
        P_BaseObject* second = row.get();
        EXPECT_NE(second, first) << "a second mesh while the first is lent is a clone, read from no file";
        EXPECT_EQ(row.counts(), Counts(2, 0));

        row.release(first);
        EXPECT_EQ(row.counts(), Counts(1, 1));
        EXPECT_EQ(row.get(), first) << "the freed mesh is lent again";
        row.release(first);
        // Exceptions are thrown as pointers here, so the expected type is a pointer too. Naming
        // the base class also accepts a more specific exception.
        EXPECT_THROW(row.release(first), O_Exception*) << "given back twice";
        EXPECT_EQ(row.counts(), Counts(1, 1)) << "the refused release changed no list";
        row.release(second);
    }
}

TEST_F(XObjectFactoriesTest, theFirstWeaponFactoryCachesOneMeshAndOneFoglessCrosshairOfEveryWeapon)
{
    // Building the first factory fills the shared pools, and the second one finds them filled. A
    // second load would show as two free meshes instead of one.
    X_WeaponFactory first(m_weapons.weapons(), nullptr);
    X_WeaponFactory second(m_weapons.weapons(), nullptr);
    for (const int weapon : {m_gun, m_rifle}) {
        SCOPED_TRACE(weapon);
        EXPECT_EQ(weaponCounts(first, weapon), Counts(0, 1)) << "the second factory loaded nothing more";
        // The crosshairs are asked of the second factory although the first one loaded them, which
        // shows that both see the same pools.
        const X_WeaponFactory::PoolCounts crosshairs = second.getCrosshairCounts(weapon);
        EXPECT_EQ(Counts(crosshairs.inUse, crosshairs.free), Counts(0, 1));
    }
    DumpCapture dump;
    first.dump();
    // The first number is the meshes lent and the second all meshes of the pool. Nothing is lent
    // here, so each weapon reads 0/ 1 and the sums are 0/ 2.
    EXPECT_EQ(dump.take(), "X_WeaponFactory dump\n====================\n   0/ 1 - Gun\n   0/ 1 - Rifle\n"
                           "   0/ 2 - Total 2 entries\n\n");

    KF2::KF_ObjectAnimation* crosshair = first.getCrosshairMesh(m_gun);
    EXPECT_FALSE(crosshair->getSharedData()->getMaterial(0)->getMaterial()->isFoggingEnabled());
    EXPECT_EQ(first.getCrosshairCounts(m_gun).references, 1);
    first.releaseCrosshairMesh(m_gun, crosshair);
    // The material callback is global, so one left installed would also be called for materials
    // that are loaded later for something else.
    EXPECT_EQ(KF2::getMaterialCallback(), nullptr) << "the hook goes with the load";
}

TEST(XObjectFactoryTest, theDumpRepeatsTheDatabasesNamesWithTheirUnprintableBytesEscaped)
{
    // Two pools are made and only one is filled: the expected text has no row for the empty one,
    // and its total counts 1 entry.
    std::vector<X_MeshPool<int>> pools(2);
    // A created entry counts as lent at once, which gives 1/ 1 in the row and in the total.
    pools[1].create();
    DumpCapture dump;
    X_ObjectFactory::dumpPools(&pools, [](int) { return std::os("Gun\x1b[2J\xff"); });
    // The escape byte and the byte ff each become four printable characters, while "[2J" stays as
    // it is. Written raw, the sequence would be carried out by a terminal that shows the dump.
    EXPECT_EQ(dump.take(), "   1/ 1 - Gun\\x1b[2J\\xff\n   1/ 1 - Total 1 entries\n\n");
}

// Each kind has its own block, so its factories are gone before the next block begins. In all
// three the counts after trimPools depend on two things: whether meshes are still lent, and
// whether a factory still counts on the item.
TEST_F(XObjectFactoriesTest, theEndOfALevelKeepsPerKindWhatTheNextLevelMayWant)
{
    {
        SCOPED_TRACE("weapons: a weapon nobody holds keeps one mesh");
        X_WeaponFactory weapons(m_weapons.weapons(), nullptr);
        auto* a = weapons.getMesh(m_gun);
        auto* b = weapons.getMesh(m_gun);
        weapons.releaseMesh(m_gun, a);
        weapons.releaseMesh(m_gun, b);
        auto* held = weapons.getMesh(m_rifle);
        // The inner get runs while the other rifle is lent, so it makes a second mesh, and giving
        // that back leaves one lent and one free.
        weapons.releaseMesh(m_rifle, weapons.getMesh(m_rifle));
        // The gun goes in with two free meshes and keeps one. The rifle goes in with one lent and
        // one free and loses the free one, because the lent mesh already keeps the weapon loaded.
        weapons.trimPools();
        EXPECT_EQ(weaponCounts(weapons, m_gun), Counts(0, 1));
        EXPECT_EQ(weaponCounts(weapons, m_rifle), Counts(1, 0)) << "one still held: no spare";
        EXPECT_EQ(weapons.getMeshCounts(m_gun).references, 0);
        weapons.releaseMesh(m_rifle, held);
        weapons.trimPools();
        EXPECT_EQ(weaponCounts(weapons, m_rifle), Counts(0, 1)) << "not lent since the last clean-up: untouched";
    }
    {
        SCOPED_TRACE("skin items: one spare while another factory counts on the item");
        X_SkinItemFactory a(m_characters.skinItems(), nullptr, nullptr);
        X_SkinItemFactory b(m_characters.skinItems(), nullptr, nullptr);
        auto* first = a.getMesh(m_holster);
        // The first mesh is still lent through the other factory, so this get adds a second one to
        // the shared pool.
        auto* second = b.getMesh(m_holster);
        a.releaseMesh(m_holster, first);
        b.releaseMesh(m_holster, second);
        // References count the factories that asked for the item since their own last clean-up,
        // not the meshes lent. Both meshes are back and the count is still 2; in the character
        // block below, two gets through one factory count as 1.
        EXPECT_EQ(a.getCounts(m_holster).references, 2);
        // This drops the first factory's reference and leaves the second's, so one of the two free
        // meshes stays. The second factory's clean-up takes the last reference, and that mesh goes
        // as well.
        a.trimPools();
        EXPECT_EQ(itemCounts(a), Counts(0, 1));
        b.trimPools();
        EXPECT_EQ(itemCounts(a), Counts(0, 0));
    }
    {
        SCOPED_TRACE("characters: nothing of a skin nobody counts on, no skeleton, and never a lent mesh");
        X_CharacterFactory characters(m_characters.skeletons(), m_characters.skins());
        auto* lent = characters.getMesh(m_thug, 0);
        characters.releaseMesh(m_thug, characters.getMesh(m_thug, 0));
        EXPECT_TRUE(characters.isSkeletonLoaded(m_thug));
        // The clean-up has to look for lent meshes before it frees or forgets anything. The checks
        // below hold the counts, the reference and the skin's use to what they were before the
        // call.
        EXPECT_THROW(characters.trimPools(), X_CharacterFactoryException_MeshStillLent*);
        EXPECT_EQ(characterCounts(characters), Counts(1, 1)) << "the refused clean-up changed nothing";
        EXPECT_EQ(characters.getCounts(m_thug).references, 1);
        EXPECT_TRUE(characters.isSkinInUse(m_thug));

        characters.releaseMesh(m_thug, lent);
        // With both meshes free and the one reference dropped, the pool empties and the skeleton
        // is unloaded. The material sets outlive them both.
        characters.trimPools();
        EXPECT_EQ(characterCounts(characters), Counts(0, 0));
        EXPECT_FALSE(characters.isSkeletonLoaded(m_thug));
        EXPECT_EQ(characters.getMaterialSetCount(m_thug), 3) << "the texture sets stay for the run";
    }
}

TEST_F(XObjectFactoriesTest, lowCharacterDetailLoadsAllButTheFinestOfSeveralLevelsAndTheOnlyOne)
{
    // This has to stand before the factories, because the weapon factory loads its meshes while it
    // is being built.
    const LowCharacterDetail low;
    X_WeaponFactory weapons(m_weapons.weapons(), nullptr);
    KF2::KF_ObjectAnimationLODs* rifle = weapons.getMesh(m_rifle);
    // Of the rifle's three levels the finest is left out and the others move up: level1 is now at
    // index 0 and level2 at index 1. The count is asserted first, since the lines below index by
    // it.
    ASSERT_EQ(rifle->getLODCount(), 2);
    EXPECT_NE(rifle->getLOD(0)->findNode("level1"), nullptr);
    EXPECT_NE(rifle->getLOD(1)->findNode("level2"), nullptr);
    // The gun has a single level, and leaving that out would leave no mesh at all, so it is loaded
    // in spite of the setting.
    KF2::KF_ObjectAnimationLODs* gun = weapons.getMesh(m_gun);
    ASSERT_EQ(gun->getLODCount(), 1);
    EXPECT_NE(gun->getLOD(0)->findNode("level0"), nullptr);

    X_CharacterFactory characters(m_characters.skeletons(), m_characters.skins());
    KF2::KF_VertexAnimationLODs* thug = characters.getMesh(m_thug, 0);
    EXPECT_EQ(thug->getLODCount(), 1) << "the coarse level alone";
    weapons.releaseMesh(m_rifle, rifle);
    weapons.releaseMesh(m_gun, gun);
    characters.releaseMesh(m_thug, thug);
}

// The skin's own materials count as set 0 and the two texture sets follow as 1 (grey) and 2
// (brown), which makes three. A larger number is held to the last set, so 7 gives brown.
TEST_F(XObjectFactoriesTest, aSkinOfTwoTextureSetsDressesItsMeshesInThreeMaterialSetsTheLastForAnyLargerNumber)
{
    X_CharacterFactory characters(m_characters.skeletons(), m_characters.skins());
    EXPECT_EQ(characters.getTextureSetCount(m_thug), 3);
    EXPECT_EQ(characters.getMaterialSetCount(m_thug), 0) << "built with the first mesh";
    KF2::KF_VertexAnimationLODs* own = characters.getMesh(m_thug, 0);
    EXPECT_EQ(characters.getMaterialSetCount(m_thug), 3);
    // The mesh is moved before it goes back, so the identity checked further down can come only
    // from the factory's reset.
    own->accessLocalTransform().t = M_Vector3Template<float>(1, 2, 3);
    characters.releaseMesh(m_thug, own);
    // The pool has one free mesh, so this is the same object again. It was dressed in set 0 before
    // and must now be dressed anew in brown.
    KF2::KF_VertexAnimationLODs* brown = characters.getMesh(m_thug, 7);
    ASSERT_EQ(brown, own);
    EXPECT_EQ(brown->getLocalTransform(), M_Matrix4x3Template<float>()) << "lent at the identity";
    // This get and the next find no free mesh and clone one. Three different textures at the same
    // time show that dressing one mesh does not change the others.
    KF2::KF_VertexAnimationLODs* grey = characters.getMesh(m_thug, 1);
    KF2::KF_VertexAnimationLODs* plain = characters.getMesh(m_thug, 0);
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(skinTexture(*brown, level), "thug_brown.tga");
        EXPECT_EQ(skinTexture(*grey, level), "thug_grey.tga");
        EXPECT_EQ(skinTexture(*plain, level), "thug.tga");
    }
    const KF2::KF_Material& material = *plain->getLOD(0)->getSkinObject()->getSharedData()->getMaterial(0);
    EXPECT_EQ(material.getLayerFrames(KF2::KF_Material::kLayerBase)->getFrame(0)->getMap()->m_mapKind,
              X_ObjectFactory::kCharacterMapKind);
    EXPECT_EQ(KF2::getTextureCallback(), nullptr) << "the hook goes with the load";

    DumpCapture dump;
    characters.dump();
    // Three meshes exist, not four, because the first one lent and the brown one are the same
    // object. The dump is taken before the releases so that all of them are still lent.
    EXPECT_EQ(dump.take(), "X_CharacterFactory dump\n=======================\n"
                           "(#allocated/#free - skin name; first two numbers should match)\n"
                           "   3/ 3 - Thug\n   3/ 3 - Total 1 entries\n\n")
        << "every mesh lent: equal numbers";
    for (auto* mesh : {brown, grey, plain}) {
        characters.releaseMesh(m_thug, mesh);
    }
}

TEST_F(XObjectFactoriesTest, aNewCharacterTakesTheSkinsTextureSetsInTurnOrAtRandomDrawingOnceForTwoOrMore)
{
    X_CharacterFactory characters(m_characters.skeletons(), m_characters.skins());
    constexpr unsigned kSeed = 11;
    O_Random::seed(kSeed);
    std::vector<int> draws;
    // Five numbers are kept for four choices: the fifth is what the generator must return next
    // when each choice has drawn exactly once.
    for (int i = 0; i < 5; ++i) {
        draws.push_back(O_Random::rand());
    }
    struct Row
    {
        const char* skin;
        std::vector<int> sets;
        int drawsTaken;
    };
    // Thug goes through its three sets and wraps round to 0, and still draws a number each time,
    // though its value is not used. Player takes the draw modulo 2. Plain has one look to choose
    // from and draws nothing.
    const Row rows[] = {
        {"Thug", {0, 1, 2, 0}, 4},
        {"Player", {draws[0] % 2, draws[1] % 2, draws[2] % 2, draws[3] % 2}, 4},
        {"Plain", {0, 0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.skin);
        // Seeding again replays the numbers recorded above, so each row can be worked out from
        // them.
        O_Random::seed(kSeed);
        std::vector<int> sets;
        for (int i = 0; i < 4; ++i) {
            sets.push_back(characters.chooseTextureSet(m_characters.skinIndex(row.skin)));
        }
        EXPECT_EQ(sets, row.sets);
        // The next number tells how many were taken: draws[4] after four draws, draws[0] after
        // none. One draw more or less would shift every later user of the shared generator.
        EXPECT_EQ(O_Random::rand(), draws[static_cast<std::size_t>(row.drawsTaken)]) << "random numbers drawn";
    }
}

// The lambda given to the system below captures nothing, so it reaches the test's list through
// this pointer. It is set only around the load.
std::vector<std::string>* g_factoryVerboseTexts = nullptr;

// The skeleton's file holds the game database's blocks beside the keyframe object's: loading the object passes
// over those without a word, and still reports a block neither reader knows.
TEST_F(XObjectFactoriesTest, theSkeletonsObjectLoadsQuietlyBesideTheDatabasesBlocksAndReportsAStrangeBlock)
{
    struct Row
    {
        const char* what;
        CharacterContent::Edit edit;
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {"the sample", {}, {}},
        {"a stray block",
         [](const std::filesystem::path& root) {
             // The stray block goes in just before the geometry block and at its indentation, so
             // it lies inside [Skeleton], the block the expected warning names.
             charactertest::replaceInFile(root / "Skeletons/Human.txt", "    [geometry]\n",
                                          "    [Stray]\n    {\n    }\n    [geometry]\n");
         },
         {"Human.txt: unknown block [Stray] in block [Skeleton], line 6"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CharacterContent content(row.edit);
        X_CharacterFactory characters(content.skeletons(), content.skins());
        std::vector<std::string> texts;
        // The pointer is set before the callback is installed and cleared after the earlier
        // callback is back. In any other order a message could arrive while the pointer is null.
        g_factoryVerboseTexts = &texts;
        const O_System::VerboseCallback previous =
            Sys.setVerboseCallback([](const char* text) { g_factoryVerboseTexts->emplace_back(text); });
        KF2::KF_VertexAnimationLODs* mesh = characters.getMesh(content.skinIndex("Thug"), 0);
        Sys.setVerboseCallback(previous);
        g_factoryVerboseTexts = nullptr;
        characters.releaseMesh(content.skinIndex("Thug"), mesh);
        std::vector<std::string> warnings;
        for (const std::string& text : texts) {
            // The text is cut to start at the file's name, which drops the folder in front, and to
            // end before the trailing newline. For "tmp/Human.txt: x" with a newline, the name
            // starts at 4 and the last other character is at 15, so 15 + 1 - 4 = 12 characters are
            // kept.
            const std::size_t file = text.find("Human.txt: ");
            if (file != std::string::npos) {
                warnings.push_back(text.substr(file, text.find_last_not_of('\n') + 1 - file));
            }
        }
        EXPECT_EQ(warnings, row.warnings);
    }
}

TEST_F(XObjectFactoriesTest, aSkinWhoseSkeletonTheDatabaseLacksIsRefusedNamingTheSkeleton)
{
    const ScratchDir other;
    std::filesystem::create_directories(other.path() / "Skeletons");
    // The file is a good skeleton under another name, so the lookup fails for the name alone and
    // not for its content.
    std::filesystem::copy(m_characters.root() / "Skeletons/Human.txt", other.path() / "Skeletons/Robot.txt");
    // The factory is given this container's address, so the container is declared first and
    // outlives it.
    const X_SharedDBSkeletonContainer robots((other.path() / "Skeletons").string());
    X_CharacterFactory characters(&robots, m_characters.skins());
    // Lending a mesh and asking whether the skeleton is loaded both have to find the skeleton
    // first, so both must give the same refusal.
    for (const auto& ask : std::vector<std::function<void()>>{[&] { characters.getMesh(m_thug, 0); },
                                                              [&] { characters.isSkeletonLoaded(m_thug); }}) {
        try {
            ask();
            ADD_FAILURE() << "the skin's skeleton was found";
        } catch (X_CharacterFactoryException_SkeletonNotFound* e) {
            EXPECT_STREQ(e->getErrorMessage(), "Skeleton \"Human\" not found from the database");
        }
    }
    EXPECT_EQ(characterCounts(characters), Counts(0, 0));
}

TEST_F(XObjectFactoriesTest, aSkinThatFailsToLoadLeavesNoMeshNoTextureSetAndNoHookAndLoadsOnceMended)
{
    const std::filesystem::path set = m_characters.root() / "Skins/Thug/thug_brown.kf";
    const std::filesystem::path kept = m_characters.root() / "thug_brown.kf";
    // The file is moved out of the skin's folder and not deleted, so that the same factory can be
    // tried again once it is back.
    std::filesystem::rename(set, kept);
    X_CharacterFactory characters(m_characters.skeletons(), m_characters.skins());
    try {
        // Set 0 is asked for and the missing file belongs to the brown set. The call still fails,
        // because all the sets are built with the first mesh.
        characters.getMesh(m_thug, 0);
        ADD_FAILURE() << "a texture set without its file loaded";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("thug_brown"), std::string::npos) << e->getErrorMessage();
    }
    // A failed load must undo all it began: a half-built list of sets or a hook left behind would
    // spoil the second try below.
    EXPECT_EQ(characterCounts(characters), Counts(0, 0));
    EXPECT_EQ(characters.getMaterialSetCount(m_thug), 0);
    EXPECT_EQ(KF2::getTextureCallback(), nullptr);

    std::filesystem::rename(kept, set);
    // Set 2 is the one whose file was missing, so its texture shows that the retry built the whole
    // list.
    KF2::KF_VertexAnimationLODs* mesh = characters.getMesh(m_thug, 2);
    EXPECT_EQ(skinTexture(*mesh, 0), "thug_brown.tga");
    characters.releaseMesh(m_thug, mesh);
}

TEST_F(XObjectFactoriesTest, aSkinItemMeshGivenBackStandsAtTheOriginUnturned)
{
    X_SkinItemFactory items(m_characters.skinItems(), nullptr, nullptr);
    KF2::KF_ObjectAnimationLODs* mesh = items.getMesh(m_holster);
    // A quarter turn about the z axis and a move to (4, 5, 6), so that a reset of only the
    // rotation or only the position would be noticed.
    mesh->setLocalTransform(M_Matrix4x3Template<float>(0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 5, 6));
    items.releaseMesh(m_holster, mesh);
    // The pool holds just this one mesh, so the get lends the same object again, and the release
    // below may use the old pointer.
    EXPECT_EQ(items.getMesh(m_holster)->getLocalTransform(), M_Matrix4x3Template<float>());
    items.releaseMesh(m_holster, mesh);
}

} // namespace
