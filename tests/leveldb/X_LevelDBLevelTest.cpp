/*
 * Takes whole levels through writing, reading, linking, dumping and failing. The level writer
 * turns a description into a memory file, X_LevelDBLevel reads it, and the expect helpers walk the
 * description and look up the matching records in the containers. Damaged files come from tables
 * of faults: the containers before the fault are the sample's, the rest is written by hand, and
 * the error text has to lead to the file, the container and the record. Reading is refused while
 * another level that has been read lives, so one level's scope ends before the next one reads,
 * except where the refusal itself is tested.
 */
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBExit.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include "O_Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {
using namespace leveltest;
namespace lw = levelwriter;

// Checks the fields that placed records have in common. The checks are non-fatal, so one call
// reports every field that differs.
void expectLevelObject(const X_LevelDBLevelObject& o, const lw::LevelObjectDesc& desc)
{
    EXPECT_EQ(o.getName(), desc.name);
    EXPECT_EQ(o.getTransform(), desc.transform);
    EXPECT_EQ(o.getSecondTransform(), desc.secondTransform);
    EXPECT_EQ(o.getRoomIndex(), desc.roomIndex);
    EXPECT_EQ(o.getParentName(), desc.parentName);
}

// Equal sizes plus a hit for each described key mean the same set of states. count() comes before
// at(), so a missing state ends in a failed check that names it. A failed ASSERT leaves this
// helper only, and the caller goes on.
void expectHandler(const X_LevelDBFSMHandler& h, const lw::FSMHandlerDesc& desc)
{
    EXPECT_EQ(h.alwaysBefore, desc.alwaysBefore);
    EXPECT_EQ(h.alwaysAfter, desc.alwaysAfter);
    ASSERT_EQ(h.perState.size(), desc.perState.size());
    for (const auto& [state, texts] : desc.perState) {
        ASSERT_EQ(h.perState.count(state), 1u) << state;
        EXPECT_EQ(h.perState.at(state), texts);
    }
}

// A description that repeats a key does not fit here: the table holds a key once, so the sizes
// would differ.
void expectHandlers(const X_LevelDBFSMHandlerTable& table, const lw::FSMHandlerTableDesc& desc)
{
    ASSERT_EQ(table.size(), desc.size());
    for (const auto& [key, handler] : desc) {
        SCOPED_TRACE(key);
        ASSERT_EQ(table.count(key), 1u);
        expectHandler(table.at(key), handler);
    }
}

// The corner list must be the one stored with the mesh's own container, because polygons name
// corners by their place in that store. Static and dynamic meshes have separate stores.
void expectMesh(const X_LevelDBStaticMesh& mesh, const lw::StaticMeshDesc& desc,
                const std::vector<lw::CornerDesc>& corners)
{
    EXPECT_EQ(mesh.getVertices(), desc.vertices);
    EXPECT_EQ(mesh.getNormals(), desc.normals);
    EXPECT_EQ(mesh.getTransform(), desc.transform);
    ASSERT_EQ(mesh.getPolygons()->getCount(), static_cast<int>(desc.polygons.size()));
    for (const lw::PolygonDesc& p : desc.polygons) {
        const X_LevelDBMeshPolygon* polygon = mesh.getPolygons()->find(p.key);
        ASSERT_NE(polygon, nullptr);
        EXPECT_EQ(polygon->getFirstCorner(), p.firstCorner);
        EXPECT_EQ(polygon->getVertexCount(), p.cornerCount);
        EXPECT_EQ(polygon->getVector(), p.vector);
        EXPECT_EQ(polygon->getTemplateKind(), p.templateKind);
        EXPECT_EQ(polygon->getMaterialIndex(), p.materialIndex);
        EXPECT_EQ(polygon->getLightmapIndex(), p.lightmapIndex);
        EXPECT_EQ(polygon->getMaxEdgeLength(), p.maxEdgeLength);
        EXPECT_EQ(polygon->getMaxAngle(), p.maxAngle);
        EXPECT_EQ(polygon->isCurved(), p.curved);
        for (int i = 0; i < p.cornerCount; ++i) {
            // With firstCorner 4, corner 2 of the polygon is entry 6 of the store.
            const lw::CornerDesc& c = corners[static_cast<std::size_t>(p.firstCorner + i)];
            EXPECT_EQ(polygon->getCornerVertex(i), c.vertexIndex);
            EXPECT_EQ(*polygon->getCornerTextureCoordinate(i), c.textureCoordinate);
            EXPECT_EQ(*polygon->getCornerLightmapCoordinate(i), c.lightmapCoordinate);
            EXPECT_EQ(polygon->isSmoothCorner(i), c.smooth != 0);
        }
    }
}

