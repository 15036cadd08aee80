/*
 * Provides a JACK device type through libjack loaded at run time. A scan opens a short-lived
 * client, sorts the other clients' ports by owner and lists those owners as devices. A device
 * opens its own client on construction, activates and patches it in open(), and hands audio to the
 * callback that start() publishes for JACK's real-time thread. When the server goes away, JACK's
 * notification thread sets a flag; the message thread then parks the callback, closes the client
 * and retries on a timer until ports, patches and callback are restored. Atomics link these
 * threads, and one loaded library and one list of live devices serve every device.
 */
#include "StandaloneJack.h"

#if (JUCE_LINUX || JUCE_BSD) && __has_include(<jack/jack.h>)
#define PARVELIN_JACK 1
#include <jack/jack.h>
#include <algorithm>
#include <thread>
#include <vector>
#include <utility>
#else
#define PARVELIN_JACK 0
#endif

#if PARVELIN_JACK
namespace
{
/** libjack, loaded at run time so that the application starts where JACK is not installed. */
struct Jack
{
    // Each pointer takes its signature from JACK's header. decltype does not evaluate its operand,
    // so naming the functions here creates no link-time dependency on libjack.
    decltype (&::jack_client_open) client_open = nullptr;
    decltype (&::jack_client_close) client_close = nullptr;
    decltype (&::jack_get_client_name) get_client_name = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_get_sample_rate) get_sample_rate = nullptr;
    decltype (&::jack_get_buffer_size) get_buffer_size = nullptr;
    decltype (&::jack_port_register) port_register = nullptr;
    decltype (&::jack_port_get_buffer) port_get_buffer = nullptr;
    decltype (&::jack_port_name) port_name = nullptr;
    decltype (&::jack_port_get_latency_range) port_get_latency_range = nullptr;
    decltype (&::jack_get_ports) get_ports = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_set_process_callback) set_process_callback = nullptr;
    decltype (&::jack_set_xrun_callback) set_xrun_callback = nullptr;
    decltype (&::jack_on_info_shutdown) on_info_shutdown = nullptr;

    // Binding stops at the first function that is missing, which leaves the later pointers null.
    // The table may be used only after this has returned true.
    bool load()
    {
        // The versioned name comes first because it is what a runtime installation provides; the
        // plain name usually comes with the development package.
        if (! library.open ("libjack.so.0") && ! library.open ("libjack.so"))
            return false;

        return bind (client_open, "jack_client_open") && bind (client_close, "jack_client_close")
               && bind (get_client_name, "jack_get_client_name") && bind (activate, "jack_activate")
               && bind (deactivate, "jack_deactivate") && bind (get_sample_rate, "jack_get_sample_rate")
               && bind (get_buffer_size, "jack_get_buffer_size") && bind (port_register, "jack_port_register")
               && bind (port_get_buffer, "jack_port_get_buffer") && bind (port_name, "jack_port_name")
               && bind (port_get_latency_range, "jack_port_get_latency_range") && bind (get_ports, "jack_get_ports")
               && bind (free, "jack_free") && bind (connect, "jack_connect")
               && bind (set_process_callback, "jack_set_process_callback")
               && bind (set_xrun_callback, "jack_set_xrun_callback")
               && bind (on_info_shutdown, "jack_on_info_shutdown");
    }

    /** The names of the ports of this kind, audio only; empty without a server. */
    juce::StringArray ports (jack_client_t* client, unsigned long flags) const
    {
        juce::StringArray names;

        // JACK gives a null pointer rather than an empty array when nothing matches, and otherwise
        // ends the array with a null entry.
        if (auto** list = get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (auto** p = list; *p != nullptr; ++p)
                names.add (juce::CharPointer_UTF8 (*p));

            // The array was allocated by libjack and must go back through jack_free. Inside this
            // struct, free is the member above, not the C library's function. The names have been
            // copied by now.
            free (static_cast<void*> (list));
        }

        return names;
    }

private:
    // Function is deduced from the member passed in, so the cast follows that member's type.
    // Nothing checks that the text names the same function: a mismatched pair would compile and
    // call the wrong one.
    template <typename Function>
    bool bind (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (library.getFunction (name));
        return function != nullptr;
    }

    // Must live as long as the pointers are used, since they point into the library it holds open.
    juce::DynamicLibrary library;
};

