/*
 * Runs one colour animation on countdowns: either a fade that ends on its target, or a flash that
 * rises from transparent, holds and falls back. Both set up the same fields, and the time before
 * the fade-out decides which branch step takes. A step lowers the countdowns and computes the
 * current colour afresh from start and target, so colour rounding does not build up. The times,
 * colours and active flag are saved, but not the last step count.
 */
#include "hud/Duskfall_HUDFadeUpdate.h"

#include "hud/Duskfall_HUDModeException.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <limits>

namespace {
constexpr float kSmallestNormalFloat = 1.1754944e-38f;
constexpr float kNeverFadesOut = std::numeric_limits<float>::max();
// A channel lies in 0 to 255; a blend of two may round a little past the top, which drawing clamps.
constexpr X_SavedRange kChannelRange{0.0f, 256.0f};

// Blends alpha like the other channels. Callers pass weights that add up to 1, which keeps the
// result between the two colours.
G_FColor mixFadeColors(const G_FColor& a, float weightA, const G_FColor& b, float weightB)
{
    return {a.r * weightA + b.r * weightB, a.g * weightA + b.g * weightB, a.b * weightA + b.b * weightB,
            a.a * weightA + b.a * weightB};
}
} // namespace

// Red is the top byte and alpha the lowest: 0xFF800040 gives 255, 128, 0, 64.
G_FColor Duskfall_HUDFadeUpdate::colorFromWord(unsigned word)
{
    return {static_cast<float>((word >> 24) & 0xffu), static_cast<float>((word >> 16) & 0xffu),
            static_cast<float>((word >> 8) & 0xffu), static_cast<float>(word & 0xffu)};
}

void Duskfall_HUDFadeUpdate::fade(unsigned fromColor, unsigned toColor, float time)
{
    m_fadeInTime = m_fadeInLeft = m_totalLeft = time;
    m_beforeFadeOut = kNeverFadesOut;
    m_start = colorFromWord(fromColor);
    m_target = m_current = colorFromWord(toColor);
    m_active = true;
    m_lastStep = -1;
    // A step of no time puts a fade with a time above 0 on its start colour, as the start's weight
    // is then time / time = 1. A time of 0 lands on the target at once.
    step(X_TimeUpdate());
}

void Duskfall_HUDFadeUpdate::flash(unsigned color, float fadeIn, float hold, float fadeOut, const X_TimeUpdate& lag)
{
    m_target = colorFromWord(color);
    m_start = m_target;
    // Start and target differ in alpha alone, so the flash changes its opacity and keeps its hue
    // while it blends.
    m_start.a = 0.0f;
    m_fadeInTime = m_fadeInLeft = fadeIn;
    // For 0.5 in, 1 hold and 2 out, the fade-out waits 1.5 and the whole flash lasts 3.5.
    m_beforeFadeOut = fadeIn + hold;
    m_fadeOutTime = m_fadeOutLeft = fadeOut;
    m_totalLeft = fadeIn + hold + fadeOut;
    m_current = m_start;
    m_active = true;
    m_lastStep = -1;
    step(lag);
}

void Duskfall_HUDFadeUpdate::step(const X_TimeUpdate& timeUpdate)
{
    // An update with the step count already handled is ignored, so passing it twice does not run
    // the animation twice as fast.
    if (timeUpdate.getStepCount() == m_lastStep) {
        return;
    }
    m_lastStep = timeUpdate.getStepCount();
    const float dt = timeUpdate.getDelta();
    m_totalLeft -= dt;
    // Written as a negated comparison so that a total that is no number also ends here, on the
    // exact target, instead of counting on.
    if (!(m_totalLeft > kSmallestNormalFloat)) {
        m_current = m_target;
        return;
    }
    m_beforeFadeOut -= dt;
    if (m_beforeFadeOut > 0.0f) {
        m_fadeInLeft -= dt;
        if (m_fadeInLeft > 0.0f) {
            // The division is reached only with time left, so a fade-in time of 0 goes straight to
            // the target. A fade of 2 after 0.5 has left = 0.75: a quarter target, three quarters
            // start.
            const float left = m_fadeInLeft / m_fadeInTime;
            m_current = mixFadeColors(m_target, 1.0f - left, m_start, left);
        } else {
            m_current = m_target;
        }
        return;
    }
    m_fadeOutLeft -= dt;
    if (m_fadeOutLeft > 0.0f) {
        const float left = m_fadeOutLeft / m_fadeOutTime;
        m_current = mixFadeColors(m_target, left, m_start, 1.0f - left);
    } else {
        m_current = m_start;
    }
}

// The order of the values has to match load, and their total size the smallest chunk size that the
// fade layer bounds its flash count with.
void Duskfall_HUDFadeUpdate::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    file << m_active;
    file << m_fadeInTime << m_fadeInLeft << m_fadeOutTime << m_fadeOutLeft << m_totalLeft << m_beforeFadeOut;
    for (const G_FColor* c : {&m_start, &m_target, &m_current}) {
        file << c->r << c->g << c->b << c->a;
    }
    file.closeChunk();
}

void Duskfall_HUDFadeUpdate::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kVersion).open<Duskfall_HUDModeException_Version>(file, kChunk, "HUD fade chunk");
    try {
        // The times come from the messages unchecked, and a countdown runs on past 0 while its blend stays active.
        X_SavedValues<Duskfall_HUDModeException_Version> values(file, "HUD fade chunk");
        // Everything is read into a local object and assigned only after the checks, so a chunk
        // that fails leaves this one unchanged.
        Duskfall_HUDFadeUpdate read;
        read.m_active = values.readFlag("active flag");
        values.read(read.m_fadeInTime, "fade-in time");
        // Positions are noted before the reads, so the error below can name the byte of the value
        // at fault.
        const unsigned fadeInLeftAt = file.getPosition();
        values.read(read.m_fadeInLeft, "fade-in time left");
        values.read(read.m_fadeOutTime, "fade-out time");
        const unsigned fadeOutLeftAt = file.getPosition();
        values.read(read.m_fadeOutLeft, "fade-out time left");
        values.read(read.m_totalLeft, "time left");
        // A fade never fades out: it waits the largest float, which no step takes away.
        const unsigned beforeFadeOutAt = file.getPosition();
        file >> read.m_beforeFadeOut;
        if (read.m_beforeFadeOut != kNeverFadesOut) {
            values.check(beforeFadeOutAt, read.m_beforeFadeOut, "time before the fade-out");
        }
        for (G_FColor* c : {&read.m_start, &read.m_target, &read.m_current}) {
            for (float* channel : {&c->r, &c->g, &c->b, &c->a}) {
                values.read(*channel, "colour channel", kChannelRange);
            }
        }
        // The times left are divided by their fade times: a left beyond its time would blend past the colours.
        if (read.m_fadeInLeft > read.m_fadeInTime || read.m_fadeOutLeft > read.m_fadeOutTime) {
            const bool fadeIn = read.m_fadeInLeft > read.m_fadeInTime;
            O_Exception::raise<Duskfall_HUDModeException_Version>(
                "%s: HUD fade chunk at byte %u holds a time that is no number or a time left beyond its fade time",
                file.getFilename(), fadeIn ? fadeInLeftAt : fadeOutLeftAt);
        }
        file.skipChunk();
        *this = read;
        // Forgetting the last step count keeps the first update after loading from being taken for
        // one already handled.
        m_lastStep = -1;
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<Duskfall_HUDModeException_Version>(
            *e, "%s: HUD fade chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}
