#pragma once

// The sound instances the audio hands out: X_Sound plays in 2D, X_SoundOmni is placed in a level. Both live in
// the pools of the sound factories (X_SoundFactory), which construct them from a file or as copies sharing a
// loaded file's samples, and they go back to their pool with release. While they play they sit in the intrusive
// list of whoever started them (a mode's sound receiver, a level object). A positioned sound is also a sphere in
// the level's rooms, so that the rooms and the camera see it like any other object. Main thread only.

#include "runtime/X_LevelRuntimeShapes.h"
#include "runtime/X_ObjectChild.h"

#include "M_Matrix4x3Template.h"
#include "S_Sound.h"
#include "S_SoundOmni.h"

#include <cstddef>
#include <cstring>

class X_Receiver3DSound;
class X_SharedDBSoundFile;
class X_Sound;
class X_SoundContainer;
class X_SoundOmni;
class X_SoundOmniContainer;
template <class T> class X_SoundFactory;

namespace X_SoundText {
constexpr std::size_t kMaterialNameLength = 27;
constexpr std::size_t kObjectNameLength = 11;
} // namespace X_SoundText

// What an instance records of the factory that handed it out: the factory it goes back to, the material and the
// file index it was asked for (saved with it), and the database's record of the file it plays.
template <class T> class X_SoundRecord
{
public:
    X_SoundFactory<T>* getFactory() const { return m_factory; }
    void setFactory(X_SoundFactory<T>* factory) { m_factory = factory; }
    const char* getMaterialName() const { return m_materialName; }
    // Keeps 27 characters.
    void setMaterialName(const char* name)
    {
        const std::size_t length = name ? strnlen(name, X_SoundText::kMaterialNameLength) : 0;
        std::memmove(m_materialName, name ? name : "", length);
        m_materialName[length] = '\0';
    }
    int getFileIndex() const { return m_fileIndex; }
    void setFileIndex(int index) { m_fileIndex = index; }
    const X_SharedDBSoundFile* getSoundFile() const { return m_soundFile; }
    void setSoundFile(const X_SharedDBSoundFile* file) { m_soundFile = file; }

protected:
    void keepRecord(X_SoundFactory<T>* factory, const char* materialName, int fileIndex)
    {
        m_factory = factory;
        setMaterialName(materialName);
        m_fileIndex = fileIndex;
    }
    void clearRecord()
    {
        keepRecord(nullptr, "", 0);
        m_soundFile = nullptr;
    }

private:
    X_SoundFactory<T>* m_factory = nullptr;
    char m_materialName[X_SoundText::kMaterialNameLength + 1] = "";
    int m_fileIndex = 0;
    const X_SharedDBSoundFile* m_soundFile = nullptr;
};

class X_Sound : public S_Sound, public X_ObjectChild<X_SoundContainer, X_Sound>, public X_SoundRecord<X_Sound>
{
public:
    X_Sound() = default;
    ~X_Sound() override;
    X_Sound(const X_Sound&) = delete;
    X_Sound& operator=(const X_Sound&) = delete;

    // From the file at path (already resolved); throws the sound library's S_Exception_* naming the file, after
    // which the instance is not constructed.
    void construct(const char* path, unsigned flags, X_SoundFactory<X_Sound>* factory, const char* materialName,
                   int fileIndex);
    // A further instance sharing the source's samples, with its factory, material and file index.
    void construct(const X_Sound& source);
    // Leaves its list and goes back to the unconstructed state.
    void destruct();
    // Stops, leaves its list and goes back to its factory's free list.
    virtual void release();

private:
    bool m_constructed = false;
};

class X_SoundContainer : public X_ObjectParent<X_SoundContainer, X_Sound>
{
};

class X_SoundOmni : public S_SoundOmni,
                    public X_ObjectChild<X_SoundOmniContainer, X_SoundOmni>,
                    public X_LevelRuntimeSphereObjectBase,
                    public X_SoundRecord<X_SoundOmni>
{
public:
    // The sphere every positioned sound starts as; its owner sizes it to the sound's reach.
    static constexpr float kInitialRadius = 1000.0f;
    static constexpr int kObjectFlags = kNoCollisionClasses | kKeepsOverlapsOut;

    X_SoundOmni() = default;
    ~X_SoundOmni() override;
    X_SoundOmni(const X_SoundOmni&) = delete;
    X_SoundOmni& operator=(const X_SoundOmni&) = delete;

    // As X_Sound's; the sound starts at the origin with a hotspot of 500 and a falloff of 1000 until its file
    // record sets them, and as a sphere of radius 1000 that neither senses contacts nor can be touched.
    void construct(const char* path, unsigned flags, X_SoundFactory<X_SoundOmni>* factory, const char* materialName,
                   int fileIndex);
    // Also copies the sphere and the attachment's object name.
    void construct(const X_SoundOmni& source);
    void destruct();
    // As X_Sound's, and the sphere leaves the level.
    virtual void release();

    int getClassID() const override;
    // The sound itself, carried to its attachment on the owner's part in the room's frame: the library hears it
    // there, and the camera places it as it places every object it shows.
    P_BaseObject* getEngineObject(bool lastUse) override;
    // The camera gives a drawn object back reset to the origin, but the library goes on hearing the sound where
    // its engine object stands at every listener update: it goes back where its owner placed it.
    void releaseEngineObject() override;

    // Starts as never seen, so that a new sound is heard from its first frame even before any camera saw it.
    void play();
    // Heard while its room was rendered in the previous frame, or until it was first seen; a sound that left the
    // view plays on silently.
    void updateAudibility();
    bool wasAudibleLastFrame() const { return m_audibleLastFrame; }

    // The receiver that started it; null for a sound restored from a saved game.
    const X_Receiver3DSound* getOwner() const { return m_owner; }
    void setOwner(const X_Receiver3DSound* owner) { m_owner = owner; }

    // The part of the owner the sound follows; keeps 11 characters.
    const char* getObjectName() const { return m_objectName; }
    void setObjectName(const char* name);
    // That part's transform relative to the owner.
    const M_Matrix4x3Template<float>& getAttachment() const { return m_attachment; }
    void setAttachment(const M_Matrix4x3Template<float>& transform) { m_attachment = transform; }
    // Also takes the record's hotspot and falloff.
    void setSoundFile(const X_SharedDBSoundFile* file);

private:
    bool m_constructed = false;
    char m_objectName[X_SoundText::kObjectNameLength + 1] = "";
    M_Matrix4x3Template<float> m_attachment;
    bool m_audibleLastFrame = false;
    const X_Receiver3DSound* m_owner = nullptr;
};

class X_SoundOmniContainer : public X_ObjectParent<X_SoundOmniContainer, X_SoundOmni>
{
};
