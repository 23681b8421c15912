#include "scripting/X_LevelRuntimeDynamicObject.h"

#include "scripting/X_LevelRuntimeCharacterLink.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeDynamicObjectRegistry.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBDynamicMeshAnimation.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "weapons/X_Projectile.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "P_VirtualObject.h"

#include <cmath>
#include <vector>

X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_Animate,
                            &X_LevelRuntimeDynamicObject::onAnimate, &X_LevelRuntimeDynamicObject::checkAnimate);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_PauseAnimation,
                            &X_LevelRuntimeDynamicObject::onPauseAnimation, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_StopAnimation,
                            &X_LevelRuntimeDynamicObject::onStopAnimation, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_ResumeAnimation,
                            &X_LevelRuntimeDynamicObject::onResumeAnimation, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_InvertAnimation,
                            &X_LevelRuntimeDynamicObject::onInvertAnimation, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_Hide,
                            &X_LevelRuntimeDynamicObject::onHide, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_EnableCollisions,
                            &X_LevelRuntimeDynamicObject::onEnableCollisions, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate,
                            &X_LevelRuntimeDynamicObject::onEnableContinuousUpdate, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_LevelRuntimeDynamicObjectMessage_SetHitpoints,
                            &X_LevelRuntimeDynamicObject::onSetHitpoints, nullptr);

namespace {
constexpr const char* kSuffix = ".DO";
constexpr std::size_t kSuffixLength = 3;
// Farther apart than this, two animations do not join into one path.
constexpr float kContinuitySlack = 0.001f;
// A parent chain longer than this is a loop in the level's records.
constexpr int kMaxAncestors = 64;

void releaseList(X_MessageList& list)
{
    while (!list.empty()) {
        list.pop_back();
    }
}

void parseList(X_MessageList& list, const X_LevelDBMessageList& texts, const X_MessageNameTable& names,
               const char* ownerName)
{
    releaseList(list);
    list.reserve(texts.size());
    for (const std::os& text : texts) {
        list.emplace_back(X_Message::parseOrReportWithNames(text.c_str(), names, ownerName));
    }
}

bool endsWithSuffix(const std::os& name)
{
    return name.size() > kSuffixLength && name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) == 0;
}
} // namespace

// ---- the animation

X_LevelRuntimeDynamicObjectAnimation::X_LevelRuntimeDynamicObjectAnimation(const X_LevelDBDynamicMeshAnimation* record)
    : m_built(true), m_record(record)
{}

X_LevelRuntimeDynamicObjectAnimation::~X_LevelRuntimeDynamicObjectAnimation()
{
    release();
}

void X_LevelRuntimeDynamicObjectAnimation::release()
{
    if (!m_built) {
        return;
    }
    releaseList(m_startMessages);
    releaseList(m_backAtStartMessages);
    releaseList(m_endMessages);
    m_built = false;
    m_record = nullptr;
}

void X_LevelRuntimeDynamicObjectAnimation::buildMessageLists(const char* ownerName)
{
    if (!m_record) {
        return;
    }
    // An animation's lists name their own object "this".
    X_MessageNameTable names;
    X_ObjectID owner;
    if (ownerName && X_ObjectIDImplementationBase::getObjectID(ownerName, owner)) {
        names.bind(owner, "this");
    }
    parseList(m_startMessages, m_record->getStartMessages(), names, ownerName);
    parseList(m_backAtStartMessages, m_record->getBackAtStartMessages(), names, ownerName);
    parseList(m_endMessages, m_record->getEndMessages(), names, ownerName);
}

// ---- set-up and tear-down

X_LevelRuntimeDynamicObject::X_LevelRuntimeDynamicObject(const O_Clock* clock) : X_LevelRuntimeFSM(clock)
{
    clear();
    release();
}

X_LevelRuntimeDynamicObject::~X_LevelRuntimeDynamicObject()
{
    release();
}

int X_LevelRuntimeDynamicObject::getClassID() const
{
    return X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
}

