/*
 * Gives the tests a working graphic-novel mode on scratch files, with what it sends caught for
 * checking. ModeFixture writes plain pictures and a settings script, then build() makes the pages
 * once and constructs the mode with the receiver's id as the target of its mode switches. From
 * there a test drives it in order: script lines through send() and pickUp(), enter() to activate
 * and fade in, then frame() with hand-made input. Results arrive in NovelTestReceiver::records in
 * the order they were sent, while a SentTrace collects the queue's own trace lines, which also
 * name the sender.
 */
#pragma once

// A graphic novel built in code: its pages (GraphicNovelPageFixture.h), GraphicNovel/GraphicNovel.txt with its
// pictures and fonts, a receiver that records what the pages and the mode send, and the trace of every sent
// message.

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_GraphicNovelButton.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageTemplate.h"
#include "modes/X_AdvSprite.h"
#include "modes/X_SystemMessage.h"
#include "tests/hud/GraphicNovelPageFixture.h"

#include "G_Image.h"
#include "S_Test.h"

#include <map>
#include <string>
#include <vector>

// The quoted argument of NT_Record fills m_text: the "%s" format and the one member listed in
// X_MESSAGE_ARGUMENTS have to stay in step.
class NovelTestMessage_Record final
    : public X_MessageTemplate<NovelTestMessage_Record, X_MessageFamily<X_Message>, "NT_Record", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&NovelTestMessage_Record::m_text)

private:
    std::os m_text;
};

// Stands for the mode switch and for whatever the pages' scripts address, under the name "NovelTestReceiver":
// records the NT_Record texts and the modes it is asked to switch to, in order.
class NovelTestReceiver
{
public:
    NovelTestReceiver();
    ~NovelTestReceiver();
    NovelTestReceiver(const NovelTestReceiver&) = delete;
    NovelTestReceiver& operator=(const NovelTestReceiver&) = delete;

    void onRecord(const NovelTestMessage_Record& message) { records.push_back(message.getText()); }
    void onModeSwitch(const X_SystemMessage_ModeSwitch& message)
    {
        records.push_back("switch " + message.getModeName());
    }

    // build() hands the address of this id to the mode, hence the reference; the receiver must
    // outlive the mode.
    const X_ObjectID& getID() const { return m_id; }
    std::vector<std::string> records;

private:
    X_ObjectID m_id;
};

namespace novel_test {

// Every "sent" line the message queue traces.
class SentTrace final : public X_MessageQueueVerbose
{
public:
    // The sink is registered for exactly this object's lifetime, so the queue is not left with a
    // dead trace, and only messages sent while it lives are collected.
    SentTrace() { X_MessageQueue::setSentTraceSink(this); }
    ~SentTrace() override { X_MessageQueue::clearSentTraceSink(); }
    SentTrace(const SentTrace&) = delete;
    SentTrace& operator=(const SentTrace&) = delete;

    void print(const char* text) override { lines.emplace_back(text); }
    // Counts lines, not occurrences: a line holding the part twice adds one.
    int count(const std::string& part) const
    {
        int found = 0;
        for (const std::string& line : lines) {
            found += line.find(part) != std::string::npos ? 1 : 0;
        }
        return found;
    }

