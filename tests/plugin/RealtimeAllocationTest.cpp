// Counts every heap allocation made while the audio path runs: operator new and delete, and on Linux (without a
// sanitizer, which brings its own allocator) the C allocator too, which the framework's HeapBlock, behind AudioBuffer
// and MemoryBlock, calls directly. This binary replaces the global allocation functions, so it holds nothing else.
// ThreadSanitizer defines operator new itself and cannot have it replaced: there its allocator's hook counts, which
// sees operator new and the C allocator alike.

#include "FrameworkAssertions.h"
#include "ProcessorFixtures.h"
#include "Response.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
// Elsewhere this stays undefined, and the #if tests below read an undefined name as 0.
#define PARVELIN_SANITIZER_HOOKS 1
#endif
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

using Access = ParvelinProcessorTestAccess;

namespace
{
// One flag per thread: an allocation counts only if the thread making it is inside the scope, so
// other threads working at the same moment add nothing.
thread_local bool onAudioPath = false;
// Shared by all tests and not cleared on its own. The first test wants it still at 0; the later
// ones take their count with an exchange that puts it back to 0.
std::atomic<int> audioPathAllocations { 0 };

// Runs inside the allocator itself, so it must not allocate: it touches only a flag and an atomic.
void countOnAudioPath() noexcept
{
    if (onAudioPath)
        audioPathAllocations.fetch_add (1);
}

#if ! PARVELIN_SANITIZER_HOOKS
// A request for 0 bytes becomes 1, since malloc may answer 0 with null and operator new must not.
// Where malloc is replaced as well, one new counts twice, here and in malloc, which is why the
// counter tests ask for "at least".
void* allocate (std::size_t size)
{
    countOnAudioPath();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countOnAudioPath();

    const auto a = static_cast<std::size_t> (alignment);

    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 give (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc (a, ((size == 0 ? 1 : size) + a - 1) / a * a))
        return p;

    throw std::bad_alloc();
}
#endif

// Marks the calling thread for as long as it lives, and clears the mark on any way out. It does
// not nest: the end of an inner scope would switch counting off for the outer one.
struct AudioPathScope
{
    AudioPathScope() { onAudioPath = true; }
    ~AudioPathScope() { onAudioPath = false; }
};
} // namespace

#if PARVELIN_COUNT_MALLOC
extern "C"
{
    // glibc's own entry points under the public names. The replacements below forward to these;
    // calling malloc from malloc would recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        countOnAudioPath();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countOnAudioPath();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        countOnAudioPath();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countOnAudioPath();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countOnAudioPath();
        return __libc_memalign (alignment, size);
    }

    // Reports failure through its return value, as POSIX has it, and leaves *result alone then.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countOnAudioPath();
        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void free (void* p)
    {
        // Releasing memory counts like taking it, since it enters the allocator too. Freeing null
        // does nothing, so it is not counted.
        if (p != nullptr)
            countOnAudioPath();

        __libc_free (p);
    }
}
#endif

#if PARVELIN_SANITIZER_HOOKS
namespace
{
void onAllocation (const volatile void*, std::size_t)
{
    countOnAudioPath();
}

// Frees are not counted in this build, only allocations; the installer takes a pair of hooks.
void onFree (const volatile void*) {}

struct InstallHooks
{
    // The object is a global, so its constructor installs the hooks before main starts the tests.
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree); }
} installHooks;
} // namespace
#else
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
// Goes through allocate so that it is counted as well, and turns the exception into the null that
// callers of the nothrow form expect.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
// Every form of delete ends in free, because allocate and allocateAligned take their memory from
// malloc and aligned_alloc, and free releases both. The size and alignment arguments are therefore
// not needed.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

#endif

using namespace parvelin;