void X_LevelRuntimeDynamicObject::init(std::os name, X_LevelDBDynamicMesh* mesh, X_LevelRuntimeRoom* room,
                                       X_AudioImplementation* audio, X_ParticleSystemImplementation* particles,
                                       X_ProjectileImplementation* projectiles, X_CameraImplementation* camera,
                                       float minimumImpactSpeed)
{
    release();
    try {
        // The state machine is found, and the object addressed, by the record's name less ".DO"; a record named
        // otherwise, or without its machine, belongs to no scripted object.
        if (!mesh || !endsWithSuffix(name)) {
            O_Exception::raise<X_LevelRuntimeDynamicObjectException>(
                "Dynamic mesh \"%s\": the name of a dynamic object ends in \"%s\"", name.c_str(), kSuffix);
        }
        if (!mesh->getStateMachine()) {
            O_Exception::raise<X_LevelRuntimeDynamicObjectException>("Dynamic mesh \"%s\" has no state machine",
                                                                     name.c_str());
        }
        if (!dynamic_cast<X_LevelDBImportDynamicMesh*>(mesh) || !mesh->getStaticMesh()) {
            O_Exception::raise<X_LevelRuntimeDynamicObjectException>(
                "Dynamic mesh \"%s\" was not imported with its geometry and collision tree", name.c_str());
        }
        name.erase(name.size() - kSuffixLength);
        X_LevelRuntimeFSM::initialize(name, kPlainRadius, room, mesh->getStateMachine(), audio, particles,
                                      projectiles, kFlags);
        X_CameraReceiver::setImplementation(camera);
        buildFromDatabase(name, mesh, room, minimumImpactSpeed);
    } catch (...) {
        release();
        throw;
    }
}

void X_LevelRuntimeDynamicObject::buildFromDatabase(const std::os& name, X_LevelDBDynamicMesh* mesh,
                                                    X_LevelRuntimeRoom* room, float minimumImpactSpeed)
{
    m_initialised = true;
    m_databaseMesh = mesh;
    m_room = room;
    m_minimumImpactSpeed = minimumImpactSpeed;
    m_importMesh = dynamic_cast<X_LevelDBImportDynamicMesh*>(mesh);

    m_continuousUpdate = mesh->getContinuousUpdate();
    m_blocksCharacters = mesh->getFirstFlag();
    m_blocksProjectiles = mesh->getProjectilesCollide();
    setContactFlags();
    setAuxiliaryFlag(mesh->getProbesCollide());
    updateDebugColour();

    m_name = name;
    setName(name);
    // The state-machine part holds the short name; the object answers to the record's full name.
    auto& pool = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::instance();
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), (name + kSuffix).c_str());

    for (const auto& entry : mesh->getAnimations()->getEntries()) {
        m_animations[entry.first] = std::make_unique<X_LevelRuntimeDynamicObjectAnimation>(entry.second);
    }
    setParentKey(mesh->getParentDynamicMesh());
    buildEngineObject();

    X_LevelDBImportBSP* tree = m_importMesh->getCollisionTree();
    {
        const O_Profile section("Quadtree (DYN)");
        tree->buildQuadtrees(m_engineObject, *mesh->getStaticMesh());
    }
    const float treeRadius = tree->getMaxVertexDistance();
    setRadius(treeRadius + 0.1f);
    V3 centre;
    mesh->getStaticMesh()->getVertexCentroid(centre);
    setLocalCentre(centre);

    // From here the object's transform is the truth; getEngineObject copies it into the engine object.
    setLocalTransform(m_engineObject->getLocalTransform());
    m_engineObject->setLocalTransform(M43());
    m_engineObject->invalidateMatrices();
    if (m_engineObject->getTriangleMeshCount() == 0) {
        m_engineObject->setBoundingSphere(V3(), centre.length() + treeRadius);
        m_engineObject->setFlag(P_BaseObject::FLAG_EXPLICIT_SPHERE);
    }

    const M43& local = getLocalTransform();
    if (room) {
        place(room, local.t + local.rotateDirection(centre), local.R);
        // The first memberships reach a little further, as for every state machine.
        const float radius = getRadius();
        setRadius(radius + 0.1f);
        clearRoomMemberships();
        updateRoomMemberships();
        setRadius(radius);
        X_LevelRuntimeFSM::commitPlacement();
    }
    X_LevelRuntimeDynamicObjectRegistry::enter(mesh, this);
}

