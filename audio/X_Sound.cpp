#include "audio/X_Sound.h"

#include "audio/X_AudioMessage.h"
#include "audio/X_SoundFactory.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBSound.h"

#include "M_Vector3Template.h"

X_Sound::~X_Sound()
{
    destruct();
}

void X_Sound::construct(const char* path, unsigned flags, X_SoundFactory<X_Sound>* factory, const char* materialName,
                        int fileIndex)
{
    destruct();
    S_Sound::construct(path, flags, 1.0f, 1.0f, nullptr, 0.0f);
    m_constructed = true;
    m_factory = factory;
    setMaterialName(materialName);
    m_fileIndex = fileIndex;
}

void X_Sound::construct(const X_Sound& source)
{
    destruct();
    S_Sound::construct(source);
    m_constructed = true;
    m_factory = source.m_factory;
    setMaterialName(source.m_materialName);
    m_fileIndex = source.m_fileIndex;
}

void X_Sound::destruct()
{
    if (m_constructed) {
        unlink();
        if (isInContainer()) {
            remove();
        }
        m_constructed = false;
        m_factory = nullptr;
        m_materialName[0] = '\0';
        m_fileIndex = 0;
        m_soundFile = nullptr;
    }
    S_Sound::destruct();
}

void X_Sound::release()
{
    stop();
    if (isInContainer()) {
        remove();
    }
    unlink();
    if (m_factory) {
        m_factory->release(this);
    }
}

void X_Sound::setMaterialName(const char* name)
{
    X_AudioMessageText::copyCut(m_materialName, sizeof m_materialName, name);
}

void X_Sound::unlink()
{
    if (X_SoundContainer* list = getListOwner()) {
        list->remove(this);
    }
}

X_SoundOmni::~X_SoundOmni()
{
    destruct();
}

void X_SoundOmni::construct(const char* path, unsigned flags, X_SoundFactory<X_SoundOmni>* factory,
                            const char* materialName, int fileIndex)
{
    destruct();
    const M_Vector3Template<float> origin(0.0f, 0.0f, 0.0f);
    S_SoundOmni::construct(path, flags, 1.0f, 1.0f, origin, 500.0f, 1000.0f, origin, nullptr, 0.0f);
    reinitialise(kInitialRadius, kObjectFlags);
    m_constructed = true;
    setSensesContacts(false);
    setTouchable(false);
    m_factory = factory;
    setMaterialName(materialName);
    m_fileIndex = fileIndex;
}

void X_SoundOmni::construct(const X_SoundOmni& source)
{
    destruct();
    S_SoundOmni::construct(source);
    X_LevelRuntimeSphereObjectBase::operator=(source);
    m_constructed = true;
    setSensesContacts(false);
    setTouchable(false);
    m_factory = source.m_factory;
    setObjectName(source.m_objectName);
    setMaterialName(source.m_materialName);
    m_fileIndex = source.m_fileIndex;
}

void X_SoundOmni::destruct()
{
    if (m_constructed) {
        unlink();
        if (isInContainer()) {
            remove();
        }
        m_constructed = false;
        m_factory = nullptr;
        m_attachment = M_Matrix4x3Template<float>();
        m_objectName[0] = '\0';
        m_materialName[0] = '\0';
        m_fileIndex = 0;
        m_soundFile = nullptr;
        X_LevelRuntimeSphereObjectBase::release();
    }
    S_SoundOmni::destruct();
}

void X_SoundOmni::release()
{
    stop();
    if (isInContainer()) {
        remove();
    }
    unlink();
    if (m_factory) {
        m_factory->release(this);
    }
    removeFromLevel();
}

int X_SoundOmni::getClassID() const
{
    return X_ObjectIDImplementation<X_SoundOmni>::getClassID();
}

void X_SoundOmni::setObjectName(const char* name)
{
    X_AudioMessageText::copyCut(m_objectName, sizeof m_objectName, name);
}

void X_SoundOmni::setMaterialName(const char* name)
{
    X_AudioMessageText::copyCut(m_materialName, sizeof m_materialName, name);
}

void X_SoundOmni::setSoundFile(const X_SharedDBSoundFile* file)
{
    m_soundFile = file;
    if (file) {
        setHotspot(file->getHotspot());
        setFalloff(file->getFalloff());
    }
}

void X_SoundOmni::unlink()
{
    if (X_SoundOmniContainer* list = getListOwner()) {
        list->remove(this);
    }
}
