#pragma once

// The peak loops, one per register width, each in a file built with its instruction set; they return the number of
// double operations done.
double peakBaseline (long long iterations, int ops);
#if defined(__x86_64__)
double peakAvx2 (long long iterations, int ops);
double peakAvx512 (long long iterations, int ops);
#endif
