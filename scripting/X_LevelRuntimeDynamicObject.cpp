// The dynamic object's set-up from its record, its events, its path animations and its placement against the
// characters in its way.

#include "scripting/X_LevelRuntimeDynamicObject.h"

#include "scripting/X_LevelRuntimeCharacterLink.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeDynamicObjectRegistry.h"

#include "audio/X_Receiver3DSoundRegistration.h"
#include "camerainterface/X_CameraMessage.h"
#include "effects/X_ParticleSystemMessage.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBDynamicMeshAnimation.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"
#include "O_Profile.h"
#include "O_String.h"
#include "P_VirtualObject.h"

// Each registration ties a message type to its handler and, where one is given, to a check method.
// For Animate the check throws on an unknown animation name, while the handler only prints a line
// and plays nothing.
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
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_CameraMessage_AttachToDO,
                            &X_LevelRuntimeDynamicObject::onAttachCamera, nullptr);
// These messages go straight to the receiver base classes, so this class has no handler of its own
// for them.
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_CameraMessage_AnimateInPlace,
                            &X_CameraReceiver::animateInPlace, &X_CameraReceiver::checkAnimateInPlace);
X_REGISTER_3D_SOUND_MESSAGES(X_LevelRuntimeDynamicObject);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeDynamicObject, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);