void X_LevelRuntimeDynamicObject::buildEngineObject()
{
    m_engineObject = m_databaseMesh->getStaticMesh()->buildEngineObject(m_name.c_str());
    if (!m_engineObject) {
        O_Exception::raise<X_LevelRuntimeDynamicObjectException>("Dynamic object \"%s\": its mesh builds no engine object",
                                                                 m_name.c_str());
    }
    if (m_databaseMesh->getSetsCollisionGroup() && !m_databaseMesh->getKeepsDefaultCollisionGroup()) {
        m_engineObject->setCollisionGroup(1);
    }
}

void X_LevelRuntimeDynamicObject::releaseDynamicPart()
{
    if (!m_initialised) {
        return;
    }
    if (m_engineObject) {
        m_engineObject->remove();
        m_databaseMesh->getStaticMesh()->deleteEngineObject(m_engineObject);
        m_engineObject = nullptr;
    }
    m_currentAnimation = nullptr;
    m_stoppedAnimation = nullptr;
    m_animations.clear();
    if (m_objectID.isValid()) {
        X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::instance().freeID(m_objectID);
    }
    X_LevelRuntimeDynamicObjectRegistry::leave(m_databaseMesh, this);
    clear();
}

void X_LevelRuntimeDynamicObject::release()
{
    releaseDynamicPart();
    X_LevelRuntimeFSM::release();
    X_CameraReceiver::release();
}

void X_LevelRuntimeDynamicObject::clear()
{
    m_initialised = false;
    m_objectID.invalidate();
    m_databaseMesh = nullptr;
    m_importMesh = nullptr;
    m_name.clear();
    m_currentAnimation = nullptr;
    m_stoppedAnimation = nullptr;
    m_currentAnimationName.clear();
    m_time = 0.0f;
    m_stoppedTime = 0.0f;
    m_pauseRemaining = 0.0f;
    m_hitpoints = 0.0f;
    m_committedTime = 0.0f;
    m_inverted = false;
    m_hidden = false;
    m_continuousUpdate = false;
    m_engineObject = nullptr;
    m_room = nullptr;
    m_animations.clear();
    m_minimumImpactSpeed = 0.0f;
    m_missingEvents.clear();
    G_Color colour = getDebugColour();
    colour.b = 0;
    colour.g = 0;
    colour.r = 0;
    setDebugColour(colour);
}

void X_LevelRuntimeDynamicObject::buildMessageLists(const X_MessageNameTable* names)
{
    X_LevelRuntimeFSM::buildMessageLists(names);
    const char* ownerName = X_ObjectIDImplementationBase::getObjectName(m_objectID);
    for (auto& entry : m_animations) {
        entry.second->buildMessageLists(ownerName);
    }
}

// ---- events

void X_LevelRuntimeDynamicObject::runEvent(const char* event, const X_ObjectID* activator)
{
    const X_LevelRuntimeFSMHandler* handler = nullptr;
    try {
        handler = &findHandler(event);
    } catch (X_LevelRuntimeFSMException_HandlerNotFound* e) {
        // A prop that does not care about an event leaves its handler out; say so once.
        if (m_missingEvents.insert(event).second) {
            X_Dump::printf("%s\n", e->getErrorMessage());
        }
        return;
    }
    executeHandler(*handler, getCurrentState(), 0.0f, activator);
}

bool X_LevelRuntimeDynamicObject::onCharacterImpact(X_LevelRuntimeCharacterLink* character, float speed)
{
    if (!(speed >= m_minimumImpactSpeed)) {
        return false;
    }
    if (character) {
        const X_ObjectID activator = character->getActivator();
        runEvent(kCharacterCollides, &activator);
    } else {
        runEvent(kCharacterCollides, nullptr);
    }
    return true;
}

