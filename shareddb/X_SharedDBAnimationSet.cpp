/*
 * Turns one script block into numbered animations and a map that redirects further numbers to
 * them. parse() pairs "animation" blocks with the "properties" block behind them, then collects
 * the reverts and checks them together at the end, because a revert may lead to one that is listed
 * later. A lookup follows the redirects first and then maps the final number to a position in the
 * vector. merge() fills the gaps of one set from another with clones, so messages and movement are
 * shared and not read again.
 */
#include "shareddb/X_SharedDBAnimationSet.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_Compat.h"
#include "O_Script.h"
#include "O_String.h"

#include <memory>
#include <set>

namespace {
constexpr unsigned kAnimationSetFileNameBuffer = 256;
}

X_SharedDBAnimationMovement::X_SharedDBAnimationMovement(O_Script& script)
{
    // Each key writes three floats starting at x, which relies on x, y and z lying next to each
    // other. A key that is left out takes the default "(0,0,0)".
    const O_Script::Variables table[] = {
        {"EndPosition", &m_endPosition.x, "(0,0,0)", O_Script::t_float3},
        {"MiddlePosition1", &m_middlePosition1.x, "(0,0,0)", O_Script::t_float3},
        {"MiddlePosition2", &m_middlePosition2.x, "(0,0,0)", O_Script::t_float3},
        {"Rotation", &m_rotation.x, "(0,0,0)", O_Script::t_float3},
        {},
    };
    script.parse(table, "movement", 0, true);
    O_ScriptLock movement(script, "movement");
    // The defaults hide whether a key was written, so the keys are counted inside the locked
    // block. One middle position alone leaves this false.
    m_hasMiddlePositions = script.countLvalues("MiddlePosition1") == 1 && script.countLvalues("MiddlePosition2") == 1;
}

X_SharedDBAnimationMessages::X_SharedDBAnimationMessages(O_Script& script)
{
    unsigned frame = 0;
    const auto text = std::make_unique<char[]>(kSharedDBMessageLineLimit + 1);
    const O_Script::Variables table[] = {
        {"Frame", &frame, nullptr, O_Script::t_unsigned},
        {"String", text.get(), nullptr, O_Script::t_string, kSharedDBMessageLineLimit + 1},
        {},
    };
    const int count = script.count("message");
    m_frames.reserve(static_cast<std::size_t>(count));
    m_texts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Every round overwrites the same two locals, so their values are copied out before the
        // next one. Both vectors grow together, which keeps frame and text under one index.
        script.parse(table, "message", i, true);
        m_frames.push_back(static_cast<int>(frame));
        m_texts.emplace_back(text.get());
    }
}

