/*
 * Makes the decals of a level: for each hit it adds marks to the geometry nearby and sends the
 * decal's messages, which can start sounds and effects on this same service. The constructor packs
 * the database's images into pages and prepares materials, texture records and parsed messages by
 * decal index, so createDecal mostly looks things up. Marks collect per room and per object in
 * mesh combinations with a triangle limit. The place of the latest hit is kept for what its
 * messages start. A load replaces the marks in play only after the whole state has been read.
 */
#include "effects/X_DecalImplementation.h"

#include "effects/X_DecalMeshCombination.h"
#include "effects/X_DecalMessage.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemMessage.h"
#include "audio/X_AudioImplementation.h"
#include "audio/X_Receiver3DSoundRegistration.h"
#include "messages/X_Dump.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBDecal.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "kf2/KF_MaterialCopy.h"

#include "O_ChunkVersions.h"
#include "O_LoadRollback.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_String.h"
#include "P_Map.h"
#include "P_Material.h"

// The decals' messages start floating sounds and effects on the service itself.
X_REGISTER_MESSAGE_RECEIVER(X_DecalImplementation, X_AudioMessage_PlayFloating3DSound,
                            &X_Receiver3DSound::playFloating3DSound, &X_Receiver3DSound::checkPlayFloating3DSound);
X_REGISTER_MESSAGE_RECEIVER(X_DecalImplementation, X_AudioMessage_StopAll3DSounds, &X_Receiver3DSound::stopAll3DSounds,
                            &X_Receiver3DSound::checkStopAll3DSounds);
X_REGISTER_MESSAGE_RECEIVER(X_DecalImplementation, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_DecalImplementation, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);

namespace {
constexpr const char* kDecalSenderName = "X_DecalImplementation";

// The first count only grows; the second goes down again in the destructor.
int sDecalsCreated = 0;
int sDecalsLive = 0;
// Both limits are shared by all instances and are compared before a decal is added, not while it
// is being built.
int sMaximumTrianglesPerRoom = 1100;
int sMaximumTrianglesPerDynamicObject = 200;

// Vertex and texture alpha blended, clamped at the page's rectangle edges, lit by the diffuse light.
std::unique_ptr<P_Material> decalTemplateMaterial(bool dualSided)
{
    auto material = std::make_unique<P_Material>();
    material->init(1, 1);
    material->addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_VERTEX_TEXTURE_ALPHA,
                              P_MaterialDefinitions::FILTER_DEFAULT, P_MaterialDefinitions::ADDRESS_CLAMP);
    if (dualSided) {
        material->setBackfaceCullingMode(0);
    }
    material->addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_MULTIPLY, true);
    material->setAlphaSource(1);
    material->setLightingColorSource(4);
    material->enableLighting(true);
    material->validate();
    // Marks lie on the surface itself: the depth bias keeps them in front of it.
    material->setDetailOffset(0.0005f);
    material->setDepthBufferMode(1);
    return material;
}
} // namespace

X_DecalImplementation::X_DecalImplementation(const X_SharedDBDecalContainer* decals, X_AudioImplementation* audio,
                                             X_ParticleSystemImplementation* particles, bool saveCombinationMaps)
    : X_Receiver3DSound(audio), m_decals(decals), m_audio(audio), m_particles(particles),
      m_saveCombinationMaps(saveCombinationMaps)
{
    setService(particles);
    // The id comes first because the message parser binds the name "this" to it, and createDecal
    // later sends with it.
    m_id = X_ObjectIDImplementation<X_DecalImplementation>::instance().allocateID(this);
    try {
        m_names.bind(m_id, "this");
        // File names are collected from all decals before anything is packed. Places are looked up
        // by file name afterwards, so decals naming the same image share its rectangle.
        X_DecalMapSet maps;
        if (m_decals) {
            for (int d = 0; d < m_decals->getCount(); ++d) {
                const X_SharedDBDecal& decal = *m_decals->getItem(d);
                for (int t = 0; t < decal.getTextureCount(); ++t) {
                    X_DecalMapPacker::enter(maps, decal.getTexture(t)->getFilename(),
                                            decal.getTexture(t)->getAlphaFilename());
                }
            }
        }
        buildPages(maps);
        buildRecordsAndMessages(maps);
    } catch (...) {
        // A constructor that throws gets no destructor call, so what was registered outside this
        // object, such as the id, has to be given back here.
        m_messages.clear();
        removeAll();
        X_ObjectIDImplementation<X_DecalImplementation>::instance().freeID(m_id);
        throw;
    }
    // Counted last, so a failed construction changes neither number.
    ++sDecalsCreated;
    ++sDecalsLive;
}

