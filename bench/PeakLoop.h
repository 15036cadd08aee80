// Included by one translation unit per instruction set with PARVELIN_PEAK_WIDTH set: independent multiply-add
// chains, enough of them to hide every latency, in registers of that many doubles.

typedef double PeakVec __attribute__ ((vector_size (PARVELIN_PEAK_WIDTH * sizeof (double))));

/** Runs iterations rounds of 12 chains, each round a multiply and an add a chain (ops 0), two multiplies (ops 1)
    or two adds (ops 2); returns the number of double operations done. */
double runPeakLoop (long long iterations, int ops)
{
    PeakVec acc[12];
    PeakVec m {}, c {};

    for (int i = 0; i < PARVELIN_PEAK_WIDTH; ++i)
    {
        m[i] = 0.999999;
        c[i] = 1.0e-9;
    }

    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < PARVELIN_PEAK_WIDTH; ++i)
            acc[k][i] = 1.0 + k + i;

    // One loop per mix, so that no test sits between the operations.
    if (ops == 1)
    {
        for (long long n = 0; n < iterations; ++n)
            for (int k = 0; k < 12; ++k)
                acc[k] = acc[k] * m * m;
    }
    else if (ops == 2)
    {
        for (long long n = 0; n < iterations; ++n)
            for (int k = 0; k < 12; ++k)
                acc[k] = acc[k] + c + c;
    }
    else
    {
        for (long long n = 0; n < iterations; ++n)
        {
            for (int k = 0; k < 12; ++k)
            {
                acc[k] = acc[k] * m;
                acc[k] = acc[k] + c;
            }
        }
    }

    double sink = 0.0;
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < PARVELIN_PEAK_WIDTH; ++i)
            sink += acc[k][i];

    volatile double keep = sink;
    (void) keep;
    return (double) iterations * 12.0 * 2.0 * PARVELIN_PEAK_WIDTH;
}
