#pragma once

// Helpers of the level-database tests: named level files built in code, captured verbose output and the
// exception a reader throws.

#include "tests/support/ScratchDir.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace leveltest {

// The file that write produces, saved under name in a scratch folder and loaded back, so that error texts
// carry the name.
class NamedFile
{
public:
    NamedFile(const char* name, const std::function<void(O_MemoryFile&)>& write)
    {
        O_MemoryFile out;
        write(out);
        const std::string path = m_dir.write(name, "").string(); // makes the parent folders
        EXPECT_EQ(out.save(path.c_str()), 1);
        m_file = std::make_unique<O_MemoryFile>(path.c_str());
        m_bytes.assign(reinterpret_cast<const char*>(out.getData()), out.getSize());
    }

    O_MemoryFile& file() { return *m_file; }
    const std::string& bytes() const { return m_bytes; }

private:
    ScratchDir m_dir;
    std::unique_ptr<O_MemoryFile> m_file;
    std::string m_bytes;
};

inline std::string bytesOf(const O_MemoryFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.getData()), f.getSize());
}

// Everything printed through the verbose output while it lives.
class VerboseCapture
{
public:
    VerboseCapture()
    {
        text().clear();
        m_previous = Sys.setVerboseCallback([](const char* t) { text() += t; });
    }
    ~VerboseCapture() { Sys.setVerboseCallback(m_previous); }
    VerboseCapture(const VerboseCapture&) = delete;
    VerboseCapture& operator=(const VerboseCapture&) = delete;

    const std::string& str() const { return text(); }

private:
    static std::string& text()
    {
        static std::string captured;
        return captured;
    }
    O_System::VerboseCallback m_previous = nullptr;
};

// The text of the E that action throws; a failure of the test when it throws nothing or something else.
template <class E> std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (O_Exception* e) {
        EXPECT_NE(dynamic_cast<E*>(e), nullptr) << "wrong class for: " << e->getErrorMessage();
        return e->getErrorMessage();
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

} // namespace leveltest
