#include "dsp/ChannelCorrection.h"
#include "plugin/BandFit.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

ParvelinProcessor::FitResult ParvelinProcessor::fitChannel (int channel, const parvelin::Measurement& measurement,
                                                            const parvelin::TargetCurve& target,
                                                            const FitSettings& settings)
{
    using namespace parvelin;

    FitResult result;
    result.channel = channel;

    const auto chain = correctionChain (channel);
    const double rate = chain.sampleRate;
    const double toHz = std::min (settings.toHz, rate / 2.0);
    result.before = deviationOf (chain, measurement, target, settings.smoothing, settings.fromHz, toHz);

    const auto rest = chain.withoutEq();
    FitRequest request;
    request.measurement = measurement;
    request.restDb = [&rest] (double hz)
    { return 20.0 * std::log10 (std::max (std::abs (rest.at (hz, true)), 1.0e-15)); };
    request.target = target;
    request.smoothing = settings.smoothing;
    request.fromHz = settings.fromHz;
    request.toHz = toHz;
    request.maxBands = juce::jlimit (1, maxEqSections, settings.maxBands);
    request.maxBoostDb = settings.maxBoostDb;
    request.sampleRate = rate;
    result.bands = fitBands (request);

    // The deviation with the bands as they will play: compiled as every band is, at the rate, "amount" applied.
    auto after = rest;
    const auto played = programOf ({ result.bands, {}, 0.0, 0.0, 1 }, rate, amountFraction());
    after.sections.insert (after.sections.begin(), played.sections.begin(), played.sections.begin() + played.eqCount);
    after.eqCount = played.eqCount;
    result.after = deviationOf (after, measurement, target, settings.smoothing, settings.fromHz, toHz);
    return result;
}

bool ParvelinProcessor::fitInBackground (const std::vector<int>& channels, parvelin::Smoothing smoothing,
                                         const juce::String& stepName)
{
    const auto value = corrections.current();
    const auto& aim = value->aim;
    FitSettings settings { smoothing, aim.fromHz, aim.toHz, aim.maxBands, aim.maxBoostDb };

    struct Job
    {
        int channel;
        std::shared_ptr<const parvelin::MeasurementSource> measurement;
        parvelin::TargetCurve target;
    };

    std::vector<Job> jobs;

    for (const int ch : channels)
        if (ch >= 0 && ch < getNumActiveChannels())
            if (auto m = value->playingSet().measurements[(size_t) ch].source)
                jobs.push_back ({ ch, std::move (m), aim.targetFor (ch) });

    if (jobs.empty())
        return false;

    ++fitsRunning;
    const bool background = worker.isInBackground();

    worker.post (
        [this, jobs, settings, stepName, background, weakSelf = std::weak_ptr<ParvelinProcessor*> (self)]
        {
            std::vector<parvelin::Corrections::FittedChannel> fitted;

            try
            {
                for (const auto& job : jobs)
                    fitted.push_back (
                        { job.channel, fitChannel (job.channel, job.measurement->data, job.target, settings).bands });
            }
            catch (const std::exception& e)
            {
                corrections.report ("The fit failed (" + juce::String (e.what()) + "); nothing was changed");
                fitted.clear();
            }

            const auto land = [fitted, stepName] (ParvelinProcessor& p)
            {
                if (! fitted.empty())
                    p.corrections.putFitted (fitted, stepName);

                --p.fitsRunning;
                p.sendChangeMessage();
            };

            // A user's step is taken on the message thread, as every other one is.
            if (! background)
                land (*this);
            else
                juce::MessageManager::callAsync (
                    [weakSelf, land]
                    {
                        if (const auto s = weakSelf.lock(); s != nullptr && *s != nullptr)
                            land (**s);
                    });
        });

    return true;
}
