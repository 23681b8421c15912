#pragma once

// A private folder for fuzzers whose reader takes a file name: made once per process, removed at exit, and
// each input written into it under the name the reader expects.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class FuzzScratch
{
public:
    static const std::string& folder()
    {
        static const FuzzScratch scratch;
        return scratch.m_folder;
    }

    // The input as <folder>/<name>; aborts when it cannot be written, since every later run would be wasted.
    static std::string write(const char* name, const std::uint8_t* data, std::size_t size)
    {
        const std::string path = folder() + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
            std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
            std::abort();
        }
        return path;
    }

private:
    FuzzScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "duskfall-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        m_folder = pattern;
    }
    ~FuzzScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string m_folder;
};
