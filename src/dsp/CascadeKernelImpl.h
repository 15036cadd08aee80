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
// of every register (G · channels <= width): a register is G halves of `slots` lanes, a lane per channel. A group
// of K rows holds G·K consecutive sections of each channel: half h of row q holds section h·K + q of the group. At
// step t the section j of the group works on sample t − j; within a half each row takes what the row before it
// produced at the step before, exactly as the plain cascade's registers do, and only the first row takes, for
// each half above the lowest, what the last row's half below produced. So a step costs one shuffle for the group,
// each section still sees its samples in order and does exactly its own arithmetic; only where it sits has changed.

#if PARVELIN_CASCADE_WIDTH == 2
#define PARVELIN_EACH_LANE(f) f (0), f (1)
#elif PARVELIN_CASCADE_WIDTH == 4
#define PARVELIN_EACH_LANE(f) f (0), f (1), f (2), f (3)
#else
#define PARVELIN_EACH_LANE(f) f (0), f (1), f (2), f (3), f (4), f (5), f (6), f (7)
#endif

/** What enters the first row: the new samples in the lowest half, and in each half above, what the last row's half
    below it produced. */
template <int slots>
inline Vec fedIn (Vec samples, Vec last)
{
#define PARVELIN_PICK(L) ((L) < slots ? (L) : width + (L) -slots)
    return __builtin_shufflevector (samples, last, PARVELIN_EACH_LANE (PARVELIN_PICK));
#undef PARVELIN_PICK
}

/** The highest half, the group's last section of each channel, moved down to the lowest: a sample's values. */
template <int slots>
inline Vec gatherBack (Vec cells)
{
#define PARVELIN_PICK(L) ((L) < slots ? (L) + width - slots : (L))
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

/** One value of a row of a group of K rows, from the bank, into v: half h holds section h·K's lanes of the
    channels. */
template <int K, int slots, int h = 0>
inline Vec acrossRow (Vec v, const SectionBank* row, double (SectionBank::*values)[lanes])
{
    const Vec section = load (row[h * K].*values);
#define PARVELIN_PICK(L) ((L) / slots == h ? width + (L) -h * slots : (L))
    v = __builtin_shufflevector (v, section, PARVELIN_EACH_LANE (PARVELIN_PICK));
#undef PARVELIN_PICK

    if constexpr (h + 1 < width / slots)
        return acrossRow<K, slots, h + 1> (v, row, values);
    else
        return v;
}

/** And back into the bank. */
template <int K, int slots, int h = 0>
inline void toAcrossRow (SectionBank* row, double (SectionBank::*values)[lanes], Vec v)
{
    double* const to = row[h * K].*values;
#define PARVELIN_PICK(L) ((L) < slots ? width + (L) + h * slots : (L))
    store (to, __builtin_shufflevector (load (to), v, PARVELIN_EACH_LANE (PARVELIN_PICK)));
#undef PARVELIN_PICK

    if constexpr (h + 1 < width / slots)
        toAcrossRow<K, slots, h + 1> (row, values, v);
}

/** Where a channel's last section sits in a group of rows, and so where its output is taken. */
struct AcrossEnd
{
    int row, lane, offset, channel;
};

/** Rows firstRow..firstRow+K−1 over the whole chunk: the samples go in and come out in place, K·G sections later;
    a channel whose last section is among them has its output taken there. */
template <int K, int G, bool withEnds>
__attribute__ ((noinline)) void runAcrossRows (const parvelin::cascade::Job& job, int firstRow, const AcrossEnd* ends,
                                               int numEnds, unsigned endingAtExit)
{
    constexpr int depth = K * G, slots = width / G;
    const int m = job.numLanes, firstSection = firstRow * G;
    Vec b0[(unsigned) K], b1[(unsigned) K], b2[(unsigned) K], a1[(unsigned) K], a2[(unsigned) K];
    Vec z1[(unsigned) K], z2[(unsigned) K], out[(unsigned) K];
    Vec live {};

    // Sections a channel does not have, and the lanes of channels the job does not run, are identities whose
    // state is never kept and whose output is never taken. A row's half is a run of one section's lanes in the bank.
    Vec counts {}, sectionOf {};
    Mask used[(unsigned) K], half[(unsigned) G];

    for (int lane = 0; lane < width; ++lane)
    {
        counts[lane] = lane % slots < m ? (double) job.counts[lane % slots] : 0.0;
        sectionOf[lane] = (double) (firstSection + lane / slots * K);

        for (int h = 0; h < G; ++h)
            half[h][lane] = lane / slots == h ? -1 : 0;
    }

    for (int q = 0; q < K; ++q)
    {
        const auto within = sectionOf + (double) q < counts;
        __builtin_memcpy (&used[q], &within, sizeof (Mask));
        const SectionBank* const row = job.bank + firstSection + q;
        b0[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::b0), Vec {} + 1.0);
        b1[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::b1), Vec {});
        b2[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::b2), Vec {});
        a1[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::a1), Vec {});
        a2[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::a2), Vec {});
        z1[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::z1), Vec {});
        z2[q] = select (used[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::z2), Vec {});
        out[q] = Vec {};
    }

    // While the pipeline fills and drains, a row runs whole though some of its halves have no sample: a half's
    // state is set back to the chunk's start when it takes its first sample, and kept when it takes its last.
    Vec start1[(unsigned) K], start2[(unsigned) K], end1[(unsigned) K], end2[(unsigned) K];

    for (int q = 0; q < K; ++q)
    {
        start1[q] = end1[q] = z1[q];
        start2[q] = end2[q] = z2[q];
    }

    for (int lane = 0; lane < width; ++lane)
        live[lane] = lane < m ? 1.0 : 0.0;

    const auto inputs = live != Vec {};
    double* const io = job.samples;
    double* const results = job.results;
    const int samples = job.numSamples;
    const int stride = job.stride;

    // A sample's values may be fewer than a register holds (one channel: one value a sample). Registers are still
    // loaded and stored whole: the values past the sample's own that a load brings are left out of the first row,
    // and those a store writes land on samples the group has already taken in (a group is at least G samples deep,
    // and G · stride >= width) and are overwritten with their own outputs later, or on the scratch's slack after
    // its end.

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

    // Rows run from the last to the first, so that each takes what the row before it produced at the step before.
