// Loads the built LV2 bundles with lilv, the library LV2 hosts (Ardour, jalv, Carla) load plug-ins with, offering
// the features those hosts offer. The correction reaches the instance as a host restores a project: through the
// plug-in's state interface.

#include "AudioWriter.h"
#include "TestPaths.h"
#include "OfflineRuns.h"
#include "TempFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using parvelin::test::expectSameSamples;
using parvelin::test::readWavFile;
using parvelin::test::runCompanion;

namespace
{
// Three things depend on this one number: the length of every audio port buffer, the
// maxBlockLength announced to the plug-in, and the step of process(). They agree as long as all of
// them read it from here.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

const char* const parvelinUri = "https://helmora-audio.com/plugins/parvelin";
const char* const surroundUri = "https://helmora-audio.com/plugins/parvelin-surround";
const char* const immersiveUri = "https://helmora-audio.com/plugins/parvelin-immersive";

/** The URID map every LV2 host offers. */
struct Urids
{
    // emplace leaves an existing entry alone, so a URI keeps the number of its first call. A new
    // one gets the map's size before the insertion plus one: the first URI is 1, the second 2.
    // Zero is never handed out, because LV2 reserves it for "no URID".
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<Urids*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    // Gives the test the same numbering that the plug-in gets through the feature, so keys and
    // types made on either side compare equal.
    LV2_URID operator() (const char* uri) { return map (this, uri); }

    // Entries are only ever added, so a number the plug-in keeps from its instantiation still
    // means the same URI later.
    std::map<std::string, LV2_URID> ids;
};

/** One loaded plug-in: its world, its description, and an instance with the features Ardour and jalv give. */
class Lv2Plugin
{
public:
    // Loads this one bundle into a world of its own, without the system's installed plug-ins, so
    // another installed copy cannot be picked up instead. A URI the bundle does not hold leaves
    // `plugin` null, which has to be checked through description() before the other methods are
    // used.
    Lv2Plugin (const juce::File& bundle, const char* uri)
    {
        // LV2 bundle URIs end in a slash, since the relative names in the manifest resolve against
        // them. getFullPathName gives none, so it is added here.
        auto* bundleNode = lilv_new_file_uri (world.get(), nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world.get(), bundleNode);
        lilv_node_free (bundleNode);

        auto* uriNode = lilv_new_uri (world.get(), uri);
        // The returned plug-in belongs to the world and is not freed here; the node served only
        // the lookup.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode);
        lilv_node_free (uriNode);
    }

    // The body runs before the members are destroyed, so the instance goes while its port buffers,
    // its features and the world still exist. An instance that is not null has also been
    // activated, since instantiate() has no way out between the two steps.
    ~Lv2Plugin()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    const LilvPlugin* description() const { return plugin; }

    // The node is the caller's to free and its string goes with it, so the text is copied out
    // first.
    juce::String name() const
    {
        auto* node = lilv_plugin_get_name (plugin);
        const juce::String text (lilv_node_as_string (node));
        lilv_node_free (node);
        return text;
    }

    // A port's place in the vector from ports() is its LV2 index, and the same index selects its
    // entry in `controls`, `atoms` and `audio`.
    struct Port
    {
        juce::String symbol;
        bool input = false, audio = false, control = false, atom = false;
        float defaultValue = 0.0f;
    };

    // Reads everything from the bundle's description, so it works before instantiate() and gives
    // the same list after it.
    std::vector<Port> ports() const
    {
        // lilv_new_uri hands over ownership of each node; the deleter frees the four class nodes
        // on every way out.
        auto node = [this] (const char* uri) {
            return std::unique_ptr<LilvNode, decltype (&lilv_node_free)> (lilv_new_uri (world.get(), uri),
                                                                          lilv_node_free);
        };
        const auto inputClass = node (LV2_CORE__InputPort), audioClass = node (LV2_CORE__AudioPort),
                   controlClass = node (LV2_CORE__ControlPort), atomClass = node (LV2_ATOM__AtomPort);
        std::vector<Port> result;

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            Port p;
            p.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            p.input = lilv_port_is_a (plugin, port, inputClass.get());
            p.audio = lilv_port_is_a (plugin, port, audioClass.get());
            p.control = lilv_port_is_a (plugin, port, controlClass.get());
            p.atom = lilv_port_is_a (plugin, port, atomClass.get());

            if (p.control)
            {
                // Only the default is asked for, so the null arguments skip minimum and maximum. A
                // port without a default leaves `def` null, which reads as 0 and which
                // lilv_node_free accepts.
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                p.defaultValue = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
            }

            result.push_back (p);
        }

        return result;
    }

