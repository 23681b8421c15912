#pragma once

// Settings of block "parentallock" of globalconfig.txt: the colour and alpha textures that replace adult
// content while the parental lock is on, used when a level loads. At most 259 characters each.

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_ParentalLockConfig
{
public:
    // Reads block "parentallock"; a failure passes the exception on unchanged.
    explicit Duskfall_ParentalLockConfig(O_Script& script);
    ~Duskfall_ParentalLockConfig() = default;
    Duskfall_ParentalLockConfig(const Duskfall_ParentalLockConfig&) = delete;
    Duskfall_ParentalLockConfig& operator=(const Duskfall_ParentalLockConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getAdultContentReplaceTexture() const { return m_adultContentReplaceTexture; }
    const std::os& getAdultContentReplaceAlphaTexture() const { return m_adultContentReplaceAlphaTexture; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_ParentalLockConfig>> keys();

    bool m_loaded = false;
    std::os m_adultContentReplaceTexture;
    std::os m_adultContentReplaceAlphaTexture;
};
