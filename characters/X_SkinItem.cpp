/*
 * Builds, moves, draws and saves one item worn on a bone. The constructor sets the particle and
 * audio services before init takes an object id and makes the animation messages; setMesh later
 * ties the message player to the lent mesh. In a frame setBoneTransform has to come before update,
 * which places the sphere from that transform and then advances mesh, messages, sounds and
 * effects; getEngineObject draws from the same transform. Loading has two passes: read walks the
 * whole chunk without touching an item, and apply changes the item.
 */
#include "characters/X_SkinItem.h"

#include "animationmessages/X_AnimationMessages.h"
#include "characters/X_SkinItemFactory.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_Receiver3DSoundRegistration.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "weapons/X_ChunkCheck.h"

#include "kf2/KF_ObjectAnimationLODs.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "P_VirtualObject.h"

X_REGISTER_3D_SOUND_MESSAGES(X_SkinItem);
// The frame messages go out with the item as "this", so its own class must answer them; the
// handlers are the ones inherited from X_ParticleSystemReceiver.
X_REGISTER_MESSAGE_RECEIVER(X_SkinItem, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_SkinItem, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);

X_SkinItem::X_SkinItem(int skinItemIndex, int attachmentIndex, X_SkinItemFactory* factory)
{
    setService(factory->getParticleSystems());
    setAudioImplementation(factory->getAudio());
    reset();
    init(skinItemIndex, attachmentIndex, factory);
}

X_SkinItem::~X_SkinItem()
{
    release();
}

// Forgets the state but gives nothing back: the id is not freed and the player not stopped, so on
// a live item release must do both first.
void X_SkinItem::reset()
{
    m_initialised = false;
    m_skinItemIndex = 0;
    m_attachmentIndex = 0;
    m_mesh = nullptr;
    m_id = X_ObjectID();
    m_messages.reset();
    m_animationIndex = 0;
    m_animationTime = 0.0f;
    m_itemTransform = M43();
    m_attachmentOffset = M43();
    m_radiusMargin = 0.0f;
    m_missingBoneReported = false;
}

void X_SkinItem::init(int skinItemIndex, int attachmentIndex, X_SkinItemFactory* factory)
{
    try {
        // Set before anything can throw, so that release in the catch block undoes a half-finished
        // init. The constructor calls init, and the destructor does not run for an object whose
        // constructor threw.
        m_initialised = true;
        setSensesContacts(false);
        setTouchable(false);
        m_skinItemIndex = skinItemIndex;
        m_attachmentIndex = attachmentIndex;
        m_id = X_ObjectIDImplementation<X_SkinItem>::instance().allocateID(this);
        // Bound before the messages are made, because they are built with m_names and may refer to
        // "this".
        m_names.bind(m_id, "this");
        const X_SharedDBSkinItem& item = *factory->getSkinItems()->getItem(skinItemIndex);
        m_messages = std::make_unique<X_AnimationMessages>(*item.getAnimationSet(), item.getFullPath(), m_names);
        m_player.start();
        m_player.setOwner(&m_names);
        m_player.setOwnerID(m_id);
    } catch (...) {
        release();
        throw;
    }
}

void X_SkinItem::release()
{
    // The player stops before the messages it points to are destroyed, and the names go before the
    // id they were bound to is freed. reset clears the flag, so the destructor skips this block
    // after an earlier release.
    if (m_initialised) {
        m_player.stop();
        m_messages.reset();
        m_names.removeAll();
        X_ObjectIDImplementation<X_SkinItem>::instance().freeID(m_id);
        reset();
    }
    X_Receiver3DSound::deinit();
    X_ParticleSystemReceiver::removeAll();
    X_LevelRuntimeSphereObjectBase::release();
}

void X_SkinItem::setMesh(KF2::KF_ObjectAnimationLODs* mesh)
{
    m_mesh = mesh;
    m_player.setKeyframeObject(mesh);
    // The player only borrows m_messages, which stays owned by the item.
    if (mesh) {
        m_player.setAnimation(m_messages.get(), 0.0f, 0);
    }
    m_radiusMargin = kRadiusMargin;
}

void X_SkinItem::setBoneTransform(const M43& bone)
{
    // The offset is applied in the bone's frame, so it turns with the bone. With an unrotated bone
    // 1 along x and an offset of 2 along z, the item lies at (1, 0, 2) from its owner.
    m_itemTransform.multiply(m_attachmentOffset, bone);
}