    /** The parameters a host can set, as patch:writable lists them: the last part of each URI. */
    juce::StringArray parameters() const
    {
        // A URI ending in ":amount" yields "amount"; one without a colon would come through whole.
        // The order is whatever lilv gives, so a test has to sort the result before comparing it.
        auto* writable = lilv_new_uri (world.get(), LV2_PATCH__writable);
        auto* values = lilv_plugin_get_value (plugin, writable);
        juce::StringArray ids;

        LILV_FOREACH (nodes, i, values)
        ids.add (juce::String (lilv_node_as_uri (lilv_nodes_get (values, i))).fromLastOccurrenceOf (":", false, false));

        lilv_nodes_free (values);
        lilv_node_free (writable);
        return ids;
    }

    int audioPorts (bool input) const
    {
        int n = 0;

        for (const auto& p : ports())
            n += (p.audio && p.input == input) ? 1 : 0;

        return n;
    }

    /** The maximum block length as Audacity 3.2 gives it: a 64-bit value, typed atom:Int. */
    void giveBlockLengthInSixtyFourBits()
    {
        options[0].size = sizeof (wideMaxBlock);
        options[0].value = &wideMaxBlock;
    }

    // Call this once, before restore(), save() or process(), which use the instance and the
    // feature list made here. The buffers get their final size before any port is connected,
    // because the plug-in keeps raw pointers into them; resizing one later would leave it with a
    // dangling address.
    bool instantiate()
    {
        // The null at the end marks the end of the list, as LV2 passes no count. The list is a
        // member because callState() hands it over again.
        features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

        if (instance == nullptr)
            return false;

        const auto all = ports();
        controls.assign (all.size(), 0.0f);
        // 1024 words of eight bytes make 8192 bytes for each port. The uint64_t elements also give
        // the 64-bit alignment that LV2 requires of atoms.
        atoms.assign (all.size(), std::vector<uint64_t> (1024));
        audio.assign (all.size(), std::vector<float> (blockSize));

        // Ports of all kinds share one numbering, so each kind's vector has an entry for every
        // port and some stay unused. That way `i` needs no translation between port and buffer.
        for (uint32_t i = 0; i < all.size(); ++i)
        {
            if (all[i].control)
            {
                // process() never writes control values, so every run uses the defaults set here.
                controls[i] = all[i].defaultValue;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (all[i].atom)
            {
                lilv_instance_connect_port (instance, i, atoms[i].data());
            }
            else if (all[i].audio)
            {
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
        }

        // LV2 requires activation before the first run(), and the ports are connected by then.
        lilv_instance_activate (instance);
        return true;
    }

    /** Restores a state as hosts restore a project: the framework's state string through the state interface. */
    bool restore (const juce::MemoryBlock& processorState)
    {
        // toBase64Encoding writes JUCE's own form, a byte count and a dot before the data, and not
        // standard base64. save() therefore has to decode with the matching fromBase64Encoding.
        stateText = processorState.toBase64Encoding().toStdString();
        return callState (true);
    }

    /** What the plug-in saves through its state interface, decoded. */
    juce::MemoryBlock save()
    {
        // Without this a plug-in that stores nothing would seem to have saved the state last
        // restored. With it the result is an empty block, which a caller can test for.
        stateText.clear();
        callState (false);
        juce::MemoryBlock block;
        block.fromBase64Encoding (stateText);
        return block;
    }

    /** Runs `in` through the instance in blocks of 512; every audio port gets a channel (silence past `in`'s). */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& in)
    {
        // The result has as many channels as the plug-in has audio outputs, not as many as the
        // input: six channels into the surround plug-in give eight back.
        const auto all = ports();
        const int outputs = audioPorts (false);
        juce::AudioBuffer<float> out (outputs, in.getNumSamples());

        for (int start = 0; start < in.getNumSamples(); start += blockSize)
        {
            // The last block may be short. For 48000 samples there are 93 full blocks, 47616
            // samples, and then one of 384.
            const int n = std::min (blockSize, in.getNumSamples() - start);
            int inputIndex = 0, outputIndex = 0;

            // Ports of different kinds may be mixed in the numbering, so audio inputs and outputs
            // are counted separately to turn a port index into a channel number.
            for (uint32_t i = 0; i < all.size(); ++i)
            {
                if (all[i].atom)
                    resetAtoms (i, all[i].input);
                else if (all[i].audio && all[i].input)
                {
                    // Clearing first gives silence on ports past the input's channels and behind a
                    // short last block, where the previous block's samples would otherwise remain.
                    std::fill (audio[i].begin(), audio[i].end(), 0.0f);

                    if (inputIndex < in.getNumChannels())
                        std::copy_n (in.getReadPointer (inputIndex, start), n, audio[i].begin());

                    ++inputIndex;
                }
            }

            lilv_instance_run (instance, (uint32_t) n);

            for (uint32_t i = 0; i < all.size(); ++i)
                if (all[i].audio && ! all[i].input)
                    out.copyFrom (outputIndex++, start, audio[i].data(), n);
        }

        return out;
    }

private:
    // Has to be repeated before every run(), because the plug-in replaces an output port's header
    // with what it wrote. An input becomes an empty sequence, whose size counts only the body
    // header. An output announces its room instead, as a chunk of 8192 minus the 8 bytes of the
    // atom header, so 8184.
    void resetAtoms (uint32_t port, bool input)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[port].data());
        sequence->body = { 0, 0 };

