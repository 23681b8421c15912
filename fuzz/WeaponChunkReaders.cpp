/*
 * Drives the save and load of weapon sets, arsenals, inventory entries, worn items and animators
 * with chunks, and makes sample chunks for them. The readers go through check, which takes an
 * object from a maker and gives checkChunkReader the ways to save it, load it and repeat the trip
 * on a second object. Except for the bare inventory entry, the makers draw on one Context, built
 * at first use, whose factories, wearer and mesh their objects share. The seed functions bring
 * such objects into a known state and save them; the numbers in seed must stay in step with those
 * in read.
 */
#include "fuzz/WeaponChunkReaders.h"

#include "characters/X_AnimationRequest.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "characters/X_SkinItemSet.h"
#include "fuzz/ChunkReaderCheck.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "tests/level/SampleLevelRunner.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponSetMessage.h"

#include "O_MemoryFile.h"

#include <memory>

namespace weaponchunks {
namespace {

// Made once for the whole run: the level's rooms, the factories, and the player's mesh the worn items need.
struct Context
{
    Context()
        : runner(DF_CONTENT_DIR, "Docks"), weapons(runner.sharedDB()->getWeapons(), nullptr),
          items(runner.sharedDB()->getSkinItems(), nullptr, nullptr),
          characters(runner.sharedDB()->getSkeletons(), runner.sharedDB()->getSkins())
    {
        // The index comes first: the mesh is fetched by it here and released by it in the
        // destructor.
        runner.sharedDB()->getSkins()->findIndex("Player", playerSkin);
        wearer.setMesh(characters.getMesh(playerSkin, 0));
    }
    ~Context()
    {
        // This body runs before any member is destroyed, so the factory is still there to take the
        // mesh back. The wearer is then cleared, because it outlives this body and would otherwise
        // hold a released mesh.
        characters.releaseMesh(playerSkin, wearer.getMesh());
        wearer.setMesh(nullptr);
    }
    X_LevelRuntimeRoomContainer& rooms() { return *runner.level().getRoomContainer(); }
    const X_SharedDBSkin* skin() const { return runner.sharedDB()->getSkins()->getItem(playerSkin); }

