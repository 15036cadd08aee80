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

/** The whole cascade: groups of K sections, P registers side by side where the channels fill them. */
template <int K, int P>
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
        runLanes<K, 1> (job, j * width, lastOf);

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
