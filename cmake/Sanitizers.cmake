# Sanitizer builds (PARVELIN_SANITIZE): -O1 keeps the framework's big translation units quick to compile, line tables
# give readable reports, and the framework's assertions stay on (no NDEBUG), logged so that the tests can fail on them
# (tests/support/TestMain.cpp), beside the ones of our own.

if (NOT PARVELIN_SANITIZE)
    return()
endif()

set (CMAKE_CXX_FLAGS_RELEASE "-O1")
set (CMAKE_C_FLAGS_RELEASE "-O1")
add_compile_definitions (JUCE_LOG_ASSERTIONS=1)
add_compile_options (-fsanitize=${PARVELIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all
                     $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
add_link_options (-fsanitize=${PARVELIN_SANITIZE})
