#include "plugin/Corrections.h"

#include "formats/SourceFile.h"
#include "formats/StateText.h"

namespace parvelin
{
Aim Corrections::aim() const
{
    return current()->aim;
}

std::shared_ptr<const TargetSource> Corrections::readTargetFile (const juce::File& file, juce::String& problem)
{
    const auto source = readSourceFile (file);

    if (source.problem.isEmpty())
        if (auto t = targetOfText (source.text, problem))
        {
            auto withFile = std::make_shared<TargetSource> (*t);
            withFile->file = file;
            return withFile;
        }

    problem = "'" + file.getFileName() + "' " + (source.problem.isNotEmpty() ? source.problem : problem);
    return {};
}

std::shared_ptr<const TargetSource> Corrections::targetOfText (const juce::String& text, juce::String& problem)
{
    std::string why;
    auto curve = TargetCurve::read (state::utf8Of (text), why);

    if (! curve.has_value())
    {
        problem = why.empty() ? juce::String ("is no house curve") : juce::String (why);
        return {};
    }

    auto t = std::make_shared<TargetSource>();
    t->curve = std::move (*curve);
    t->stateText = state::escapeText (text);
    return t;
}

void Corrections::changeAim (const juce::String& stepName, const std::function<void (Aim&)>& change)
{
    const Step step (*this, stepName);
    transact (
        [&] (Value& v)
        {
            change (v.aim);
            v.messages.clear();
        });
}

bool Corrections::loadTarget (const juce::File& file, int channel, bool freshMessages)
{
    if (channel >= maxChannels)
        return false;

    const auto scope = channel < 0 ? juce::String ("every channel") : channelName (channel);
    const Step step (*this, "load of the target '" + file.getFileName() + "' for " + scope);

    return guarded ("Loading the target '" + file.getFileName() + "'",
                    [&]
                    {
                        const auto modTime = file.getLastModificationTime();
                        juce::String problem;
                        auto source = readTargetFile (file, problem);
                        const bool read = source != nullptr;

                        transact (
                            [&] (Value& v)
                            {
                                if (freshMessages)
                                    v.messages.clear();

                                if (! read)
                                    v.messages.add ((channel < 0 ? problem : aboutChannel (channel, problem))
                                                    + "; the target stays as it was");
                                else if (channel < 0)
                                    v.aim.bus = { std::move (source), modTime, false };
                                else
                                    v.aim.channels[(size_t) channel] = { std::move (source), modTime, false };
                            });

                        return read;
                    });
}

bool Corrections::setTarget (const juce::String& spec)
{
    auto source = TargetSource::named (spec);

    if (source == nullptr)
        return false;

    const auto described = source->describe();
    changeAim ("choice of the target " + described, [&] (Aim& a) { a.bus = { std::move (source), {}, false }; });
    return true;
}

void Corrections::useBusTarget (int channel)
{
    if (channel < 0 || channel >= maxChannels)
        return;

    changeAim ("removal of " + channelName (channel) + "'s own target",
               [&] (Aim& a) { a.channels[(size_t) channel] = {}; });
}

void Corrections::setFitRange (double fromHz, double toHz)
{
    if (! (fromHz >= 10.0 && toHz > fromHz && toHz <= 24000.0))
        return;

    changeAim ("change of the fit range to " + rangeHzText (fromHz) + juce::String::fromUTF8 ("\xe2\x80\x93")
                   + rangeHzText (toHz),
               [&] (Aim& a)
               {
                   a.fromHz = fromHz;
                   a.toHz = toHz;
               });
}

void Corrections::setFitLimits (int maxBands, double maxBoostDb)
{
    maxBands = juce::jlimit (1, maxEqSections, maxBands);
    maxBoostDb = juce::jlimit (0.0, 24.0, maxBoostDb);
    changeAim ("change of the fit's limits",
               [&] (Aim& a)
               {
                   a.maxBands = maxBands;
                   a.maxBoostDb = maxBoostDb;
               });
}

void Corrections::putFitted (const std::vector<FittedChannel>& fits, const juce::String& stepName)
{
    const Step step (*this, stepName);
    transact (
        [&] (Value& v)
        {
            v.messages.clear();

            for (const auto& fit : fits)
            {
                if (fit.channel < 0 || fit.channel >= maxChannels)
                    continue;

                // Everything but the EQ bands stays: delay, phase bands, gain and polarity of a correction file,
                // the response. The bands have no file of their own to watch.
                auto& slot = v.slots()[(size_t) fit.channel];
                slot.eq = fit.bands;
                slot.source = SourceKind::fit;
                slot.file = juce::File();
                slot.modTime = juce::Time();
                slot.missing = false;
                slot.warnings.clear();
                slot.name = "fitted to target";
                slot.calChannel.clear();
                slot.calChannels.clear();
            }
        });
}

bool Corrections::checkTargetFiles()
{
    const auto looks = current()->aim;
    bool anyChange = false;

    for (int index = -1; index < maxChannels; ++index)
    {
        const auto& look = index < 0 ? looks.bus : looks.channels[(size_t) index];

        if (look.source == nullptr || look.source->file == juce::File())
            continue;

        const auto& file = look.source->file;
        const bool exists = file.existsAsFile();
        const auto modified = exists ? file.getLastModificationTime() : juce::Time();

        if ((exists && ! look.missing && modified == look.modTime) || (! exists && look.missing))
            continue;

        // As a measurement's: a file that went keeps its curve; one that no longer reads keeps the last, said once.
        juce::String problem;
        auto reread = exists ? readTargetFile (file, problem) : nullptr;

        transact (
            [&] (Value& v)
            {
                auto& t = index < 0 ? v.aim.bus : v.aim.channels[(size_t) index];

                if (t.source != look.source)
                    return;

                t.missing = ! exists;
                t.modTime = modified;

                if (reread != nullptr)
                    t.source = std::move (reread);
                else if (problem.isNotEmpty())
                    v.messages.addIfNotAlreadyThere (problem);
            });

        anyChange = true;
    }

    return anyChange;
}

void Corrections::writeAim (juce::XmlElement& rew, const Aim& aim, std::vector<juce::String>& texts)
{
    const Aim defaults;

    if (aim == defaults)
        return;

    auto* e = rew.createNewChildElement ("AIM");
    state::setDouble (*e, "from", aim.fromHz);
    state::setDouble (*e, "to", aim.toHz);
    e->setAttribute ("bands", aim.maxBands);
    state::setDouble (*e, "maxBoost", aim.maxBoostDb);

    for (int index = -1; index < maxChannels; ++index)
    {
        const auto& t = index < 0 ? aim.bus : aim.channels[(size_t) index];

        if (t.source == nullptr)
            continue;

        auto* target = e->createNewChildElement ("TARGET");

        if (index >= 0)
            target->setAttribute ("index", index);

        if (t.source->spec.isNotEmpty())
        {
            target->setAttribute ("spec", t.source->spec);
            continue;
        }

        target->setAttribute ("path",
                              t.source->file == juce::File() ? juce::String() : t.source->file.getFullPathName());
        target->createNewChildElement (state::placeholderFor (texts.size()));
        texts.push_back (t.source->stateText);
    }
}

Aim Corrections::readAim (const juce::XmlElement& rew, juce::StringArray& messages)
{
    Aim aim;
    const auto* e = rew.getChildByName ("AIM");

    if (e == nullptr)
        return aim;

    const double from = state::doubleAttribute (*e, "from", aim.fromHz);
    const double to = state::doubleAttribute (*e, "to", aim.toHz);

    if (from >= 10.0 && to > from && to <= 24000.0)
    {
        aim.fromHz = from;
        aim.toHz = to;
    }

    aim.maxBands = juce::jlimit (1, maxEqSections, state::intAttribute (*e, "bands", aim.maxBands));
    const double boost = state::doubleAttribute (*e, "maxBoost", aim.maxBoostDb);
    aim.maxBoostDb = std::isfinite (boost) ? juce::jlimit (0.0, 24.0, boost) : 6.0;

    for (auto* t : e->getChildWithTagNameIterator ("TARGET"))
    {
        const int index = t->hasAttribute ("index") ? state::intAttribute (*t, "index", -2) : -1;

        if (index < -1 || index >= maxChannels)
            continue;

        std::shared_ptr<const TargetSource> source;
        juce::File file;

        if (t->hasAttribute ("spec"))
        {
            source = TargetSource::named (t->getStringAttribute ("spec"));
        }
        else
        {
            juce::String problem;
            file = state::savedFile (t->getStringAttribute ("path"));

            if (auto read = targetOfText (state::textOf (*t), problem))
            {
                auto withFile = std::make_shared<TargetSource> (*read);
                withFile->file = file;
                source = std::move (withFile);
            }
        }

        if (source == nullptr)
        {
            messages.add (index < 0 ? juce::String ("The saved target is damaged; the room aims at flat")
                                    : "The saved target of channel " + juce::String (index + 1)
                                          + " is damaged; it aims at every channel's");
            continue;
        }

        auto& slot = index < 0 ? aim.bus : aim.channels[(size_t) index];
        slot.missing = file != juce::File() && ! file.existsAsFile();
        slot.modTime = file != juce::File() && ! slot.missing ? file.getLastModificationTime() : juce::Time();
        slot.source = std::move (source);
    }

    return aim;
}
} // namespace parvelin