X_DecalImplementation::~X_DecalImplementation()
{
    // The order runs from users to what they use: marks and records go before the materials they
    // draw with, and the materials before the maps set in them.
    reset();
    m_messages.clear();
    m_records.clear();
    m_dualSided.clear();
    m_oneSided.clear();
    m_pages.clear();
    m_names.removeAll();
    X_ObjectIDImplementation<X_DecalImplementation>::instance().freeID(m_id);
    removeAll();
    deinit();
    --sDecalsLive;
}

void X_DecalImplementation::buildPages(X_DecalMapSet& maps)
{
    // This also covers a null database, for which the set stays empty; the code below uses
    // m_decals without a check.
    if (maps.empty()) {
        return;
    }
    X_DecalMapPacker(m_pages, m_saveCombinationMaps).pack(maps, m_decals->getDirectory());
    // These two are only patterns and go at the end of the method. Each page needs copies of its
    // own, because the texture is set on the material.
    const std::unique_ptr<P_Material> dualSided = decalTemplateMaterial(true);
    const std::unique_ptr<P_Material> oneSided = decalTemplateMaterial(false);
    for (const std::unique_ptr<P_Map>& page : m_pages) {
        // m_pages, m_dualSided and m_oneSided run in step: index 2 in each belongs to the third
        // page, and the page number of a map entry picks from them.
        m_dualSided.push_back(newMaterialCopy(*dualSided));
        m_oneSided.push_back(newMaterialCopy(*oneSided));
        for (P_Material* material : {m_dualSided.back().get(), m_oneSided.back().get()}) {
            material->setTexture(0, page.get());
            material->setAlphaSource(1);
            material->setLightingColorSource(4);
            material->enableLighting(true);
        }
        m_dualSided.back()->setBackfaceCullingMode(0);
        m_oneSided.back()->setSortPriority(5);
    }
}

void X_DecalImplementation::buildRecordsAndMessages(const X_DecalMapSet& maps)
{
    const int count = m_decals ? m_decals->getCount() : 0;
    for (int d = 0; d < count; ++d) {
        const X_SharedDBDecal& decal = *m_decals->getItem(d);
        // A list is added for every decal, even one without messages, and the same goes for
        // m_records below. That keeps a decal's index in the database valid for both.
        std::vector<X_MessagePointer>& messages = m_messages.emplace_back();
        for (int i = 0; i < decal.getMessageCount(); ++i) {
            messages.emplace_back(
                X_Message::parseOrReportWithNames(decal.getMessage(i).c_str(), m_names, kDecalSenderName));
            // Refused here rather than at the first hit, which would throw inside a projectile's collision.
            if (!dynamic_cast<X_MaterialDependentMessageBase*>(messages.back().get())) {
                O_Exception::raise<X_DecalException_NotMaterialDependentMessageBased>(
                    "X_Decal: Message \"%s\" not material dependent", messages.back()->getName());
            }
        }
        std::vector<X_DecalTextureRecord>& records = m_records.emplace_back();
        for (int t = 0; t < decal.getTextureCount(); ++t) {
            const X_SharedDBDecalTexture* texture = decal.getTexture(t);
            // Texture t of decal d ends up in m_records[d][t], the two indices createDecal gets
            // from findIndex and findTexture.
            const X_DecalMapEntry& entry = maps.at(texture->getFilename());
            X_DecalTextureRecord record;
            record.decal = &decal;
            record.texture = texture;
            const std::size_t page = static_cast<std::size_t>(entry.page);
            // The record points to its material, decal and texture without owning them, so it must
            // not outlive the material lists or the database.
            record.material = texture->isDualSided() ? m_dualSided[page].get() : m_oneSided[page].get();
            record.originU = entry.originU;
            record.originV = entry.originV;
            record.sizeU = entry.sizeU;
            record.sizeV = entry.sizeV;
            record.valid = true;
            records.push_back(record);
        }
    }
}

void X_DecalImplementation::update(const X_TimeUpdate& timeUpdate)
{
    // While this is set, getDecalTransform leaves its arguments alone. Sounds and effects already
    // running would otherwise be moved to the latest hit.
    m_updating = true;
    X_ParticleSystemReceiver::update(timeUpdate, true);
    update3DSounds(false, true);
    m_updating = false;
}