#define PARVELIN_ROW(q)                                                                                                \
    {                                                                                                                  \
        const Vec v = (q) == 0 ? in : out[(q) > 0 ? (q) -1 : 0];                                                       \
        const Vec o = b0[q] * v + z1[q];                                                                               \
        z1[q] = b1[q] * v - a1[q] * o + z2[q];                                                                         \
        z2[q] = b2[q] * v - a2[q] * o;                                                                                 \
        out[q] = o;                                                                                                    \
                                                                                                                       \
        if constexpr (withEnds)                                                                                        \
            if (stage[q])                                                                                              \
                store (staged[q], o);                                                                                  \
    }

    // Steps depth .. samples − 2 find every half of every row on a sample of the chunk, none on its first or its
    // last: branch-free but for the staging. The steps before fill the pipeline and the steps after drain it: there
    // a row runs while some half of it has a sample.
    for (int t = 0; t < samples + depth - 1;)
    {
        if (t >= depth && t < samples - 1)
        {
            for (; t < samples - 1; ++t)
            {
                const Vec in = fedIn<slots> (select (inputs, load (io + t * stride), Vec {}), out[K - 1]);

#pragma GCC unroll 16
                for (int q = K - 1; q >= 0; --q)
                    PARVELIN_ROW (q)

                store (io + (t - depth + 1) * stride, gatherBack<slots> (out[K - 1]));

                if constexpr (withEnds)
                    takeSteady (t);
            }

            continue;
        }

        const Vec fresh = t < samples ? select (inputs, load (io + t * stride), Vec {}) : Vec {};
        const Vec in = fedIn<slots> (fresh, out[K - 1]);

#pragma GCC unroll 16
        for (int q = K - 1; q >= 0; --q)
        {
            const int d = t - q; // the sample the row's lowest half works on; half h works on d − h·K

            if (d < 0 || d - (G - 1) * K >= samples)
                continue;

            if (d > 0 && d % K == 0 && d / K < G)
            {
                z1[q] = select (half[d / K], start1[q], z1[q]);
                z2[q] = select (half[d / K], start2[q], z2[q]);
            }

            PARVELIN_ROW (q)
            const int last = d - (samples - 1);

            if (last >= 0 && last % K == 0 && last / K < G)
            {
                end1[q] = select (half[last / K], z1[q], end1[q]);
                end2[q] = select (half[last / K], z2[q], end2[q]);
            }
        }

        if (t - depth + 1 >= 0 && t - depth + 1 < samples)
            store (io + (t - depth + 1) * stride, gatherBack<slots> (out[K - 1]));

        if constexpr (withEnds)
            take (t);

        ++t;
    }

#undef PARVELIN_ROW

    // Channels whose last section is the group's last cell leave their output with the samples.
    if (endingAtExit == (1u << m) - 1 && m == stride)
        __builtin_memcpy (results, io, sizeof (double) * (unsigned) (samples * stride));
    else
        for (int channel = 0; channel < slots; ++channel)
            if ((endingAtExit >> channel & 1u) != 0)
                for (int k = 0; k < samples; ++k)
                    results[k * stride + channel] = io[k * stride + channel];

    for (int q = 0; q < K; ++q)
    {
        SectionBank* const row = job.bank + firstSection + q;
        toAcrossRow<K, slots> (row, &SectionBank::z1,
                               select (used[q], end1[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::z1)));
        toAcrossRow<K, slots> (row, &SectionBank::z2,
                               select (used[q], end2[q], acrossRow<K, slots> (Vec {}, row, &SectionBank::z2)));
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

    constexpr int slots = width / G;
    AcrossEnd ends[(unsigned) lanes];
    int numEnds = 0;
    unsigned endingAtExit = 0;

    for (int channel = 0; channel < job.numLanes && channel < slots; ++channel)
    {
        const int last = job.counts[channel] - 1 - firstRow * G; // within the group

        if (last == K * G - 1)
            endingAtExit |= 1u << channel;
        else if (last >= 0 && last < K * G)
            ends[numEnds++] = { last % K, last / K * slots + channel, last, channel };
    }

    if (numEnds > 0)
        runAcrossRows<K, G, true> (job, firstRow, ends, numEnds, endingAtExit);
    else
        runAcrossRows<K, G, false> (job, firstRow, ends, numEnds, endingAtExit);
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
