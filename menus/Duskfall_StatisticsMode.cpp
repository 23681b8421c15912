/*
 * Fills two groups of text objects that the overlay owns: game lines, rewritten by update while
 * they are visible, and a profile table, rewritten by updateProfileDisplay. init runs load, which
 * takes the positions from the script, registers the object under its message name and creates the
 * texts; deinit undoes this, also after a load that failed halfway. The message handlers switch
 * the texts or set m_resetProfile, the flag through which deactivate and the reset message ask
 * updateProfileDisplay to restart the counters.
 */
#include "menus/Duskfall_StatisticsMode.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_GameInfo.h"

#include "O_Compat.h"
#include "O_File.h"
#include "O_Profile.h"
#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Text.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

X_REGISTER_MESSAGE_RECEIVER(Duskfall_StatisticsMode, Duskfall_StatisticsModeMessage_EnableGameInformation,
                            &Duskfall_StatisticsMode::onEnableGameInformation, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_StatisticsMode, Duskfall_StatisticsModeMessage_EnableProfileInformation,
                            &Duskfall_StatisticsMode::onEnableProfileInformation, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_StatisticsMode, Duskfall_StatisticsModeMessage_ResetProfileInformation,
                            &Duskfall_StatisticsMode::onResetProfileInformation, nullptr);

namespace {
constexpr const char* kGameStatisticsObjectName = "Duskfall_StatisticsMode";
constexpr const char* kStatisticsFolder = "statistics";
constexpr const char* kStatisticsFile = "statistics.txt";
// One of the 50 texts is kept back, so at most 49 sections are printed and the unclassified rest
// still has a line.
constexpr int kShownProfileSections = Duskfall_StatisticsMode::kProfileTexts - 1;
constexpr unsigned kGameStatisticsPositionKeys =
    Duskfall_StatisticsMode::kGameTexts + 1; // the game texts, then the table

using GameText = Duskfall_StatisticsMode::GameText;

// Returns null for a missing text as well as a hidden one, so callers need a single test and
// format nothing for a hidden line.
P_Text* shownGameText(P_Text* text)
{
    return text && text->isVisible() ? text : nullptr;
}

// Prints the components, then the length: "vel" with (3,4,0) gives vel(3.00,4.00,0.00)=5.00.
void printVelocity(P_Text* text, const char* label, const M_Vector3Template<float>& v)
{
    text->printf("%s(%4.2f,%4.2f,%4.2f)=%4.2f", label, v.x, v.y, v.z, v.length());
}

// The sums over the shown sections, for the lines after them.
struct ProfileSums
{
    float share = 0.0f;
    float milliseconds = 0.0f;
    long long allocations = 0;
    long long releases = 0;
};

// One field of a section's line; a field whose value is 0 is blanks of its width, so the columns stay aligned.
void appendField(std::string& line, bool blank, std::size_t width, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void appendField(std::string& line, bool blank, std::size_t width, const char* format, ...)
{
    // width has to equal the format's own width, or a blank field shifts the columns. Format
    // widths are minimums: 1234 under %3d still takes four characters.
    if (blank) {
        line.append(width, ' ');
        return;
    }
    char field[64];
    std::va_list args;
    va_start(args, format);
    _vsnprintf(field, sizeof field, format, args);
    va_end(args);
    line += field;
}

// The section's line: its name, calls, time and share of the frame, allocations and releases, nested calls
// with their time, texture and material changes; at most kProfileLineLength characters, whatever the name.
std::string profileLine(const O_ProfileRecord& record, float frameTime, ProfileSums& sums)
{
    // The frame time is in seconds and the share in percent: 25 percent of 0.020 s is 0.020 * 25 *
    // 0.01 * 1000 = 5 ms.
    const float milliseconds = frameTime * record.percentage * 0.01f * 1000.0f;
    const auto counter = [](std::string& line, long long value) {
        appendField(line, value == 0, 3, "%3d", static_cast<int>(value));
    };
    std::string line = record.name ? record.name : "";
    // The 20 adds up the format: 4 for the calls, a space, 6 and "ms", a space, 5 and the percent
    // sign.
    appendField(line, record.callCount == 0, 20, "%4i %6.2fms %5.1f%%", record.callCount, double(milliseconds),
                double(record.percentage));
    line += ' ';
    counter(line, record.allocationCount);
    counter(line, record.releaseCount);
    line += " / ";
    appendField(line, record.nestedCallCount == 0, 12, "%3i%7.2fms", record.nestedCallCount,
                double(record.nestedTime * 1000.0f));
    counter(line, record.textureChanges);
    counter(line, record.materialChanges);
    if (line.size() > Duskfall_StatisticsMode::kProfileLineLength) {
        line.resize(Duskfall_StatisticsMode::kProfileLineLength);
    }
    // Only printed records reach these sums, so sections the table has no room for end up in the
    // unclassified rest.
    sums.share += record.percentage;
    sums.milliseconds += milliseconds;
    sums.allocations += record.allocationCount;
    sums.releases += record.releaseCount;
    return line;
}
} // namespace

Duskfall_StatisticsMode::Duskfall_StatisticsMode(X_VideoInterface* renderer, X_AudioImplementation* audio,
                                                 HINSTANCE instance, HWND window, Duskfall_GameInfo* gameInfo)
{
    // If init throws, the destructor does not run for this object, so init's own cleanup has to
    // give the object ID back.
    init(renderer, audio, instance, window, gameInfo);
}

Duskfall_StatisticsMode::~Duskfall_StatisticsMode()
{
    deinit();
}

void Duskfall_StatisticsMode::init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                   HWND window, Duskfall_GameInfo* gameInfo)
{
    deinit();
    // Set before load, because deinit frees the texts and the object ID only while this is true.
    m_loaded = true;
    m_gameInfo = gameInfo;
    try {
        load(renderer, audio, instance, window);
    } catch (O_Exception*) {
        deinit();
        throw;
    }
}