// Takes away what the hits left behind but keeps pages, records and messages, so new decals can be
// made right after it. The destructor and a load without a level use it too.
void X_DecalImplementation::reset()
{
    ++m_resets;
    m_roomMarks.clear();
    m_objectMarks.clear();
    removeAllSounds();
    if (isBound()) {
        releaseAllSystems();
    }
}

namespace {
// Two combinations of 30 and 90 triangles give a total of 120, a maximum of 90 and an average of
// 15 + 45 = 60. Without marks the loop does not run, so there is no division by zero and the
// average prints as 0.
template <class Map> void decalDumpCounts(const Map& marks, const char* owners, const char* owner)
{
    int total = 0;
    int most = 0;
    double average = 0.0;
    for (const auto& [key, combination] : marks) {
        const int triangles = combination->getTriangleCount();
        total += triangles;
        most = std::max(most, triangles);
        average += triangles * (1.0 / static_cast<double>(marks.size()));
    }
    X_Dump::printf("Decals created into %d %s\n", static_cast<int>(marks.size()), owners);
    X_Dump::printf("Total decal triangle count in %s = %d\n", owners, total);
    X_Dump::printf("Maximum decal triangle count in %s = %d\n", owner, most);
    X_Dump::printf("Average decal triangle count per %s = %f\n", owner, average);
}
} // namespace

void X_DecalImplementation::dump()
{
    X_Dump::printf("X_DecalInterface dump\n");
    X_Dump::printf("=====================\n");
    decalDumpCounts(m_roomMarks, "rooms", "room");
    X_Dump::printf("\n");
    decalDumpCounts(m_objectMarks, "DOs", "DO");
}

// load depends on this order: effects and sounds, the two counts, then the rooms and the objects,
// each as a name followed by its marks. Names are written because the pointers that serve as map
// keys mean nothing in another session.
void X_DecalImplementation::save(O_MemoryFile& file) const
{
    file.createChunk(kStateChunk, kStateVersion);
    saveParts(file);
    file << static_cast<int>(m_roomMarks.size()) << static_cast<int>(m_objectMarks.size());
    for (const auto& [room, marks] : m_roomMarks) {
        file << (room->getName() ? *room->getName() : std::os());
        marks->save(file);
    }
    for (const auto& [object, marks] : m_objectMarks) {
        file << object->getName();
        marks->save(file);
    }
    file.closeChunk();
}

