// The cascade kernel, written once over a vector of `width` doubles; each instruction-set translation unit includes
// this inside an anonymous namespace with its own width.
//
// A chunk of samples goes through the sections a group of K at a time. Within a group the sections run as a
// wavefront: at step t, section q works on sample t − q, taking what section q − 1 produced at the step before. The
// sections of a step are independent of each other, so their arithmetic overlaps where a sample-by-sample cascade
// would wait on each section in turn, and the group's state stays in registers for the whole chunk. Each section
// still sees its samples in order, and each lane still does out = b0·v + z1; z1 = b1·v − a1·out + z2;
// z2 = b2·v − a2·out, exactly as a plain loop over one channel would.

#ifndef PARVELIN_CASCADE_WIDTH
#error "define PARVELIN_CASCADE_WIDTH (doubles per register) before including this file"
#endif

constexpr int width = PARVELIN_CASCADE_WIDTH;
typedef double Vec __attribute__ ((vector_size (width * sizeof (double))));
typedef long long Mask __attribute__ ((vector_size (width * sizeof (double))));

using parvelin::cascade::lanes;
using parvelin::cascade::SectionBank;

inline Vec load (const double* p)
{
    Vec v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (double* p, Vec v)
{
    __builtin_memcpy (p, &v, sizeof (v));
}

/** result = out where the mask is set, else as it was: a lane's output is taken at its own last section. */
inline void capture (double* result, Vec out, Mask where)
{
    Mask kept, taken;
    const Vec old = load (result);
    __builtin_memcpy (&kept, &old, sizeof (kept));
    __builtin_memcpy (&taken, &out, sizeof (taken));
    const Mask merged = (taken & where) | (kept & ~where);
    Vec v;
    __builtin_memcpy (&v, &merged, sizeof (v));
    store (result, v);
}

/** Sections first..first+K−1 of P registers' lanes from offset on, over the whole chunk. Everything a step touches
    is a local of this one function, so the compiler keeps the state in registers. */
template <int K, int P, bool withEnds>
__attribute__ ((noinline)) void runGroup (const parvelin::cascade::Job& job, int first, int offset,
                                          const Mask (*ends)[(unsigned) P])
{
    using PerSection = Vec[(unsigned) K][(unsigned) P];
    PerSection b0, b1, b2, a1, a2, z1, z2;
    Vec pipe[(unsigned) K + 1][(unsigned) P]; // pipe[q]: what enters section q at this step

#pragma GCC unroll 16
    for (int q = 0; q < K; ++q)
    {
        const SectionBank& s = job.bank[first + q];

#pragma GCC unroll 4
        for (int p = 0; p < P; ++p)
        {
            const int o = offset + p * width;
            b0[q][p] = load (s.b0 + o);
            b1[q][p] = load (s.b1 + o);
            b2[q][p] = load (s.b2 + o);
            a1[q][p] = load (s.a1 + o);
            a2[q][p] = load (s.a2 + o);
            z1[q][p] = load (s.z1 + o);
            z2[q][p] = load (s.z2 + o);
            pipe[q][p] = Vec {};
        }
    }

    // What leaves the last section is always written before it is stored; said here for compilers that cannot see it.
    for (int p = 0; p < P; ++p)
        pipe[K][p] = Vec {};

    double* const io = job.samples + offset;
    double* const results = job.results + offset;
    const int samples = job.numSamples;

#define PARVELIN_SECTION(q)                                                                                            \
    _Pragma ("GCC unroll 4") for (int p = 0; p < P; ++p)                                                               \
    {                                                                                                                  \
        const Vec v = pipe[q][p];                                                                                      \
        const Vec out = b0[q][p] * v + z1[q][p];                                                                       \
        z1[q][p] = b1[q][p] * v - a1[q][p] * out + z2[q][p];                                                           \
        z2[q][p] = b2[q][p] * v - a2[q][p] * out;                                                                      \
        pipe[(q) + 1][p] = out;                                                                                        \
                                                                                                                       \
        if constexpr (withEnds)                                                                                        \
            capture (results + (t - (q)) * lanes + p * width, out, ends[q][p]);                                        \
    }

    // Steps K − 1 .. samples − 1 keep every section busy: unrolled and branch-free. The steps before fill the
    // wavefront and the steps after drain it, running only the sections that have a sample.
    for (int t = 0; t < samples + K - 1;)
    {
        if (t >= K - 1 && t < samples)
        {
            for (; t < samples; ++t)
            {
#pragma GCC unroll 4
                for (int p = 0; p < P; ++p)
                    pipe[0][p] = load (io + t * lanes + p * width);

#pragma GCC unroll 16
                for (int q = K - 1; q >= 0; --q)
                    PARVELIN_SECTION (q)

#pragma GCC unroll 4
                for (int p = 0; p < P; ++p)
                    store (io + (t - K + 1) * lanes + p * width, pipe[K][p]);
            }

            continue;
        }

        if (t < samples)
            for (int p = 0; p < P; ++p)
                pipe[0][p] = load (io + t * lanes + p * width);

        const int highest = t < K - 1 ? t : K - 1;
        const int lowest = t - samples + 1 > 0 ? t - samples + 1 : 0;

#pragma GCC unroll 16
        for (int q = K - 1; q >= 0; --q)
            if (q <= highest && q >= lowest)
                PARVELIN_SECTION (q)

        if (highest == K - 1)
            for (int p = 0; p < P; ++p)
                store (io + (t - K + 1) * lanes + p * width, pipe[K][p]);

        ++t;
    }

#undef PARVELIN_SECTION

#pragma GCC unroll 16
    for (int q = 0; q < K; ++q)
    {
        for (int p = 0; p < P; ++p)
        {
            store (job.bank[first + q].z1 + offset + p * width, z1[q][p]);
            store (job.bank[first + q].z2 + offset + p * width, z2[q][p]);
        }
    }
}

/** Sections first..first+K−1 of P registers, with the lanes that end among them taken there. */
template <int K, int P>
void runSections (const parvelin::cascade::Job& job, int first, int offset, const long long* lastOf)
{
    Mask ends[(unsigned) K][(unsigned) P];
    bool anyEnds = false;

    for (int q = 0; q < K; ++q)
    {
        for (int p = 0; p < P; ++p)
        {
            Mask last;
            __builtin_memcpy (&last, lastOf + offset + p * width, sizeof (last));
            ends[q][p] = last == (long long) (first + q);

            for (int i = 0; i < width; ++i)
                anyEnds = anyEnds || ends[q][p][(unsigned) i] != 0;
        }
    }

    if (anyEnds)
        runGroup<K, P, true> (job, first, offset, ends);
    else
        runGroup<K, P, false> (job, first, offset, ends);
}

/** The last few sections, fewer than a whole group. */
template <int K, int P>
void runRemainder (const parvelin::cascade::Job& job, int first, int count, int offset, const long long* lastOf)
{
    if constexpr (K > 1)
    {
        if (count == K)
            runSections<K, P> (job, first, offset, lastOf);
        else
            runRemainder<K - 1, P> (job, first, count, offset, lastOf);
    }
    else
    {
        runSections<1, P> (job, first, offset, lastOf);
    }
}

/** All sections of P registers' lanes from offset on. */
template <int K, int P>
void runLanes (const parvelin::cascade::Job& job, int offset, const long long* lastOf)
{
    int first = 0;

    for (; first + K <= job.numSections; first += K)
        runSections<K, P> (job, first, offset, lastOf);

    if (first < job.numSections)
        runRemainder<K - 1, P> (job, first, job.numSections - first, offset, lastOf);
}

/** The whole cascade: groups of K sections, P registers side by side where the channels fill them; a register that
    runs alone takes groups of KAlone, as deep as it needs to keep the multipliers busy on its own. */
template <int K, int P, int KAlone = K>
void runCascade (const parvelin::cascade::Job& job)
{
    if (job.numSections <= 0 || job.numSamples <= 0)
        return;

    // A lane that ends at the deepest section leaves its output in the samples themselves; only lanes that end
    // earlier are taken along the way.
    alignas (64) long long lastOf[lanes], atDeepest[lanes];
    bool anyDeepest = false;

    for (int c = 0; c < lanes; ++c)
    {
        const bool deepest = c < job.numLanes && job.counts[c] == job.numSections;
        lastOf[c] = c < job.numLanes && ! deepest ? job.counts[c] - 1 : -1;
        atDeepest[c] = deepest ? -1 : 0;
        anyDeepest = anyDeepest || deepest;
    }

    const int vectors = (job.numLanes + width - 1) / width;
    int j = 0;

    for (; j + P <= vectors; j += P)
        runLanes<K, P> (job, j * width, lastOf);

    for (; j < vectors; ++j)
        runLanes<KAlone, 1> (job, j * width, lastOf);

    if (anyDeepest)
    {
        for (int v = 0; v < vectors; ++v)
        {
            Mask where;
            __builtin_memcpy (&where, atDeepest + v * width, sizeof (where));

            for (int k = 0; k < job.numSamples; ++k)
                capture (job.results + k * lanes + v * width, load (job.samples + k * lanes + v * width), where);
        }
    }
}

//==============================================================================
// Sections across lanes, for buses whose channels would leave a register's lanes empty. Each channel takes G lanes
// of every register (G · channels <= width), and a row of registers holds G consecutive sections of each: lane
// L of row r is section r·G + L mod G of channel L / G. The rows form one pipeline per channel: at step t the
// lane of section s works on sample t − s, taking what section s − 1 produced at the step before. So each section
// still sees its samples in order and does exactly its own arithmetic; only where it sits has changed.

#if PARVELIN_CASCADE_WIDTH == 2
#define PARVELIN_EACH_LANE(f) f (0), f (1)
#elif PARVELIN_CASCADE_WIDTH == 4
#define PARVELIN_EACH_LANE(f) f (0), f (1), f (2), f (3)
#else
#define PARVELIN_EACH_LANE(f) f (0), f (1), f (2), f (3), f (4), f (5), f (6), f (7)
#endif

/** What enters a row's lanes at the next step: each lane takes its left neighbour's output, and the first lane of
    each channel the last of that channel's lanes in the row before (or the new sample). */
template <int G>
inline Vec shiftedIn (Vec own, Vec before)
{
#define PARVELIN_PICK(L) ((L) % G == 0 ? (L) + G - 1 + width : (L) -1)
    return __builtin_shufflevector (own, before, PARVELIN_EACH_LANE (PARVELIN_PICK));
#undef PARVELIN_PICK
}

/** A sample of each channel (side by side, as the chunk holds them) in the last of that channel's lanes. */
template <int G>
inline Vec spreadOut (Vec samples)
{
#define PARVELIN_PICK(L) ((L) / G)
    return __builtin_shufflevector (samples, samples, PARVELIN_EACH_LANE (PARVELIN_PICK));
#undef PARVELIN_PICK
}

/** The last lane of each channel's lanes, side by side again. */
template <int G>
inline Vec gatherBack (Vec cells)
{
#define PARVELIN_PICK(L) ((L) < width / G ? (L) *G + G - 1 : (L))
    return __builtin_shufflevector (cells, cells, PARVELIN_EACH_LANE (PARVELIN_PICK));
#undef PARVELIN_PICK
}

/** taken where the mask (any vector of lane-wide integers, as comparisons give) is set, else kept. */
template <typename AnyMask>
inline Vec select (AnyMask mask, Vec taken, Vec kept)
{
    static_assert (sizeof (AnyMask) == sizeof (Mask));
    Mask where, a, b;
    __builtin_memcpy (&where, &mask, sizeof (where));
    __builtin_memcpy (&a, &taken, sizeof (a));
    __builtin_memcpy (&b, &kept, sizeof (b));
    const Mask merged = (a & where) | (b & ~where);
    Vec v;
    __builtin_memcpy (&v, &merged, sizeof (v));
    return v;
}

/** Where a channel's last section sits in a group of rows, and so where its output is taken. */
struct AcrossEnd
{
    int row, lane, offset, channel;
};

/** Rows firstRow..firstRow+K−1 over the whole chunk: the samples go in and come out in place, K·G sections later;
    a channel whose last section is among them has its output taken there. */
template <int K, int G>
__attribute__ ((noinline)) void runAcrossRows (const parvelin::cascade::Job& job, int firstRow, const AcrossEnd* ends,
                                               int numEnds, unsigned endingAtExit)
{
    constexpr int depth = K * G;
    const int m = job.numLanes;
    Vec b0[(unsigned) K], b1[(unsigned) K], b2[(unsigned) K], a1[(unsigned) K], a2[(unsigned) K];
    Vec z1[(unsigned) K], z2[(unsigned) K], out[(unsigned) K], first[(unsigned) K];
    Vec live {};

    // Sections a channel does not have, and the lanes of channels the job does not run, are identities whose
    // state is never kept and whose output is never taken.
    for (int q = 0; q < K; ++q)
    {
        for (int lane = 0; lane < width; ++lane)
        {
            const int channel = lane / G, s = (firstRow + q) * G + lane % G;
            const bool used = channel < m && s < job.counts[channel];
            const SectionBank& bank = job.bank[used ? s : 0];
            b0[q][lane] = used ? bank.b0[channel] : 1.0;
            b1[q][lane] = used ? bank.b1[channel] : 0.0;
            b2[q][lane] = used ? bank.b2[channel] : 0.0;
            a1[q][lane] = used ? bank.a1[channel] : 0.0;
            a2[q][lane] = used ? bank.a2[channel] : 0.0;
            z1[q][lane] = used ? bank.z1[channel] : 0.0;
            z2[q][lane] = used ? bank.z2[channel] : 0.0;
            first[q][lane] = (double) (q * G + lane % G); // the sample a lane starts on, counted in steps
        }

        out[q] = Vec {};
    }

    for (int lane = 0; lane < width; ++lane)
        live[lane] = lane / G < m ? 1.0 : 0.0;

    const auto inputs = live != Vec {};
    double* const io = job.samples;
    double* const results = job.results;
    const int samples = job.numSamples;
    const int stride = job.stride;

    // A sample's values may be fewer than a register holds (one channel: one value a sample). The outputs are still
    // stored a whole register at a time: the values past the sample's own land on samples the group has already
    // taken in (a group is at least G samples deep, and G · stride >= width) and are overwritten with their own
    // outputs later, or on the scratch's slack after its end.

    // A row's outputs for the channels ending in it, staged so that each can be taken from its own lane.
    alignas (64) double staged[(unsigned) K][(unsigned) width];
    bool stage[(unsigned) K] = {};

    for (int e = 0; e < numEnds; ++e)
        stage[ends[e].row] = true;

    const auto take = [&] (int t)
    {
        for (int e = 0; e < numEnds; ++e)
        {
            const int k = t - ends[e].offset;

            if (k >= 0 && k < samples)
                results[k * stride + ends[e].channel] = staged[ends[e].row][ends[e].lane];
        }
    };

    const auto takeSteady = [&] (int t) // every end is on a sample of the chunk
    {
        for (int e = 0; e < numEnds; ++e)
            results[(t - ends[e].offset) * stride + ends[e].channel] = staged[ends[e].row][ends[e].lane];
    };

#define PARVELIN_ROW(q, masked)                                                                                        \
    {                                                                                                                  \
        const Vec v = shiftedIn<G> (out[q], (q) == 0 ? in : out[(q) > 0 ? (q) -1 : 0]);                                \
        const Vec o = b0[q] * v + z1[q];                                                                               \
        const Vec n1 = b1[q] * v - a1[q] * o + z2[q];                                                                  \
        const Vec n2 = b2[q] * v - a2[q] * o;                                                                          \
                                                                                                                       \
        if constexpr (masked)                                                                                          \
        {                                                                                                              \
            const Vec k = step - first[q];                                                                             \
            const auto on = (k >= 0.0) & (k < (double) samples);                                                       \
            z1[q] = select (on, n1, z1[q]);                                                                            \
            z2[q] = select (on, n2, z2[q]);                                                                            \
        }                                                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            z1[q] = n1;                                                                                                \
            z2[q] = n2;                                                                                                \
        }                                                                                                              \
                                                                                                                       \
        out[q] = o;                                                                                                    \
                                                                                                                       \
        if (stage[q])                                                                                                  \
            store (staged[q], o);                                                                                      \
    }

    Vec step {}; // while the pipeline fills and drains: the step, in every lane

    // Steps depth − 1 .. samples − 1 find every lane of every row on a sample of the chunk: branch-free but for the
    // staging. The steps before fill the pipeline and the steps after drain it: there a row runs only while some
    // lane of it has a sample, and lanes without one keep their state.
    for (int t = 0; t < samples + depth - 1;)
    {
        if (t >= depth - 1 && t < samples)
        {
            for (; t < samples; ++t)
            {
                Vec in = spreadOut<G> (load (io + t * stride));
                in = select (inputs, in, Vec {});

#pragma GCC unroll 16
                for (int q = K - 1; q >= 0; --q)
                    PARVELIN_ROW (q, false)

                store (io + (t - depth + 1) * stride, gatherBack<G> (out[K - 1]));
                takeSteady (t);
            }

            continue;
        }

        Vec in {};

        if (t < samples)
            in = select (inputs, spreadOut<G> (load (io + t * stride)), Vec {});

        step = Vec {} + (double) t;

#pragma GCC unroll 16
        for (int q = K - 1; q >= 0; --q)
        {
            if (t >= q * G + G - 1 && t - q * G < samples)
                PARVELIN_ROW (q, false)
            else if (t >= q * G && t - (q * G + G - 1) < samples)
                PARVELIN_ROW (q, true)
        }

        if (t - depth + 1 >= 0 && t - depth + 1 < samples)
            store (io + (t - depth + 1) * stride, gatherBack<G> (out[K - 1]));

        take (t);
        ++t;
    }

#undef PARVELIN_ROW

    // Channels whose last section is the group's last cell leave their output with the samples.
    for (int channel = 0; channel < width / G; ++channel)
        if ((endingAtExit >> channel & 1u) != 0)
            for (int k = 0; k < samples; ++k)
                results[k * stride + channel] = io[k * stride + channel];

    for (int q = 0; q < K; ++q)
    {
        for (int lane = 0; lane < width; ++lane)
        {
            const int channel = lane / G, s = (firstRow + q) * G + lane % G;

            if (channel < m && s < job.counts[channel])
            {
                job.bank[s].z1[channel] = z1[q][lane];
                job.bank[s].z2[channel] = z2[q][lane];
            }
        }
    }
}

