#pragma once

#include "dsp/CorrectionResponse.h"
#include "plugin/ChannelSlot.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace parvelin
{
class Worker;

/** Turns the channels' corrections into what the engine plays, and hands it over: the sections, delays and gains as
    one FilterProgram, each impulse response as a Convolver prepared for the rate.

    The corrections call it whenever they change, and the processor when "amount" moves or the host prepares; it
    calls nobody back but its owner's listener, when a response prepared in the background has landed. Everything
    the engine is handed, and its preparation, goes through one lock here, which the audio thread never takes. */
class ProgramCompiler
{
public:
    /** amountPercent: the "amount" parameter's value, read at each compile. */
    ProgramCompiler (EqCore& engine, Worker& worker, const std::atomic<float>& amountPercent);

    /** Called, from any thread, when a response prepared in the background has been handed over. */
    void setResponsesChangedListener (std::function<void()> listener);

    /** Prepares the engine (see EqCore::prepare). */
    void prepareEngine (double sampleRate, int blockSize, int channels);

    /** Compiles every slot at this rate (nothing before a rate is known) and hands the program over. A response that
        changed, or a new rate, needs a convolver: one offered for it is handed over at once; otherwise, with
        responsesAtOnce, it is made here, before this returns (the host's preparation, which must play a response from
        its first sample), else on the worker, and until it lands the channel plays what it played. A response longer
        than a channel plays at this rate plays as none. */
    void compile (const ChannelSlots& slots, double sampleRate, bool responsesAtOnce);

    /** A convolver already made for a channel's response at a rate (a load makes it beside the reading), for the
        next compile that wants it. */
    void offer (int channel, std::shared_ptr<const ImpulseSource> source, double sampleRate,
                std::unique_ptr<Convolver> convolver);

    /** Whether a channel's response is being prepared on the worker. */
    bool isPreparing (int channel) const;

    /** Frees what the audio thread has finished with. */
    void collectRetired();

    /** A response's convolver at a rate, resampled there first when it was recorded at another. */
    static std::unique_ptr<Convolver> makeConvolver (const ImpulseSource& source, double sampleRate, int channel);

    /** What a channel plays as of the last compile, for the views: its delay, sections and trim (without "output"),
        and its response's spectrum at the rate. The spectrum is made once per response and rate, on the worker: until
        it lands the chain carries none, `pending` says so and the listener hears when it has. */
    CorrectionChain chain (int channel, bool& pending);

    /** Whether a response fits a channel at a rate. */
    static bool plays (const ImpulseSource& source, double sampleRate);

    // For tests and diagnostics.
    std::uint64_t lastContentHash() const;
    std::int32_t contentGeneration() const;
    void setContentGeneration (std::int32_t);

private:
    struct Response
    {
        std::shared_ptr<const ImpulseSource> given, wanted; // handed to the engine; of the last compile
        double givenRate = 0.0, wantedRate = 0.0;
        std::shared_ptr<const ImpulseSource> offered; // a convolver made ahead, for this response at this rate
        double offeredRate = 0.0;
        std::unique_ptr<Convolver> offeredConvolver;
        std::shared_ptr<const ImpulseSource> building; // on the worker, at buildingRate
        double buildingRate = 0.0;

        // The spectrum of the response as it plays at viewRate, for the views; made only when one asks.
        std::shared_ptr<const ImpulseSource> viewed;
        double viewRate = 0.0;
        std::shared_ptr<const PlayingResponse> view;
        bool viewPending = false;
    };

    void handOver (Response&, int channel, std::unique_ptr<Convolver>);
    void built (int channel, std::shared_ptr<const ImpulseSource>, double rate, std::unique_ptr<Convolver>);

    EqCore& engine;
    Worker& worker;
    const std::atomic<float>& amount;
    std::function<void()> responsesChanged;

    mutable std::mutex lock;
    std::uint64_t lastHash = 0;
    std::int32_t generation = 0;
    std::array<Response, maxChannels> responses;
    FilterProgram published;
    double publishedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ProgramCompiler)
};

} // namespace parvelin