bool X_LevelRuntimeDynamicObject::applyDamage(float damage)
{
    const bool killed = m_hitpoints > 0.0f && m_hitpoints - damage <= 0.0f;
    m_hitpoints -= damage;
    if (m_hitpoints < 0.0f) {
        m_hitpoints = 0.0f;
    }
    return !killed;
}

void X_LevelRuntimeDynamicObject::takeDamage(float damage)
{
    runEvent(applyDamage(damage) ? kBulletCollides : kOnDeath, nullptr);
}

void X_LevelRuntimeDynamicObject::onProjectileHit(X_ObjectID*, float factor, const M43&, X_LevelRuntimeRoom*,
                                                  const V3&, X_AreaHitDescription)
{
    takeDamage(factor);
}

// ---- animation playback

X_LevelRuntimeDynamicObjectAnimation* X_LevelRuntimeDynamicObject::lookUp(const std::os& name) const
{
    const auto found = m_animations.find(name);
    return found == m_animations.end() ? nullptr : found->second.get();
}

const X_LevelRuntimeDynamicObjectAnimation* X_LevelRuntimeDynamicObject::findAnimation(const std::os& name) const
{
    return lookUp(name);
}

void X_LevelRuntimeDynamicObject::raiseAnimationNotFound(const std::os& name) const
{
    O_Exception::raise<X_LevelRuntimeDynamicObjectException_AnimationNotFound>(
        "Dynamic object \"%s\" does not have animation \"%s\"", m_name.c_str(), name.c_str());
}

void X_LevelRuntimeDynamicObject::advance(const X_TimeUpdate& update)
{
    if (!m_currentAnimation) {
        return;
    }
    const float dt = update.getDelta();
    if (m_pauseRemaining == 0.0f) {
        m_time += m_inverted ? -dt : dt;
    } else if (m_pauseRemaining > 0.0f) {
        m_pauseRemaining -= dt;
        if (m_pauseRemaining < 0.0f) {
            const float overshoot = -m_pauseRemaining;
            m_time += m_inverted ? -overshoot : overshoot;
            m_pauseRemaining = 0.0f;
        }
    }
    const X_LevelDBDynamicMeshAnimation& record = *m_currentAnimation->getDatabaseAnimation();
    setLocalTransform(record.evaluate(m_time));
    const float duration = record.getDuration();
    if (m_time >= duration) {
        setLocalTransform(record.evaluate(duration));
        const float lag = m_time - duration;
        const X_LevelRuntimeDynamicObjectAnimation* ended = m_currentAnimation;
        m_time = 0.0f;
        m_pauseRemaining = 0.0f;
        m_currentAnimation = nullptr;
        m_inverted = false;
        sendMessageList(ended->getEndMessages(), lag, nullptr, nullptr);
    } else if (m_time < 0.0f) {
        const float lag = -m_time;
        const X_LevelRuntimeDynamicObjectAnimation* ended = m_currentAnimation;
        m_time = 0.0f;
        setLocalTransform(record.getStart());
        m_pauseRemaining = 0.0f;
        m_currentAnimation = nullptr;
        m_inverted = false;
        sendMessageList(ended->getBackAtStartMessages(), lag, nullptr, nullptr);
    }
}

void X_LevelRuntimeDynamicObject::checkAnimate(const X_LevelRuntimeDynamicObjectMessage_Animate& message)
{
    if (!lookUp(message.getAnimationName())) {
        raiseAnimationNotFound(message.getAnimationName());
    }
}