X_SharedDBAnimation::X_SharedDBAnimation(O_Script& script, int index) : m_index(index)
{
    const O_Script::Blocks blocks[] = {
        {"movement", 0, 1},
        {"message", 0, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);
    // Without the block the movement stays null, whereas the messages object is made in any case
    // and may hold no entries.
    if (script.count("movement") > 0) {
        m_movement = std::make_shared<const X_SharedDBAnimationMovement>(script);
    }
    m_messages = std::make_shared<const X_SharedDBAnimationMessages>(script);
}

std::unique_ptr<X_SharedDBAnimation> X_SharedDBAnimation::clone() const
{
    // std::make_unique cannot reach the private default constructor, so the object is created with
    // new.
    std::unique_ptr<X_SharedDBAnimation> copy(new X_SharedDBAnimation());
    copy->m_index = m_index;
    copy->m_messages = m_messages;
    copy->m_movement = m_movement;
    return copy;
}

X_SharedDBAnimationSet::X_SharedDBAnimationSet(O_Script* script)
{
    // A null script leaves the set empty; merge() can still fill it.
    if (script) {
        parse(*script);
    }
}

X_SharedDBAnimationSet::~X_SharedDBAnimationSet() = default;

void X_SharedDBAnimationSet::parse(O_Script& script)
{
    const O_Script::Blocks blocks[] = {
        {"geometry", 0, 1},
        {"animation", 0, O_Script::kAny},
        {"properties", 0, O_Script::kAny},
        {"revert", 0, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, false);

    unsigned index = 0;
    char fileName[kAnimationSetFileNameBuffer] = {};
    const O_Script::Variables animationTable[] = {
        {"index", &index, nullptr, O_Script::t_unsigned},
        {"Filename", fileName, nullptr, O_Script::t_string, kAnimationSetFileNameBuffer},
        {},
    };
    const int blockCount = script.count();
    const int animationCount = script.count("animation");
    for (int a = 0; a < animationCount; ++a) {
        // Only an "animation" block followed directly by "properties" has an entry here.
        const int properties = script.getBlockIndex("animation", a) + 1;
        // The bound is tested first, as an "animation" in last place has no successor. With the
        // blocks geometry, animation, properties, animation, the first animation (1) finds
        // properties at 2, while the second (3) gives 4, equal to the block count, and is skipped.
        if (properties >= blockCount || _stricmp(script.getBlockName(properties), "properties") != 0) {
            continue;
        }
        script.parse(animationTable, "animation", a, true);
        // Locked only after the "animation" block has been parsed, because that block is a sibling
        // of "properties" and not inside it.
        O_ScriptLock lock(script, properties);
        m_animations.push_back(std::make_unique<X_SharedDBAnimation>(script, static_cast<int>(index)));
        // If a number occurs twice, both animations stay in the vector, but lookups by number
        // reach only the later one.
        m_animationIndexMap[static_cast<int>(index)] = static_cast<int>(m_animations.size()) - 1;
    }

    unsigned from = 0;
    unsigned to = 0;
    const O_Script::Variables revertTable[] = {
        {"from", &from, nullptr, O_Script::t_unsigned},
        {"to", &to, nullptr, O_Script::t_unsigned},
        {},
    };
    const int revertCount = script.count("revert");
    for (int r = 0; r < revertCount; ++r) {
        script.parse(revertTable, "revert", r, true);
        const int f = static_cast<int>(from);
        const int t = static_cast<int>(to);
        int position = 0;
        // Has to precede the animation test: findAnimation() follows reverts, so a repeated "from"
        // could resolve to its target and be reported as an animation. Once this test has passed,
        // the number resolves to itself.
        if (m_revertMap.count(f) != 0) {
            O_Exception::raise<X_SharedDBException_FromAlreadyRevert>(
                "X_SharedDB: from = %d; to = %d, FROM is already defined as a revert\n%s\n", f, t,
                o_printable(script.staticNesting()).c_str());
        }
        if (findAnimation(position, f)) {
            O_Exception::raise<X_SharedDBException_FromAlreadyAnimation>(
                "X_SharedDB: from = %d; to = %d, FROM is already defined as an animation\n%s\n", f, t,
                o_printable(script.staticNesting()).c_str());
        }
        m_revertMap[f] = t;
    }
    checkReverts(script);
}

void X_SharedDBAnimationSet::checkReverts(O_Script& script) const
{
    for (const auto& [from, to] : m_revertMap) {
        // Seeded with the start so that a return to it counts as a loop. For 1->2 and 2->1 the
        // walk from 1 inserts 2, then fails to insert 1 and raises. A revert to itself fails on
        // the first step.
        std::set<int> chain{from};
        for (auto it = m_revertMap.find(from); it != m_revertMap.end(); it = m_revertMap.find(it->second)) {
            if (!chain.insert(it->second).second) {
                O_Exception::raise<X_SharedDBException_InfiniteLoopInRevertMap>(
                    "X_SharedDB: Infinite Loop in revert blocks (check from = %d; to = %d)\n%s\n", from, to,
                    o_printable(script.staticNesting()).c_str());
            }
        }
        // Safe to resolve only after the loop test, since a looping chain has no final number.
        if (m_animationIndexMap.count(resolveRevert(from)) == 0) {
            O_Exception::raise<X_SharedDBException_InvalidRevertTo>(
                "X_SharedDB: from = %d; to = %d, TO is not leading to animation\n or another revert block in "
                "block\n%s\n",
                from, to, o_printable(script.staticNesting()).c_str());
        }
    }
}

int X_SharedDBAnimationSet::resolveRevert(int number) const
{
    // A chain visits each revert at most once (checked at load); the bound only keeps a broken map finite.
    for (std::size_t steps = 0; steps < m_revertMap.size(); ++steps) {
        // With 1->2 and 2->3, number 1 becomes 2 and then 3 within the two steps allowed. A number
        // without a revert ends the walk at once.
        const auto it = m_revertMap.find(number);
        if (it == m_revertMap.end()) {
            break;
        }
        number = it->second;
    }
    return number;
}

bool X_SharedDBAnimationSet::findAnimation(int& position, int number) const
{
    const auto it = m_animationIndexMap.find(resolveRevert(number));
    if (it == m_animationIndexMap.end()) {
        return false;
    }
    position = it->second;
    return true;
}

void X_SharedDBAnimationSet::merge(const X_SharedDBAnimationSet& other)
{
    int position = 0;
    for (const auto& animation : other.m_animations) {
        // The lookup uses this set's own reverts too: if 4 is redirected to 2 here, the other
        // set's animation 4 is not taken over.
        if (!findAnimation(position, animation->getIndex())) {
            m_animations.push_back(animation->clone());
            m_animationIndexMap[animation->getIndex()] = static_cast<int>(m_animations.size()) - 1;
        }
    }
    // A revert this set lacks is taken over as a revert only: with every animation of the other set already
    // merged, "to" leads to an animation here too, and "from" stays a pure revert, so findAnimation reaches
    // the animation the revert names (a clone stored under "from" could never be reached).
    for (const auto& [from, to] : other.m_revertMap) {
        if (!findAnimation(position, from)) {
            m_revertMap[from] = to;
        }
    }
}
