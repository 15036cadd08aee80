// A JACK client that measures another client's impulse response: it feeds that client's inputs silence, then one
// unit impulse on every channel at once, and records its outputs from that moment on.
//   parvelin_jack_probe CLIENT CHANNELS SAMPLES OUT.wav
// CLIENT's ports are CLIENT:in_1.. and CLIENT:out_1... CHANNELS is a count (the first ones) or a list of channel
// numbers ("1,2,4"); the recording has one channel for each, in that order. It holds SAMPLES plus four periods, so
// that the JACK graph's delay fits; the comparison finds it.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Shared by main and the JACK callback. main fills it before activation; from then on the callback
// alone changes frame and recorded, until done tells main that the recording is complete.
struct Probe
{
    jack_client_t* client = nullptr;
    // Feeds are this client's outputs and drive the target's inputs; taps are its inputs and hear
    // the target's outputs. One index means the same channel in feeds, taps and recorded.
    std::vector<jack_port_t*> feeds, taps;
    std::vector<std::vector<float>> recorded;
    // All in samples: settle is the moment of the impulse, frame the position at which the current
    // period starts, length the number of samples kept from settle on.
    jack_nframes_t settle = 0, frame = 0, length = 0;
    std::atomic<bool> done { false };
};

// Runs on JACK's real-time thread, so it only fills buffers that were sized beforehand and does
// not allocate or wait.
int process (jack_nframes_t n, void* arg)
{
    auto& p = *static_cast<Probe*> (arg);

    for (size_t ch = 0; ch < p.feeds.size(); ++ch)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (p.feeds[ch], n));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (p.taps[ch], n));

        for (jack_nframes_t i = 0; i < n; ++i)
        {
            // With settle at 24000 and periods of 1024, the period starting at 23552 puts the
            // impulse at i = 448 and stores in[448] as recorded[0]. The graph's delay therefore
            // appears as silence at the start.
            const auto t = p.frame + i;
            out[i] = t == p.settle ? 1.0f : 0.0f;

            // The order matters: the numbers are unsigned, so t - settle would wrap round before
            // the impulse. The upper bound protects the buffer in periods that still run after the
            // end.
            if (t >= p.settle && t - p.settle < p.length)
                p.recorded[ch][t - p.settle] = in[i];
        }
    }

    // Moves on only after the last channel, so that all channels see the impulse at the same
    // sample.
    p.frame += n;

    // Set after the last sample is stored; the atomic makes those samples visible to main once it
    // reads true.
    if (p.frame >= p.settle + p.length)
        p.done = true;

    return 0;
}

// Needs at least one channel, and all of them as long as the first, whose size is taken for the
// whole file.
void writeWav (const char* path, const std::vector<std::vector<float>>& channels, unsigned rate)
{
    const auto numChannels = (unsigned) channels.size();
    const auto frames = (unsigned) channels[0].size();
    const unsigned dataBytes = frames * numChannels * 4;

    auto* f = std::fopen (path, "wb");

    if (f == nullptr)
    {
        std::perror (path);
        std::exit (1);
    }

    // Writes the bytes as they lie in memory, which is the order RIFF wants on a little-endian
    // machine.
    auto u32 = [f] (unsigned v) { std::fwrite (&v, 4, 1, f); };
    auto u16 = [f] (unsigned short v) { std::fwrite (&v, 2, 1, f); };
    std::fwrite ("RIFF", 1, 4, f);
    // What follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data chunk's
    // head, then the samples. Two channels of 1000 frames hold 8000 bytes, which gives 8036.
    u32 (36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    u32 (16);
    u16 (3); // IEEE float
    u16 ((unsigned short) numChannels);
    u32 (rate);
    u32 (rate * numChannels * 4);
    u16 ((unsigned short) (numChannels * 4));
    u16 (32);
    std::fwrite ("data", 1, 4, f);
    u32 (dataBytes);

    for (unsigned i = 0; i < frames; ++i)
        for (unsigned ch = 0; ch < numChannels; ++ch)
            std::fwrite (&channels[ch][i], 4, 1, f);

    std::fclose (f);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s CLIENT CHANNELS SAMPLES OUT.wav\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    std::vector<std::string> numbers;

    // The comma decides: "3" means channels 1 to 3, while "3," is a list holding channel 3 alone.
    if (std::string (argv[2]).find (',') == std::string::npos)
    {
        for (int ch = 1; ch <= std::atoi (argv[2]); ++ch)
            numbers.push_back (std::to_string (ch));
    }
    else
    {
        std::istringstream list (argv[2]);

        for (std::string n; std::getline (list, n, ',');)
            numbers.push_back (n);
    }

    const int channels = (int) numbers.size();
    Probe p;

    jack_status_t status {};
    // Fails when no server is running, instead of starting one of its own.
    p.client = jack_client_open ("parvelin-probe", JackNoStartServer, &status);

    if (p.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const auto period = jack_get_buffer_size (p.client);
    const auto rate = jack_get_sample_rate (p.client);
    p.length = (jack_nframes_t) std::atoi (argv[3]) + 4 * period;
    p.settle = rate / 2; // past the connections and the target's own 10 ms glides
    p.recorded.assign ((size_t) channels, std::vector<float> (p.length));

    // Ports are numbered by position, not by the target's channel: for "1,2,4" the third pair is
    // feed_3 and tap_3, joined below to in_4 and out_4.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        p.feeds.push_back (
            jack_port_register (p.client, ("feed_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        p.taps.push_back (
            jack_port_register (p.client, ("tap_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }

    jack_set_process_callback (p.client, process, &p);

    if (jack_activate (p.client) != 0)
        return 1;

    // JACK connects only the ports of an active client, so this follows activation. The callback
    // is already counting frames meanwhile, and the half second before the impulse has to cover
    // these calls.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto& n = numbers[(size_t) ch];

        if (jack_connect (p.client, jack_port_name (p.feeds[(size_t) ch]), (target + ":in_" + n).c_str()) != 0
            || jack_connect (p.client, (target + ":out_" + n).c_str(), jack_port_name (p.taps[(size_t) ch])) != 0)
        {
            std::fprintf (stderr, "could not connect to %s's channel %s\n", target.c_str(), n.c_str());
            return 1;
        }
    }

    // Looks every 50 ms and gives up after about 30 seconds, so that a stalled graph ends in an
    // error and not in a hang.
    for (int waited = 0; ! p.done; ++waited)
    {
        if (waited > 600)
        {
            std::fprintf (stderr, "the JACK graph did not run\n");
            return 1;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    // Stops the callback before the recording is written and before the Probe on this stack goes
    // away.
    jack_deactivate (p.client);
    jack_client_close (p.client);
    writeWav (argv[4], p.recorded, rate);
    std::printf ("recorded %d channels of %s, %u samples at %u Hz, period %u\n", channels, target.c_str(),
                 (unsigned) p.length, (unsigned) rate, (unsigned) period);
    return 0;
}