// Works in three stages: the marks are read into new maps, the file goes back for the effects and
// sounds, and only then do the new marks replace the old. A failure in the first stage leaves the
// service as it was, and one in the second is rolled back. Without rooms the data is passed over
// and the service is reset.
void X_DecalImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    const unsigned at = file.getPosition();
    // A newer game's decals read as none would vanish from the loaded game unnoticed.
    const unsigned version =
        O_ChunkVersions::only(kStateVersion).open<O_MemoryFileException_WrongChunk>(file, kStateChunk, "decal chunk");
    try {
        // The marks are read first, past the two parts' chunks, into combinations of their own: a refused entry
        // throws before the marks in play are touched.
        const unsigned partsAt = file.getPosition();
        // The count of two matches the two chunks saveParts writes, here and in the branch without
        // a level.
        for (int part = 0; part < 2; ++part) {
            file.peekChunk();
            file.skipChunk();
        }
        int roomEntries = 0;
        int objectEntries = 0;
        file >> roomEntries >> objectEntries;
        // Each entry is at least a name's length and a chunk's header.
        if (roomEntries < 0 || objectEntries < 0 ||
            static_cast<unsigned long long>(roomEntries) + static_cast<unsigned>(objectEntries) >
                file.getBytesLeft() / 16) {
            // Tested before any entry is read: with 160 bytes left at most 10 entries can follow,
            // so a damaged count fails here instead of driving the loop below. The sum is formed
            // in 64 bits, so two large counts cannot wrap around.
            O_Exception::raise<X_DecalException_BadMarks>("%s: decal chunk at byte %u counts %d rooms and %d objects",
                                                          file.getFilename(), at, roomEntries, objectEntries);
        }
        std::map<X_LevelRuntimeRoom*, std::unique_ptr<X_DecalMeshCombination>> roomMarks;
        std::map<X_LevelRuntimeObjectBase*, std::unique_ptr<X_DecalMeshCombination>> objectMarks;
        X_SavedValues<X_DecalException_BadMarks> values(file, "decal chunk");
        // Rooms come first: with 2 rooms and 3 objects, entries 0 and 1 are rooms and entries 2 to
        // 4 are objects.
        for (int entry = 0; entry < roomEntries + objectEntries; ++entry) {
            const bool room = entry < roomEntries;
            X_LevelRuntimeRoom* markedRoom = nullptr;
            X_LevelRuntimeObjectBase* markedObject = nullptr;
            // The marks stand in a room or on an object of the level; without a level none are taken.
            const std::os name = values.readName(room ? "marked room" : "marked object", [&](const std::os& n) {
                // With no level to look the name up in, any name is accepted and its marks are
                // skipped below.
                if (!rooms) {
                    return true;
                }
                markedRoom = room ? rooms->findRoomByName(n) : nullptr;
                markedObject = room ? nullptr : rooms->findObjectByName(n);
                return markedRoom != nullptr || markedObject != nullptr;
            });
            if (!rooms) {
                file.peekChunk();
                file.skipChunk();
                continue;
            }
            auto marks = std::make_unique<X_DecalMeshCombination>();
            marks->setOnAnObject(!room);
            marks->load(file, *rooms, m_decals, m_records, name.c_str());
            if (room) {
                roomMarks[markedRoom] = std::move(marks);
            } else {
                // Saved in a room of another name, the marks still belong on the object.
                rideObject(*marks, markedObject);
                // rideObject hands out the combination's address as a listener. The map holds it
                // by unique_ptr, so moving the pointer here, and the whole map later, leaves that
                // address valid.
                objectMarks[markedObject] = std::move(marks);
            }
        }
        const unsigned end = file.getPosition();
        // The distance is negative: with the parts at byte 100 and the marks ending at byte 900 it
        // is -800.
        file.seek(static_cast<int>(partsAt) - static_cast<int>(end), O_MemoryFile::kSeekCurrent);
        if (rooms) {
            // What the decals started goes first, so that the pools hand its systems to the loaded ones; a part
            // that refuses its chunk then gets the effects and sounds in play back as they were.
            O_LoadRollback rollback([this](O_MemoryFile& kept) { saveParts(kept); },
                                    [this, rooms](O_MemoryFile& kept) { restoreParts(kept, *rooms); });
            // The rollback above must exist before anything is removed, while there are still
            // effects and sounds to keep.
            try {
                removeAllSounds();
                if (isBound()) {
                    releaseAllSystems();
                }
                loadParts(file, *rooms);
            } catch (...) {
                rollback.restore();
                throw;
            }
            rollback.commit();
            // Reached only when both parts have loaded. The moves drop the old combinations and
            // touch nothing that could still be refused.
            m_roomMarks = std::move(roomMarks);
            m_objectMarks = std::move(objectMarks);
        } else {
            // Without a level nothing the decals started can stand anywhere, and no marks were read.
            for (int part = 0; part < 2; ++part) {
                file.peekChunk();
                file.skipChunk();
            }
            reset();
        }
        // The file now stands behind the two parts. The marks after them are already dealt with,
        // so the rest of the chunk is passed over.
        file.skipChunk();
    } catch (O_MemoryFileException* e) {
        // Adds the file name, position and version to the original error. The position was taken
        // before the chunk was opened, so it names the chunk's start.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: decal chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}

// The order has to match loadParts. A third part would also need the two skipping loops in load
// changed.
void X_DecalImplementation::saveParts(O_MemoryFile& file) const
{
    X_ParticleSystemReceiver::save(file);
    X_Receiver3DSound::save(file);
}

void X_DecalImplementation::loadParts(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    X_ParticleSystemReceiver::load(file, rooms);
    X_Receiver3DSound::load(file, rooms);
}

void X_DecalImplementation::restoreParts(O_MemoryFile& kept, X_LevelRuntimeRoomContainer& rooms)
{
    // Effects and sounds read back come in the reverse of their written order: read twice, they stand as they were.
    loadParts(kept, rooms);
    // If A, B and C were kept, the first loadParts leaves C, B, A; saving those and loading them
    // once more gives A, B, C again.
    O_MemoryFile reversed;
    saveParts(reversed);
    O_MemoryFile again(reversed.getData(), reversed.getSize());
    loadParts(again, rooms);
}

void X_DecalImplementation::setMaximumTrianglesPerRoom(int triangles)
{
    // Takes effect at the next hit, for services already running too. A lower limit stops further
    // marks but removes none.
    sMaximumTrianglesPerRoom = triangles;
}

void X_DecalImplementation::setMaximumTrianglesPerDynamicObject(int triangles)
{
    sMaximumTrianglesPerDynamicObject = triangles;
}

void X_DecalImplementation::setAllocationGranularity(int triangles)
{
    X_DecalMeshCombination::setAllocationGranularity(triangles);
}

int X_DecalImplementation::getMaximumTrianglesPerRoom()
{
    return sMaximumTrianglesPerRoom;
}

int X_DecalImplementation::getMaximumTrianglesPerDynamicObject()
{
    return sMaximumTrianglesPerDynamicObject;
}

int X_DecalImplementation::getAllocationGranularity()
{
    return X_DecalMeshCombination::getAllocationGranularity();
}

// Throws for an unknown name and also when there is no database, so a wrong decal name shows up at
// the check instead of as a hit that leaves nothing.
const X_SharedDBDecal* X_DecalImplementation::checkCreateDecal(const X_DecalMessage_CreateDecal& message)
{
    const X_SharedDBDecal* decal = m_decals ? m_decals->find(message.getDecalName()) : nullptr;
    if (!decal) {
        O_Exception::raise<X_DecalException_MissingDecal>("X_Decal: Decal \"%s\" not defined in sharedDB",
                                                          o_printable(message.getDecalName()).c_str());
    }
    return decal;
}

// Marks and messages are two separate results of a hit, and the conditions below decide about
// each.
void X_DecalImplementation::createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                                        const M_Matrix4x3Template<float>& transform,
                                        const X_SharedDBSurfaceMaterial* material,
                                        const M_Vector3Template<float>& offset)
{
    const O_Profile section("Decals");
    ++m_creates;
    int index = 0;
    if (!m_decals || !m_decals->findIndex(message.getDecalName(), index)) {
        return; // the line was checked when parsed; a service without decals has none to make
    }
    const X_SharedDBDecal& decal = *m_decals->getItem(index);
    // A hit without a surface material is looked up under the character material's name.
    const char* materialName =
        material ? material->getName().c_str() : X_MaterialDependentMessageBase::kCharacterMaterial;
    int texture = 0;
    const bool textured = decal.findTexture(materialName, texture);
    // Returning here drops the messages as well as the marks, and the stored place of the last hit
    // stays unchanged.
    if (textured && sm_parentalLock && decal.getTexture(texture)->isAdultContent()) {
        return;
    }
    // With no texture for the material, no room, or a material that takes no decals, only the
    // marks are left out; the messages below still go.
    if (textured && room && !decal.isNoDecalMaterial(materialName)) {
        makeMarks(m_records[static_cast<std::size_t>(index)][static_cast<std::size_t>(texture)], room, transform,
                  material, offset);
    }
    // Stored before sending, because the sounds and effects started by the messages ask
    // getDecalTransform where to stand.
    m_lastRoom = room;
    m_lastTransform = transform;
    for (const X_MessagePointer& line : m_messages[static_cast<std::size_t>(index)]) {
        // The messages are parsed once and used for every hit, so the name left by the previous
        // hit is overwritten each time.
        static_cast<X_MaterialDependentMessageBase&>(*line).setMaterialName(materialName);
        X_MessageQueue::send(line.get(), m_id);
    }
}