/** The library, or null where it is missing or lacks a function this device calls. */
Jack* loadedJack()
{
    // Both statics are initialised on the first call, in this order, and the outcome is kept:
    // where loading fails once, later calls give null until the process restarts.
    static Jack jack;
    static const bool loaded = jack.load();
    return loaded ? &jack : nullptr;
}

class LayoutJackDevice;

/** The devices alive, on the message thread: before any client opens, each whose server went away closes its own
    (libjack frees the clients left open when its server went away as the next one opens). */
std::vector<LayoutJackDevice*>& liveDevices()
{
    // The pointers do not own the devices: the constructor adds each one and the destructor takes
    // it out.
    static std::vector<LayoutJackDevice*> devices;
    return devices;
}

// Declared ahead because openClient() calls it, and defined after the class because it needs the
// complete type.
void closeClientsOfGoneServers();

juce::String clientOf (const juce::String& portName)
{
    // Full JACK port names read client:port, so "system:playback_1" gives "system".
    return portName.upToFirstOccurrenceOf (":", false, false);
}

// Two states are kept apart. A non-null client means that ports are registered; opened means that
// the application has opened the device. After construction or close() there may be a client while
// opened is false, and while the server is away opened stays true with no client.
class LayoutJackDevice final : public juce::AudioIODevice, private juce::AsyncUpdater, private juce::Timer
{
public:
    LayoutJackDevice (Jack& library, const juce::StringArray& channels, const juce::String& inName,
                      const juce::String& outName, JackServerListener serverListener)
        : AudioIODevice (outName.isNotEmpty() ? outName : inName, "JACK"), inputName (inName), outputName (outName),
          jack (library), channelNames (channels), listener (std::move (serverListener))
    {
        // Sized once here for all channels, so that process() can fill them on the real-time
        // thread without allocating.
        inputs.assign ((size_t) channelNames.size(), nullptr);
        outputs.assign ((size_t) channelNames.size(), nullptr);
        chunkInputs.assign ((size_t) channelNames.size(), nullptr);
        chunkOutputs.assign ((size_t) channelNames.size(), nullptr);
        liveDevices().push_back (this);
        // Opened early so that rates and block sizes can be asked for before open(). A failure is
        // not fatal: client stays null, lastError says why, and open() tries again.
        openClient();
    }

    // The callback is detached and told that it stopped before the client closes, and the closing
    // tell() withdraws a waiting message that is still showing.
    ~LayoutJackDevice() override
    {
        auto& live = liveDevices();
        live.erase (std::remove (live.begin(), live.end(), this), live.end());
        stopTimer();
        close();
        cancelPendingUpdate();
        closeClient();
        tell (false);
    }

    juce::StringArray getOutputChannelNames() override { return channelNames; }
    juce::StringArray getInputChannelNames() override { return channelNames; }

    // The server fixes the rate for all its clients, so there is one choice, or none without a
    // client. The same holds for the block size below.
    juce::Array<double> getAvailableSampleRates() override
    {
        if (client == nullptr)
            return {};

        return { (double) jack.get_sample_rate (client) };
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        if (client == nullptr)
            return {};

        return { getCurrentBufferSizeSamples() };
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    // The requested rate and block size are ignored because the server dictates both. An empty
    // string means success.
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double,
                       int) override
    {
        close();

        if (client == nullptr && ! openClient())
            return lastError;

        // Stored before activate(), which patches from them, and kept so that timerCallback() can
        // make the same patches on a new client.
        openedInputs = inputChannels;
        openedOutputs = outputChannels;

        if (const auto problem = activate(); problem.isNotEmpty())
            return problem;

        xruns = 0;
        opened = true;
        return {};
    }

