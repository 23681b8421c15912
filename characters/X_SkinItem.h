#pragma once

// One item a character wears on a bone (a holster, a bag): a sphere in its owner's room that takes part in no
// collision, drawing the item's mesh (lent by the skin-item factory while the character is in the scene) at its
// placement on the bone. It plays animation 0 of its mesh with the messages bound to its frames, sent with the
// item as "this", and carries the sounds those start. Owned by the character's X_SkinItemSet. Main thread only.

#include "animationmessages/X_AnimationMessagePlayer.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "weapons/X_CarriedObject.h"

#include <memory>

class X_AnimationMessages;
class X_SkinItemFactory;
class X_TimeUpdate;

namespace KF2 {
class KF_ObjectAnimationLODs;
}

class X_SkinItem final : public X_CarriedObject
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    // The sphere's radius over the placement's distance from the owner while the item has a mesh.
    static constexpr float kRadiusMargin = 1.0f;

    // Item skinItemIndex of the factory's container, placed by the skin's "item" block attachmentIndex. The
    // factory (observed) also gives the audio and the particle-system service. Throws
    // X_AnimationMessagesException_* naming the item's file when a line of its animations does not parse.
    X_SkinItem(int skinItemIndex, int attachmentIndex, X_SkinItemFactory* factory);
    ~X_SkinItem() override;
    X_SkinItem(const X_SkinItem&) = delete;
    X_SkinItem& operator=(const X_SkinItem&) = delete;

    void init(int skinItemIndex, int attachmentIndex, X_SkinItemFactory* factory);
    void release();

    // The mesh lent to the item (observed), or null; a mesh plays animation 0 from its start.
    void setMesh(KF2::KF_ObjectAnimationLODs* mesh);
    KF2::KF_ObjectAnimationLODs* getMesh() const { return m_mesh; }
    int getSkinItemIndex() const { return m_skinItemIndex; }
    int getAttachmentIndex() const { return m_attachmentIndex; }
    // The placement relative to the owner: the attachment offset followed by the bone's transform.
    const M43& getItemTransform() const { return m_itemTransform; }
    const M43& getAttachmentOffset() const { return m_attachmentOffset; }
    void setAttachmentOffset(const M43& offset) { m_attachmentOffset = offset; }
    // The bone's transform in the owner's frame.
    void setBoneTransform(const M43& bone);
    float getRadiusMargin() const { return m_radiusMargin; }
    float getAnimationTime() const { return m_animationTime; }
    const X_AnimationMessagePlayer& getMessagePlayer() const { return m_player; }

    // The frame, while the item has a mesh: it stands where its owner stands and plays on.
    void update(const X_TimeUpdate& timeUpdate, X_LevelRuntimeObjectBase& owner);
    // A missing bone is told once, then the item stays where it was.
    bool isMissingBoneReported() const { return m_missingBoneReported; }
    void setMissingBoneReported() { m_missingBoneReported = true; }

    // ---- the runtime object
    // The mesh at the item's placement, with the bounds of its node 0; null without a mesh.
    P_BaseObject* getEngineObject(bool lastUse) override;
    int getClassID() const override;
    X_ObjectID* getObjectID() override { return &m_id; }
    std::os describe() const override;

    // Chunk 0, version 1: the runtime object, the skin-item and attachment indices, both transforms, the radius
    // margin, the animation and its time, the message player, the effects and the sounds. read checks the whole
    // chunk (O_MemoryFileException_* naming the file, the byte and the version); apply takes it, reading the
    // nested chunks again where read found them. The item keeps the indices it was made with.
    struct Record
    {
        unsigned baseAt = 0;
        unsigned playerAt = 0;
        int skinItemIndex = 0;
        int attachmentIndex = 0;
        M43 itemTransform;
        M43 attachmentOffset;
        float radiusMargin = 0.0f;
        int animationIndex = 0;
        float animationTime = 0.0f;
    };
    void save(O_MemoryFile& file) override;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    static Record read(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);
    void apply(O_MemoryFile& file, const Record& record, X_LevelRuntimeRoomContainer& rooms);

    // ---- the receiver parts: sounds and effects hang at the item's placement
    M43 getAttachmentTransform(const char* name) override;

private:
    void reset();

    X_ObjectID m_id;
    X_AnimationMessagePlayer m_player;
    std::unique_ptr<X_AnimationMessages> m_messages;
    int m_skinItemIndex = 0;
    int m_attachmentIndex = 0;
    KF2::KF_ObjectAnimationLODs* m_mesh = nullptr; // lent by the factory
    M43 m_itemTransform;
    M43 m_attachmentOffset;
    float m_radiusMargin = 0.0f;
    int m_animationIndex = 0;
    float m_animationTime = 0.0f;
    bool m_initialised = false;
    bool m_missingBoneReported = false;
    X_MessageNameTable m_names;
};