void X_LevelRuntimeDynamicObject::onAnimate(const X_LevelRuntimeDynamicObjectMessage_Animate& message)
{
    const auto found = m_animations.find(message.getAnimationName());
    if (found == m_animations.end()) {
        // Only a message addressed by code gets here unchecked: nothing plays.
        X_Dump::printf("Dynamic object \"%s\" does not have animation \"%s\"\n", m_name.c_str(),
                       message.getAnimationName().c_str());
        return;
    }
    X_LevelRuntimeDynamicObjectAnimation* animation = found->second.get();
    const V3 start = animation->getDatabaseAnimation()->getStart().t;
    const V3 here = getLocalTransform().t;
    if ((start - here).length() > kContinuitySlack) {
        X_Dump::printf("Dynamic object %s: Animation \"%s\" to \"%s\" is not continuous path!\n", m_name.c_str(),
                       m_currentAnimationName.c_str(), found->first.c_str());
    }
    m_currentAnimation = animation;
    m_currentAnimationName = found->first;
    m_time = 0.0f;
    m_pauseRemaining = 0.0f;
    m_committedTime = 0.0f;
    sendMessageList(animation->getStartMessages(), message.getTimeUpdate().getDelta(), nullptr, nullptr);
    advance(message.getTimeUpdate());
}

void X_LevelRuntimeDynamicObject::onPauseAnimation(const X_LevelRuntimeDynamicObjectMessage_PauseAnimation& message)
{
    if (m_currentAnimation) {
        m_pauseRemaining = message.getPauseTime();
    }
}

void X_LevelRuntimeDynamicObject::onStopAnimation(const X_LevelRuntimeDynamicObjectMessage_StopAnimation&)
{
    if (m_currentAnimation) {
        m_stoppedAnimation = m_currentAnimation;
        m_stoppedTime = m_time;
        m_currentAnimation = nullptr;
    }
}

void X_LevelRuntimeDynamicObject::onResumeAnimation(const X_LevelRuntimeDynamicObjectMessage_ResumeAnimation&)
{
    if (m_stoppedAnimation) {
        m_currentAnimation = m_stoppedAnimation;
        m_time = m_stoppedTime;
        m_pauseRemaining = 0.0f;
        m_stoppedAnimation = nullptr;
    }
}

void X_LevelRuntimeDynamicObject::onInvertAnimation(const X_LevelRuntimeDynamicObjectMessage_InvertAnimation&)
{
    if (m_currentAnimation) {
        m_inverted = !m_inverted;
    }
}

// ---- placement against characters

bool X_LevelRuntimeDynamicObject::isHierarchyAnimating() const
{
    if (m_currentAnimation) {
        return true;
    }
    const X_LevelDBDynamicMesh* key = getParentKey();
    for (int depth = 0; key && depth < kMaxAncestors; ++depth) {
        X_LevelRuntimeFSM* ancestor = X_LevelRuntimeDynamicObjectRegistry::find(key);
        if (!ancestor) {
            break;
        }
        if (ancestor->isAnimating()) {
            return true;
        }
        key = ancestor->getParentKey();
    }
    return false;
}

bool X_LevelRuntimeDynamicObject::isPlacementValid()
{
    if (!isHierarchyAnimating()) {
        return true;
    }
    X_LevelRuntimeCharacterLink* blocker = findBlockingCharacter();
    if (!blocker) {
        return true;
    }
    const X_ObjectID activator = blocker->getActivator();
    runEvent(kMovedToInvalidPosition, &activator);
    return false;
}

X_LevelRuntimeCharacterLink* X_LevelRuntimeDynamicObject::findBlockingCharacter()
{
    if (!m_blocksCharacters || !sensesContacts()) {
        return nullptr;
    }
    for (int i = 0; i < getRoomMembershipCount(); ++i) {
        M43 mine;
        X_LevelRuntimeRoom* room = getRoomMembership(i, &mine);
        for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
            M43 theirs;
            X_LevelRuntimeObjectBase* object = link->getObject(&theirs);
            auto* character = dynamic_cast<X_LevelRuntimeCharacterLink*>(object);
            auto* capsule = dynamic_cast<X_LevelRuntimeCapsuleObjectBase*>(object);
            if (!character || !capsule || character->isDyingOrDead() || hasMovementListener(object) ||
                !character->collidesWithDynamicObjects()) {
                continue;
            }
            M43 inRoom;
            inRoom.multiply(object->getMatrix(), theirs);
            if (capsule->isPenetrating(inRoom, *this, mine, true)) {
                return character;
            }
        }
    }
    return nullptr;
}

