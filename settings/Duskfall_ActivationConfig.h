#pragma once

// Settings of block "activation" of globalconfig.txt: how long characters and dynamic objects stay active
// (seconds).

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_ActivationConfig
{
public:
    // Reads block "activation"; a failure passes the exception on unchanged.
    explicit Duskfall_ActivationConfig(O_Script& script);
    ~Duskfall_ActivationConfig() = default;
    Duskfall_ActivationConfig(const Duskfall_ActivationConfig&) = delete;
    Duskfall_ActivationConfig& operator=(const Duskfall_ActivationConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    float getCharacterTimeout() const { return m_characterTimeout; }
    float getDynamicObjectTimeout() const { return m_dynamicObjectTimeout; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_ActivationConfig>> keys();

    float m_characterTimeout = 0.0f;
    float m_dynamicObjectTimeout = 0.0f;
    bool m_loaded = false;
};