void X_SkinItem::update(const X_TimeUpdate& timeUpdate, X_LevelRuntimeObjectBase& owner)
{
    // Placed first, so that the sounds and effects updated below start from this frame's position.
    followOwner(owner, m_itemTransform, m_radiusMargin);
    const float dt = timeUpdate.getDelta();
    m_animationTime += dt;
    if (m_mesh) {
        m_mesh->setAnimationTime(m_animationIndex, m_animationTime, nullptr);
    }
    // Gets the same step as the mesh, which keeps the messages in time with the frames shown.
    m_player.update(timeUpdate, dt);
    update3DSounds(false, true);
    X_ParticleSystemReceiver::update(timeUpdate, true);
}

// ---- the runtime object

P_BaseObject* X_SkinItem::getEngineObject(bool)
{
    if (!m_mesh) {
        return nullptr;
    }
    placeMesh(*m_mesh, m_itemTransform);
    // The item is culled by the bounds of its own geometry, not by what the engine would gather around it.
    if (P_VirtualObject* node = m_mesh->getNode(0)) {
        // Without a node 0 the mesh keeps the bounds it already had.
        m_mesh->setBoundingSphere(node->getBoundingCenter(), node->getBoundingRadius());
        m_mesh->setBoundingBox(node->getBoundingBoxMin(), node->getBoundingBoxMax());
    }
    return m_mesh;
}

int X_SkinItem::getClassID() const
{
    return X_ObjectIDImplementation<X_SkinItem>::getClassID();
}

std::os X_SkinItem::describe() const
{
    return "X_SkinItem " + m_id.describe();
}

X_SkinItem::M43 X_SkinItem::getAttachmentTransform(const char*)
{
    // The name is ignored: whichever attachment is asked for, the answer is the item's one
    // placement.
    return m_itemTransform;
}

// ---- save and load

void X_SkinItem::save(O_MemoryFile& file)
{
    // The order written here is the format. read takes the fields in the same sequence and apply
    // relies on the player, effects and sounds lying one after another, so a change here needs the
    // same change in both.
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeSphereObjectBase::save(file);
    file << m_skinItemIndex << m_attachmentIndex << m_itemTransform << m_attachmentOffset << m_radiusMargin
         << m_animationIndex << m_animationTime;
    m_player.save(file);
    X_ParticleSystemReceiver::save(file);
    X_Receiver3DSound::save(file);
    file.closeChunk();
}

X_SkinItem::Record X_SkinItem::read(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    Record record;
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kChunkVersion).open<O_MemoryFileException_WrongChunk>(file, kChunk, "skin-item chunk");
    try {
        // Taken after the chunk was opened, so it points at the nested runtime object and not at
        // this chunk's header.
        record.baseAt = file.getPosition();
        X_ChunkCheck::checkRuntimeObject(file, "skin item", rooms);
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "skin-item chunk");
        // The indices stay unchecked: the item set gives a loaded item its own, and the mesh looks the animation up.
        file >> record.skinItemIndex >> record.attachmentIndex;
        values.read(record.itemTransform, "item transform");
        values.read(record.attachmentOffset, "attachment offset");
        values.read(record.radiusMargin, "radius margin");
        file >> record.animationIndex;
        values.read(record.animationTime, "animation time", X_SavedNumbers::kNotNegative);
        record.playerAt = file.getPosition();
        // Loaded only to check the player's part and to move the file on to the effects; the real
        // player is loaded in apply.
        X_AnimationMessagePlayer scratch;
        scratch.load(file, nullptr);
        X_ChunkCheck::checkEffectsAndSounds(file, rooms);
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: skin-item chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
    file.skipChunk();
    return record;
}

void X_SkinItem::apply(O_MemoryFile& file, const Record& record, X_LevelRuntimeRoomContainer& rooms)
{
    // read leaves the file just past the chunk, and apply must be called with it there. If the
    // base lies at 120, the player at 400 and the chunk ends at 900, the file goes to 120, then
    // 400, and finally back to 900 for whatever the caller reads next.
    const unsigned end = file.getPosition();
    X_ChunkCheck::seekTo(file, record.baseAt);
    X_LevelRuntimeSphereObjectBase::load(file, rooms);
    X_ChunkCheck::seekTo(file, record.playerAt);
    m_player.load(file, m_messages.get());
    X_ParticleSystemReceiver::load(file, rooms);
    X_Receiver3DSound::load(file, rooms);
    X_ChunkCheck::seekTo(file, end);
    m_itemTransform = record.itemTransform;
    m_attachmentOffset = record.attachmentOffset;
    m_radiusMargin = record.radiusMargin;
    m_animationIndex = record.animationIndex;
    // The mesh is not told here; it gets the restored time, plus the step, at the next update.
    m_animationTime = record.animationTime;
}

void X_SkinItem::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    // A damaged chunk throws here, before apply has changed anything in the item.
    const Record record = read(file, rooms);
    apply(file, record, rooms);
}
