/*
 * Fills, empties, copies and stores the request for one body half. load reads into a separate
 * request and hands it over through operator= once the whole chunk has been read, so save, load
 * and operator= must cover the same fields, and save and load must keep them in the same order.
 */
#include "characters/X_AnimationRequest.h"

#include "characters/X_CharacterChunk.h"
#include "characters/X_CharacterException.h"
#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

X_AnimationRequest::X_AnimationRequest()
{
    // reset is called directly because m_valid is still false here, and the release inside init
    // skips an invalid request.
    reset();
    init();
}

X_AnimationRequest& X_AnimationRequest::operator=(const X_AnimationRequest& other)
{
    // A field added to the class must be added here as well, or load would read it and lose it in
    // this final copy.
    m_blendMode = other.m_blendMode;
    m_crossfadeTime = other.m_crossfadeTime;
    m_startRequested = other.m_startRequested;
    m_animation = other.m_animation;
    m_reservedInt = other.m_reservedInt;
    m_reservedFloat = other.m_reservedFloat;
    m_startTime = other.m_startTime;
    m_blendRootMotion = other.m_blendRootMotion;
    m_twoHandedBoneGroups = other.m_twoHandedBoneGroups;
    m_messageStartRequested = other.m_messageStartRequested;
    m_messageAnimation = other.m_messageAnimation;
    m_messageStartTime = other.m_messageStartTime;
    return *this;
}

void X_AnimationRequest::init()
{
    release();
    m_valid = true;
}

void X_AnimationRequest::release()
{
    if (m_valid) {
        m_valid = false;
        reset();
    }
}

void X_AnimationRequest::reset()
{
    m_blendMode = 0;
    m_crossfadeTime = 0.0f;
    m_startRequested = false;
    m_animation = kNone;
    m_reservedInt = kNone;
    m_reservedFloat = 1.0f;
    m_startTime = 0.0f;
    m_blendRootMotion = false;
    m_twoHandedBoneGroups = false;
    m_messageStartRequested = false;
    // The message animation rests at 0 and not at kNone as m_animation does, so comparing it with
    // kNone does not show whether one was set.
    m_messageAnimation = 0;
    m_messageStartTime = 0.0f;
}

void X_AnimationRequest::requestStart(int animation, int blendMode, float crossfadeTime)
{
    m_blendMode = blendMode;
    m_crossfadeTime = crossfadeTime;
    m_startRequested = true;
    m_animation = animation;
    m_startTime = 0.0f;
    // With both start flags set, isRestarted answers true after this call.
    m_messageStartRequested = true;
    m_messageAnimation = animation;
    m_messageStartTime = 0.0f;
}

void X_AnimationRequest::save(O_MemoryFile& file) const
{
    file.createChunk(0, 1);
    // The order written here is the layout of the chunk: load takes the values out one by one in
    // this same order.
    file << m_blendMode << m_crossfadeTime << m_startRequested << m_animation << m_reservedInt << m_reservedFloat
         << m_startTime << m_blendRootMotion << m_twoHandedBoneGroups << m_messageStartRequested << m_messageAnimation
         << m_messageStartTime;
    file.closeChunk();
}

void X_AnimationRequest::load(O_MemoryFile& file)
{
    X_AnimationRequest read;
    X_CharacterChunk::read(file, "animation request", [&] {
        X_SavedValues<X_CharacterException_BadVector> values(file, "animation request chunk");
        file >> read.m_blendMode;
        values.read(read.m_crossfadeTime, "crossfade time");
        read.m_startRequested = values.readFlag("start requested flag");
        file >> read.m_animation >> read.m_reservedInt;
        values.read(read.m_reservedFloat, "reserved number");
        values.read(read.m_startTime, "start time");
        read.m_blendRootMotion = values.readFlag("blend root motion flag");
        read.m_twoHandedBoneGroups = values.readFlag("two-handed bone groups flag");
        read.m_messageStartRequested = values.readFlag("message start requested flag");
        file >> read.m_messageAnimation;
        values.read(read.m_messageStartTime, "message start time");
    });
    *this = read;
}
