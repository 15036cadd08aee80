/*
 * Turns channel slots into a FilterProgram for the engine, and decides for each channel which
 * Convolver it plays. compile() hashes and publishes the program, then settles each response:
 * cleared, taken from an offer, made on the spot, or posted to the worker, whose job ends in
 * built(). Every convolver reaches the engine through handOver(), which records what was given.
 * chain() reads the published program back for the views and has the spectrum made on the worker,
 * with the same check that the result is still wanted. Jobs are posted and the listener called
 * with the lock released, because both can come back into this class.
 */
#include "plugin/ProgramCompiler.h"

#include "dsp/ChannelCorrection.h"
#include "dsp/ResponseResampler.h"
#include "plugin/Worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace parvelin
{
namespace
{
/** 64-bit FNV-1a over the raw bytes of plain values. */
struct Fnv1a
{
    std::uint64_t h = 14695981039346656037ull;

    template <typename T>
    void add (const T& value) noexcept
    {
        // memcpy is only defined for such types. A struct with padding would bring its padding
        // bytes into the hash, so addLayout() feeds members one by one.
        static_assert (std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &value, sizeof (T));

        for (auto b : bytes)
        {
            // XOR before multiply is the 1a order; swapping the two changes the hashes.
            h ^= b;
            h *= 1099511628211ull;
        }
    }

    /** What of a band decides the filter's layout: its type, frequency and Q (not its gain or enabled flag). */
    void addLayout (const FilterSpec& band) noexcept
    {
        add (band.type);
        add (band.fc);
        add (band.q);
    }
};

} // namespace

// The length after resampling, rounded up: 1000 taps recorded at 44100 give 1088.4 at 48000, so
// 1089.
int ImpulseSource::tapsAt (double rate) const noexcept
{
    // Written as a negation so that a NaN rate also falls back to the stored length.
    if (! (rate > 0.0) || rate == sampleRate || ! (sampleRate > 0.0))
        return (int) taps.size();

    // The cap keeps the double within int range before the cast.
    return (int) std::min (std::ceil ((double) taps.size() * rate / sampleRate), 2.0e9);
}

// Keeps references to all three, so they must outlive this object.
ProgramCompiler::ProgramCompiler (EqCore& e, Worker& w, const std::atomic<float>& amountPercent)
    : engine (e), worker (w), amount (amountPercent)
{
}

// A worker job that has already copied the old listener may still call it once after this returns.
void ProgramCompiler::setResponsesChangedListener (std::function<void()> listener)
{
    const std::lock_guard<std::mutex> guard (lock);
    responsesChanged = std::move (listener);
}

// The lock keeps the preparation from overlapping a publish or a convolver landing from the
// worker. Nothing is compiled here.
void ProgramCompiler::prepareEngine (double sampleRate, int blockSize, int channels)
{
    const std::lock_guard<std::mutex> guard (lock);
    engine.prepare (sampleRate, blockSize, channels);
}

// Counts the taps as resampled, so a response that fits at 48000 may not fit at 96000, where it
// has twice as many.
bool ProgramCompiler::plays (const ImpulseSource& source, double sampleRate)
{
    return source.tapsAt (sampleRate) <= maxImpulseTaps;
}

// Touches no member, so a worker job can run it without the lock.
std::unique_ptr<Convolver> ProgramCompiler::makeConvolver (const ImpulseSource& source, double sampleRate, int channel)
{
    if (source.sampleRate == sampleRate)
        return std::make_unique<Convolver> (source.taps.data(), (int) source.taps.size(), channel);

    const auto resampled = resampleResponse (source.taps, source.sampleRate, sampleRate);
    return std::make_unique<Convolver> (resampled.taps.data(), (int) resampled.taps.size(), channel);
}

void ProgramCompiler::compile (const ChannelSlots& slots, double sampleRate, bool responsesAtOnce)
{
    if (sampleRate <= 0.0)
        return;

    // Read once, so that all channels of one program use the same amount.
    const double amountNow = amountFraction (amount.load());

    FilterProgram program;
    Fnv1a hash;

    for (size_t ch = 0; ch < (size_t) maxChannels; ++ch)
    {
        const auto& slot = slots[ch];
        const auto correction = slot.correction();
        auto& cp = program.channels[ch];
        cp = programOf (correction, sampleRate, amountNow);

        for (int k = 0; k < cp.eqCount; ++k)
            hash.addLayout (correction.eq[(size_t) k]);

        for (int k = 0; k < cp.phaseCount; ++k)
            hash.addLayout (correction.phase[(size_t) k]);

        // The counts mark where each list ends: without them, eq A, B with phase C would feed the
        // same band bytes as eq A with phase B, C.
        hash.add (cp.eqCount);
        hash.add (cp.phaseCount);
        hash.add (cp.delaySamples);
        hash.add (cp.gain);
        hash.add (slot.polarity);
    }

    hash.add (sampleRate);

    // Responses to prepare on the worker, posted once the lock is let go (a worker in the foreground runs them at
    // once, and they take the lock to hand over).
    std::vector<std::function<void()>> jobs;
    std::unique_lock<std::mutex> guard (lock);

    // Equal content is published again under the same generation. lastHash starts at 0, so the
    // first compile normally counts as a change and moves the generation from 0 to 1.
    if (hash.h != lastHash)
        ++generation;

    lastHash = hash.h;
    program.generation = generation;
    // Published even when the hash is unchanged, because band gains are not in the hash and still
    // have to reach the engine.
    engine.publish (program);
    published = program;
    publishedRate = sampleRate;

    // A response is prepared only when it or the rate changed: not on every retune.
    for (size_t ch = 0; ch < (size_t) maxChannels; ++ch)
    {
        auto& r = responses[ch];
        auto source = slots[ch].impulse;

        if (source != nullptr && ! plays (*source, sampleRate))
            source = nullptr;

        // Set before any branch below: handOver() copies these into given, and built() compares a
        // finished job with them.
        r.wanted = source;
        r.wantedRate = sampleRate;

        // Sources are compared by pointer, not by content, and no response is the same at any
        // rate. If A plays while B is being built and the slot returns to A, nothing is done here
        // and built() drops B.
        if (source == r.given && (source == nullptr || sampleRate == r.givenRate))
            continue;

        if (source == nullptr)
        {
            handOver (r, (int) ch, nullptr);
            continue;
        }

        // An offer for another response or rate is left for a later compile.
        if (r.offeredConvolver != nullptr && r.offered == source && r.offeredRate == sampleRate)
        {
            handOver (r, (int) ch, std::move (r.offeredConvolver));
            continue;
        }

        // Made with the lock held, so other callers, landing worker jobs included, wait until it
        // is ready.
        if (responsesAtOnce)
        {
            handOver (r, (int) ch, makeConvolver (*source, sampleRate, (int) ch));
            continue;
        }

        // The same job is already out; a second would only repeat its work.
        if (r.building == source && r.buildingRate == sampleRate)
            continue;

        r.building = source;
        r.buildingRate = sampleRate;
        // The job shares ownership of the source, so the taps outlive a slot change. It holds a
        // plain this, so the worker must be stopped before this object goes.
        jobs.push_back (
            [this, channel = (int) ch, source, sampleRate]
            {
                std::unique_ptr<Convolver> convolver;

                try
                {
                    convolver = makeConvolver (*source, sampleRate, channel);
                }
                catch (...) // out of memory: the channel keeps what it plays
                {
                }

                // Called even without a convolver, so that the building mark is cleared and a
                // later compile can try again.
                built (channel, source, sampleRate, std::move (convolver));
            });
    }

    guard.unlock();

    for (auto& job : jobs)
        worker.post (std::move (job));
}

// The caller holds the lock and has made sure that the convolver matches r.wanted at r.wantedRate,
// since those are recorded as given.
void ProgramCompiler::handOver (Response& r, int channel, std::unique_ptr<Convolver> convolver)
{
    engine.setImpulse (channel, std::move (convolver));
    r.given = r.wanted;
    r.givenRate = r.wantedRate;
    r.building = nullptr;

    // An offer for the response now given is spent, whichever rate it was made for.
    if (r.offered == r.given)
    {
        r.offered = nullptr;
        r.offeredConvolver.reset();
    }
}

void ProgramCompiler::built (int channel, std::shared_ptr<const ImpulseSource> source, double rate,
                             std::unique_ptr<Convolver> convolver)
{
    std::function<void()> listener;

    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& r = responses[(size_t) channel];

        // Only this job's own mark is cleared; a newer job for another response or rate keeps its
        // own.
        if (r.building == source && r.buildingRate == rate)
            r.building = nullptr;

        // Landed too late: the channel wants another response by now, or the rate moved on, or a preparation made
        // it meanwhile (handing it over again would fade between two copies of the same response).
        if (convolver == nullptr || r.wanted != source || r.wantedRate != rate
            || (r.given == source && r.givenRate == rate))
            return;

        handOver (r, channel, std::move (convolver));
        listener = responsesChanged;
    }

    // Called after the lock is released, since a listener that calls chain() would otherwise block
    // on it.
    if (listener)
        listener();
}

