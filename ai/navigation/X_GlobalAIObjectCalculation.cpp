// The calculation of a level's movement network from its geometry, run by the level start that asks for it,
// behind its own loading screen, with Escape to abandon it.

#include "ai/navigation/X_GlobalAIObject.h"

#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "level/Duskfall_Level.h"
#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "messages/X_Dump.h"
#include "messages/X_LoadingScreenInterface.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBLevel.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {
using V3 = M_Vector3Template<float>;

// Exit grids are finer than the rooms' grids: the opening is narrow and must not be missed.
constexpr float kExitSpacingFactor = 0.3f;
// Exit grids sit this far into the room beyond, where the capsule fits through the opening.
constexpr float kExitGridOffset = 0.1f;
constexpr float kCalculationProbeStep = 0.05f;
// The two values are handed to room and exit grids in the same order, which each takes in its own roles.
constexpr float kCalculationFirstRange = 3.0f;
constexpr float kCalculationSecondRange = 5.0f;

const LoadingPhase kCalculationPhases[] = {
    {"DF_GAO_CALC1", 20.0f}, {"DF_GAO_CALC2", 250.0f}, {"DF_GAO_CALC3", 80.0f},
    {"DF_GAO_CALC4", 5.0f},  {"DF_GAO_CALC5", 5.0f},   {"DF_GAO_CALC6", 5.0f},
    {"DF_GAO_CALC7", 5.0f},  {"DONE", 0.0f},           {nullptr, 0.0f},
};

float nodeSpacingOf(const X_LevelRuntimeRoom* room)
{
    const X_LevelDBRoom* record = room ? room->getLevelDBRoom() : nullptr;
    const X_LevelDBRoomProperties* properties = record ? record->getProperties() : nullptr;
    return properties ? properties->getValue() : 1.0f;
}

// The opening's polygon: the portal every walk through it is tested against.
const std::vector<V3>& exitPolygonOf(const X_LevelDBExit& exit)
{
    const auto* imported = dynamic_cast<const X_LevelDBImportExit*>(&exit);
    return imported ? imported->getHull() : exit.getOutline();
}

// The loading screen ends however the calculation does.
class CalculationScreen
{
public:
    explicit CalculationScreen(const LoadingPhaseTable& table) { beginLoadingScreen(&table); }
    ~CalculationScreen() { endLoadingScreen(); }
    CalculationScreen(const CalculationScreen&) = delete;
    CalculationScreen& operator=(const CalculationScreen&) = delete;
};
} // namespace

LoadingPhaseTable X_GlobalAIObject::sm_calculationTable{"", kCalculationPhases};

void X_GlobalAIObject::checkAbort()
{
    // The window procedure runs from here while the network is calculated: the window stays responsive.
    MSG message{};
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&message, nullptr, 0, 0)) {
            quit = true;
            // The frame loop must still see it once the level start returns.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (quit || GetAsyncKeyState(VK_ESCAPE) < 0) {
        stepLoadingScreen("DONE", 1.0f);
        X_Dump::printf("AI network calculation aborted!\n");
        O_Exception::raise<X_GlobalAIObjectException_Abort>("AI network calculation aborted");
    }
}