    // Deactivating ends the cycles and drops the connections, but the client and its ports stay,
    // so a later open() can reuse them. A client whose server is gone is not deactivated.
    void close() override
    {
        stopTimer();
        stop();
        // A callback parked here was already told that it stopped, so dropping it is enough; it
        // will not resume when the server returns.
        lostCallback = nullptr;

        if (opened && client != nullptr && ! serverGone)
            jack.deactivate (client);

        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // The second test makes stop() on an idle device do nothing, since null then equals the
        // current callback.
        if (! opened || newCallback == callback.load())
            return;

        if (newCallback != nullptr)
        {
            // The callback is prepared, and its block length stored, before the exchange below
            // publishes it: a cycle may call it immediately afterwards.
            newCallback->audioDeviceAboutToStart (this);
            preparedBlock = getCurrentBufferSizeSamples();
        }

        auto* old = callback.exchange (newCallback);

        // The old callback may be in a cycle still: it is told it stopped only once that cycle is over.
        while (cyclesRunning.load() != 0)
            std::this_thread::yield();

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    // A callback is only ever set while the device is open.
    void stop() override { start (nullptr); }

    // False while the server is away, because the callback is then parked in lostCallback.
    bool isPlaying() override { return callback.load() != nullptr; }

    juce::String getLastError() override { return lastError; }

    // While the server is away, what it last ran at.
    int getCurrentBufferSizeSamples() override
    {
        // Refreshes the cached value as a side effect, which openClient() relies on. Until a first
        // client has opened, the result is 0; the sample rate below works the same way.
        if (client != nullptr && ! serverGone)
            lastBlock = (int) jack.get_buffer_size (client);

        return lastBlock;
    }

    double getCurrentSampleRate() override
    {
        if (client != nullptr && ! serverGone)
            lastRate = (double) jack.get_sample_rate (client);

        return lastRate;
    }

    // JACK's default audio type is 32-bit float.
    int getCurrentBitDepth() override { return 32; }

    // Every channel counts as active, whatever was chosen in open(): the chosen bits decide only
    // which ports get patched, and process() passes all channels to the callback.
    juce::BigInteger getActiveOutputChannels() const override { return allChannels(); }

    juce::BigInteger getActiveInputChannels() const override { return allChannels(); }

    int getOutputLatencyInSamples() override { return latency (outputPorts, JackPlaybackLatency); }

    int getInputLatencyInSamples() override { return latency (inputPorts, JackCaptureLatency); }

    int getXRunCount() const noexcept override { return xruns.load(); }

    // Public so that the device type can find this device in its two lists; the base class's
    // single name cannot carry both sides.
    const juce::String inputName, outputName;

private:
    /** Opens the client and registers the layout's ports; false, with lastError, when the server is not there or
        refuses. */
    bool openClient()
    {
        // This device is in the list too, so a client of its own whose server is gone is closed
        // before the pointer is overwritten below.
        closeClientsOfGoneServers();
        jack_status_t status {};
        // JackNoStartServer makes this fail when no server runs, instead of launching one.
        client = jack.client_open (JucePlugin_Name, JackNoStartServer, &status);

        if (client == nullptr)
        {
            lastError = "No JACK server is running";
            return false;
        }

        // Cleared only once a client exists. When no server answers, it stays set, and a waiting
        // device tries again at the next tick.
        serverGone = false;
        inputPorts.clear();
        outputPorts.clear();

        // Ports are registered in pairs, so index i of both vectors is channel i: channel 0 gets
        // in_1 and out_1.
        for (int i = 0; i < channelNames.size(); ++i)
        {
            const auto number = juce::String (i + 1);
            auto* in =
                jack.port_register (client, ("in_" + number).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            auto* out = jack.port_register (client, ("out_" + number).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsOutput, 0);

            // One refusal undoes everything. Closing the client also removes the ports registered
            // so far, so the device does not run with part of a layout.
            if (in == nullptr || out == nullptr)
            {
                lastError = "JACK refused the ports of channel " + number;
                closeClient();
                return false;
            }

            inputPorts.push_back (in);
            outputPorts.push_back (out);
        }

        // Called for their side effect: they cache the rate and block size to report if the server
        // goes away.
        getCurrentSampleRate();
        getCurrentBufferSizeSamples();
        return true;
    }

public:
    /** Closes the client when its server went away (it is of no use any more, and libjack would free it as another
        client opens). */
    void closeClientIfServerGone()
    {
        if (serverGone && client != nullptr)
            closeClient();
    }

private:
    void closeClient()
    {
        // The client closes before the vectors are cleared, since process() walks them as long as
        // cycles run. The port handles mean nothing without their client. opened is left alone, so
        // a waiting device still counts as open.
        if (client != nullptr)
            jack.client_close (client);

        client = nullptr;
        inputPorts.clear();
        outputPorts.clear();
    }

    /** Starts the client's cycles and patches the chosen channels; a message when JACK would not. */
    juce::String activate()
    {
        // All three are set before activation, because JACK does not accept a new process callback
        // on an active client.
        jack.set_process_callback (client, processCallback, this);
        jack.set_xrun_callback (client, xrunCallback, this);
        jack.on_info_shutdown (client, shutdownCallback, this);

        // Activation has to come before the patching below: JACK connects the ports of active
        // clients only.
        if (jack.activate (client) != 0)
            return lastError = "JACK did not start " + juce::String (JucePlugin_Name);

        lastError.clear();

        // Like the framework's device: the chosen channels are patched to the chosen clients' ports in order. Every
        // port plays its own channel whether patched or not.
        connect (jack.ports (client, JackPortIsOutput), inputName, openedInputs, inputPorts, true);
        // The flags name the other side: our outputs feed ports that are inputs of their client.
        connect (jack.ports (client, JackPortIsInput), outputName, openedOutputs, outputPorts, false);
        return {};
    }

    void tell (bool waiting)
    {
        // Passes on changes only, so repeated calls with the same state reach the listener once.
        if (waiting != toldWaiting && listener != nullptr)
            listener (waitingForServer, waiting);

        toldWaiting = waiting;
    }

    // Once a second while the server is away: when it is back, the same ports, patches and callback as before.
    void timerCallback() override
    {
        // The order matters: openClient() runs only for a device that is open and has lost its
        // server.
        if (! opened || ! serverGone || ! openClient())
            return;

        if (activate().isNotEmpty())
        {
            // openClient() has cleared serverGone, so it is set again here; otherwise the test
            // above would turn away every later tick.
            closeClient();
            serverGone = true;
            return;
        }

        stopTimer();
        tell (false);

        // Emptied before the hand-over so that the callback is resumed once. start() prepares it
        // again, which lets it adapt if the server came back with another rate or block size. Null
        // means nothing was playing.
        if (auto* resumed = std::exchange (lostCallback, nullptr))
            start (resumed);
    }

    juce::BigInteger allChannels() const
    {
        // The output count serves for inputs as well, because ports are registered in pairs.
        // Without a client the set is empty.
        juce::BigInteger bits;
        bits.setRange (0, (int) outputPorts.size(), true);
        return bits;
    }

    // Bit n of chosen stands for the n-th port of the named client, counted over that client's
    // ports alone. With system:capture_1, other:out and system:capture_2 as candidates, system as
    // device and only bit 1 set, capture_1 is passed over as index 0, other:out is not counted,
    // and capture_2 is patched to in_2. Ports beyond the layout's channels stay unpatched.
    void connect (const juce::StringArray& candidates, const juce::String& device, const juce::BigInteger& chosen,
                  const std::vector<jack_port_t*>& ours, bool intoUs)
    {
        int index = 0;

        for (const auto& port : candidates)
        {
            if (clientOf (port) != device)
                continue;

            if (index < (int) ours.size() && chosen[index])
            {
                const auto* own = jack.port_name (ours[(size_t) index]);

                // jack_connect takes the source first and the destination second, hence the
                // swapped arguments.
                if (intoUs)
                    jack.connect (client, port.toRawUTF8(), own);
                else
                    jack.connect (client, own, port.toRawUTF8());
            }

            ++index;
        }
    }

    int latency (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        // Reports the worst case over the ports: maxima of 256 and 512 give 512. Without ports the
        // result is 0.
        jack_nframes_t most = 0;

        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack.port_get_latency_range (port, mode, &range);
            most = std::max (most, range.max);
        }

        return (int) most;
    }

    // JACK's real-time thread: no allocation, no lock. A cycle longer than the callback was prepared for (JACK's
    // period grew) is handed over in pieces of the prepared length.
    int process (jack_nframes_t frames)
    {
        // Raised before the callback is read, while start() swaps the callback before it reads
        // this counter. With sequentially consistent atomics, a start() that sees 0 knows that any
        // later cycle will load the new callback, so the old one is out of use.
        cyclesRunning.fetch_add (1);
        const auto channels = inputPorts.size();

        for (size_t ch = 0; ch < channels; ++ch)
        {
            // Fetched anew in every cycle, because JACK does not promise the same buffer addresses
            // from one cycle to the next.
            inputs[ch] = static_cast<const float*> (jack.port_get_buffer (inputPorts[ch], frames));
            outputs[ch] = static_cast<float*> (jack.port_get_buffer (outputPorts[ch], frames));
        }

        auto* current = callback.load();
        const int total = (int) frames;

        if (current == nullptr)
        {
            // JACK does not silence output buffers itself, so without a callback they have to be
            // cleared or old data would sound.
            for (auto* out : outputs)
                juce::FloatVectorOperations::clear (out, total);
        }
        else
        {
            // At least 1, or the loop below would not advance. With 256 prepared, a cycle of 600
            // frames becomes calls of 256, 256 and 88.
            const int piece = std::max (1, preparedBlock.load());

            for (int start = 0; start < total; start += piece)
            {
                for (size_t ch = 0; ch < channels; ++ch)
                {
                    chunkInputs[ch] = inputs[ch] + start;
                    chunkOutputs[ch] = outputs[ch] + start;
                }

                current->audioDeviceIOCallbackWithContext (chunkInputs.data(), (int) channels, chunkOutputs.data(),
                                                           (int) channels, std::min (piece, total - start), {});
            }
        }

        // Lowered after the last use of the callback and the buffers; start() waits for this
        // before it tells the old callback that it stopped.
        cyclesRunning.fetch_sub (1);
        return 0;
    }

    // The message thread, after the server went away.
    void handleAsyncUpdate() override
    {
        // A new client may have been opened between the notification and this call, which clears
        // the flag; there is then nothing to park.
        if (! serverGone)
            return;

        lastError = waitingForServer;

        if (auto* current = callback.exchange (nullptr))
        {
            current->audioDeviceError (lastError);
            current->audioDeviceStopped();
            lostCallback = current;
        }

        // Closed now, before anything opens another client: libjack frees the clients left open when its server
        // went away as the next one opens, and a close of ours after that would free ours twice.
        closeClient();

        // A device that was not open needs no waiting: its next open() makes a new client.
        if (opened)
        {
            tell (true);
            startTimer (1000);
        }
    }

    // JACK takes plain function pointers, so static functions recover the device from the pointer
    // that activate() registered.
    static int processCallback (jack_nframes_t frames, void* device)
    {
        return static_cast<LayoutJackDevice*> (device)->process (frames);
    }

    static int xrunCallback (void* device)
    {
        ++static_cast<LayoutJackDevice*> (device)->xruns;
        return 0;
    }

    // JACK's notification thread, after the server went away: no cycle runs any more.
    static void shutdownCallback (jack_status_t, const char*, void* arg)
    {
        auto* device = static_cast<LayoutJackDevice*> (arg);
        // Set before the update is triggered, since handleAsyncUpdate() returns early without it.
        // Closing the client is left to the message thread.
        device->serverGone = true;
        device->triggerAsyncUpdate();
    }

    // The listener receives this same text for both showing and withdrawing, so it can tell which
    // message no longer holds.
    static constexpr const char* waitingForServer = "The JACK server stopped; waiting for it";

    Jack& jack;
    const juce::StringArray channelNames;
    const JackServerListener listener;
    jack_client_t* client = nullptr;
    juce::BigInteger openedInputs, openedOutputs;
    juce::AudioIODeviceCallback* lostCallback = nullptr; // what played when the server went away
    double lastRate = 0.0;
    int lastBlock = 0;
    bool toldWaiting = false;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    // inputs and outputs point at the start of a cycle's buffers; the chunk arrays point at the
    // piece being handed to the callback.
    std::vector<const float*> inputs, chunkInputs;
    std::vector<float*> outputs, chunkOutputs;
    // Null means silence. Written on the message thread and read in each cycle on JACK's thread.
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<int> cyclesRunning { 0 }, preparedBlock { 0 }, xruns { 0 };
    std::atomic<bool> serverGone { false };
    bool opened = false;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutJackDevice)
};