// Goes from the description to the level, so it shows that the described records are there with
// their values. A missing record ends this helper early, yet expectEqual still runs its own checks
// afterwards.
void expectPlacedRecords(const X_LevelDBLevel& level, const lw::LevelDesc& desc)
{
    for (const lw::StaticLightDesc& s : desc.staticLights) {
        const X_LevelDBStaticLight* light = level.getStaticLightContainer()->find(s.object.name);
        ASSERT_NE(light, nullptr);
        expectLevelObject(*light, s.object);
        EXPECT_EQ(light->getColour(), s.colour);
        EXPECT_EQ(light->getHotspotAngle(), s.hotspotAngle);
        EXPECT_EQ(light->getFalloffAngle(), s.falloffAngle);
        EXPECT_EQ(light->getFalloffRange(), s.falloffRange);
        EXPECT_EQ(light->getIntensity(), s.intensity);
    }
    for (const lw::PointLightDesc& s : desc.pointLights) {
        // Point lights are found by a key of their own, the static lights above by the object's
        // name.
        const X_LevelDBStaticPointLight* light = level.getStaticPointLightContainer()->find(s.key);
        ASSERT_NE(light, nullptr);
        expectLevelObject(*light, s.object);
        EXPECT_EQ(light->getColour(), s.colour);
        EXPECT_EQ(light->getFalloffRange(), s.falloffRange);
    }
    for (const lw::CharacterDesc& s : desc.characters) {
        const X_LevelDBCharacter* character = level.getCharacterContainer()->find(s.object.name);
        ASSERT_NE(character, nullptr);
        expectLevelObject(*character, s.object);
        EXPECT_EQ(character->getSkinName(), s.skinName);
        // The numbered getters pair up with the writer's names: first is onInit, second onDeath,
        // third onActivate and fourth special.
        EXPECT_EQ(character->getFirstMessageList(), s.onInit);
        EXPECT_EQ(character->getSecondMessageList(), s.onDeath);
        EXPECT_EQ(character->getThirdMessageList(), s.onActivate);
        EXPECT_EQ(character->getFourthMessageList(), s.special);
    }
    for (const lw::LevelItemDesc& s : desc.levelItems) {
        const X_LevelDBLevelItem* item = level.getLevelItemContainer()->find(s.object.name);
        ASSERT_NE(item, nullptr);
        expectLevelObject(*item, s.object);
        EXPECT_EQ(item->getItemName(), s.itemName);
    }
    for (const lw::CategoryDesc& c : desc.materials.categories) {
        for (const lw::MaterialDesc& m : c.materials) {
            const X_LevelDBMaterial* material = level.getMaterialContainer()->findMaterial(c.key, m.key);
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->getTextureName(), m.textureName);
            EXPECT_EQ(material->getAlphaTextureName(), m.alphaTextureName);
            EXPECT_EQ(material->isAlphaTest(), m.alphaTest);
            EXPECT_EQ(material->isAdultContent(), m.adultContent);
        }
    }
    for (const lw::LightmapDesc& s : desc.lightmaps) {
        const X_LevelDBLightmap* lightmap = level.getLightmapContainer()->find(s.key);
        ASSERT_NE(lightmap, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(lightmap->getData(), lightmap->getData() + lightmap->getSize()),
                  s.image.bytes);
    }
    for (const lw::StaticMeshDesc& s : desc.staticMeshes) {
        SCOPED_TRACE(s.key);
        const X_LevelDBStaticMesh* mesh = level.getStaticMeshContainer()->find(s.key);
        ASSERT_NE(mesh, nullptr);
        expectMesh(*mesh, s, desc.staticMeshCorners);
    }
    for (const lw::DynamicMeshDesc& s : desc.dynamicMeshes) {
        const X_LevelDBDynamicMesh* mesh = level.getDynamicMeshContainer()->find(*s.key);
        ASSERT_NE(mesh, nullptr);
        expectLevelObject(*mesh, s.object);
        expectMesh(*mesh->getStaticMesh(), s.mesh, desc.dynamicMeshCorners);
        // getFirstFlag() is the reader's name for what the writer calls charactersCollide.
        EXPECT_EQ(mesh->getFirstFlag(), s.flags.charactersCollide);
        EXPECT_EQ(mesh->getProbesCollide(), s.flags.probesCollide);
        ASSERT_EQ(mesh->getAnimations()->getCount(), static_cast<int>(s.animations.size()));
        for (const lw::AnimationDesc& a : s.animations) {
            const X_LevelDBDynamicMeshAnimation* animation = mesh->getAnimations()->find(a.key);
            ASSERT_NE(animation, nullptr);
            EXPECT_EQ(animation->getDuration(), a.duration);
            EXPECT_EQ(animation->getStart(), a.start);
            EXPECT_EQ(animation->getEnd(), a.end);
            EXPECT_EQ(animation->getStartMessages(), a.startMessages);
            EXPECT_EQ(animation->getBackAtStartMessages(), a.backAtStartMessages);
            EXPECT_EQ(animation->getEndMessages(), a.endMessages);
        }
    }
}

