#pragma once

// What the shared-database tests share: a scratch database folder that is the current directory for the
// test's lifetime, the sample content's location, and a catcher for the system's exceptions.

#include "O_Exception.h"
#include "O_File.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

// The sample database of content/data, as the program loads it.
inline std::string sampleDatabase()
{
    return DF_CONTENT_DIR "/data/SharedDB";
}

// A scratch folder made current for the scope; the previous directory comes back on every exit path.
class ScratchDatabase
{
public:
    ScratchDatabase() : m_change(m_dir.path().c_str()) {}
    // A copy of the sample database.
    struct CopyOfSample
    {
    };
    explicit ScratchDatabase(CopyOfSample) : ScratchDatabase()
    {
        std::filesystem::copy(sampleDatabase(), m_dir.path(), std::filesystem::copy_options::recursive);
    }

    void write(const char* relative, const std::string& text) const { m_dir.write(relative, text); }
    std::string read(const char* relative) const { return m_dir.read(relative); }
    void remove(const char* relative) const { std::filesystem::remove_all(m_dir.path() / relative); }
    // Replaces the first occurrence of a text in a file; the text must be there.
    void replace(const char* relative, const std::string& from, const std::string& to) const
    {
        std::string text = read(relative);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << relative << " lost \"" << from << "\"";
        write(relative, text.replace(at, from.size(), to));
    }
    std::string path() const { return m_dir.path().string(); }

private:
    ScratchDir m_dir;
    O_FileDirectoryChange m_change;
};

// The exception the call throws, or null when it returns.
inline O_Exception* failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (O_Exception* e) {
        return e;
    }
    return nullptr;
}

template <class E> bool isA(const O_Exception* e)
{
    return dynamic_cast<const E*>(e) != nullptr;
}

// Expects the call to throw E with a text holding every fragment.
template <class E> void expectFailure(const std::function<void()>& call, std::initializer_list<const char*> fragments)
{
    const O_Exception* e = failureOf(call);
    ASSERT_NE(e, nullptr) << "no exception";
    EXPECT_TRUE(isA<E>(e)) << "unexpected class, text: " << e->getErrorMessage();
    for (const char* fragment : fragments) {
        EXPECT_NE(std::string(e->getErrorMessage()).find(fragment), std::string::npos)
            << "\"" << fragment << "\" missing from: " << e->getErrorMessage();
    }
}

// Restores a process-wide detail setting on every exit path.
template <class Get, class Set> class SettingScope
{
public:
    SettingScope(Get get, Set set, int value) : m_set(set), m_previous(get()) { m_set(value); }
    ~SettingScope() { m_set(m_previous); }
    SettingScope(const SettingScope&) = delete;
    SettingScope& operator=(const SettingScope&) = delete;

private:
    Set m_set;
    int m_previous;
};

// One block of Materials.txt with every key; overrides replace values by key, a null value drops the key.
inline std::string materialBlock(const std::string& name,
                                 std::initializer_list<std::pair<const char*, const char*>> overrides = {})
{
    std::pair<std::string, std::string> keys[] = {
        {"CharacterCollides", "1"},
        {"BigProjectileCollides", "1"},
        {"SmallProjectileCollides", "1"},
        {"CameraCollides", "1"},
        {"SmallProjectilePenetrates", "0"},
        {"AINodeCollides", "1"},
        {"DrawPolygons", "1"},
        {"DetailOffset", "0"},
        {"SortPriority", "0"},
        {"AlphaReference", "0"},
        {"DefaultMaxEdgeLength", "4"},
        {"DefaultMaxAngle", "30"},
        {"SkyBox", "0"},
        {"WritesZBuffer", "1"},
        {"AvailableInDetailLevels", "0"},
        {"DetailTilesPerMeter", "0"},
        {"DetailColorTextureName", "\"\""},
        {"DetailAlphaTextureName", "\"\""},
        {"BlendedAlphaTest", "0"},
    };
    std::string text = "[" + name + "]\n{\n";
    for (auto& [key, value] : keys) {
        bool dropped = false;
        for (const auto& [k, v] : overrides) {
            if (key == k) {
                dropped = v == nullptr;
                value = v ? v : "";
            }
        }
        if (!dropped) {
            text += "    " + key + " = " + value + "\n";
        }
    }
    return text + "}\n";
}