TEST (RealtimeAllocation, processBlockNeverAllocates)
{
    using Set = juce::AudioChannelSet;

    for (const auto& set :
         { Set::mono(), Set::stereo(), Set::createLCR(), Set::discreteChannels (4), Set::discreteChannels (5),
           Set::create5point1(), Set::discreteChannels (7), Set::create7point1() })
    {
        auto p = test::makeProcessor (set, 48000.0, 256);
        ASSERT_NE (p, nullptr);
        const int channels = set.size();
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;

        for (int round = 0; round < 12; ++round)
        {
            // Between blocks: new corrections, "amount" moves, engage and trim automation, resets.
            for (int ch = 0; ch < channels; ++ch)
            {
                auto slot = Access::slot (*p, ch);
                slot.source =
                    (round % 3 == 0) ? ParvelinProcessor::SourceKind::rew : ParvelinProcessor::SourceKind::ulvaNamed;
                slot.eq.assign ((size_t) (round * 3 % 33), test::band (FilterType::peaking, 80.0 + round, -4.0, 3.0));
                slot.phase.assign ((size_t) (round % 17), test::band (FilterType::allPass, 300.0 + ch));
                slot.delayMs = round * 1.5;
                slot.polarity = (round & 1) ? -1 : 1;

                // Impulse responses come, change and go, so blocks fade between them and run their partitions.
                if (round % 4 == 0)
                    slot.impulse =
                        round == 4
                            ? nullptr
                            : ImpulseSource::make (std::vector<float> ((size_t) (3000 * (round + 1) + ch), 0.01f),
                                                   round == 8 ? 44100.0 : 48000.0, {}, 0);

                test::putChannel (*p, ch, std::move (slot));
            }

            p->compileAndPublish();
            test::setParameter (*p, "amount", (float) (round * 8 % 101));
            ParvelinProcessorTestAccess::runAsyncUpdate (*p);
            test::setParameter (*p, "enabled", (round % 4 == 1) ? 0.0f : 1.0f);
            test::setParameter (*p, "output", (float) (round - 6));

            // Channels bypassed on their own, gliding out and back in; the sets switched, gliding through dry.
            p->getCorrections().setBypassed (round % channels, round % 3 != 2);
            p->playSet (round % 2);

            if (round % 5 == 2)
                p->reset();

            for (int b = 0; b < 4; ++b)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, (float) ((i * 37 + b * 11 + ch) % 100) / 100.0f - 0.5f);

                const AudioPathScope audioPath;
                p->processBlock (buffer, midi);
            }
        }
    }

    EXPECT_EQ (audioPathAllocations.load(), 0);
}

// Guards the test above, whose 0 would mean nothing if the counter were blind.
TEST (RealtimeAllocation, theCounterSeesAllocations)
{
    {
        // The inner braces end the scope before the expectation runs, so what GoogleTest allocates
        // is not counted.
        const AudioPathScope audioPath;
        auto* leak = new std::vector<int> (10);
        delete leak;
    }

    // Two allocations are certain: the vector object and the storage for its ten ints. The
    // exchange leaves 0 behind for whichever test comes next.
    EXPECT_GE (audioPathAllocations.exchange (0), 2);
}

TEST (RealtimeAllocation, theCounterSeesTheCAllocatorThatTheFrameworksBuffersUse)
{
#if PARVELIN_COUNT_MALLOC
    // Clears the counter, runs the given work inside a scope of its own, and returns what was
    // counted while leaving 0 again. Each expectation thus stands alone.
    const auto counted = [] (auto&& allocateAndRelease)
    {
        audioPathAllocations.store (0);
        {
            const AudioPathScope audioPath;
            allocateAndRelease();
        }
        return audioPathAllocations.exchange (0);
    };

    EXPECT_GE (counted ([] { juce::HeapBlock<float> block (256); }), 2) << "malloc and free";
    EXPECT_GE (counted ([] { juce::HeapBlock<float> block (256, true); }), 2) << "calloc and free";
    // One malloc, one realloc and one free make three.
    EXPECT_GE (counted (
                   []
                   {
                       juce::HeapBlock<float> block (16);
                       block.realloc (4096);
                   }),
               3)
        << "realloc";
    EXPECT_GE (counted (
                   []
                   {
                       juce::AudioBuffer<float> b (2, 64);
                       b.setSize (2, 4096);
                   }),
               2)
        << "AudioBuffer";
    EXPECT_GE (counted (
                   []
                   {
                       juce::MemoryBlock m (1000);
                       m.ensureSize (100000);
                   }),
               2)
        << "MemoryBlock";
    // The replacement goes straight to __libc_memalign, so the request counts once and the free
    // once.
    EXPECT_GE (counted (
                   []
                   {
                       void* p = nullptr;
                       if (posix_memalign (&p, 64, 128) == 0)
                           free (p);
                   }),
               2);
#else
    GTEST_SKIP() << "a sanitizer build: its allocator is its own, so only operator new and delete are counted";
#endif
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Declared before the assertions object, so it is destroyed after it and stays alive through
    // all tests.
    juce::ScopedJuceInitialiser_GUI juce;
    parvelin::test::FrameworkAssertions assertions;
    return assertions.exitStatus (RUN_ALL_TESTS());
}