        if (input)
            sequence->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids (LV2_ATOM__Sequence) };
        else
            sequence->atom = { (uint32_t) (atoms[port].size() * sizeof (uint64_t) - sizeof (LV2_Atom)),
                               urids (LV2_ATOM__Chunk) };
    }

    // Both directions pass `this` as the handle, through which the static callbacks reach
    // `stateText` and `urids`. A plug-in without a state interface gives false, and so does any
    // status other than success.
    bool callState (bool restoring)
    {
        const auto* iface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

        if (iface == nullptr)
            return false;

        const auto flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

        if (restoring)
            return iface->restore (lilv_instance_get_handle (instance), retrieve, this, flags, features.data())
                   == LV2_STATE_SUCCESS;

        return iface->save (lilv_instance_get_handle (instance), store, this, flags, features.data())
               == LV2_STATE_SUCCESS;
    }

    // The plug-in calls this during restore() to ask for a value by key. Null tells it that
    // nothing is stored under that key. The size includes the terminating zero, as LV2 counts
    // strings, and the pointer stays good because `stateText` is not changed before the next
    // restore() or save().
    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<Lv2Plugin*> (handle);

        if (key != self.stateKey())
            return nullptr;

        *size = self.stateText.size() + 1;
        *type = self.urids (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.stateText.c_str();
    }

    // The plug-in calls this during save(). Values under other keys are dropped but still reported
    // as stored, so that saving goes on. The text is copied, as the pointer need not outlive the
    // call, and strnlen stops at the zero or at `size`, whichever comes first.
    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t,
                                   uint32_t)
    {
        auto& self = *static_cast<Lv2Plugin*> (handle);

        if (key == self.stateKey())
            self.stateText.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));

        return LV2_STATE_SUCCESS;
    }

    // Keys are compared as numbers, so this text must match, character for character, the one the
    // plug-in maps. Mapping may add an entry, which is why the method is not const.
    LV2_URID stateKey()
    {
        const juce::String uri (lilv_node_as_uri (lilv_plugin_get_uri (plugin)));
        return urids ((uri + ":StateString").toRawUTF8());
    }

    // `plugin` points into this world. As the first member it is destroyed last.
    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world { lilv_world_new(), lilv_world_free };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    Urids urids;
    LV2_URID_Map map { &urids, Urids::map };
    int32_t maxBlock = blockSize;
    int64_t wideMaxBlock = blockSize; ///< as Audacity 3.2 gives it: a size_t, typed atom:Int
    // The second entry, zero throughout, ends the list, as the feature carries no count.
    LV2_Options_Option options[2] = {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int),
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    // A promise without data: no run() will exceed maxBlockLength. process() keeps it by never
    // passing more than `blockSize` samples.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atoms;
    std::vector<std::vector<float>> audio;
    // Carries the state both ways: restore() fills it for retrieve(), and store() fills it for
    // save().
    std::string stateText;
};

juce::File bundle (const char* path)
{
    return juce::File (path);
}

/** A second of a test signal, different on every channel. */
juce::AudioBuffer<float> testSignal (int channels)
{
    // The fixed seed repeats the same signal in every run, and one generator running on through
    // the channels makes each of them different.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, 48000);

    // Each channel starts with a full-scale impulse, followed by noise between -0.15 and 0.15.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, i == 0 ? 1.0f : 0.3f * (random.nextFloat() - 0.5f));

    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    juce::WavAudioFormat wav;
    // JUCE's file stream continues at the end of an existing file, so an old one has to go first.
    file.deleteFile();
    auto writer = parvelin::test::makeWriter (wav, file.createOutputStream(), sampleRate, buffer.getNumChannels(), 32);
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The state `parvelin load` writes for these files on this layout, in the framework's binary form. */
juce::MemoryBlock loadState (const juce::File& xml, const juce::String& layout, const juce::StringArray& files)
{
    // The XML stays on disk, because the render command later reads the same file that this block
    // is made from.
    juce::StringArray args { "load", "--layout", layout, "--state-out", xml.getFullPathName() };
    args.addArray (files);
    EXPECT_EQ (runCompanion (args), 0);

    // A missing or unreadable XML leaves the block empty, and the failure then shows where the
    // block is used.
    juce::MemoryBlock block;
    if (auto doc = juce::parseXML (xml))
        juce::AudioProcessor::copyXmlToBinary (*doc, block);
    return block;
}

struct Case
{
    const char* bundlePath;
    const char* uri;
    const char* name;
    int channels;
};

const Case cases[] = {
    { parvelin::test::paths::lv2, parvelinUri, "PARVELIN", 2 },
    { parvelin::test::paths::surroundLv2, surroundUri, "PARVELIN Surround", 8 },
    { parvelin::test::paths::immersiveLv2, immersiveUri, "PARVELIN Immersive", 12 },
};
} // namespace

