#include "plugin/Corrections.h"

namespace parvelin
{
const char* sourceKindName (SourceKind kind)
{
    switch (kind)
    {
        case SourceKind::rew: return "rew";
        case SourceKind::ulvaCurrent: return "ulva-current";
        case SourceKind::ulvaNamed: return "ulva-named";
        case SourceKind::none: break;
    }

    return "none";
}

Corrections::Corrections (Bus& b) : bus (b) {}

ChannelSlot Corrections::slot (int channel) const
{
    const juce::ScopedLock sl (lock);
    return slotArray[(size_t) juce::jlimit (0, maxChannels - 1, channel)];
}

ChannelSlots Corrections::slots() const
{
    const juce::ScopedLock sl (lock);
    return slotArray;
}

juce::StringArray Corrections::messages() const
{
    const juce::ScopedLock sl (lock);
    return messageList;
}

double Corrections::sampleRate() const
{
    const juce::ScopedLock sl (lock);
    return rate;
}

int Corrections::loadedChannelCount() const
{
    const juce::ScopedLock sl (lock);
    int count = 0;

    for (int ch = 0; ch < bus.numActiveChannels(); ++ch)
        if (slotArray[(size_t) ch].isLoaded())
            ++count;

    return count;
}

void Corrections::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    rate = newSampleRate;
    bus.compile (slotArray, rate);
}

void Corrections::recompile()
{
    const juce::ScopedLock sl (lock);
    bus.compile (slotArray, rate);
}

void Corrections::changed (bool recompileFirst)
{
    if (recompileFirst)
        bus.compile (slotArray, rate);

    bus.correctionsChanged();
}

void Corrections::checkSourceFiles()
{
    const juce::ScopedLock sl (lock);
    juce::StringArray reloadedCorrections;
    bool reloaded = false, anyChange = false;

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        auto& s = slotArray[(size_t) ch];
        const auto file = s.file; // a reload replaces the slot

        if (file == juce::File())
            continue;

        if (! file.exists())
        {
            // The slot keeps playing what it has; say so once.
            if (! s.missing)
            {
                s.missing = true;
                anyChange = true;
            }

            continue;
        }

        if (! s.missing && file.getLastModificationTime() == s.modTime)
            continue;

        if (s.isCorrectionFile())
        {
            // One read of a correction file updates every channel that plays from it.
            if (reloadedCorrections.contains (file.getFullPathName()))
                continue;

            reloadedCorrections.add (file.getFullPathName());
            reloaded = refreshCorrection (file) || reloaded;
        }
        else
        {
            reloaded = loadIntoSlot (file, ch, false) || reloaded;
        }

        anyChange = true;
    }

    // Impulse responses are followed the same way, each channel on its own (it may play any channel of its file).
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        auto& s = slotArray[(size_t) ch];

        if (s.impulse == nullptr || s.impulse->file == juce::File())
            continue;

        if (! s.impulse->file.exists())
        {
            anyChange = anyChange || ! s.impulseMissing;
            s.impulseMissing = true;
            continue;
        }

        if (! s.impulseMissing && s.impulse->file.getLastModificationTime() == s.impulseModTime)
            continue;

        reloaded = refreshImpulse (ch) || reloaded;
        anyChange = true;
    }

    if (anyChange)
        changed (reloaded);
}
} // namespace parvelin