void X_LevelRuntimeDynamicObject::commitPlacement()
{
    m_committedTime = m_time;
    X_LevelRuntimeFSM::commitPlacement();
}

void X_LevelRuntimeDynamicObject::restorePlacement()
{
    m_time = m_committedTime;
    X_LevelRuntimeFSM::restorePlacement();
}

// ---- switches

void X_LevelRuntimeDynamicObject::setContactFlags()
{
    setSensesContacts(m_blocksCharacters);
    setTouchable(m_blocksCharacters || m_blocksProjectiles);
    setHitTarget(m_blocksProjectiles);
}

void X_LevelRuntimeDynamicObject::onHide(const X_LevelRuntimeDynamicObjectMessage_Hide& message)
{
    if (message.getHide() == m_hidden) {
        return;
    }
    m_hidden = message.getHide();
    if (m_hidden) {
        // What rode on the object loses its support: projectiles fall from rest, dead bodies fall again.
        const std::vector<X_LevelRuntimeObjectBase*> riders(getMovementListeners().begin(),
                                                            getMovementListeners().end());
        for (X_LevelRuntimeObjectBase* rider : riders) {
            if (auto* projectile = dynamic_cast<X_Projectile*>(rider)) {
                projectile->restartWithVelocity(V3());
            } else if (auto* character = dynamic_cast<X_LevelRuntimeCharacterLink*>(rider)) {
                if (character->isDead()) {
                    character->restartDying();
                }
            }
        }
        clearMovementListeners();
        setSensesContacts(false);
        setTouchable(false);
        setHitTarget(false);
    } else {
        setContactFlags();
    }
    updateDebugColour();
}

void X_LevelRuntimeDynamicObject::onEnableCollisions(const X_LevelRuntimeDynamicObjectMessage_EnableCollisions& message)
{
    m_blocksCharacters = message.getEnable();
    // A switched-on blocker must also sense the characters it moves into; projectiles keep hitting what they hit.
    if (!m_hidden) {
        setSensesContacts(m_blocksCharacters);
        setTouchable(m_blocksCharacters || m_blocksProjectiles);
    }
    updateDebugColour();
}

void X_LevelRuntimeDynamicObject::onEnableContinuousUpdate(
    const X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate& message)
{
    m_continuousUpdate = message.getEnable();
    updateDebugColour();
}

void X_LevelRuntimeDynamicObject::onSetHitpoints(const X_LevelRuntimeDynamicObjectMessage_SetHitpoints& message)
{
    m_hitpoints = message.getHitpoints();
}

void X_LevelRuntimeDynamicObject::updateDebugColour()
{
    G_Color colour = getDebugColour();
    colour.b = 0;
    colour.g = 0;
    colour.r = 0;
    if (isTouchable() && m_blocksProjectiles && m_blocksCharacters) {
        colour.b = 255;
        colour.r = 255;
    } else if (isTouchable() && m_blocksProjectiles) {
        colour.r = 255;
    } else if (isTouchable() && m_blocksCharacters) {
        colour.b = 255;
    } else {
        colour.g = 255;
    }
    setDebugColour(colour);
}

// ---- engine object and collision geometry

P_BaseObject* X_LevelRuntimeDynamicObject::getEngineObject(bool)
{
    if (m_hidden || !m_engineObject) {
        return nullptr;
    }
    // The sphere stands at the mesh centre; the engine object at the mesh's origin.
    M43 place = getMatrix();
    place.t = place.t - place.rotateDirection(getLocalCentre());
    m_engineObject->setLocalTransform(place);
    m_engineObject->invalidateMatrices();
    return m_engineObject;
}

P_BaseObject* X_LevelRuntimeDynamicObject::getShownEngineObject()
{
    return m_engineObject;
}

X_LevelDBImportBSP* X_LevelRuntimeDynamicObject::getCollisionGeometry()
{
    return m_importMesh ? m_importMesh->getCollisionTree() : nullptr;
}

