#pragma once

// Helpers of the level-import tests: level files in the import layout built in code, and the shared sample
// database.

#include "levelimport/X_LevelDBImportLevel.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include "shareddb/X_SharedDB.h"

#include <memory>

namespace importtest {

namespace lw = levelwriter;

// A level description with its collision geometry.
struct ImportDesc
{
    lw::LevelDesc level;
    lw::GeometryDesc geometry;
};

inline ImportDesc sampleImport()
{
    ImportDesc desc;
    desc.level = lw::makeSampleImportLevel(desc.geometry);
    return desc;
}

// The description written in the import layout under name.
inline std::unique_ptr<leveltest::NamedFile> importFile(const char* name, const ImportDesc& desc)
{
    return std::make_unique<leveltest::NamedFile>(
        name, [&desc](O_MemoryFile& f) { lw::writeImportLevel(f, desc.level, desc.geometry); });
}

// The sample shared database of content/, loaded on first use and kept for the test program.
inline X_SharedDB* sampleSharedDB()
{
    static std::unique_ptr<X_SharedDB> db = std::make_unique<X_SharedDB>(DF_CONTENT_DIR "/data/SharedDB");
    return db.get();
}

} // namespace importtest
