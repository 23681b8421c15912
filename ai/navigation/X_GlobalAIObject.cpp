/*
 * Loads, saves and checks a level's movement network and looks up the nearest node in it, and also
 * hands out the recycled memory blocks that paths are stored in. A start through init clears what
 * an earlier level left, then either calculates the network and saves it, or reads it back from
 * the file next to the level; both ways end by resolving the links between nodes. Reading and
 * writing follow one fixed order of records, and the IDs read are checked only after everything is
 * in memory. The registries by ID are class-wide, so they are emptied along with the network they
 * describe.
 */
#include "ai/navigation/X_GlobalAIObject.h"

#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "level/Duskfall_Level.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_File.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>

namespace {
// Written first by save and tested by load and hasCompatibleNetworkFile, so a change here makes
// all files saved earlier count as incompatible.
constexpr int kNetworkFileMark = 123;
// The fixed part of a node-array record: node count, room index, four floats, gravity, capsule, transform count,
// box and area-set count.
constexpr unsigned kArrayRecordBytes = 80;

// The registries are shared by the whole program and searched by ID. Entries left from an earlier
// level could make checkReferences accept an ID the new file does not hold.
void clearRegistries()
{
    X_RoomMovementNetwork::clearRegistry();
    X_MovementNodeArray::clearRegistry();
    X_MovementNode::clearRegistry();
}

// A file another program made read-only is still overwritten when the network is saved again.
void makeOwnerWritable(const std::os& fileName)
{
    namespace fs = std::filesystem;
    const fs::path path = File.getFullPathName(fileName.c_str()).c_str();
    // With an error code nothing here throws. A missing file is not a regular file and is left
    // alone, and a failed change of permissions shows up later as a failed save.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!error && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
    }
}

// Set once the store has gone with the program's statics: a path destroyed later frees its blocks itself.
bool sMovementPathBlockStoreGone = false;

// The blocks paths let go of, by size: a deque asks for blocks of one size and a map now and then. Each free block
// holds the link to the next. Kept while any path lives, as many as paths ever held at once, and freed with the
// program's statics. One for the process: the paths' allocator holds no state, so it cannot name an owner.
class MovementPathBlockStore
{
public:
    MovementPathBlockStore() = default;
    ~MovementPathBlockStore()
    {
        // The flag is a plain bool with no destructor, so it can still be read after the store has
        // gone. Blocks still held by paths are not touched here; their own later give deletes
        // them.
        sMovementPathBlockStoreGone = true;
        releaseKept();
    }
    MovementPathBlockStore(const MovementPathBlockStore&) = delete;
    MovementPathBlockStore& operator=(const MovementPathBlockStore&) = delete;

    void* take(std::size_t bytes)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (SizeClass& size : m_sizes) {
            // Only an exact size matches, since a block from another list could be too small for
            // the caller.
            if (size.bytes == bytes && size.head) {
                FreeBlock* block = size.head;
                size.head = block->next;
                ++m_outstanding;
                return block;
            }
        }
        // A free block must have room for the link stored in it, so a 4-byte request gets 8 bytes
        // where pointers have 8. The count goes up only after the allocation, so one that throws
        // leaves it correct.
        void* block = ::operator new(bytes < sizeof(FreeBlock) ? sizeof(FreeBlock) : bytes);
        ++m_outstanding;
        return block;
    }

    // The size must be the one passed to take, because it alone chooses the list. The allocator
    // ensures this by computing n * sizeof(T) on both sides.
    void give(void* block, std::size_t bytes) noexcept
    {
        if (!block) {
            return;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_outstanding;
        bool kept = false;
        for (SizeClass& size : m_sizes) {
            // Slots are claimed from the front and given up only all together, so a slot already
            // holding this size is met before an unclaimed one. With sizes 64, 512, 32 and 128
            // kept, a block of 256 finds no slot and is deleted.
            if (size.bytes == bytes || size.bytes == 0) {
                size.bytes = bytes;
                // The link is written into the returned block itself, so keeping it allocates
                // nothing and cannot fail, which this noexcept method relies on.
                size.head = new (block) FreeBlock{size.head};
                kept = true;
                break;
            }
        }
        if (!kept) {
            // More sizes than kept: this one goes back.
            ::operator delete(block);
        }
        // The count covers blocks of all sizes, including those too varied to be kept. Emptying
        // the lists also frees the four slots for other sizes.
        if (m_outstanding == 0) {
            // No path is left (the level's enemies have gone): the program gets its memory back.
            releaseKept();
        }
    }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    // Takes no lock itself: give calls it with the mutex already held, and std::mutex must not be
    // locked twice by one thread.
    void releaseKept() noexcept
    {
        for (SizeClass& size : m_sizes) {
            while (size.head) {
                // The link lies inside the block, so it has to be read before the block is
                // deleted.
                FreeBlock* next = size.head->next;
                ::operator delete(size.head);
                size.head = next;
            }
            size.bytes = 0;
        }
    }
    struct SizeClass
    {
        std::size_t bytes = 0;
        FreeBlock* head = nullptr;
    };
    std::mutex m_mutex;
    std::size_t m_outstanding = 0; // blocks held by paths
    std::array<SizeClass, 4> m_sizes;
};

