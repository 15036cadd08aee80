# The tests, the benchmarks and the fuzzers, each with a switch of its own (scripts/test.sh runs them).

if (PARVELIN_BUILD_TESTS)
    enable_testing()
    add_subdirectory (tests)
endif()

if (PARVELIN_BUILD_BENCH AND NOT PARVELIN_CORE_ONLY)
    add_subdirectory (bench)
endif()

if (PARVELIN_FUZZ AND NOT PARVELIN_CORE_ONLY)
    add_subdirectory (fuzz)
endif()