bool X_LevelRuntimeDynamicObject::addMovementListener(X_LevelRuntimeObjectBase* object)
{
    if (m_hidden) {
        return false;
    }
    return X_LevelRuntimeFSM::addMovementListener(object);
}

// ---- save and load

void X_LevelRuntimeDynamicObject::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeFSM::save(file);
    file << (m_currentAnimation == nullptr) << (m_stoppedAnimation == nullptr) << m_currentAnimationName << m_time
         << m_stoppedTime << m_pauseRemaining << m_inverted << m_hidden << m_hitpoints << m_committedTime
         << m_continuousUpdate << m_blocksProjectiles << m_blocksCharacters;
    std::os held;
    for (const auto& entry : m_animations) {
        if (m_stoppedAnimation && entry.second.get() == m_stoppedAnimation) {
            held = entry.first;
        }
    }
    file << held;
    file.closeChunk();
}

void X_LevelRuntimeDynamicObject::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    if (version < 1 || version > kChunkVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: dynamic object \"%s\" has a chunk of version %u at byte %u, this game reads up to version %u",
            file.getFilename(), m_name.c_str(), version, at, kChunkVersion);
    }
    // The machine's chunk is stepped over first and read last: its reader leaves the object as it was when it
    // refuses, and every value of this chunk is read and checked before anything changes.
    const unsigned machineAt = file.getPosition();
    const O_MemoryFile::Chunk machine = file.peekChunk();
    if (!machine.isValid() || machine.getID() != X_LevelRuntimeFSM::kChunk) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: dynamic object \"%s\" has no state-machine chunk at byte %u", file.getFilename(), m_name.c_str(),
            machineAt);
    }
    file.skipChunk();
    bool noCurrent = true;
    bool noStopped = true;
    std::os currentName;
    float time = 0.0f;
    float stoppedTime = 0.0f;
    float pause = 0.0f;
    bool inverted = false;
    bool hidden = false;
    float hitpoints = 0.0f;
    float committedTime = 0.0f;
    bool continuous = false;
    bool blocksProjectiles = false;
    bool blocksCharacters = false;
    file >> noCurrent >> noStopped >> currentName >> time >> stoppedTime >> pause >> inverted >> hidden >>
        hitpoints >> committedTime >> continuous >> blocksProjectiles >> blocksCharacters;
    std::os heldName = noStopped ? std::os() : currentName;
    if (version >= 2) {
        file >> heldName;
    }
    for (const float value : {time, stoppedTime, pause, hitpoints, committedTime}) {
        if (!std::isfinite(value)) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: dynamic object \"%s\" has a time or hitpoints of %g",
                                                                 file.getFilename(), m_name.c_str(), value);
        }
    }
    X_LevelRuntimeDynamicObjectAnimation* current = nullptr;
    X_LevelRuntimeDynamicObjectAnimation* stopped = nullptr;
    if (!currentName.empty()) {
        X_LevelRuntimeDynamicObjectAnimation* named = lookUp(currentName);
        if (!named) {
            raiseAnimationNotFound(currentName);
        }
        current = noCurrent ? nullptr : named;
    }
    if (!noStopped && !heldName.empty()) {
        stopped = lookUp(heldName);
        if (!stopped) {
            raiseAnimationNotFound(heldName);
        }
    }
    file.seek(static_cast<int>(machineAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    X_LevelRuntimeFSM::load(file, rooms);
    file.skipChunk();

    m_currentAnimation = current;
    m_stoppedAnimation = stopped;
    m_currentAnimationName = currentName;
    m_time = time;
    m_stoppedTime = stoppedTime;
    m_pauseRemaining = pause;
    m_inverted = inverted;
    m_hidden = hidden;
    m_hitpoints = hitpoints;
    m_committedTime = committedTime;
    m_continuousUpdate = continuous;
    m_blocksProjectiles = blocksProjectiles;
    m_blocksCharacters = blocksCharacters;
    if (m_hidden) {
        setSensesContacts(false);
        setTouchable(false);
        setHitTarget(false);
    } else {
        setContactFlags();
    }
    updateDebugColour();
}