/** A group of K rows (fewer at the end), with the ends of the channels that stop among them. */
template <int K, int G>
void runAcrossGroup (const parvelin::cascade::Job& job, int firstRow, int rows)
{
    if constexpr (K > 1)
    {
        if (rows < K)
        {
            runAcrossGroup<K - 1, G> (job, firstRow, rows);
            return;
        }
    }

    AcrossEnd ends[(unsigned) lanes];
    int numEnds = 0;
    unsigned endingAtExit = 0;

    for (int channel = 0; channel < job.numLanes && channel < width / G; ++channel)
    {
        const int last = job.counts[channel] - 1 - firstRow * G; // within the group

        if (last == K * G - 1)
            endingAtExit |= 1u << channel;
        else if (last >= 0 && last < K * G)
            ends[numEnds++] = { last / G, channel * G + last % G, last, channel };
    }

    runAcrossRows<K, G> (job, firstRow, ends, numEnds, endingAtExit);
}

/** The whole cascade with each channel's sections across G lanes, in groups of K rows. */
template <int K, int G>
void runAcross (const parvelin::cascade::Job& job)
{
    if (job.numSections <= 0 || job.numSamples <= 0)
        return;

    const int rows = (job.numSections + G - 1) / G;

    for (int r = 0; r < rows; r += K)
        runAcrossGroup<K, G> (job, r, rows - r < K ? rows - r : K);
}

#undef PARVELIN_EACH_LANE