    // Must stay the first member: the factories below are initialised from its shared database,
    // and as members go in reverse order it is also destroyed after them.
    leveltest::SampleLevelRunner runner;
    X_WeaponFactory weapons;
    X_SkinItemFactory items;
    X_CharacterFactory characters;
    int playerSkin = 0;
    X_Character wearer;
};

Context& context()
{
    static Context c;
    return c;
}

std::unique_ptr<X_WeaponArsenal> makeArsenal()
{
    return std::make_unique<X_WeaponArsenal>(&context().weapons, nullptr, nullptr, nullptr, 1);
}

std::unique_ptr<X_WeaponSet> makeSet()
{
    auto set = std::make_unique<X_WeaponSet>();
    set->init(&context().weapons, nullptr, nullptr, nullptr, 1);
    set->setWeapon(0);
    return set;
}

std::unique_ptr<X_SkinItemSet> makeItems()
{
    auto set = std::make_unique<X_SkinItemSet>(context().skin(), &context().items);
    // All sets attach to the one shared wearer, so while check reads written bytes back, two sets
    // are attached to it at once.
    set->attach(&context().wearer);
    return set;
}

// The player's animator on the player's mesh, without frame-bound messages (no names to send them by).
std::unique_ptr<X_CharacterAnimator> makeAnimator()
{
    const X_SharedDBSkin* skin = context().skin();
    // The skin names its own skeleton, so looking it up by that name keeps mesh, skin and skeleton
    // matched.
    const X_SharedDBSkeleton* skeleton = context().runner.sharedDB()->getSkeletons()->find(skin->getSkeletonName());
    KF2::KF_VirtualObject* mesh = context().wearer.getMesh();
    auto animator = std::make_unique<X_CharacterAnimator>(mesh, skeleton, skin, nullptr, X_ObjectID());
    animator->attachObject(mesh);
    return animator;
}

// Reads into a fresh object of the maker's, checks, and reads the written bytes into another.
template <class Make, class Save, class Load> void check(O_MemoryFile& file, Make make, Save save, Load load)
{
    // One object serves both save and load, so its state before and after a refused chunk can be
    // compared.
    auto object = make();
    checkChunkReader(
        file, [&](O_MemoryFile& out) { save(*object, out); }, [&](O_MemoryFile& in) { load(*object, in); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            // A new object carries nothing over from the first load, so a value missing from the
            // written bytes cannot be hidden by what the first object already held.
            auto again = make();
            load(*again, in);
            save(*again, out);
        });
}

// A pistol in hand with bullets in clip and pocket and its shooting animation under way.
std::unique_ptr<X_WeaponArsenal> armed()
{
    auto arsenal = makeArsenal();
    // Looked up by name, so the seed does not depend on the pistol's place in the database.
    const int pistol = arsenal->getWeaponIDByName("Pistol");
    arsenal->getInventoryEntry(pistol)->addWeapon(pistol, true);
    arsenal->addAmmo(pistol, 30);
    arsenal->selectWeapon(pistol);
    X_WeaponSetMessage_AnimateShooting fire;
    fire.parseArguments("1,0");
    arsenal->getWeaponSet(X_WeaponArsenal::kRightHand).onAnimateShooting(fire);
    arsenal->setZoomFlags(true, false);
    return arsenal;
}

std::vector<unsigned char> bytesOf(const O_MemoryFile& file)
{
    // Pointers do not convert to unsigned char, so these braces choose the range constructor and
    // copy the bytes; the result may outlive the file.
    return {file.getData(), file.getData() + file.getSize()};
}

} // namespace

void readAnimator(O_MemoryFile& file)
{
    check(
        file, &makeAnimator, [](X_CharacterAnimator& a, O_MemoryFile& out) { a.save(out); },
        [](X_CharacterAnimator& a, O_MemoryFile& in) { a.load(in); });
}

std::vector<unsigned char> animatorSeed()
{
    const auto animator = makeAnimator();
    X_AnimationRequest upper;
    X_AnimationRequest lower;
    // The two halves get different numbers, so their values can be told apart in the chunk.
    upper.requestStart(300, 0, 0.08f);
    upper.setTwoHandedBoneGroups(true);
    lower.requestStart(1, 1, 0.3f);
    animator->applyRequests(upper, lower, true, false);
    // Both halves advance by the same thirtieth of a second after the requests are applied, so the
    // chunk is saved with the animations already moving.
    const X_TimeUpdate step(1.0f / 30.0f, 0.0f, 1.0f);
    animator->advanceLowerBody(step, 0.0f, 1.0f, 0, 0);
    animator->advanceUpperBody(step, 0.0f, 1.0f, 0, 0);
    O_MemoryFile file;
    animator->save(file);
    return bytesOf(file);
}

void read(int reader, O_MemoryFile& file)
{
    // Fetched before the switch, so even reader 0, which has no use for the rooms, builds the
    // Context on its first call.
    X_LevelRuntimeRoomContainer* rooms = &context().rooms();
    switch (reader) {
    case 0:
        check(
            file, [] { return std::make_unique<X_WeaponInventoryEntry>(); },
            [](X_WeaponInventoryEntry& e, O_MemoryFile& out) { e.save(out); },
            [](X_WeaponInventoryEntry& e, O_MemoryFile& in) { e.load(in); });
        break;
    case 1:
        check(
            file, &makeSet, [](X_WeaponSet& s, O_MemoryFile& out) { s.save(out); },
            [rooms](X_WeaponSet& s, O_MemoryFile& in) { s.load(in, rooms); });
        break;
    case 2:
    case 3: {
        // Reader 2 loads with the rooms and reader 3 with null; everything else is the same for
        // both.
        X_LevelRuntimeRoomContainer* given = reader == 2 ? rooms : nullptr;
        check(
            file, &makeArsenal, [](X_WeaponArsenal& a, O_MemoryFile& out) { a.save(out); },
            [given](X_WeaponArsenal& a, O_MemoryFile& in) { a.load(in, given); });
        break;
    }
    // Takes reader 4, and also any number outside 0 to 3.
    default:
        check(
            file, &makeItems, [](X_SkinItemSet& s, O_MemoryFile& out) { s.save(out); },
            [rooms](X_SkinItemSet& s, O_MemoryFile& in) { s.load(in, *rooms); });
        break;
    }
}

std::vector<unsigned char> seed(int reader)
{
    O_MemoryFile file;
    switch (reader) {
    case 0: {
        X_WeaponInventoryEntry entry;
        entry.setMaximum(20);
        entry.addWeapon(0, true);
        entry.registerWeapon(1);
        entry.addAmmo(7, 0);
        entry.setLoadCount(12);
        entry.save(file);
        break;
    }
    case 1:
        // The temporary arsenal lives to the end of this statement, so the set it owns is still
        // there while it is saved.
        armed()->getWeaponSet(X_WeaponArsenal::kRightHand).save(file);
        break;
    // Saving takes no rooms, so one chunk serves both arsenal readers; they differ only in
    // loading.
    case 2:
    case 3:
        armed()->save(file);
        break;
    default:
        makeItems()->save(file);
        break;
    }
    return bytesOf(file);
}

// The arsenal points at the Context's weapon factory. A caller may keep it in a static: the
// Context is finished during this call, before that static is, and so is destroyed after it.
std::unique_ptr<X_WeaponArsenal> makeSampleArsenal()
{
    return makeArsenal();
}

} // namespace weaponchunks
