#pragma once

// A receiver of every audio message, as the modes and the level objects are: its own sound and music parts with
// the modes' checks and handlers of A_PlaySound and A_PlayMusic, and a check of the 3D messages that asks its
// audio, as the level objects' will. Registered under its own name, so that lines can address it.

#include "audio/X_ReceiverMusic.h"
#include "audio/X_ReceiverSound.h"
#include "messages/X_ObjectID.h"

class X_AudioInterface;

class AudioTestReceiver final : public X_ReceiverSound, public X_ReceiverMusic
{
public:
    static constexpr const char* kName = "AudioTestReceiver";

    // A second receiver of the same class goes without a name.
    explicit AudioTestReceiver(X_AudioInterface* audio);
    ~AudioTestReceiver() override;
    AudioTestReceiver(const AudioTestReceiver&) = delete;
    AudioTestReceiver& operator=(const AudioTestReceiver&) = delete;

    X_ObjectID getObjectID() const { return m_id; }
    int getHandled3DCount() const { return m_handled3D; }
    void count3D() { ++m_handled3D; }

private:
    X_ObjectID m_id;
    int m_handled3D = 0;
};
