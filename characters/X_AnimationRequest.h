#pragma once

// What one body half asks of the character's animator in one sub-step: which animation starts, how (blend mode
// and crossfade), from when, whether its root motion blends and which bone groups it takes, and whether the
// frame-bound messages of that half restart and from which animation. The character input writes one per body
// half; the animator reads them. Main thread only.

class O_MemoryFile;

class X_AnimationRequest
{
public:
    static constexpr int kNone = 2147483647;

    // Not valid, reset, then init.
    X_AnimationRequest();
    ~X_AnimationRequest() { release(); }
    X_AnimationRequest(const X_AnimationRequest&) = delete;
    // Every field but the valid flag, which stays the target's own.
    X_AnimationRequest& operator=(const X_AnimationRequest& other);

    // release, then valid.
    void init();
    // A valid request becomes invalid and resets.
    void release();
    // Every field but the valid flag back to nothing requested.
    void reset();
    bool isValid() const { return m_valid; }
    // A start of the pose and of the messages in the same step.
    bool isRestarted() const { return m_startRequested && m_messageStartRequested; }

    int getBlendMode() const { return m_blendMode; }
    void setBlendMode(int mode) { m_blendMode = mode; }
    float getCrossfadeTime() const { return m_crossfadeTime; }
    void setCrossfadeTime(float seconds) { m_crossfadeTime = seconds; }
    bool isStartRequested() const { return m_startRequested; }
    void setStartRequested(bool on) { m_startRequested = on; }
    int getAnimation() const { return m_animation; }
    void setAnimation(int animation) { m_animation = animation; }
    float getStartTime() const { return m_startTime; }
    void setStartTime(float seconds) { m_startTime = seconds; }
    bool getBlendRootMotion() const { return m_blendRootMotion; }
    void setBlendRootMotion(bool on) { m_blendRootMotion = on; }
    bool usesTwoHandedBoneGroups() const { return m_twoHandedBoneGroups; }
    void setTwoHandedBoneGroups(bool on) { m_twoHandedBoneGroups = on; }
    bool isMessageStartRequested() const { return m_messageStartRequested; }
    void setMessageStartRequested(bool on) { m_messageStartRequested = on; }
    int getMessageAnimation() const { return m_messageAnimation; }
    void setMessageAnimation(int animation) { m_messageAnimation = animation; }
    float getMessageStartTime() const { return m_messageStartTime; }
    void setMessageStartTime(float seconds) { m_messageStartTime = seconds; }

    // Starts the animation from its beginning, pose and messages alike.
    void requestStart(int animation, int blendMode, float crossfadeTime);

    // Chunk 0, version 1; the valid flag is not stored. load refuses another version or a short chunk with
    // X_CharacterException_Version naming the file, the byte and the version, a number not within a level's reach
    // with X_CharacterException_BadVector naming its byte; the request and the file position stay as they were.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    bool m_valid = false;
    int m_blendMode = 0;
    float m_crossfadeTime = 0.0f;
    bool m_startRequested = false;
    int m_animation = kNone;
    int m_reservedInt = kNone; // kept only so that saves round-trip
    float m_reservedFloat = 1.0f;
    float m_startTime = 0.0f;
    bool m_blendRootMotion = false;
    bool m_twoHandedBoneGroups = false;
    bool m_messageStartRequested = false;
    int m_messageAnimation = 0;
    float m_messageStartTime = 0.0f;
};