void X_GlobalAIObject::calculate(float capsuleBottom, float capsuleTop, float capsuleRadius)
{
    sm_calculationTable.picture = sm_calculationPicture.c_str();
    const CalculationScreen screen(sm_calculationTable);
    const V3 gravity = m_levelRecord ? m_levelRecord->getGravity() : V3();
    const int roomCount = m_level->getRoomCount();
    // Both listings of an exit, from its own room and from the room beyond, lead to its one grid.
    std::map<const X_LevelDBExit*, X_MovementNodeArray*> gridOfExit;
    std::map<const X_MovementNodeArray*, const X_LevelDBExit*> exitOfGrid;
    const auto beyond = [](const X_LevelRuntimeRoom* room, const X_LevelDBExit& exit) {
        return room->getRuntimeRoomOf(exit.getDestinationRoom());
    };

    for (int r = 0; r < roomCount; ++r) {
        X_LevelRuntimeRoom* room = m_level->getRoom(r);
        for (int e = 0; e < room->getExitCount(); ++e) {
            const X_LevelDBExit* exit = room->getExit(e);
            // An exit no walk can follow gets no grid.
            if (!exit || gridOfExit.count(exit) || !X_LevelRuntimeRoom::isPassable(exit) || !beyond(room, *exit)) {
                continue;
            }
            V3 low(999999.0f, 999999.0f, 999999.0f);
            V3 high(-999999.0f, -999999.0f, -999999.0f);
            for (const V3& p : exitPolygonOf(*exit)) {
                low = V3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = V3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            const V3 centre = high - (high - low) * 0.5f;
            const V3& normal = exit->getNormal();
            const float spacing =
                kExitSpacingFactor * std::min(nodeSpacingOf(room), nodeSpacingOf(beyond(room, *exit)));
            m_exitGrids.push_back(std::make_unique<X_MovementNodeArray>());
            X_MovementNodeArray& grid = *m_exitGrids.back();
            grid.generate(room, m_level, gravity, capsuleTop, capsuleBottom, capsuleRadius, spacing,
                          kCalculationFirstRange, kCalculationSecondRange, kCalculationProbeStep,
                          low + normal * kExitGridOffset, high + normal * kExitGridOffset, true);
            grid.setExitCentre(centre);
            grid.setExitNormal(normal);
            gridOfExit[exit] = &grid;
            if (const X_LevelDBExit* paired = exit->getPairedExit()) {
                gridOfExit[paired] = &grid;
            }
            exitOfGrid[&grid] = exit;
        }
        stepLoadingScreenItem("DF_GAO_CALC1", r, roomCount);
    }

    for (int r = 0; r < roomCount; ++r) {
        X_LevelRuntimeRoom* room = m_level->getRoom(r);
        m_roomNetworks.push_back(std::make_unique<X_RoomMovementNetwork>());
        X_RoomMovementNetwork& network = *m_roomNetworks.back();
        network.build(room, m_level, gravity, capsuleTop, capsuleBottom, capsuleRadius, nodeSpacingOf(room),
                      kCalculationFirstRange, kCalculationSecondRange, kCalculationProbeStep);
        m_roomMap[room] = &network;
        stepLoadingScreenItem("DF_GAO_CALC2", r, roomCount);
    }

    for (const auto& grid : m_exitGrids) {
        const X_LevelDBExit& exit = *exitOfGrid[grid.get()];
        X_LevelRuntimeRoom* own = grid->getRoom();
        X_LevelRuntimeRoom* other = beyond(own, exit);
        M_Matrix4x3Template<float> back = exit.getTransform();
        back.invert();
        grid->setRoomTransform(other, exit.getTransform());
        m_roomMap[own]->getRoomGrid()->setRoomTransform(other, exit.getTransform());
        m_roomMap[other]->getRoomGrid()->setRoomTransform(own, back);
    }

    std::vector<X_MovementNodeArray*> connected;
    for (int r = 0; r < roomCount; ++r) {
        X_LevelRuntimeRoom* room = m_level->getRoom(r);
        X_RoomMovementNetwork& network = *m_roomMap[room];
        for (int e = 0; e < room->getExitCount(); ++e) {
            const auto grid = gridOfExit.find(room->getExit(e));
            if (grid != gridOfExit.end()) {
                network.addExitLink(grid->second, m_roomMap[beyond(room, *room->getExit(e))]);
            }
        }
        network.connectExits(connected);
        stepLoadingScreenItem("DF_GAO_CALC3", r, roomCount);
    }

    for (const auto& network : m_roomNetworks) {
        network->getRoomGrid()->computeRoomAreas();
    }
    for (const auto& grid : m_exitGrids) {
        grid->computeExitAreas();
    }

    for (int r = 0; r < roomCount; ++r) {
        X_RoomMovementNetwork& network = *m_roomNetworks[static_cast<std::size_t>(r)];
        const X_LevelDBRoom* record = m_level->getRoom(r)->getLevelDBRoom();
        for (const X_LevelDBStartpoint* point : record->getStartpoints()) {
            if (point && point->getKind() == X_LevelDBStartpoint::kWaypoint) {
                network.seedReachable(point->getPosition());
            }
        }
        for (const X_LevelDBCharacter* character : record->getCharacters()) {
            if (character) {
                network.seedReachable(character->getPosition());
            }
        }
        stepLoadingScreenItem("DF_GAO_CALC4", r, roomCount);
    }

    // Every pass runs over all arrays before the next: the incoming lists must see every array's links.
    const auto eachArray = [this](void (X_MovementNodeArray::*pass)()) {
        for (const auto& network : m_roomNetworks) {
            (network->getRoomGrid()->*pass)();
        }
        for (const auto& grid : m_exitGrids) {
            (grid.get()->*pass)();
        }
    };
    eachArray(&X_MovementNodeArray::pruneUnreachable);
    stepLoadingScreen("DF_GAO_CALC5", 1.0f);
    eachArray(&X_MovementNodeArray::collectIncoming);
    stepLoadingScreen("DF_GAO_CALC6", 1.0f);
    eachArray(&X_MovementNodeArray::freezeIncoming);
    stepLoadingScreen("DF_GAO_CALC7", 1.0f);
    eachArray(&X_MovementNodeArray::computeOpenness);
    stepLoadingScreen("DONE", 1.0f);
}
