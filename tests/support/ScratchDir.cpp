/*
 * Makes a uniquely named folder in the system's temporary directory and resolves the relative
 * paths it is given against it.
 */
#include "tests/support/ScratchDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDir::ScratchDir(std::initializer_list<std::string_view> files)
{
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, which afterwards holds
    // the real folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "duskfall-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("ScratchDir: cannot create a temporary folder");
    }
    m_path = pattern;
    for (std::string_view f : files) {
        write(f, "");
    }
}

ScratchDir::~ScratchDir()
{
    // With an error_code, remove_all does not throw on a file-system error, which would end the
    // program if it left the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScratchDir::write(std::string_view relative, std::string_view contents) const
{
    const std::filesystem::path full = m_path / std::filesystem::path(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return full;
}

std::string ScratchDir::read(std::string_view relative) const
{
    std::ifstream in(m_path / std::filesystem::path(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