void Duskfall_StatisticsMode::load(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                   HWND window)
{
    // Must precede the script, whose name has no folder and is looked up in the current directory.
    const O_FileDirectoryChange folder(kStatisticsFolder);
    O_Script script(kStatisticsFile);
    initialize(script, renderer, audio, instance, window);

    auto& pool = X_ObjectIDImplementation<Duskfall_StatisticsMode>::instance();
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), kGameStatisticsObjectName);

    // An empty entry ends this list, and the variables table below ends the same way.
    static const O_Script::Blocks blocks[] = {{"general", 1, 1}, {"duskfall", 1, 1}, {}};
    script.blockCheck(blocks, true);
    // Rows 0 to 6 are indexed by GameText and row 7 is the table, so the order of the keys below
    // is free as long as each points at its own row.
    float positions[kGameStatisticsPositionKeys][3] = {};
    const char* origin = "(0,0,0)";
    const O_Script::Variables variables[] = {
        {"TimeMultiplierPosition", positions[int(GameText::TimeScale)], origin, O_Script::t_float3},
        {"PlayerNamePosition", positions[int(GameText::PlayerName)], origin, O_Script::t_float3},
        {"PlayerHealthPosition", positions[int(GameText::Health)], origin, O_Script::t_float3},
        {"PlayerSkinIndexPosition", positions[int(GameText::Skin)], origin, O_Script::t_float3},
        {"PlayerVelocityPosition", positions[int(GameText::Velocity)], origin, O_Script::t_float3},
        {"PlayerGravityVelocityPosition", positions[int(GameText::GravityVelocity)], origin, O_Script::t_float3},
        {"PlayerAnimationVelocityPosition", positions[int(GameText::AnimationVelocity)], origin, O_Script::t_float3},
        {"ProfilePosition", positions[kGameTexts], origin, O_Script::t_float3},
        {},
    };
    script.parse(variables, "duskfall", 0, true);

    // Nothing hides the new texts: like every new engine text they show until a DFSM_ switch says otherwise.
    for (int i = 0; i < kGameTexts; ++i) {
        m_gameTexts[static_cast<std::size_t>(i)] =
            makeText(positions[i][0], positions[i][1], P_BitmapInterface::REFERENCE_BOTTOM_LEFT);
    }
    const float* table = positions[kGameTexts];
    for (int i = 0; i < kProfileTexts; ++i) {
        auto& text = m_profileTexts[static_cast<std::size_t>(i)];
        text = makeText(table[0], table[1] + kProfileLineSpacing * float(i), P_BitmapInterface::REFERENCE_BOTTOM_RIGHT);
        text->setColor(i % 2 == 0 ? G_FColor(255.0f, 255.0f, 255.0f, 255.0f) : G_FColor(96.0f, 208.0f, 208.0f, 255.0f));
    }
}

void Duskfall_StatisticsMode::deinit()
{
    if (m_loaded) {
        m_gameTexts = {};
        m_profileTexts = {};
        // Not valid when load threw before allocateID; there is no ID to free then.
        if (m_objectID.isValid()) {
            X_ObjectIDImplementation<Duskfall_StatisticsMode>::instance().freeID(m_objectID);
        }
        m_objectID.invalidate();
        m_gameInfo = nullptr;
        m_resetProfile = false;
        m_loaded = false;
    }
    deinitialize();
}

void Duskfall_StatisticsMode::deactivate()
{
    X_StatisticsMode::deactivate();
    // Only a request: updateProfileDisplay prints the counters once more before it restarts them.
    m_resetProfile = true;
}

void Duskfall_StatisticsMode::update(float frameTime)
{
    X_StatisticsMode::update(frameTime);
    writeGameTexts();
}