namespace {
constexpr const char* kSuffix = ".DO";
// Must stay the length of kSuffix: the suffix test compares this many characters and init cuts
// this many off the name.
constexpr std::size_t kSuffixLength = 3;
// Farther apart than this, two animations do not join into one path.
constexpr float kContinuitySlack = 0.001f;
// A parent chain longer than this is a loop in the level's records.
constexpr int kMaxAncestors = 64;

// Takes messages off the back, so the last one parsed is the first to go.
void releaseDynamicObjectList(X_MessageList& list)
{
    while (!list.empty()) {
        list.pop_back();
    }
}

// Replaces the list with one message per text, in the record's order. If a text throws, the list
// keeps the messages parsed before it.
void parseList(X_MessageList& list, const X_LevelDBMessageList& texts, const X_MessageNameTable& names,
               const char* ownerName)
{
    releaseDynamicObjectList(list);
    list.reserve(texts.size());
    for (const std::os& text : texts) {
        list.emplace_back(X_Message::parseOrReportWithNames(text.c_str(), names, ownerName));
    }
}

bool dynamicObjectEndsWithSuffix(const std::os& name)
{
    // The strict comparison refuses a bare ".DO", so the name left after cutting is never empty.
    // For "Door.DO" (7 characters) the comparison starts at position 4. Case matters.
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
    // The constructor sets m_built, so the lists are dropped once and a later call, such as the
    // destructor's after an explicit release, returns here.
    if (!m_built) {
        return;
    }
    releaseDynamicObjectList(m_startMessages);
    releaseDynamicObjectList(m_backAtStartMessages);
    releaseDynamicObjectList(m_endMessages);
    m_built = false;
    m_record = nullptr;
}

void X_LevelRuntimeDynamicObjectAnimation::buildMessageLists(const char* ownerName)
{
    // After release there is no record to parse from, and the lists stay empty.
    if (!m_record) {
        return;
    }
    // An animation's lists name their own object "this".
    X_MessageNameTable names;
    X_ObjectID owner;
    // With no owner name, or one that no object is registered under, the texts are still parsed,
    // but "this" is left unbound.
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
    // clear comes first: it marks the object as not initialised, so the release after it skips the
    // dynamic part and touches only the base classes.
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
                                       X_ProjectileInterface* projectiles, X_CameraInterface* camera,
                                       float minimumImpactSpeed)
{
    // An object that is already built is torn down first, so init may be called again. The name is
    // taken by value, which keeps it intact even if the caller passed this object's own m_name,
    // emptied by this release.
    release();
    try {
        // The state machine is found, and the object addressed, by the record's name less ".DO"; a record named
        // otherwise, or without its machine, belongs to no scripted object.
        if (!mesh || !dynamicObjectEndsWithSuffix(name)) {
            O_Exception::raise<X_LevelRuntimeDynamicObjectException>(
                "Dynamic mesh \"%s\": the name of a dynamic object ends in \"%s\"", o_printable(name).c_str(), kSuffix);
        }
        if (!mesh->getStateMachine()) {
            O_Exception::raise<X_LevelRuntimeDynamicObjectException>("Dynamic mesh \"%s\" has no state machine",
                                                                     o_printable(name).c_str());
        }
        // buildFromDatabase repeats this cast and uses the result and the static mesh without
        // testing them, so both must be proved here.
        if (!dynamic_cast<X_LevelDBImportDynamicMesh*>(mesh) || !mesh->getStaticMesh()) {
            O_Exception::raise<X_LevelRuntimeDynamicObjectException>(
                "Dynamic mesh \"%s\" was not imported with its geometry and collision tree", o_printable(name).c_str());
        }
        name.erase(name.size() - kSuffixLength);
        // The state machine part gets the short name and a provisional radius; buildFromDatabase
        // sets the real radius once the collision tree can be measured.
        X_LevelRuntimeFSM::initialize(name, kPlainRadius, room, mesh->getStateMachine(), audio, particles, projectiles,
                                      kFlags);
        X_CameraReceiver::setImplementation(camera);
        buildFromDatabase(name, mesh, room, minimumImpactSpeed);
    } catch (...) {
        // Undoes whatever was reached. Before buildFromDatabase has begun, only the base classes
        // have anything to give up.
        release();
        throw;
    }
}

void X_LevelRuntimeDynamicObject::buildFromDatabase(const std::os& name, X_LevelDBDynamicMesh* mesh,
                                                    X_LevelRuntimeRoom* room, float minimumImpactSpeed)
{
    // Set before anything is acquired: releaseDynamicPart does nothing without it, so a throw
    // further down would otherwise leave the engine object and the ID behind.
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
    // buildMessageLists later looks up the owner name for the animations through this ID.
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), (name + kSuffix).c_str());

    for (const auto& entry : mesh->getAnimations()->getEntries()) {
        // Only the record is attached here; the message lists stay empty until buildMessageLists
        // runs.
        m_animations[entry.first] = std::make_unique<X_LevelRuntimeDynamicObjectAnimation>(entry.second);
    }
    // The parent is kept as its database record, not as an object. isHierarchyAnimating looks it
    // up in the registry each time, so a parent need not be built before its child.
    setParentKey(mesh->getParentDynamicMesh());
    buildEngineObject();

    X_LevelDBImportBSP* tree = m_importMesh->getCollisionTree();
    {
        const O_Profile section("Quadtree (DYN)");
        // Needs the engine object, so it has to follow buildEngineObject.
        tree->buildQuadtrees(m_engineObject, *mesh->getStaticMesh());
    }
    const float treeRadius = tree->getMaxVertexDistance();
    // A margin of 0.1 over the collision tree: a tree reaching 2.0 gives a radius of 2.1.
    setRadius(treeRadius + 0.1f);
    V3 centre;
    mesh->getStaticMesh()->getVertexCentroid(centre);
    setLocalCentre(centre);

    // From here the object's transform is the truth; getEngineObject copies it into the engine object.
    setLocalTransform(m_engineObject->getLocalTransform());
    // Reset only after its transform has been copied into this object; the other way round the
    // mesh's starting placement would be lost.
    m_engineObject->setLocalTransform(M43());
    m_engineObject->invalidateMatrices();
    if (m_engineObject->getTriangleMeshCount() == 0) {
        // An engine object without triangle meshes gets an explicit sphere about its own origin.
        // It has to enclose a sphere of treeRadius about the centroid, hence the sum: a centroid
        // at (3, 0, 4) is 5 away, so a treeRadius of 2 gives 7.
        m_engineObject->setBoundingSphere(V3(), centre.length() + treeRadius);
        m_engineObject->setFlag(P_BaseObject::FLAG_EXPLICIT_SPHERE);
    }

    const M43& local = getLocalTransform();
    // Without a room the object is still built and registered, but it has no placement or
    // memberships yet.
    if (room) {
        // The object is placed by its centroid, so the local centroid is rotated and added to the
        // translation. Unrotated at (10, 0, 0) with a centroid of (0, 1, 0), it is placed at (10,
        // 1, 0).
        place(room, local.t + local.rotateDirection(centre), local.R);
        // The first memberships reach a little further, as for every state machine.
        const float radius = getRadius();
        // Widened only while the memberships are gathered, then put back: a tree reaching 2.0 is
        // held at 2.1 and looks for rooms with 2.2.
        setRadius(radius + 0.1f);
        clearRoomMemberships();
        updateRoomMemberships();
        setRadius(radius);
        // The base version is enough: the override adds only the committed animation time, and
        // both times are still zero.
        X_LevelRuntimeFSM::commitPlacement();
    }
    // Entered last, so a lookup by record finds only an object whose build went through.
    X_LevelRuntimeDynamicObjectRegistry::enter(mesh, this);
}