    std::vector<std::string> lines;
};

// The buttons' top-left corners and sizes as GraphicNovel.txt places them; button 4 (Play) keeps its picture's
// size (Width -1).
constexpr float kButtonX[7] = {10, 90, 170, 250, 330, 410, 490};
constexpr float kButtonY = 400.0f;
// Corners lie 80 apart, so buttons 50 wide leave gaps of 30 and no point falls on two of them.
constexpr float kButtonWidth = 50.0f;
constexpr float kButtonHeight = 25.0f;
constexpr int kPictureWidth = 40;
constexpr int kPictureHeight = 20;

// The settings of GraphicNovel.txt by block and key; a key set to "\x7f" is left out.
using NovelSettings = std::map<std::string, std::map<std::string, std::string>>;
constexpr const char* kLeftOut = "\x7f";

// Returned by value so that a test can change or leave out keys before writeNovel(). The tests
// expect several of these values back, such as the 0.5 of ModeFadeInTime and ToolTipDelay, so they
// change together.
inline NovelSettings defaultNovelSettings()
{
    NovelSettings s;
    s["Properties"] = {
        {"DefaultPageName", "Intro"},     {"MouseCursor", "cursor.tga"},    {"MouseCursorAlpha", "cursor.tga"},
        {"MouseDefaultPositionX", "320"}, {"MouseDefaultPositionY", "240"}, {"Background", "background.tga"},
        {"BackgroundWidth", "640"},       {"BackgroundHeight", "480"},      {"ModeFadeInTime", "0.5"},
        {"ModeFadeOutTime", "0.25"},      {"PageFadeOutTime", "1"},         {"PageFadeMeshName", "Fade"},
        {"TakeScreenShot", "1"},          {"ToolTipFont", "font.tga"},      {"ToolTipFontAlpha", ""},
        {"ToolTipPositionX", "10"},       {"ToolTipPositionY", "10"},       {"ToolTipDelay", "0.5"},
        {"PauseText", "Paused"},          {"PausePositionX", "320"},        {"PausePositionY", "240"},
        {"PauseFont", "font.tga"},        {"PauseFontAlpha", "font.tga"},
    };
    const char* indicators[7] = {"IndicatorNextNote",        "IndicatorPreviousNote", "IndicatorNextChapter",
                                 "IndicatorPreviousChapter", "IndicatorPlay",         "IndicatorStop",
                                 "IndicatorExitToGame"};
    for (int i = 0; i < 7; ++i) {
        auto& block = s[indicators[i]];
        // The casts to int matter in Position: std::to_string on a float would write 10.000000,
        // while button 0 is to read (10, 400, 0).
        block = {{"ActiveBitmap", "active.tga"},
                 {"ActiveBitmapAlpha", "active.tga"},
                 {"ActiveWithMouseOnTopBitmap", "top.tga"},
                 {"InactiveBitmap", "inactive.tga"},
                 {"SelectedBitmap", "selected.tga"},
                 {"Position", "(" + std::to_string(int(kButtonX[i])) + ", " + std::to_string(int(kButtonY)) + ", 0)"},
                 {"ToolTip", std::string("tip ") + indicators[i]}};
        // Button 4 gets neither key, so its hit area comes from its 40 by 20 picture.
        if (i != 4) {
            block["Width"] = std::to_string(int(kButtonWidth));
            block["Height"] = std::to_string(int(kButtonHeight));
        }
    }
    return s;
}

inline std::string novelScript(const NovelSettings& settings, const std::string& onSelectActive,
                               const std::string& onSelectInactive)
{
    std::string text = "[OnSelectActive]\n{\n";
    // An empty message leaves the block in place with nothing in it.
    if (!onSelectActive.empty()) {
        text += "    [Message]\n    {\n        String = " + onSelectActive + "\n    }\n";
    }
    text += "}\n[OnSelectInactive]\n{\n";
    if (!onSelectInactive.empty()) {
        text += "    [Message]\n    {\n        String = " + onSelectInactive + "\n    }\n";
    }
    text += "}\n";
    // Blocks and keys come out in the maps' sorted order, not in the order they were listed, so
    // equal settings give the same script.
    for (const auto& [block, keys] : settings) {
        text += "[" + block + "]\n{\n";
        for (const auto& [key, value] : keys) {
            if (value != kLeftOut) {
                text += "    " + key + " = " + value + "\n";
            }
        }
        text += "}\n";
    }
    return text;
}

inline void writeImage(const ScratchDir& dir, const std::string& relative, int width, int height)
{
    G_Image image(width, height);
    // Each pixel is opaque white, so one file can serve both as a picture and as its alpha, as
    // font.tga does.
    for (int i = 0; i < width * height; ++i) {
        unsigned char* p = image.getPixels() + 4 * i;
        p[0] = p[1] = p[2] = p[3] = 255;
    }
    // write() is called for the path it returns; save() then fills the empty file.
    image.save(dir.write(relative, "").string().c_str());
}

// Intro (the default page, a chapter start), One, Two (a chapter start), Three, and Adult (adult content);
// every page's start and end messages record "start <page>" and "end <page>".
inline std::vector<PageFile> novelPages()
{
    std::vector<PageFile> pages;
    const struct
    {
        const char* name;
        bool chapter;
        bool adult;
    } rows[] = {{"Intro", true, false},
                {"One", false, false},
                {"Two", true, false},
                {"Three", false, false},
                {"Adult", false, true}};
    // The order of the rows has to match NovelPage below, because the tests use those values as
    // page indices.
    for (const auto& row : rows) {
        PageFile page;
        page.name = row.name;
        page.file = row.name;
        page.newChapter = row.chapter;
        page.adult = row.adult;
        page.onInit = std::string("NovelTestReceiver->NT_Record( \"start ") + row.name + "\" );";
        page.onExit = std::string("NovelTestReceiver->NT_Record( \"end ") + row.name + "\" );";
        pages.push_back(page);
    }
    return pages;
}

enum NovelPage
{
    kIntro = 0,
    kOne,
    kTwo,
    kThree,
    kAdult,
};

class ModeFixture : public PageFixture
{
protected:
    ModeFixture() { S_Test::useManualMixing(2, 8000); }

