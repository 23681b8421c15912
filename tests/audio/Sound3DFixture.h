#pragma once

// What the tests of positioned sounds share: the audio fixture with an audio whose listener is the active one, a
// small loaded level with runtime rooms for the sounds to stand in, level objects that carry sounds on named
// parts, and messages resolved as a parsed line would be. The game's frame number goes back to 1 afterwards.

#include "tests/audio/AudioFixture.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "audio/X_AudioMessage.h"
#include "audio/X_Receiver3DSound.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

// A level object with parts: "" (itself) and those a test adds. It stands where the test puts it.
class SoundCarrier final : public X_Receiver3DSound
{
public:
    using M43 = M_Matrix4x3Template<float>;

    explicit SoundCarrier(X_AudioInterface* audio, X_LevelRuntimeRoom* room) : X_Receiver3DSound(audio), m_room(room)
    {
        m_place.t = M_Vector3Template<float>(1, 1, 1);
    }

    bool hasAttachmentPoint(const char* name) override { return name[0] == '\0' || m_parts.count(name) != 0; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override
    {
        if (m_placementFails) {
            throw std::runtime_error("the owner left the level");
        }
        room = m_room;
        transform = m_place;
    }
    M43 getAttachmentTransform(const char* name) override
    {
        const auto found = m_parts.find(name);
        return found == m_parts.end() ? M43() : found->second;
    }

    void setPart(const std::string& name, const M_Vector3Template<float>& offset)
    {
        M43 part;
        part.t = offset;
        m_parts[name] = part;
    }
    void moveTo(const M_Vector3Template<float>& position) { m_place.t = position; }
    void failPlacement() { m_placementFails = true; }

private:
    X_LevelRuntimeRoom* m_room;
    M43 m_place;
    std::map<std::string, M43> m_parts;
    bool m_placementFails = false;
};

class Sound3DFixture : public AudioFixture
{
protected:
    Sound3DFixture()
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_audio->getListener()->setActive();
    }
    ~Sound3DFixture() override
    {
        X_Receiver3DSound::setDraw3DSounds(false);
        X_AudioImplementation::setDraw3DSounds(false);
        setGameFrameNumber(1);
    }

    X_LevelRuntimeRoom* room() const { return m_rooms.getRoom(0); }

    // Messages are not copied: each comes on its own.
    template <class M> std::unique_ptr<M> message(const char* effect, const char* object)
    {
        auto m = std::make_unique<M>();
        m->setCategoryName("World");
        m->setEffectName(effect);
        m->setObjectName(object);
        if constexpr (std::is_same_v<M, X_AudioMessage_Play3DSound>) {
            X_AudioImplementationShared::prepare3DSound(*m_audio->getShared(), *m);
        } else {
            X_AudioImplementationShared::prepareFloating3DSound(*m_audio->getShared(), *m);
        }
        return m;
    }
    std::unique_ptr<X_AudioMessage_Play3DSound> play(const char* effect, const char* object = "")
    {
        return message<X_AudioMessage_Play3DSound>(effect, object);
    }
    std::unique_ptr<X_AudioMessage_PlayFloating3DSound> floating(const char* effect, const char* object = "")
    {
        return message<X_AudioMessage_PlayFloating3DSound>(effect, object);
    }
    static std::unique_ptr<X_AudioMessage_StopAll3DSounds> stop(const char* object)
    {
        auto m = std::make_unique<X_AudioMessage_StopAll3DSounds>();
        m->setObjectName(object);
        return m;
    }
    int floatingCount() const { return m_audio->getFloatingSounds().getChildCount(); }
    // Heard output of the next frames: the sum of |left| + |right|.
    static float heard(int frames)
    {
        float sum = 0.0f;
        for (const float s : S_Test::mix(frames)) {
            sum += s < 0.0f ? -s : s;
        }
        return sum;
    }

    RecordingEngine m_engine;
    testworld::LoadedWorld m_world{testworld::fourRooms(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    std::unique_ptr<X_AudioImplementation> m_audio = makeAudio();
};