void Duskfall_StatisticsMode::writeGameTexts()
{
    if (!m_loaded || !m_gameInfo) {
        return;
    }
    const auto shown = [this](GameText which) { return shownGameText(getGameText(which)); };
    // Written before the player is looked up, because the time scale does not depend on one.
    if (P_Text* text = shown(GameText::TimeScale)) {
        text->printf("Time %4.2fx", m_gameInfo->getGameTimeScale());
    }
    const Duskfall_GameInfo::PlayerInfo* player = m_gameInfo->getPlayerInfo();
    if (!player) {
        // Indexed by GameText, so the order here must follow the enum. Entry 0 is null and the
        // loop starts at 1, as the time scale is already written.
        static constexpr const char* kWithoutPlayer[kGameTexts] = {
            nullptr, "Player --", "Health --", "Skin --", "Vel --", "Gravity Vel --", "Animation Vel --",
        };
        for (int i = 1; i < kGameTexts; ++i) {
            if (P_Text* text = shown(GameText(i))) {
                text->print(kWithoutPlayer[i]);
            }
        }
        return;
    }
    if (P_Text* text = shown(GameText::PlayerName)) {
        text->printf("Player \"%s\"", player->getName().c_str());
    }
    if (P_Text* text = shown(GameText::Health)) {
        text->printf("Health %2.2f", player->getHealth());
    }
    if (P_Text* text = shown(GameText::Skin)) {
        text->printf("Skin %d", player->getSkinIndex());
    }
    if (P_Text* text = shown(GameText::Velocity)) {
        printVelocity(text, "vel", player->getVelocity());
    }
    if (P_Text* text = shown(GameText::GravityVelocity)) {
        printVelocity(text, "Grav.vel", player->getGravityVelocity());
    }
    if (P_Text* text = shown(GameText::AnimationVelocity)) {
        printVelocity(text, "Anim.vel", player->getAnimationVelocity());
    }
}

void Duskfall_StatisticsMode::render()
{
    // Handed over before the base renders, so it has this frame's planes and field of view.
    if (m_gameInfo) {
        setPlaneInfo(m_gameInfo->getCameraFrontPlane(), m_gameInfo->getCameraBackPlane(), m_gameInfo->getCameraFOV());
    }
    X_StatisticsMode::render();
}

void Duskfall_StatisticsMode::updateProfileDisplay()
{
    if (!m_loaded) {
        return;
    }
    // Emptied first, since a table shorter than the last one would otherwise leave old sections
    // below it.
    for (const auto& text : m_profileTexts) {
        text->print("");
    }
    std::vector<const O_ProfileRecord*> records;
    // Collects until request returns null, because the sort needs the complete list. Only pointers
    // are kept, so the records must stay valid until their lines are printed.
    while (const O_ProfileRecord* record = O_Profile::request()) {
        records.push_back(record);
    }
    // Case is ignored and a null name counts as empty, thus sorting first. Sections with equal
    // names keep the order in which request gave them.
    std::stable_sort(records.begin(), records.end(), [](const O_ProfileRecord* a, const O_ProfileRecord* b) {
        return _stricmp(a->name ? a->name : "", b->name ? b->name : "") < 0;
    });

    const float frameTime = O_Profile::getLastFrameTime();
    const float frameMilliseconds = frameTime * 1000.0f;
    ProfileSums sums;
    int next = 0;
    for (const O_ProfileRecord* record : records) {
        // The cut comes after the sort, so beyond 49 sections the last names in the order are left
        // out, whatever time they took.
        if (next == kShownProfileSections) {
            break;
        }
        m_profileTexts[static_cast<std::size_t>(next++)]->print(profileLine(*record, frameTime, sums).c_str());
    }
    // With a frame of 20 ms and shown sections of 5 ms (25%) and 10 ms (50%), this line reads
    // 5.00ms and 25.0%. The trailing blanks stand for the columns without a value, which keeps the
    // right-anchored line in step with the others.
    if (next < kProfileTexts) {
        m_profileTexts[static_cast<std::size_t>(next++)]->printf(
            "%s     %6.2fms %5.1f%%                            ", "Unclassified",
            double(frameMilliseconds - sums.milliseconds), double(100.0f - sums.share));
    }
    // With 48 sections the total takes the last text, index 49; with 49 or more the unclassified
    // line is already there and no total is printed. The time is the whole frame's, the counts are
    // those of the printed sections.
    if (next < kProfileTexts) {
        m_profileTexts[static_cast<std::size_t>(next++)]->printf(
            "%s     %6.2fms        %3d%3d                     ", "Total", double(frameMilliseconds),
            static_cast<int>(sums.allocations), static_cast<int>(sums.releases));
    }
    // Comes last, after the records and the frame time have been read and printed.
    if (m_resetProfile) {
        O_Profile::reset();
        m_resetProfile = false;
    }
}

void Duskfall_StatisticsMode::onEnableGameInformation(
    const Duskfall_StatisticsModeMessage_EnableGameInformation& message)
{
    for (const auto& text : m_gameTexts) {
        // The texts are null before load has made them and after deinit; a message then changes
        // nothing.
        if (text) {
            text->enable(message.isOn());
        }
    }
}

void Duskfall_StatisticsMode::onEnableProfileInformation(
    const Duskfall_StatisticsModeMessage_EnableProfileInformation& message)
{
    // Hiding the table does not stop updateProfileDisplay, which goes on filling the texts.
    for (const auto& text : m_profileTexts) {
        if (text) {
            text->enable(message.isOn());
        }
    }
}

void Duskfall_StatisticsMode::onResetProfileInformation(const Duskfall_StatisticsModeMessage_ResetProfileInformation&)
{
    // Shares the flag with deactivate, so several requests before the next table make one reset.
    m_resetProfile = true;
}