void closeClientsOfGoneServers()
{
    // Closing a client changes the device but not the list, so the iteration stays valid.
    for (auto* device : liveDevices())
        device->closeClientIfServerGone();
}

class LayoutJackType final : public juce::AudioIODeviceType
{
public:
    LayoutJackType (juce::StringArray channels, JackServerListener serverListener)
        : AudioIODeviceType ("JACK"), channelNames (std::move (channels)), listener (std::move (serverListener))
    {
    }

    // The devices are the other clients: those with outputs can feed the Standalone, those with inputs hear it.
    void scanForDevices() override
    {
        // Set even when the scan ends early, so that a missing library or server shows as empty
        // lists instead of tripping the assertions below.
        scanned = true;
        inputNames.clear();
        outputNames.clear();
        auto* jack = loadedJack();

        if (jack == nullptr)
            return;

        closeClientsOfGoneServers();
        jack_status_t status {};
        // The scanner is never activated, since listing ports does not need running cycles.
        auto* scanner = jack->client_open (JucePlugin_Name "-scan", JackNoStartServer, &status);

        if (scanner == nullptr)
            return;

        // Asked for rather than assumed, because JACK may alter a requested name to keep it
        // unique.
        const juce::String scannerName (juce::CharPointer_UTF8 (jack->get_client_name (scanner)));

        // Directions cross over: clients with output ports become input devices, and the reverse.
        // Each owner is added once, so system:playback_1 and system:playback_2 give one entry, and
        // the scanner and this application's own name are left out.
        for (auto [flags, names] : { std::pair { JackPortIsOutput, &inputNames }, { JackPortIsInput, &outputNames } })
            for (const auto& port : jack->ports (scanner, (unsigned long) flags))
                if (const auto owner = clientOf (port);
                    owner != scannerName && owner != JucePlugin_Name && ! names->contains (owner))
                    names->add (owner);

        jack->client_close (scanner);
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        jassert (scanned);
        return wantInputNames ? inputNames : outputNames;
    }