void X_LevelRuntimeDynamicObject::buildEngineObject()
{
    m_engineObject = m_databaseMesh->getStaticMesh()->buildEngineObject(m_name.c_str());
    if (!m_engineObject) {
        O_Exception::raise<X_LevelRuntimeDynamicObjectException>(
            "Dynamic object \"%s\": its mesh builds no engine object", o_printable(m_name).c_str());
    }
    // Group 1 is set only if the record asks for a collision group and does not also ask to keep
    // the default one.
    if (m_databaseMesh->getSetsCollisionGroup() && !m_databaseMesh->getKeepsDefaultCollisionGroup()) {
        m_engineObject->setCollisionGroup(1);
    }
}

void X_LevelRuntimeDynamicObject::releaseDynamicPart()
{
    // Makes a repeated release harmless, and keeps the code below from using a database mesh that
    // was never set.
    if (!m_initialised) {
        return;
    }
    // Null if the build failed before the mesh delivered an engine object. The same static mesh
    // that built it takes it back.
    if (m_engineObject) {
        m_engineObject->remove();
        m_databaseMesh->getStaticMesh()->deleteEngineObject(m_engineObject);
        m_engineObject = nullptr;
    }
    // Both pointers lead into m_animations, so they are dropped before the map deletes the
    // animations.
    m_currentAnimation = nullptr;
    m_stoppedAnimation = nullptr;
    m_animations.clear();
    // The ID is still invalid when the build failed before allocating one.
    if (m_objectID.isValid()) {
        X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::instance().freeID(m_objectID);
    }
    // Has to come before clear, which forgets the record that serves as the registry key.
    X_LevelRuntimeDynamicObjectRegistry::leave(m_databaseMesh, this);
    clear();
}

void X_LevelRuntimeDynamicObject::release()
{
    // The dynamic part goes first, while the state machine it was built on is still set up.
    releaseDynamicPart();
    X_LevelRuntimeFSM::release();
    X_CameraReceiver::release();
}

// Only forgets the engine object and the ID, without giving them back; releaseDynamicPart must
// have done that before calling this.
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
    // Starts from the present colour, so that only red, green and blue change.
    G_Color colour = getDebugColour();
    colour.b = 0;
    colour.g = 0;
    colour.r = 0;
    setDebugColour(colour);
}

void X_LevelRuntimeDynamicObject::buildMessageLists(const X_MessageNameTable* names)
{
    // The caller's names serve the state machine alone. Each animation builds its own table, in
    // which "this" is the object under its full name.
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
    // Only the lookup is inside the try. A handler-not-found exception thrown while the handler
    // itself runs passes on to the caller instead of being taken for a missing event.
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
    // Written as a negated comparison so that a speed that is not a number is turned away too.
    // With a minimum of 2.0, a speed of 2.0 counts and 1.9 does not.
    if (!(speed >= m_minimumImpactSpeed)) {
        return false;
    }
    if (character) {
        const X_ObjectID activator = character->getActivator();
        runEvent(kCharacterCollides, &activator);
    } else {
        runEvent(kCharacterCollides, nullptr);
    }
    // True means that the speed was high enough, even if the state machine has no handler for the
    // event.
    return true;
}

bool X_LevelRuntimeDynamicObject::applyDamage(float damage)
{
    // Only the hit that takes the hitpoints from above zero to zero or less kills. With 10
    // hitpoints, a damage of 4 leaves 6 and returns true, and a further 6 returns false. A hit at
    // zero returns true again, so an object that never got hitpoints does not die.
    const bool killed = m_hitpoints > 0.0f && m_hitpoints - damage <= 0.0f;
    m_hitpoints -= damage;
    if (m_hitpoints < 0.0f) {
        m_hitpoints = 0.0f;
    }
    return !killed;
}

void X_LevelRuntimeDynamicObject::takeDamage(float damage)
{
    // The damage is applied before the event runs, so the handler meets the reduced hitpoints. The
    // killing hit runs DO_OnDeath in place of DO_BulletCollides, not both.
    runEvent(applyDamage(damage) ? kBulletCollides : kOnDeath, nullptr);
}

