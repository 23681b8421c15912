// Reading levels prints notes (decode-buffer growth, keys a room does not find) that would bury the test
// output; tests that look at them capture them with VerboseCapture (tests/leveldb/LevelTestSupport.h).

#include "O_System.h"

#include <gtest/gtest.h>

namespace {
class QuietVerbose : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_previous = Sys.setVerboseCallback([](const char*) {});
    }
    void TearDown() override { Sys.setVerboseCallback(m_previous); }

private:
    O_System::VerboseCallback m_previous = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_quiet = ::testing::AddGlobalTestEnvironment(new QuietVerbose);
} // namespace