MovementPathBlockStore& movementPathBlockStore()
{
    // Built on first use, so a path made during static initialisation finds it ready.
    static MovementPathBlockStore store;
    return store;
}
} // namespace

void* X_MovementPathBlocks::take(std::size_t bytes)
{
    if (sMovementPathBlockStoreGone) {
        return ::operator new(bytes);
    }
    return movementPathBlockStore().take(bytes);
}

void X_MovementPathBlocks::give(void* block, std::size_t bytes) noexcept
{
    // Blocks come from plain operator new whether or not the store handed them out, so plain
    // operator delete fits both kinds.
    if (sMovementPathBlockStoreGone) {
        ::operator delete(block);
        return;
    }
    movementPathBlockStore().give(block, bytes);
}

void X_GlobalAIObject::setCalculationPicture(const char* fileName)
{
    // A null name counts as none. The calculation passes this string's characters to the loading
    // screen without copying them, so it must not be reassigned while a calculation runs.
    sm_calculationPicture.assign(fileName ? fileName : "");
}

const std::os& X_GlobalAIObject::getCalculationPicture()
{
    return sm_calculationPicture;
}

bool X_GlobalAIObject::networkFileName(const std::os& levelFile, std::os& out)
{
    // The name itself must be long enough: cutting into the folder would name a file beside the level's folder.
    const std::size_t slash = levelFile.find_last_of('/');
    // For "levels/ab.lvl" the slash is at 6 and the size is 13, so the name has 13 - 6 - 1 = 6
    // characters and the result is "levels/ab.ai". "levels/abc" has only 3 and is refused, with
    // out left unchanged.
    const std::size_t nameLength = slash == std::os::npos ? levelFile.size() : levelFile.size() - slash - 1;
    if (nameLength < 4) {
        return false;
    }
    out = levelFile.substr(0, levelFile.size() - 4) + ".ai";
    return true;
}

bool X_GlobalAIObject::hasCompatibleNetworkFile(const std::os& levelFile)
{
    std::os name;
    if (!networkFileName(levelFile, name) || File.where(name.c_str()) == O_File::kNowhere) {
        return false;
    }
    try {
        O_FileStream stream(name.c_str(), 128);
        unsigned char head[128];
        // Only the start of the file is read, so true says nothing about the records behind the
        // mark; load may still refuse them.
        const unsigned size = stream.read(head, sizeof head);
        if (size < sizeof(int)) {
            return false;
        }
        O_MemoryFile file(head, size);
        int mark = 0;
        file >> mark;
        return mark == kNetworkFileMark;
    } catch (O_FileException*) {
        return false;
    }
}

X_GlobalAIObject::X_GlobalAIObject() = default;

X_GlobalAIObject::~X_GlobalAIObject()
{
    release();
}

void X_GlobalAIObject::init(Duskfall_Level* level, const X_SharedDBLevel* levelRecord, const X_InputSystem* debugHandle,
                            float capsuleBottom, float capsuleTop, float capsuleRadius, bool aiEnabled, bool calculate)
{
    // Lets one object be started again for another level without a separate release.
    release();
    const O_MemoryScope scope("X_GlobalAIObject");
    m_level = level;
    m_levelRecord = levelRecord;
    m_aiEnabled = aiEnabled;
    m_debugHandle = debugHandle;
    // Set before any work that can throw, because release does nothing on an object not marked as
    // initialised and the handler below depends on it.
    m_initialised = true;
    m_warningPending = true;
    clearRegistries();
    try {
        const std::os& levelFile = level->getFilePath();
        std::os name;
        const bool named = networkFileName(levelFile, name);
        if (calculate) {
            try {
                this->calculate(capsuleBottom, capsuleTop, capsuleRadius);
                // Without a usable network file name the level's own name is passed, only to be
                // shown in the message.
                saveCalculated(named ? name : levelFile, named);
            } catch (X_GlobalAIObjectException_Abort*) {
                // An abort can come between any two rooms, so whatever was built so far is
                // dropped. It is the one failure init absorbs; others reach the outer handler and
                // the caller.
                clearNetwork();
                // Without a network the enemies' orders are ignored, as on a level without AI, rather than
                // failing on the first room they ask for.
                m_aiEnabled = false;
                X_Dump::printf("AI movement network calculation aborted\n\n");
            }
        } else {
            const bool present = named && File.where(name.c_str()) != O_File::kNowhere;
            if (aiEnabled) {
                if (!present) {
                    O_Exception::raise<X_GlobalAIObjectException_FileNotFound>(
                        "AI network file \"%s\" not found\nCalculate AI network for corresponding level.",
                        o_printable(named ? name : levelFile).c_str());
                }
                // False means only that the mark is missing. A file with the mark but damaged
                // contents raises its own exception from within load.
                if (!load(name)) {
                    O_Exception::raise<X_GlobalAIObjectException_IncompatibleFile>(
                        "AI network file \"%s\" is incompatible\nYou need to recalculate the network.\n(it does "
                        "not start with the mark %d)",
                        o_printable(name).c_str(), kNetworkFileMark);
                }
            } else if (present) {
                X_Dump::printf("WARNING: AI Network messages ignored\n");
            }
        }
        // Must follow the loading or calculation, when all nodes exist. For a loaded file
        // checkReferences has by then confirmed that each non-zero link ID names a registered
        // node.
        X_MovementNode::resolveAllLinks();
    } catch (...) {
        release();
        clearRegistries();
        throw;
    }
}