// Compares a level with its description after a read; read() alone is enough, as it resolves the
// links too. Counts are checked for the containers walked here, so an extra exit, startpoint,
// machine, trigger or room fails as well. A failed ASSERT ends the whole comparison, since the
// lines after a failed lookup would go through a null pointer.
void expectEqual(const X_LevelDBLevel& level, const lw::LevelDesc& desc)
{
    expectPlacedRecords(level, desc);
    ASSERT_EQ(level.getExitContainer()->getCount(), static_cast<int>(desc.exits.size()));
    for (const lw::ExitDesc& e : desc.exits) {
        SCOPED_TRACE(e.key);
        const X_LevelDBExit* exit = level.getExitContainer()->find(e.key);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->getOutline(), e.outline);
        EXPECT_EQ(exit->getNormal(), e.normal);
        EXPECT_EQ(exit->getTransform(), e.transform);
        EXPECT_EQ(exit->getRoomIndex(), e.roomIndex);
        EXPECT_EQ(exit->getDestinationRoomIndex(), e.destinationRoomIndex);
        EXPECT_EQ(exit->getPairedExitName(), e.pairedExitName);
        EXPECT_EQ(exit->getIndexLists(), e.indexLists);
    }
    ASSERT_EQ(level.getStartpointContainer()->getCount(), static_cast<int>(desc.startpoints.size()));
    for (const lw::StartpointDesc& s : desc.startpoints) {
        const X_LevelDBStartpoint* point = level.getStartpointContainer()->find(s.object.name);
        ASSERT_NE(point, nullptr) << s.object.name;
        expectLevelObject(*point, s.object);
        EXPECT_EQ(point->getKind(), s.kind);
    }
    ASSERT_EQ(level.getFSMContainer()->getCount(), static_cast<int>(desc.fsms.size()));
    for (const lw::FSMDesc& s : desc.fsms) {
        SCOPED_TRACE(s.object.name);
        const X_LevelDBFSM* fsm = level.getFSMContainer()->find(s.object.name);
        ASSERT_NE(fsm, nullptr);
        expectLevelObject(*fsm, s.object);
        EXPECT_EQ(fsm->getStateNames(), s.stateNames);
        EXPECT_EQ(fsm->getDefaultState(), s.defaultState);
        expectHandler(fsm->getOnInitHandler(), s.onInit);
        expectHandlers(fsm->getSwitchHandlers(), s.switchHandlers);
        expectHandlers(fsm->getSendHandlers(), s.sendHandlers);
        expectHandlers(fsm->getOtherHandlers(), s.otherHandlers);
    }
    ASSERT_EQ(level.getTriggerContainer()->getCount(), static_cast<int>(desc.triggers.size()));
    for (const lw::TriggerDesc& s : desc.triggers) {
        const X_LevelDBTrigger* trigger = level.getTriggerContainer()->find(*s.key);
        ASSERT_NE(trigger, nullptr) << *s.key;
        expectLevelObject(*trigger, s.object);
        EXPECT_EQ(trigger->getRadius(), s.radius);
        EXPECT_EQ(trigger->getActivationKind(), s.activationKind);
    }
    ASSERT_EQ(level.getRoomContainer()->getCount(), static_cast<int>(desc.rooms.size()));
    for (const lw::RoomDesc& s : desc.rooms) {
        SCOPED_TRACE(s.name);
        const X_LevelDBRoom* room = level.getRoomContainer()->find(s.key);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->getName(), s.name);
        // Keys and resolved pointers are two separate lists in a room: this one is what the file
        // says, getExits() below is what linking made of it.
        EXPECT_EQ(room->getExitKeys(), s.exits);
        EXPECT_EQ(room->getProperties()->getValue(), s.properties);
        ASSERT_EQ(room->getExits().size(), s.exits.size());
        for (std::size_t i = 0; i < s.exits.size(); ++i) {
            // Entry i of the pointers belongs to entry i of the keys, so order matters here and
            // not just membership.
            EXPECT_EQ(room->getExits()[i], level.getExitContainer()->find(s.exits[i]));
        }
        ASSERT_EQ(room->getStartpoints().size(), s.startpoints.size());
        for (std::size_t i = 0; i < s.startpoints.size(); ++i) {
            EXPECT_EQ(room->getStartpoints()[i], level.getStartpointContainer()->find(s.startpoints[i]));
        }
        EXPECT_EQ(room->getTriggers().size(), s.triggers.size());
        EXPECT_EQ(room->getFSMs().size(), s.fsms.size());
        EXPECT_EQ(room->getDynamicMeshes().size(), s.dynamicMeshes.size());
        ASSERT_EQ(room->getStaticMeshes().size(), s.staticMeshes.size());
        for (std::size_t i = 0; i < s.staticMeshes.size(); ++i) {
            EXPECT_EQ(room->getStaticMeshes()[i], level.getStaticMeshContainer()->find(s.staticMeshes[i]));
        }
        // An unresolved key leaves a null in the list instead of shortening it, as the dangling
        // exit further down shows, so a length alone would not reveal it.
        EXPECT_EQ(std::count(room->getStaticLights().begin(), room->getStaticLights().end(), nullptr), 0);
        EXPECT_EQ(std::count(room->getLevelItems().begin(), room->getLevelItems().end(), nullptr), 0);
        EXPECT_EQ(room->getCharacters().size(), s.characters.size());
        EXPECT_EQ(room->getStaticPointLights().size(), s.pointLights.size());
    }
}

// The parent name is spelled 'lift.do' while the mesh's key is 'Lift.DO', so linking succeeds only
// if letter case is ignored. The file keeps this spelling, as the bytes written back must match.
lw::LevelDesc sampleWithRiderOnTheLift()
{
    lw::LevelDesc desc = lw::makeSampleLevel();
    desc.fsms[1].object.parentName = "lift.do";
    return desc;
}

TEST(XLevelDBLevelTest, aWrittenLevelReadsBackEqualAndWritesTheSameBytes)
{
    const lw::LevelDesc desc = sampleWithRiderOnTheLift();
    NamedFile file("sample.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    level.read(file.file());
    expectEqual(level, desc);

    // Linking has run by now, so equal bytes also show that the resolved pointers left the stored
    // keys as they were. save() is held to the same bytes as write().
    O_MemoryFile out;
    level.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes());
    O_MemoryFile saved;
    level.save(saved);
    EXPECT_EQ(bytesOf(saved), file.bytes());
}

