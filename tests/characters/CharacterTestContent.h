#pragma once

// The characters of the sample database (skeletons, skins, skin items, obligatory indices) copied into a scratch
// folder and read by the real containers from there, so that a test may change or break the copy's files, before
// the containers read them or after.

#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "tests/support/ScratchDir.h"

#include "O_Exception.h"
#include "O_File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace charactertest {

class CharacterContent
{
public:
    using Edit = std::function<void(const std::filesystem::path& root)>;

    explicit CharacterContent(const Edit& edit = {})
    {
        const std::filesystem::path sample = DF_CONTENT_DIR "/data/SharedDB";
        for (const char* part : {"Skeletons", "Skins", "Skin_Items", "ObligatoryIndices.txt"}) {
            std::filesystem::copy(sample / part, m_dir.path() / part, std::filesystem::copy_options::recursive);
        }
        if (edit) {
            edit(m_dir.path());
        }
        const O_FileDirectoryChange root(m_dir.path().string().c_str());
        m_skeletons = std::make_unique<X_SharedDBSkeletonContainer>("Skeletons");
        m_skinItems = std::make_unique<X_SharedDBSkinItemContainer>("Skin_Items");
        m_skins =
            std::make_unique<X_SharedDBSkinContainer>("Skins", *m_skeletons, *m_skinItems, "ObligatoryIndices.txt");
    }

    const std::filesystem::path& root() const { return m_dir.path(); }
    const X_SharedDBSkeletonContainer* skeletons() const { return m_skeletons.get(); }
    const X_SharedDBSkinItemContainer* skinItems() const { return m_skinItems.get(); }
    const X_SharedDBSkinContainer* skins() const { return m_skins.get(); }
    int skinIndex(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(m_skins->findIndex(name, index)) << name;
        return index;
    }
    int skinItemIndex(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(m_skinItems->findIndex(name, index)) << name;
        return index;
    }

private:
    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBSkeletonContainer> m_skeletons;
    std::unique_ptr<X_SharedDBSkinItemContainer> m_skinItems;
    std::unique_ptr<X_SharedDBSkinContainer> m_skins;
};

// Replaces the first occurrence of what in the file.
inline void replaceInFile(const std::filesystem::path& file, const std::string& what, const std::string& with)
{
    std::string text;
    {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what << " in " << file;
    text.replace(at, what.size(), with);
    std::ofstream(file) << text;
}

// The exception a call throws, with its text; null type when it throws nothing.
struct Outcome
{
    std::type_index type = typeid(void);
    std::string text;
};
inline Outcome outcomeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (O_Exception* error) {
        return {typeid(*error), error->getErrorMessage()};
    }
    return {};
}

// Both edits, in order.
inline CharacterContent::Edit bothEdits(CharacterContent::Edit first, CharacterContent::Edit second)
{
    return [=](const std::filesystem::path& root) {
        first(root);
        second(root);
    };
}

} // namespace charactertest