TEST (Lv2, bothBundlesShowTheirNameAudioPortsAndParameters)
{
    for (const auto& c : cases)
    {
        Lv2Plugin plugin (bundle (c.bundlePath), c.uri);
        // Fatal, because the checks below read through the description.
        ASSERT_NE (plugin.description(), nullptr) << c.bundlePath;
        EXPECT_EQ (plugin.name(), c.name);
        EXPECT_EQ (plugin.audioPorts (true), c.channels);
        EXPECT_EQ (plugin.audioPorts (false), c.channels);

        auto parameters = plugin.parameters();
        parameters.sort (false);
        EXPECT_EQ (parameters.joinIntoString (" "), "amount enabled output") << c.name;

        EXPECT_TRUE (plugin.instantiate()) << c.name;
    }
}

TEST (Lv2, aBlockLengthGivenInSixtyFourBitsTypedAsIntIsRead)
{
    // Audacity 3.2 gives its block lengths so; the framework's wrapper alone refused to instantiate.
    for (const auto& c : cases)
    {
        Lv2Plugin plugin (bundle (c.bundlePath), c.uri);
        ASSERT_NE (plugin.description(), nullptr) << c.bundlePath;
        plugin.giveBlockLengthInSixtyFourBits();
        EXPECT_TRUE (plugin.instantiate()) << c.name;
    }
}

// The companion's render gives the reference; the LV2 instance gets the same state and the same
// signal and has to match it.
TEST (Lv2, anOfflineRunWithARestoredStatePlaysAsParvelinRenderAndSavesItBack)
{
    parvelin::test::TempDir dir;
    const auto rew = juce::File (parvelin::test::paths::examples).getChildFile ("rew-5.1");
    const auto stereo = loadState (dir.dir.getChildFile ("stereo.xml"), "stereo",
                                   { rew.getChildFile ("Left filters.txt").getFullPathName(),
                                     rew.getChildFile ("Right filters.txt").getFullPathName() });
    const auto surround = loadState (dir.dir.getChildFile ("surround.xml"), "5.1", { rew.getFullPathName() });

    // The references are good for the whole loop: `cases` is static, and both states are locals
    // declared before it.
    struct Run
    {
        const Case& plugin;
        const char* layout;
        int channels;
        const juce::MemoryBlock& state;
        const char* stateFile;
    };

    // The second run puts 5.1 into the eight-channel plug-in, so two of its inputs get silence.
    for (const auto& run :
         { Run { cases[0], "stereo", 2, stereo, "stereo.xml" }, Run { cases[1], "5.1", 6, surround, "surround.xml" } })
    {
        SCOPED_TRACE (run.plugin.name);
        const auto input = testSignal (run.channels);
        const auto in = dir.dir.getChildFile (juce::String ("in-") + run.stateFile + ".wav");
        const auto out = dir.dir.getChildFile (juce::String ("out-") + run.stateFile + ".wav");
        writeWav (in, input);
        ASSERT_EQ (runCompanion ({ "render", "--layout", run.layout, "--state-in",
                                   dir.dir.getChildFile (run.stateFile).getFullPathName(), "--in", in.getFullPathName(),
                                   "--out", out.getFullPathName() }),
                   0);
        const auto offline = readWavFile (out);

        Lv2Plugin plugin (bundle (run.plugin.bundlePath), run.plugin.uri);
        ASSERT_TRUE (plugin.instantiate());
        // Comes after instantiate(), which builds the feature list, and before the first block, so
        // that the whole signal is played with the correction.
        ASSERT_TRUE (plugin.restore (run.state));
        const auto played = plugin.process (input);
        expectSameSamples (played, offline);

        // Channels past the input's stay silent.
        for (int ch = run.channels; ch < played.getNumChannels(); ++ch)
            EXPECT_EQ (played.getMagnitude (ch, 0, played.getNumSamples()), 0.0f) << "channel " << ch;

        // What the instance saves, a fresh instance restores and plays the same.
        const auto saved = plugin.save();
        ASSERT_GT (saved.getSize(), 0u);
        // A new instance is needed because the first still holds the history of the signal it has
        // just played.
        Lv2Plugin again (bundle (run.plugin.bundlePath), run.plugin.uri);
        ASSERT_TRUE (again.instantiate());
        ASSERT_TRUE (again.restore (saved));
        expectSameSamples (again.process (input), offline);
    }
}