void X_GlobalAIObject::saveCalculated(const std::os& fileName, bool named)
{
    // A network that could not be written still serves this level; only the next start has to calculate again.
    errno = 0;
    // errno was zeroed above so that an older error is not reported as the cause of this one. If
    // it is still 0 after a failed save, the message falls back to "no such folder".
    if (!named) {
        X_Dump::printf("AI movement network not saved: \"%s\" has no extension to replace with \".ai\"\n\n",
                       o_printable(fileName).c_str());
    } else if (!save(fileName)) {
        X_Dump::printf("AI movement network not saved: cannot write \"%s\": %s\n\n", o_printable(fileName).c_str(),
                       errno ? std::strerror(errno) : "no such folder");
    } else {
        X_Dump::printf("AI movement network successfully calculated\n\n");
    }
}

void X_GlobalAIObject::release()
{
    if (!m_initialised) {
        return;
    }
    clearNetwork();
    m_initialised = false;
    m_level = nullptr;
    m_levelRecord = nullptr;
    m_aiEnabled = false;
    m_debugHandle = nullptr;
    m_warningPending = false;
}

void X_GlobalAIObject::clearNetwork()
{
    // The room map holds bare pointers to the networks deleted here, so the three containers must
    // be emptied together.
    m_roomNetworks.clear();
    m_exitGrids.clear();
    m_roomMap.clear();
}

X_MovementNode* X_GlobalAIObject::findNode(X_LevelRuntimeRoom* room, const M_Vector3Template<float>& position)
{
    const auto it = m_roomMap.find(room);
    // The map's keys are the level's rooms, so a null room ends up here too and is reported with
    // an empty name.
    if (it == m_roomMap.end()) {
        const std::os* name = room ? room->getName() : nullptr;
        O_Exception::raise<X_GlobalAIObjectException_RoomNotFound>("Internal AI error\nCan not find room \"%s\"",
                                                                   o_printable(name ? *name : "").c_str());
    }
    X_MovementNodeArray* grid = it->second->getRoomGrid();
    // Marks belong to the nodes and outlast a search, so they are reset before the grid is asked.
    // A lookup therefore changes the grid and must not run in the middle of a search that uses its
    // marks.
    grid->setAllMarked(false);
    return grid->findNearestNode(position);
}

void X_GlobalAIObject::drawDebug(const X_TimeUpdate&)
{
    for (const auto& network : m_roomNetworks) {
        network->drawDebug(m_debugHandle);
    }
}

bool X_GlobalAIObject::load(const std::os& fileName)
{
    O_MemoryFile file(fileName.c_str());
    try {
        int mark = 0;
        // A file too short for the mark is answered with false here, instead of running into the
        // read error that is reported as a cut-short network.
        if (file.getSize() < sizeof mark) {
            return false;
        }
        file >> mark;
        if (mark != kNetworkFileMark) {
            return false;
        }
        readNetwork(file);
        return true;
    } catch (O_MemoryFileException*) {
        // The cleanup stands in both handlers because an exception raised inside one is not caught
        // by the other. This one turns a read past the end into a refusal; the next passes on
        // refusals raised by readNetwork.
        clearNetwork();
        clearRegistries();
        X_refuseNetworkFile(file, "cut short at byte %u of %u", file.getPosition(), file.getSize());
    } catch (...) {
        clearNetwork();
        clearRegistries();
        throw;
    }
}

