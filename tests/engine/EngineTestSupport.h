#pragma once

// Shared by the engine's tests: a fixture that starts every test with the recording driver's default
// configuration and an empty call log, and a helper that catches the engine's exceptions.

#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RecordingConfig::reset();
        RecordingLog::instance().clear();
    }
    void TearDown() override { RecordingConfig::reset(); }

    RecordingLog& log() { return RecordingLog::instance(); }
};

// The text of the E thrown by action; a failure when nothing or something else is thrown.
template <class E> std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (E* e) {
        return e->getErrorMessage();
    } catch (O_Exception* e) {
        ADD_FAILURE() << "another exception: " << e->getErrorMessage();
        return {};
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}