void X_DecalImplementation::makeMarks(const X_DecalTextureRecord& record, X_LevelRuntimeRoom* room,
                                      const M_Matrix4x3Template<float>& hit, const X_SharedDBSurfaceMaterial* material,
                                      const M_Vector3Template<float>& offset)
{
    // Done once for all buildDecal calls below, which are not given the hit transform themselves.
    X_DecalMeshCombination::prepareDecal(record, hit, offset);
    // The factor is the square root of three, so a maximum radius of 10 searches about 17.3 units
    // around the hit.
    const float reach = record.texture->getMaximumRadius() * 1.7320508f;
    // The list is a member so that its storage can be reused from hit to hit.
    std::vector<X_LevelRuntimeGeometryEntry>& gathered = m_gathered;
    X_LevelRuntimeObjectBase::gatherObjectsInSphere(room, hit.t, reach, gathered);
    // The list is walked twice, for objects and then for rooms; each pass skips entries without
    // its own kind of pointer. Objects that are not shown get no marks.
    for (const X_LevelRuntimeGeometryEntry& entry : gathered) {
        if (!entry.object || !entry.object->isShown()) {
            continue;
        }
        if (X_DecalMeshCombination* marks = takeObjectMarks(entry.object)) {
            P_BaseObject* target = entry.object->getShownEngineObject();
            marks->buildDecal(record, material, entry.transform, entry.object->getRoom(), entry.geometry,
                              target ? target->asVirtualObject() : nullptr, entry.object->getMotionVector());
        }
    }
    for (const X_LevelRuntimeGeometryEntry& entry : gathered) {
        if (!entry.room) {
            continue;
        }
        if (X_DecalMeshCombination* marks = takeRoomMarks(entry.room)) {
            // The room's marks get a zero motion vector, where an object passes its own.
            marks->buildDecal(record, material, entry.transform, entry.room, entry.geometry,
                              entry.room->getStaticMeshCount() > 0 ? entry.room->getStaticMeshObject(0) : nullptr,
                              M_Vector3Template<float>());
        }
    }
    // Emptied so that no room or object pointer is kept beyond this hit.
    gathered.clear();
}