// Replaces the channel's earlier offer, and does not reach the engine until a compile picks it up.
// An offer for a channel out of range is dropped.
void ProgramCompiler::offer (int channel, std::shared_ptr<const ImpulseSource> source, double sampleRate,
                             std::unique_ptr<Convolver> convolver)
{
    jassert (source != nullptr && sampleRate > 0.0);
    if (channel < 0 || channel >= maxChannels)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    auto& r = responses[(size_t) channel];
    r.offered = std::move (source);
    r.offeredRate = sampleRate;
    r.offeredConvolver = std::move (convolver);
}

CorrectionChain ProgramCompiler::chain (int channel, bool& pending)
{
    pending = false;
    CorrectionChain c;

    if (channel < 0 || channel >= maxChannels)
        return c;

    std::unique_lock<std::mutex> guard (lock);
    auto& r = responses[(size_t) channel];
    // Before the first compile no rate is known, and 48000 stands in.
    c = chainOf (published.channels[(size_t) channel], publishedRate > 0.0 ? publishedRate : 48000.0);

    // Copied because the lock is released below, where another compile may change them.
    const auto source = r.wanted;
    const double rate = r.wantedRate;

    if (source == nullptr)
        return c;

    if (r.viewed == source && r.viewRate == rate && r.view != nullptr)
    {
        c.response = r.view;
        return c;
    }

    pending = true;

    if (r.viewPending && r.viewed == source && r.viewRate == rate)
        return c;

    // Claimed before unlocking, so that a second caller finds the request pending and does not
    // post it again.
    r.viewed = source;
    r.viewRate = rate;
    r.view = nullptr;
    r.viewPending = true;
    guard.unlock();

    worker.post (
        [this, channel, source, rate]
        {
            std::shared_ptr<const PlayingResponse> view;

            try
            {
                view = PlayingResponse::of (source->sampleRate == rate
                                                ? source->taps
                                                : resampleResponse (source->taps, source->sampleRate, rate).taps,
                                            rate);
            }
            catch (...) // out of memory: the views show no response
            {
            }

            std::function<void()> listener;

            {
                const std::lock_guard<std::mutex> g (lock);
                auto& v = responses[(size_t) channel];

                // A later request has taken the slot; its view and pending flag are left alone.
                if (v.viewed != source || v.viewRate != rate)
                    return;

                // After a failure an empty response is stored, so that chain() finds a view and
                // does not post the job at each call.
                v.view = view != nullptr ? view : PlayingResponse::of ({}, rate);
                v.viewPending = false;
                listener = responsesChanged;
            }

            if (listener)
                listener();
        });

    // In the foreground the job has run by now.
    guard.lock();

    // Checked afresh, because the slot may have changed while the lock was released.
    if (r.viewed == source && r.viewRate == rate && r.view != nullptr)
    {
        c.response = r.view;
        pending = false;
    }

    return c;
}

bool ProgramCompiler::isPreparing (int channel) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return channel >= 0 && channel < maxChannels && responses[(size_t) channel].building != nullptr;
}

void ProgramCompiler::collectRetired()
{
    const std::lock_guard<std::mutex> guard (lock);
    engine.collectRetired();
}

std::uint64_t ProgramCompiler::lastContentHash() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastHash;
}

std::int32_t ProgramCompiler::contentGeneration() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return generation;
}

// The next changed compile counts on from here: after 5 it publishes 6.
void ProgramCompiler::setContentGeneration (std::int32_t g)
{
    const std::lock_guard<std::mutex> guard (lock);
    generation = g;
}

} // namespace parvelin