TEST(XLevelDBLevelTest, linkTurnsKeysIntoRecords)
{
    NamedFile file("sample.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, sampleWithRiderOnTheLift()); });
    X_LevelDBLevel level;
    // Unlike the other tests, this one goes through load(), which has to leave the level linked as
    // well.
    level.load(file.file());

    X_LevelDBRoom* cellar = level.getRoomContainer()->find(0);
    X_LevelDBRoom* hall = level.getRoomContainer()->find(1);
    // The lookup differs in letter case from the stored 'HallToCellar' and must still hit.
    X_LevelDBExit* down = level.getExitContainer()->find("hallTOcellar");
    X_LevelDBExit* up = level.getExitContainer()->find("CellarToHall");
    ASSERT_TRUE(cellar && hall && down && up);
    EXPECT_EQ(up->getPairedExit(), down);
    EXPECT_EQ(down->getPairedExit(), up);
    EXPECT_EQ(up->getDestinationRoom(), hall);
    EXPECT_EQ(down->getDestinationRoom(), cellar);

    X_LevelDBFSM* door = level.getFSMContainer()->find("door1");
    X_LevelDBFSM* liftMachine = level.getFSMContainer()->find("Lift");
    X_LevelDBDynamicMesh* lift = level.getDynamicMeshContainer()->find("Lift.DO");
    ASSERT_TRUE(door && liftMachine && lift);
    // The machine comes from the trigger's key: 'Door1' is what stands before '.TRIGGER'. The lift
    // mesh gets from 'Lift.DO' to 'Lift' in the same way.
    EXPECT_EQ(level.getTriggerContainer()->find("Door1.TRIGGER")->getFSM(), door);
    EXPECT_EQ(level.getTriggerContainer()->find("Door1.TRIGGER")->getRoom(), cellar);
    EXPECT_EQ(lift->getStateMachine(), liftMachine);
    EXPECT_EQ(lift->getRoom(), hall);
    EXPECT_EQ(liftMachine->getParentDynamicMesh(), lift) << "parent names ignore letter case";
    EXPECT_EQ(door->getParentDynamicMesh(), nullptr);
    EXPECT_EQ(level.getStartpointContainer()->find("Entry")->getRoom(), cellar);

    // Linking must be repeatable on a level that is already linked: a second run has to arrive at
    // the same records.
    level.link();
    EXPECT_EQ(up->getPairedExit(), down) << "linking again gives the same pointers";
    EXPECT_EQ(liftMachine->getParentDynamicMesh(), lift);
}

TEST(XLevelDBLevelTest, triggersAndDynamicMeshesFindTheirMachineByTheNameBeforeTheSuffix)
{
    struct Row
    {
        const char* key;
        bool found;
    };
    // The suffix may stand anywhere in the key, and what comes before it is the machine's name.
    // 'Door1.TRIGGER.copy' therefore still leads to Door1, 'door1' finds it because machine names
    // ignore case, and 'Window' is cut out in the same way but names no machine.
    constexpr Row kTriggers[] = {
        {"Door1.TRIGGER", true}, {"Door1.TRIGGER.copy", true},
        {"door1.TRIGGER", true}, {"Door1.trigger", false}, // the suffix is case-sensitive
        {"Door1", false},        {"Window.TRIGGER", false},
    };
    lw::LevelDesc desc = lw::makeSampleLevel();
    desc.triggers.clear();
    for (const Row& row : kTriggers) {
        // Each trigger gets the same object name 't', so only the key can lead to a machine.
        desc.triggers.push_back({{"t", {}, {}, 0, ""}, 1.0f, 0, std::os(row.key)});
    }
    desc.fsms.pop_back(); // no machine named Lift is left for Lift.DO
    NamedFile file("suffix.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    // The capture has to stand before read(), which is when the missing suffix is reported.
    VerboseCapture verbose;
    level.read(file.file());

    const X_LevelDBFSM* door = level.getFSMContainer()->find("Door1");
    const auto& entries = level.getTriggerContainer()->getEntries();
    // Keys that differ only in letter case are kept side by side: 'Door1.TRIGGER' and
    // 'door1.TRIGGER' are two of the six entries.
    ASSERT_EQ(entries.size(), std::size(kTriggers));
    for (const Row& row : kTriggers) {
        SCOPED_TRACE(row.key);
        // Keys equal but for letter case are one key to find; look for the exact spelling.
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == row.key; });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(entry->second->getFSM(), row.found ? door : nullptr);
    }
    EXPECT_EQ(level.getDynamicMeshContainer()->find("Lift.DO")->getStateMachine(), nullptr);
    EXPECT_NE(verbose.str().find("trigger 'Door1' has no \".TRIGGER\""), std::string::npos) << verbose.str();
}