void X_LevelRuntimeDynamicObject::onProjectileHit(X_ObjectID*, float factor, const M43&, X_LevelRuntimeRoom*, const V3&,
                                                  X_AreaHitDescription)
{
    // The attacker is not passed on, so the event runs without an activator.
    takeDamage(factor);
}

// ---- animation playback

X_LevelRuntimeDynamicObjectAnimation* X_LevelRuntimeDynamicObject::lookUp(const std::os& name) const
{
    // The pointer returned belongs to the map and lasts until the animations are cleared.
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
        "Dynamic object \"%s\" does not have animation \"%s\"", o_printable(m_name).c_str(), o_printable(name).c_str());
}

void X_LevelRuntimeDynamicObject::advance(const X_TimeUpdate& update)
{
    if (!m_currentAnimation) {
        return;
    }
    const float dt = update.getDelta();
    // Zero means playing and a positive value is counted down. A negative one matches neither
    // branch, so the animation holds its time until a later message changes the pause.
    if (m_pauseRemaining == 0.0f) {
        m_time += m_inverted ? -dt : dt;
    } else if (m_pauseRemaining > 0.0f) {
        m_pauseRemaining -= dt;
        if (m_pauseRemaining < 0.0f) {
            // The part of the step left after the pause is played at once: with 0.1 of pause left
            // and a step of 0.25, the time moves by 0.15.
            const float overshoot = -m_pauseRemaining;
            m_time += m_inverted ? -overshoot : overshoot;
            m_pauseRemaining = 0.0f;
        }
    }
    const X_LevelDBDynamicMeshAnimation& record = *m_currentAnimation->getDatabaseAnimation();
    setLocalTransform(record.evaluate(m_time));
    const float duration = record.getDuration();
    if (m_time >= duration) {
        // Puts the object exactly on the end pose, since the step usually runs past it.
        setLocalTransform(record.evaluate(duration));
        const float lag = m_time - duration;
        // The playback state is cleared before the end list goes out, because a message in that
        // list may start the next animation on this very object, and clearing afterwards would
        // wipe it out. The lag tells the list how long ago the end was passed: a time of 2.05 in
        // an animation of 2.0 gives 0.05.
        const X_LevelRuntimeDynamicObjectAnimation* ended = m_currentAnimation;
        m_time = 0.0f;
        m_pauseRemaining = 0.0f;
        m_currentAnimation = nullptr;
        m_inverted = false;
        sendMessageList(ended->getEndMessages(), lag, nullptr, nullptr);
    } else if (m_time < 0.0f) {
        // Reached when playing in reverse: a time of -0.03 gives a lag of 0.03. The state is
        // cleared before sending, as at the other end.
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
    // Throws before anything has changed, so a refused message leaves the current animation
    // playing.
    if (!lookUp(message.getAnimationName())) {
        raiseAnimationNotFound(message.getAnimationName());
    }
}

void X_LevelRuntimeDynamicObject::onAnimate(const X_LevelRuntimeDynamicObjectMessage_Animate& message)
{
    const auto found = m_animations.find(message.getAnimationName());
    if (found == m_animations.end()) {
        // Only a message addressed by code gets here unchecked: nothing plays.
        X_Dump::printf("Dynamic object \"%s\" does not have animation \"%s\"\n", o_printable(m_name).c_str(),
                       o_printable(message.getAnimationName()).c_str());
        return;
    }
    X_LevelRuntimeDynamicObjectAnimation* animation = found->second.get();
    const V3 start = animation->getDatabaseAnimation()->getStart().t;
    const V3 here = getLocalTransform().t;
    // Only the positions are compared, not the rotations. A gap is reported but does not stop the
    // animation: the object jumps to the new path.
    if ((start - here).length() > kContinuitySlack) {
        X_Dump::printf("Dynamic object %s: Animation \"%s\" to \"%s\" is not continuous path!\n",
                       o_printable(m_name).c_str(), o_printable(m_currentAnimationName).c_str(),
                       o_printable(found->first).c_str());
    }
    // The animation being replaced sends none of its lists. A stopped one is kept and can still be
    // resumed.
    m_currentAnimation = animation;
    m_currentAnimationName = found->first;
    m_time = 0.0f;
    m_pauseRemaining = 0.0f;
    // The committed time belonged to the previous animation; left in place, restorePlacement would
    // carry it into this one.
    m_committedTime = 0.0f;
    // The start list goes out before the first step, because that step may already reach the end
    // and send the end list.
    sendMessageList(animation->getStartMessages(), message.getTimeUpdate().getDelta(), nullptr, nullptr);
    advance(message.getTimeUpdate());
}

void X_LevelRuntimeDynamicObject::onPauseAnimation(const X_LevelRuntimeDynamicObjectMessage_PauseAnimation& message)
{
    if (m_currentAnimation) {
        // Replaces a pause still running rather than adding to it, so a pause of zero lets the
        // animation go on. Without a current animation the message is ignored.
        m_pauseRemaining = message.getPauseTime();
    }
}

void X_LevelRuntimeDynamicObject::onStopAnimation(const X_LevelRuntimeDynamicObjectMessage_StopAnimation&)
{
    if (m_currentAnimation) {
        // Unlike a paused animation, a stopped one is no longer current: advance skips it and
        // isAnimating returns false. A second stop finds nothing current and so keeps what the
        // first one saved.
        m_stoppedAnimation = m_currentAnimation;
        m_stoppedTime = m_time;
        m_currentAnimation = nullptr;
    }
}

void X_LevelRuntimeDynamicObject::onResumeAnimation(const X_LevelRuntimeDynamicObjectMessage_ResumeAnimation&)
{
    if (m_stoppedAnimation) {
        // Takes the place of whatever is playing now, and any pause left from before the stop is
        // dropped.
        m_currentAnimation = m_stoppedAnimation;
        m_time = m_stoppedTime;
        m_pauseRemaining = 0.0f;
        m_stoppedAnimation = nullptr;
    }
}

void X_LevelRuntimeDynamicObject::onInvertAnimation(const X_LevelRuntimeDynamicObjectMessage_InvertAnimation&)
{
    if (m_currentAnimation) {
        // The time is kept, so an animation turned round at 1.5 runs back from there to 0 and then
        // sends its back-at-start list. advance clears the switch at either end.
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
    // Climbs through the parent records, since a child is carried along by a moving ancestor even
    // when it plays nothing itself. The walk ends at a parent that is not registered, and the
    // depth limit stops it on a looped chain.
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
    // A hierarchy at rest is accepted without a search, so a character walking into a still object
    // does not set off DO_MovedToInvalidPosition.
    if (!isHierarchyAnimating()) {
        return true;
    }
    X_LevelRuntimeCharacterLink* blocker = findBlockingCharacter();
    if (!blocker) {
        return true;
    }
    // The event gets the blocking character as its activator, so a handler can act on the one in
    // the way.
    const X_ObjectID activator = blocker->getActivator();
    runEvent(kMovedToInvalidPosition, &activator);
    return false;
}

X_LevelRuntimeCharacterLink* X_LevelRuntimeDynamicObject::findBlockingCharacter()
{
    if (!m_blocksCharacters || !sensesContacts()) {
        return nullptr;
    }
    // The object can be in several rooms at once. Each test is made in the frame of the room being
    // searched, with mine as this object's transform there.
    for (int i = 0; i < getRoomMembershipCount(); ++i) {
        M43 mine;
        X_LevelRuntimeRoom* room = getRoomMembership(i, &mine);
        for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
            M43 theirs;
            X_LevelRuntimeObjectBase* object = link->getObject(&theirs);
            // The same object is viewed through two interfaces: the character link for its state
            // and the capsule for the geometry test. Both are needed.
            auto* character = dynamic_cast<X_LevelRuntimeCharacterLink*>(object);
            auto* capsule = dynamic_cast<X_LevelRuntimeCapsuleObjectBase*>(object);
            // A movement listener is passed over along with the dying and the dead, so a character
            // that listens to this object's moves, such as a rider, does not block it.
            if (!character || !capsule || character->isDyingOrDead() || hasMovementListener(object) ||
                !character->collidesWithDynamicObjects()) {
                continue;
            }
            M43 inRoom;
            // Brings the character's own matrix into the room's frame, so that both sides of the
            // penetration test share it.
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
    // Saved together with the placement, so that the time and the pose it produced stay a pair.
    m_committedTime = m_time;
    X_LevelRuntimeFSM::commitPlacement();
}

void X_LevelRuntimeDynamicObject::restorePlacement()
{
    // Without this, a refused move would still use up animation time. Committed at 1.0, advanced
    // to 1.1 and refused, the time returns to 1.0 and the next update tries that stretch again.
    m_time = m_committedTime;
    X_LevelRuntimeFSM::restorePlacement();
}
