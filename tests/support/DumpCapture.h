#pragma once

// Catches what the debug dump printer writes while the capture lives.

#include "messages/X_Dump.h"

#include <string>

class DumpCapture final : public X_VerboseObjectInterface
{
public:
    DumpCapture() { X_Dump::setSink(this); }
    ~DumpCapture() override { X_Dump::setSink(nullptr); }
    DumpCapture(const DumpCapture&) = delete;
    DumpCapture& operator=(const DumpCapture&) = delete;
    void print(const char* text) override { m_text += text; }
    // What was written since the last take, kept.
    const std::string& text() const { return m_text; }
    // What was written since the last take.
    std::string take()
    {
        std::string text;
        text.swap(m_text);
        return text;
    }

private:
    std::string m_text;
};