    int getDefaultDeviceIndex (bool forInput) const override
    {
        jassert (scanned);
        // "system" is the usual client name of the sound hardware. Where it is absent, indexOf
        // gives -1 and max turns that into the first entry.
        return std::max (0, (forInput ? inputNames : outputNames).indexOf ("system"));
    }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        jassert (scanned);

        // Gives -1 for a device of another type, and also for a name that the last scan did not
        // find.
        if (auto* jackDevice = dynamic_cast<LayoutJackDevice*> (device))
            return asInput ? inputNames.indexOf (jackDevice->inputName) : outputNames.indexOf (jackDevice->outputName);

        return -1;
    }

    // The two sides are chosen separately, so one client can feed the Standalone while another
    // hears it.
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override
    {
        jassert (scanned);
        auto* jack = loadedJack();

        // One known name is enough, which allows a device with input or output alone. The caller
        // receives ownership; a client that could not open still yields a device, and its open()
        // tries again.
        if (jack == nullptr || (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName)))
            return nullptr;

        return new LayoutJackDevice (*jack, channelNames, inputDeviceName, outputDeviceName, listener);
    }

private:
    const juce::StringArray channelNames;
    const JackServerListener listener;
    juce::StringArray inputNames, outputNames;
    bool scanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutJackType)
};
} // namespace

std::unique_ptr<juce::AudioIODeviceType> makeLayoutJackType (const juce::AudioChannelSet& layout,
                                                             JackServerListener listener)
{
    // The layout's order fixes the port numbers: for stereo the names are L and R, which play
    // through out_1 and out_2.
    juce::StringArray names;

    for (int i = 0; i < layout.size(); ++i)
        names.add (juce::AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (i)));

    return std::make_unique<LayoutJackType> (names, std::move (listener));
}
#else
// Keeps the same signature, so callers build unchanged and need only handle null.
std::unique_ptr<juce::AudioIODeviceType> makeLayoutJackType (const juce::AudioChannelSet&, JackServerListener)
{
    return nullptr;
}
#endif