void X_GlobalAIObject::readNetwork(O_MemoryFile& file)
{
    clearNetwork();
    // The record size adds up as 4 + 4 + 16 + 12 + 12 + 4 + 24 + 4 = 80 bytes, in the order listed
    // at the constant.
    const int exitGridCount = X_readNetworkCount(file, kArrayRecordBytes, "exit grids");
    for (int i = 0; i < exitGridCount; ++i) {
        // Stored before it is read, so that a grid whose reading throws is already owned and goes
        // with clearNetwork.
        m_exitGrids.push_back(std::make_unique<X_MovementNodeArray>());
        m_exitGrids.back()->read(file, m_level);
    }
    // One record per room of the level, in room order: a file made for another level is refused here.
    const unsigned at = file.getPosition();
    int roomNetworkCount = 0;
    file >> roomNetworkCount;
    const int roomCount = m_level->getRoomCount();
    if (roomNetworkCount != roomCount) {
        X_refuseNetworkFile(file, "%d room networks at byte %u, the level has %d rooms", roomNetworkCount, at,
                            roomCount);
    }
    for (int i = 0; i < roomCount; ++i) {
        m_roomNetworks.push_back(std::make_unique<X_RoomMovementNetwork>());
        X_RoomMovementNetwork& network = *m_roomNetworks.back();
        network.read(file, m_level);
        // Equal counts do not prove equal order. This keeps index i of the networks in step with
        // room i of the level.
        if (network.getRoom() != m_level->getRoom(i)) {
            X_refuseNetworkFile(file, "room network %d is for room %d", i, network.getRoom()->getIndex());
        }
        // The pointer stays valid while the vector grows, since the vector moves only the owning
        // pointers and not the networks.
        m_roomMap[network.getRoom()] = &network;
    }
    // Has to wait until all records are read, because an array may name grids or nodes that come
    // later in the file.
    checkReferences(file);
}

void X_GlobalAIObject::checkReferences(const O_MemoryFile& file) const
{
    const auto isExitGrid = [this](int id) {
        // The registry also holds the rooms' own grids, so a known ID is not enough; the array
        // must be one of the exit grids.
        const X_MovementNodeArray* grid = X_MovementNodeArray::findByID(id);
        return grid && std::any_of(m_exitGrids.begin(), m_exitGrids.end(),
                                   [grid](const auto& exitGrid) { return exitGrid.get() == grid; });
    };
    const auto checkArray = [&](const X_MovementNodeArray& array) {
        for (int s = 0; s < array.getAreaSetCount(); ++s) {
            for (const int id : array.getAreaSet(s)) {
                if (!isExitGrid(id)) {
                    X_refuseNetworkFile(file, "area set %d of node array %d names exit grid %d, which the file lacks",
                                        s, array.getID(), id);
                }
            }
        }
        for (int n = 0; n < array.getNodeCount(); ++n) {
            const X_MovementNode& node = *array.getNode(n);
            for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
                const int id = node.getLinkID(slot);
                // ID 0 marks an unused link slot. The incoming list below has its own count and so
                // gets no such exception.
                if (id != 0 && !X_MovementNode::findByID(id)) {
                    X_refuseNetworkFile(file, "node %d links to node %d, which the file lacks", node.getID(), id);
                }
            }
            for (int i = 0; i < node.getIncomingCount(); ++i) {
                const int id = node.getIncomingID(i);
                if (!X_MovementNode::findByID(id)) {
                    X_refuseNetworkFile(file, "node %d lists node %d as linking to it, which the file lacks",
                                        node.getID(), id);
                }
            }
        }
    };
    for (const auto& grid : m_exitGrids) {
        checkArray(*grid);
    }
    for (const auto& network : m_roomNetworks) {
        checkArray(*network->getRoomGrid());
        for (const X_RoomMovementNetwork::ExitLink& link : network->getExitLinks()) {
            // Both ends must exist: the grid walked through and the network behind it.
            if (!isExitGrid(link.getExitGridID()) || !X_RoomMovementNetwork::findByID(link.getNetworkID())) {
                X_refuseNetworkFile(file,
                                    "room network %d has an exit through grid %d into network %d, which the file "
                                    "lacks",
                                    network->getID(), link.getExitGridID(), link.getNetworkID());
            }
        }
    }
}

bool X_GlobalAIObject::save(const std::os& fileName) const
{
    O_MemoryFile file(8192);
    // The order from here on, mark, exit grids with their count, then room networks with theirs,
    // must match load and readNetwork exactly, as the file carries no other markers between these
    // parts.
    file << kNetworkFileMark << getExitGridCount();
    for (const auto& grid : m_exitGrids) {
        grid->write(file);
    }
    file << getRoomNetworkCount();
    for (const auto& network : m_roomNetworks) {
        network->write(file);
    }
    // Done only once the whole network stands in memory, so the existing file is not touched while
    // the records are still being put together.
    makeOwnerWritable(fileName);
    return file.save(fileName.c_str()) == 1;
}