X_DecalMeshCombination* X_DecalImplementation::takeRoomMarks(X_LevelRuntimeRoom* room)
{
    std::unique_ptr<X_DecalMeshCombination>& marks = m_roomMarks[room];
    if (!marks) {
        marks = std::make_unique<X_DecalMeshCombination>();
        marks->setInitialPosition(room, M_Vector3Template<float>(), M_Matrix3Template<float>());
    }
    // With the limit at 1100, a room at 1099 triangles still gets its combination and can take
    // another decal; at 1100 the result is null and makeMarks passes the room over.
    return marks->getTriangleCount() < sMaximumTrianglesPerRoom ? marks.get() : nullptr;
}

X_DecalMeshCombination* X_DecalImplementation::takeObjectMarks(X_LevelRuntimeObjectBase* object)
{
    std::unique_ptr<X_DecalMeshCombination>& marks = m_objectMarks[object];
    if (!marks) {
        marks = std::make_unique<X_DecalMeshCombination>();
    }
    // Tried at every hit, because the object may not have been in a room when its combination was
    // made. As long as the marks have no room, the result is null.
    rideObject(*marks, object);
    return marks->getTriangleCount() < sMaximumTrianglesPerDynamicObject && marks->isInRoom() ? marks.get() : nullptr;
}

void X_DecalImplementation::rideObject(X_DecalMeshCombination& marks, X_LevelRuntimeObjectBase* object)
{
    // The listener is added only for marks without a room, on an object that has one. Placing them
    // right after gives them that room, so later calls do not add the same listener again. If the
    // object refuses the listener, the marks stay unplaced.
    if (!marks.isInRoom() && object->isInRoom() && object->addMovementListener(&marks)) {
        marks.place(object->getRoom(), object->getPosition(), object->getMatrix().R);
        marks.setRadius(object->getBoundingRadius());
        marks.copyRoomMemberships(*object);
    }
}

X_DecalMeshCombination* X_DecalImplementation::getRoomMarks(X_LevelRuntimeRoom* room) const
{
    // find does not insert, so asking about an unmarked room creates no empty combination.
    const auto at = m_roomMarks.find(room);
    return at == m_roomMarks.end() ? nullptr : at->second.get();
}

X_DecalMeshCombination* X_DecalImplementation::getObjectMarks(X_LevelRuntimeObjectBase* object) const
{
    const auto at = m_objectMarks.find(object);
    return at == m_objectMarks.end() ? nullptr : at->second.get();
}

void X_DecalImplementation::getDecalTransform(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform)
{
    // Callers have to fill both arguments beforehand, as they come back unchanged during an
    // update.
    if (!m_updating) {
        room = m_lastRoom;
        transform = m_lastTransform;
    }
}

bool X_DecalImplementation::hasAttachmentPoint(const char* name)
{
    // Accepts the empty name and nothing else; null is turned down before its first character is
    // read.
    return name && !name[0];
}

void X_DecalImplementation::getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform)
{
    getDecalTransform(room, transform);
}

M_Matrix4x3Template<float> X_DecalImplementation::getAttachmentTransform(const char*)
{
    // The name is ignored: there is no named point to look up, so every caller gets a default
    // transform.
    return {};
}

int X_DecalImplementation::getCreatedCount()
{
    return sDecalsCreated;
}

int X_DecalImplementation::getLiveCount()
{
    return sDecalsLive;
}

void X_DecalImplementation::setParentalLock(bool on)
{
    // Shared by all instances and read at each hit. Switching it on stops new decals with adult
    // textures but leaves marks already made in place.
    sm_parentalLock = on;
}

bool X_DecalImplementation::isParentalLockOn()
{
    return sm_parentalLock;
}