TEST(XLevelDBLevelTest, anEmptyLevelDumpsTheSectionHeadsOnly)
{
    NamedFile file("empty.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, lw::LevelDesc()); });
    X_LevelDBLevel level;
    level.read(file.file());
    VerboseCapture verbose;
    level.dump();
    EXPECT_EQ(verbose.str(), "Material categories\n-------------------\n"
                             "\nExits\n-----\n"
                             "\nLights\n------\n"
                             "\nMeshes\n------\n"
                             "\nStartpoints\n------\n"
                             "\nFSMs\n------\n"
                             "\nCharacters\n------\n"
                             "\nTriggers\n------\n"
                             "\nDynamic meshes\n------\n"
                             "\nLevel items\n------\n"
                             "\nPointlights\n------\n"
                             "\nRooms\n-----\n"
                             "\n");
}

TEST(XLevelDBLevelTest, dumpPrintsPairsAndRoomsWithoutDisturbingACallersWalk)
{
    NamedFile file("sample.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, lw::makeSampleLevel()); });
    X_LevelDBLevel level;
    level.read(file.file());

    X_LevelDBRoomContainer& rooms = *level.getRoomContainer();
    // getFirst() sets the container's own cursor on 'Cellar'. If dump() moved that cursor in its
    // own walk over the rooms, the getNext() further down would no longer give the second room.
    ASSERT_EQ(rooms.getFirst()->getName(), "Cellar");
    VerboseCapture verbose;
    level.dump();
    for (X_LevelDBFSM* fsm = level.getFSMContainer()->getFirst(); fsm; fsm = level.getFSMContainer()->getNext()) {
        fsm->dump();
    }
    ASSERT_NE(rooms.getNext(), nullptr) << "the dumps walked the rooms without the caller's cursor";
    EXPECT_EQ(rooms.getNext(), nullptr);

    const std::string& text = verbose.str();
    for (const char* line :
         {"\nExits\n-----\n  CellarToHall -> HallToCellar\n  HallToCellar -> CellarToHall\n",
          "\nRooms\n-----\n  0 ('Cellar'), contains\n",
          "\n      Exits\n      -----\n        CellarToHall -> HallToCellar in room 1\n", "  1 ('Hall'), contains\n",
          "        Guardpost\n        Marker\n", "X_LevelDBFSM ('Door1')\n------------\nDefault state: Closed\n",
          "X_LevelDBFSM ('Lift')\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
}

TEST(XLevelDBLevelTest, unresolvedRoomKeysAreReportedAndHideNoLaterEntry)
{
    lw::LevelDesc desc = lw::makeSampleLevel();
    // The bad name stands in front of a good one, so a linker that stopped at the first miss would
    // lose 'CellarToHall'.
    desc.rooms[0].exits = {"Nowhere", "CellarToHall"};
    // The sample has rooms 0 and 1, so 7 leads nowhere.
    desc.exits[0].destinationRoomIndex = 7;
    NamedFile file("dangling.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    VerboseCapture verbose;
    level.read(file.file());

    X_LevelDBRoom* cellar = level.getRoomContainer()->find(0);
    ASSERT_EQ(cellar->getExits().size(), 2u);
    // The miss keeps its place as a null, so entry i still belongs to key i. Code that walks
    // getExits() has to expect nulls.
    EXPECT_EQ(cellar->getExits()[0], nullptr);
    EXPECT_EQ(cellar->getExits()[1], level.getExitContainer()->find("CellarToHall"));
    // Entry 0 is null, and a walk that runs until null ends before it begins; getExits() is the
    // way to reach the second exit.
    EXPECT_EQ(cellar->getFirstExit(), nullptr) << "the cursor walk keeps its early end";
    EXPECT_EQ(level.getExitContainer()->find("CellarToHall")->getDestinationRoom(), nullptr);
    EXPECT_NE(verbose.str().find("X_LevelDBRoom 'Cellar': exit 'Nowhere' not found"), std::string::npos)
        << verbose.str();
    EXPECT_NE(verbose.str().find("exit 'CellarToHall' leads to room 7, which does not exist"), std::string::npos)
        << verbose.str();

    O_MemoryFile out;
    level.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes()) << "unresolved keys are written back as read";
}

// A level whose containers before `at` are those of the sample, followed by what `rest` writes by hand.
struct Broken
{
    const char* name;
    lw::Container at;
    // Called with the file at the point where the container `at` would begin, so what it writes is
    // read as that container's start.
    std::function<void(O_MemoryFile&)> rest;
    std::function<bool(O_Exception*)> isExpectedClass;
    std::vector<const char*> fragments;
};

// dynamic_cast also accepts classes derived from E, and gives null for an unrelated class.
template <class E> bool is(O_Exception* e)
{
    return dynamic_cast<E*>(e) != nullptr;
}

void exitUpToIndexLists(O_MemoryFile& f)
{
    // Field by field: one exit, its key, no outline points, normal, transform, room 0, destination
    // 0 and the paired exit, which is the exit itself. The next thing the reader expects is the
    // list of index lists, so a row can put its fault exactly there.
    f << 1 << std::os("Gate") << 0u << lw::V3() << lw::M43() << 0 << 0 << std::os("Gate");
}

void roomHead(O_MemoryFile& f)
{
    // One room with key 4, which is the 'record 4' in the expected texts. Its first list, the
    // static-mesh indices, comes next.
    f << 1 << 4;
}

// A room whose name list stands behind the tag of a table.
void roomNamesBehindATableTag(O_MemoryFile& f)
{
    roomHead(f);
    // An empty first list gets the reader past it; the next list then opens with tag 31 where 28
    // belongs.
    f.writeTag(28);
    f << 0;
    f.writeTag(31);
}

// One state machine under key whose switch-handler table counts more entries than any file holds.
void fsmWithAHugeSwitchTable(O_MemoryFile& f, const char* key)
{
    f << 1 << std::os(key);
    // Everything up to the switch table has to be well formed, or an earlier check would answer
    // first. The object is always 'Door' while the key varies, so the record name in an error can
    // be seen to come from the key.
    lw::writeLevelObject(f, {.name = "Door"});
    f.writeTag(28);
    f << 0 << std::os("Closed");
    // The OnInit handler with nothing in it: an empty list before, an empty per-state table, an
    // empty list after.
    f.writeTag(28);
    f << 0;
    f.writeTag(31);
    f << 0;
    f.writeTag(28);
    f << 0;
    // The bytes that follow cannot hold so many entries, so the count itself has to be refused.
    f.writeTag(31);
    f << 90000000;
}

// A valid mesh of one polygon with corners 0 to 2. Each row that uses it spoils one thing, such as
// the normals, the corner store or a neighbour, so the error can be pinned to that change.
lw::StaticMeshDesc triangleMesh()
{
    lw::StaticMeshDesc mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh.polygons = {{.key = 0, .firstCorner = 0, .cornerCount = 3}};
    return mesh;
}

// The corner store stands ahead of the record count and serves the whole container. One mesh
// follows under key 0, the 'record 0' of the expected texts.
void meshesWith(O_MemoryFile& f, const lw::StaticMeshDesc& mesh, const std::vector<lw::CornerDesc>& corners)
{
    lw::writeCorners(f, corners);
    f << 1 << 0;
    lw::writeStaticMesh(f, mesh);
}

// The adjacency packs two numbers: 0x00000005 names neighbour 5, while 0x03000000 names neighbour
// 0 and its edge 3.
lw::CornerDesc corner(int vertex, unsigned adjacency = 0xFFFFFFFFu)
{
    return {.vertexIndex = vertex, .adjacency = adjacency};
}

const std::vector<lw::CornerDesc> kThreeCorners{corner(0), corner(1), corner(2)};

// The row's fault, written after the head of a level saved as fileName, must make the level's read fail with the
// row's class and fragments; gives back the failure's text.
std::string brokenLevelText(const char* fileName, const Broken& row)
{
    NamedFile file(fileName, [&](O_MemoryFile& f) {
        lw::writeLevelHead(f, lw::makeSampleLevel(), row.at);
        row.rest(f);
        // Room for the records the counts promise, so that the fault itself is what is found.
        const std::vector<char> padding(1024, 0);
        f.write(padding.data(), static_cast<unsigned>(padding.size()));
    });
    X_LevelDBLevel level;
    // Errors are thrown as pointers, so the catch takes O_Exception* and leaves the exact class to
    // the row. ADD_FAILURE is used because ASSERT needs a function that returns void.
    try {
        level.read(file.file());
        ADD_FAILURE() << "nothing was thrown";
    } catch (O_Exception* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_TRUE(row.isExpectedClass(e)) << text;
        for (const char* fragment : row.fragments) {
            EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\nin: " << text;
        }
        return text;
    }
    return {};
}

TEST(XLevelDBLevelTest, brokenFilesGiveErrorsNamingFileContainerAndRecord)
{
    using lw::Container;
    // The outline count 0x80000000 must be reported as 2147483648, so it is taken as unsigned; the
    // index list count and the image size are signed, and their -1 is refused. The 4096-byte image
    // is larger than the 1024 bytes of padding and the few numbers behind its size. For the old
    // version, the row goes back to the start of the file and puts 31 where 32 was.
    const Broken kBroken[] = {
        {"old version",
         Container::Materials,
         [](O_MemoryFile& f) { f.seek(0, 0), f << 31; },
         is<X_LevelDBException_WrongVersion>,
         {"X_LevelDB Wrong version, expected 32, found 31!"}},
        {"container count beyond the file",
         Container::Startpoints,
         [](O_MemoryFile& f) { f << 100000; },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBStartpointContainer", "100000"}},
        {"outline count beyond the file",
         Container::Exits,
         [](O_MemoryFile& f) { f << 1 << std::os("Gate") << 0x80000000u; },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBExitContainer, record 'Gate'", "outline point count 2147483648"}},
        {"negative index-list count",
         Container::Exits,
         [](O_MemoryFile& f) {
             exitUpToIndexLists(f);
             f.writeTag(28);
             f << -1;
         },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBExitContainer, record 'Gate'", "index list count -1 is negative"}},
        {"index list of an exit without its tag",
         Container::Exits,
         [](O_MemoryFile& f) {
             exitUpToIndexLists(f);
             f.writeTag(28);
             // One index list is promised, and 31 stands where that list's own tag 28 is due.
             f << 1 << 31 << 0;
         },
         is<O_MemoryFileException_WrongTag>,
         {"X_LevelDBExitContainer, record 'Gate'", "tag 28 expected"}},
        {"room list count beyond the file",
         Container::Rooms,
         [](O_MemoryFile& f) {
             roomHead(f);
             f.writeTag(28);
             f << 50000000;
         },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBRoomContainer, record 4", "static-mesh index count 50000000"}},
        {"room name list behind a table tag",
         Container::Rooms,
         [](O_MemoryFile& f) { roomNamesBehindATableTag(f); },
         is<O_MemoryFileException_WrongTag>,
         {"X_LevelDBRoomContainer, record 4"}},
        {"handler table count beyond the file",
         Container::FSMs,
         [](O_MemoryFile& f) { fsmWithAHugeSwitchTable(f, "Door"); },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBFSMContainer, record 'Door'", "switch handler count 90000000"}},
        {"fewer normals than vertices",
         Container::StaticMeshes,
         [](O_MemoryFile& f) {
             lw::StaticMeshDesc mesh = triangleMesh();
             mesh.normals.pop_back();
             meshesWith(f, mesh, kThreeCorners);
         },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBStaticMeshContainer, record 0", "2 normals for 3 vertices"}},
        {"corner store count beyond the file",
         Container::StaticMeshes,
         [](O_MemoryFile& f) {
             f.writeTag(28);
             f << 3000000;
         },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBStaticMeshContainer", "polygon corner count 3000000"}},
        {"polygon corners outside the corner store",
         Container::StaticMeshes,
         [](O_MemoryFile& f) {
             // The polygon wants corners 0, 1 and 2; the store ends at 1.
             meshesWith(f, triangleMesh(), {corner(0), corner(1)});
         },
         is<X_LevelDBException_BadIndex>,
         {"X_LevelDBStaticMeshContainer, record 0", "polygon 0 names 3 corners from corner 0"}},
        {"polygon corner naming a vertex the mesh lacks",
         Container::StaticMeshes,
         [](O_MemoryFile& f) {
             // The mesh has vertices 0 to 2, so 3 is the first number out of range.
             meshesWith(f, triangleMesh(), {corner(0), corner(1), corner(3)});
         },
         is<X_LevelDBException_BadIndex>,
         {"polygon 0, corner 2: vertex 3 outside the mesh's 3 vertices"}},
        {"polygon neighbour outside the mesh",
         Container::StaticMeshes,
         [](O_MemoryFile& f) {
             meshesWith(f, triangleMesh(), {corner(0, 0x00000005u), corner(1), corner(2)});
         },
         is<X_LevelDBException_BadIndex>,
         {"polygon 0, corner 0: neighbour 5 outside the mesh's 1 polygons"}},
        {"polygon neighbour edge past its corners",
         Container::StaticMeshes,
         [](O_MemoryFile& f) {
             // Neighbour 0 exists, being the polygon itself, but a triangle's edges run from 0 to
             // 2.
             meshesWith(f, triangleMesh(), {corner(0, 0x03000000u), corner(1), corner(2)});
         },
         is<X_LevelDBException_BadIndex>,
         {"polygon 0, corner 0: edge 3 of neighbour 0, which has 3 corners"}},
        {"image of negative size",
         Container::Lightmaps,
         [](O_MemoryFile& f) { f << 1 << 0 << 2u << -1; },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBLightmapContainer, record 0", "image of -1 bytes"}},
        {"image larger than the file",
         Container::Lightmaps,
         [](O_MemoryFile& f) { f << 1 << 0 << 2u << 4096 << 1 << 2; },
         is<X_LevelDBException_BadCount>,
         {"image of 4096 bytes"}},
    };
    for (const Broken& row : kBroken) {
        SCOPED_TRACE(row.name);
        const std::string text = brokenLevelText("levels/broken.lvl", row);
        EXPECT_NE(text.find("levels/broken.lvl: "), std::string::npos) << text;
    }
}

TEST(XLevelDBLevelTest, brokenFilesRepeatTheFileAndRecordNamesEscaped)
{
    using lw::Container;
    // The bytes \x1b[2J are the terminal sequence that clears the screen. Printed raw, an error
    // text would set it off, so file and record names have to appear with the escape byte spelled
    // out as the four characters \x1b.
    const Broken kBroken[] = {
        {"outline count beyond the file",
         Container::Exits,
         [](O_MemoryFile& f) { f << 1 << std::os("Gate\x1b[2J") << 0x80000000u; },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBExitContainer, record 'Gate\\x1b[2J'", "outline point count 2147483648"}},
        {"handler table count beyond the file",
         Container::FSMs,
         [](O_MemoryFile& f) { fsmWithAHugeSwitchTable(f, "Door\x1b[2J"); },
         is<X_LevelDBException_BadCount>,
         {"X_LevelDBFSMContainer, record 'Door\\x1b[2J'", "switch handler count 90000000"}},
        // The memory file's own check names the file as it stands; the level's context names it escaped.
        {"room name list behind a table tag",
         Container::Rooms,
         [](O_MemoryFile& f) { roomNamesBehindATableTag(f); },
         is<O_MemoryFileException_WrongTag>,
         {"X_LevelDBRoomContainer, record 4"}},
    };
    for (const Broken& row : kBroken) {
        SCOPED_TRACE(row.name);
        const std::string text = brokenLevelText("levels/Bad\x1b[2J.lvl", row);
        EXPECT_NE(text.find("levels/Bad\\x1b[2J.lvl: X_LevelDB"), std::string::npos) << text;
        // Searches the whole text, so a raw escape byte in any part of the message fails, not just
        // one in the name checked above.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
}

// Every record of every container, and every record a room points to, is one the level holds now.
void expectEveryRecordIsOfTheLevel(const X_LevelDBLevel& level)
{
    // Addresses are kept as void pointers and merely compared, so a stale pointer in a room is
    // found out without being followed.
    std::vector<const void*> records;
    const auto collect = [&records](const auto* container) {
        ASSERT_NE(container, nullptr);
        for (const auto& entry : container->getEntries()) {
            records.push_back(entry.second);
        }
    };
    collect(level.getMaterialContainer());
    collect(level.getExitContainer());
    collect(level.getStaticMeshContainer());
    collect(level.getStaticLightContainer());
    collect(level.getStartpointContainer());
    collect(level.getFSMContainer());
    collect(level.getCharacterContainer());
    collect(level.getTriggerContainer());
    collect(level.getDynamicMeshContainer());
    collect(level.getLevelItemContainer());
    collect(level.getStaticPointLightContainer());
    const auto held = [&records](const void* record) {
        // A null is not among the records, so an unresolved key in a room fails as well.
        return std::find(records.begin(), records.end(), record) != records.end();
    };
    for (const auto& [index, room] : level.getRoomContainer()->getEntries()) {
        for (const X_LevelDBExit* exit : room->getExits()) {
            EXPECT_TRUE(held(exit)) << "room " << index;
        }
        for (const X_LevelDBStartpoint* start : room->getStartpoints()) {
            EXPECT_TRUE(held(start)) << "room " << index;
        }
        for (const X_LevelDBStaticMesh* mesh : room->getStaticMeshes()) {
            EXPECT_TRUE(held(mesh)) << "room " << index;
        }
    }
    for (const auto& [name, start] : level.getStartpointContainer()->getEntries()) {
        // The startpoint's room must be the record that its index finds now, not one from an
        // earlier read.
        EXPECT_EQ(start->getRoom(), level.getRoomContainer()->find(start->getRoomIndex())) << name;
    }
}

TEST(XLevelDBLevelTest, aFailedReadLeavesTheLevelEmptyAndReadableAgain)
{
    const lw::LevelDesc desc = sampleWithRiderOnTheLift();
    NamedFile whole("sample.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    // The rooms are the last container: a copy cut in them fails after every other container was replaced.
    NamedFile cut("cut.lvl", [&](O_MemoryFile& f) {
        const std::string& bytes = whole.bytes();
        f.write(bytes.data(), static_cast<unsigned>(bytes.size() - 4));
    });
    VerboseCapture quiet;
    X_LevelDBLevel level;
    // Filling the level first gives the failed read old records that it could leave behind.
    level.read(whole.file());
    const std::string text = failureOf<O_Exception>([&] { level.read(cut.file()); });
    EXPECT_NE(text.find("cut.lvl: "), std::string::npos) << text;
    // Counts are not negative, so a sum of 0 means that each of the five is 0. The containers
    // themselves must still exist, since the calls go through them.
    EXPECT_EQ(level.getMaterialContainer()->getCount() + level.getExitContainer()->getCount() +
                  level.getStartpointContainer()->getCount() + level.getRoomContainer()->getCount() +
                  level.getStaticMeshContainer()->getCount(),
              0)
        << "nothing of either read is left";
    expectEveryRecordIsOfTheLevel(level);

    // The earlier read moved the position on, and read() starts where the file stands.
    whole.file().seek(0, O_MemoryFile::kSeekBegin);
    level.read(whole.file());
    expectEqual(level, desc);
    expectEveryRecordIsOfTheLevel(level);
}

TEST(XLevelDBLevelTest, aLevelIsNotReadWhileAnotherLivesAndAFailedConstructionLeavesNoLevelBehind)
{
    NamedFile file("sample.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, lw::makeSampleLevel()); });
    VerboseCapture quiet;
    {
        X_LevelDBLevel previous;
        previous.read(file.file());
        X_LevelDBLevel next;
        // Without going back to the start, the read could fail for lack of bytes and not because
        // of the living level.
        file.file().seek(0, O_MemoryFile::kSeekBegin);
        const std::string text = failureOf<X_LevelDBException_AnotherLevelAlive>([&] { next.read(file.file()); });
        EXPECT_NE(text.find("sample.lvl: "), std::string::npos) << text;
        EXPECT_EQ(next.getRoomContainer()->getCount(), 0);
        EXPECT_GT(previous.getRoomContainer()->getCount(), 0) << "the living level keeps its records";
    }

    // A level whose own containers cannot be made: the half-made set goes, and it does not count as alive.
    class BrokenLevel final : public X_LevelDBLevel
    {
    public:
        // Virtual calls from the base constructor do not reach this class, so the base has already
        // made its own set. Calling createContainers() again runs the override below, and when
        // that throws, the base destructor still runs because the base part is complete.
        BrokenLevel() { createContainers(); }

    protected:
        X_LevelDBRoomContainer* createRoomContainer() override
        {
            O_Exception::raise<X_LevelDBException_BadRecord>("%s", "rooms cannot be made");
        }
    };
    // New count minus delete count is the number of allocations still alive. The difference is
    // compared, as both counts keep growing.
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    EXPECT_EQ(failureOf<X_LevelDBException_BadRecord>([] { BrokenLevel broken; }), "rooms cannot be made");
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "nothing made is kept";
    // If the failed construction still counted as a living level, the read below would be refused.
    X_LevelDBLevel level;
    file.file().seek(0, O_MemoryFile::kSeekBegin);
    level.read(file.file());
    EXPECT_GT(level.getRoomContainer()->getCount(), 0);
}

// Every container goes back through the delete operation of its kind, also the ones of a set whose making failed
// half-way; a level built again afterwards holds a whole set.
TEST(XLevelDBLevelTest, containersGoBackThroughTheLevelsDeleteOperations)
{
    class CountingLevel final : public X_LevelDBLevel
    {
    public:
        // Holds a reference, so the list must outlive the level. Virtual calls in the base
        // constructor and destructor do not reach these overrides, which means that the entries
        // come from remake() alone.
        explicit CountingLevel(std::vector<std::string>& deleted) : m_deleted(deleted) {}
        void remake(bool failAtRooms)
        {
            m_failAtRooms = failAtRooms;
            createContainers();
        }

    protected:
        X_LevelDBRoomContainer* createRoomContainer() override
        {
            if (m_failAtRooms) {
                O_Exception::raise<X_LevelDBException_BadRecord>("%s", "rooms cannot be made");
            }
            return X_LevelDBLevel::createRoomContainer();
        }
        void deleteMaterialContainer(X_LevelDBMaterialContainer* c) override
        {
            // A null is recorded under its own words, so a delete call for a container that was
            // never made would show up in the lists compared below.
            m_deleted.push_back(c ? "materials" : "no materials");
            X_LevelDBLevel::deleteMaterialContainer(c);
        }
        void deleteExitContainer(X_LevelDBExitContainer* c) override
        {
            m_deleted.push_back(c ? "exits" : "no exits");
            X_LevelDBLevel::deleteExitContainer(c);
        }
        void deleteRoomContainer(X_LevelDBRoomContainer* c) override
        {
            m_deleted.push_back(c ? "rooms" : "no rooms");
            X_LevelDBLevel::deleteRoomContainer(c);
        }
        void deleteFSMContainer(X_LevelDBFSMContainer* c) override
        {
            m_deleted.push_back(c ? "fsms" : "no fsms");
            X_LevelDBLevel::deleteFSMContainer(c);
        }

    private:
        std::vector<std::string>& m_deleted;
        bool m_failAtRooms = false;
    };

    std::vector<std::string> deleted;
    deleted.reserve(32); // the record itself allocates nothing while the count runs
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    {
        CountingLevel level(deleted);
        level.remake(false);
        EXPECT_EQ(deleted, (std::vector<std::string>{"rooms", "exits", "materials", "fsms"}))
            << "the set made at construction goes, rooms first";
        deleted.clear();

        EXPECT_EQ(failureOf<X_LevelDBException_BadRecord>([&] { level.remake(true); }), "rooms cannot be made");
        // The old set goes first; of the new one, what was made before the rooms goes again.
        EXPECT_EQ(deleted, (std::vector<std::string>{"rooms", "exits", "materials", "fsms", "exits", "materials"}));
        // The getters must give null after the failure, since both the old set and the half-made
        // one are gone; a leftover pointer would be deleted a second time by the next remake() or
        // the destructor.
        EXPECT_EQ(level.getMaterialContainer(), nullptr);
        EXPECT_EQ(level.getRoomContainer(), nullptr);
        EXPECT_EQ(level.getFSMContainer(), nullptr);

        level.remake(false);
        EXPECT_NE(level.getRoomContainer(), nullptr);
        EXPECT_NE(level.getStaticPointLightContainer(), nullptr);
    }
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "nothing made is kept";
}

TEST(XLevelDBLevelTest, everyTruncationOfALevelFailsCleanlyNamingTheFile)
{
    const lw::LevelDesc desc = lw::makeSampleLevel();
    NamedFile whole("whole.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    const std::string& bytes = whole.bytes();
    VerboseCapture quiet;
    // Runs over the lengths from 0 to one byte less than the whole; the full file would read
    // without error. Each length is read from the beginning, so a larger sample makes this test
    // much slower.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A file made from bytes alone has no name, which is why the error text starts with
        // '(memory file): '.
        O_MemoryFile cut(bytes.data(), static_cast<unsigned>(size));
        // Made inside the loop, so that the last level is gone before the next one reads.
        X_LevelDBLevel level;
        try {
            level.read(cut);
            ADD_FAILURE() << "a level cut at " << size << " of " << bytes.size() << " bytes read";
        } catch (O_Exception* e) {
            // rfind with position 0 looks at the start only, so the result 0 means that the text
            // begins with this prefix. ASSERT stops at the first bad length instead of reporting
            // one failure per cut.
            ASSERT_EQ(std::string(e->getErrorMessage()).rfind("(memory file): ", 0), 0u)
                << "cut at " << size << ": " << e->getErrorMessage();
        }
    }
}
} // namespace