    void SetUp() override
    {
        PageFixture::SetUp();
        writeImage(m_dir, "GraphicNovel/cursor.tga", 8, 8);
        writeImage(m_dir, "GraphicNovel/background.tga", 16, 16);
        writeImage(m_dir, "GraphicNovel/font.tga", 128, 128);
        // The four looks share one size, so a button sized by its picture covers the same area
        // whichever of them sets it.
        for (const char* picture : {"active", "top", "inactive", "selected"}) {
            writeImage(m_dir, std::string("GraphicNovel/") + picture + ".tga", kPictureWidth, kPictureHeight);
        }
    }
    void TearDown() override
    {
        // The mode was built on a raw pointer to m_container, so it goes before the base class
        // tears down.
        m_mode.reset();
        PageFixture::TearDown();
    }

    void writeNovel(const NovelSettings& settings = defaultNovelSettings(), const std::string& onSelectActive = {},
                    const std::string& onSelectInactive = {})
    {
        m_dir.write("GraphicNovel/GraphicNovel.txt", novelScript(settings, onSelectActive, onSelectInactive));
    }

    Duskfall_GraphicNovelMode& build()
    {
        // Pages are written only while there is no container; a second build() in the same test
        // puts a new mode over the same pages.
        if (!m_container) {
            writePages(novelPages());
        }
        m_mode = std::make_unique<Duskfall_GraphicNovelMode>(nullptr, &m_audio, nullptr, nullptr, &m_receiver.getID(),
                                                             &m_owner, m_container.get());
        return *m_mode;
    }

    // Sends a script line as the console would.
    static void send(const std::string& line)
    {
        X_Message* message = X_Message::parseText(line.c_str());
        X_MessageQueue::send(message, X_ObjectID());
        // The message from parseText() is released here, and only after send() has used it.
        X_Message::release(message);
    }
    static void pickUp(const char* note)
    {
        send(std::string("Duskfall_GraphicNovelMode->DFGNM_PickUpNote( \"") + note + "\" );");
    }

    // The mode becomes current as the mode switch makes it: activation, then its fade-in.
    void enter()
    {
        // An unread page starts when the fade-in reaches 1, so by the end of this call its start
        // message is already in the records.
        m_mode->onActivated(false);
        m_mode->fadeIn(0.0f);
        m_mode->fadeIn(1.0f);
    }
    void frame(const Duskfall_GraphicNovelMode::Input& input = {}, float seconds = 1.0f / 60.0f)
    {
        m_mode->updateWithInput(seconds, input);
    }

    X_AudioImplementation m_audio{nullptr, nullptr};
    const X_ObjectID m_owner;
    NovelTestReceiver m_receiver;
    // Declared last so that it is destroyed before the audio, the owner id and the receiver, whose
    // addresses it was given.
    std::unique_ptr<Duskfall_GraphicNovelMode> m_mode;
};

} // namespace novel_test
