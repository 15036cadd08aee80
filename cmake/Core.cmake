# The layers: dsp <- formats <- plugin <- editor, with look beside the editor. Each is a library that sees only the
# headers of the layers below it, through an include root of its own ("dsp/EqCore.h" resolves only where dsp is
# linked), so an include against the arrows fails to build. This file makes the first, the signal core, which needs
# no framework: PARVELIN_CORE_ONLY builds it and its tests alone (on another architecture, say).

set (parvelin_layer_roots "${CMAKE_BINARY_DIR}/parvelin-layers")
set (CMAKE_POSITION_INDEPENDENT_CODE ON)

# The warnings every layer is built with: the framework's recommended set (cmake/Framework.cmake), or, without the
# framework, the same kind.
if (PARVELIN_CORE_ONLY)
    add_library (parvelin_core_warnings INTERFACE)
    target_compile_options (parvelin_core_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wsign-compare -Wsign-conversion -Wconversion -Wcast-align
        -Wswitch-enum -Wunreachable-code -Wzero-as-null-pointer-constant -Woverloaded-virtual -Wreorder
        -Wno-ignored-qualifiers -Wno-missing-field-initializers)
    set (parvelin_warning_flags parvelin_core_warnings)
else()
    set (parvelin_warning_flags parvelin_warnings)
endif()

# A layer: a library over src/<name>. USES are the layers its headers expose; USES_INSIDE those only its sources
# use, which the layers above it do not see.
function (parvelin_layer name)
    cmake_parse_arguments (PARSE_ARGV 1 layer "FRAMEWORK" "" "USES;USES_INSIDE;SOURCES")
    add_library (${name} STATIC ${layer_SOURCES})
    set_target_properties (${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)

    file (MAKE_DIRECTORY "${parvelin_layer_roots}/${name}")
    file (CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${name}" "${parvelin_layer_roots}/${name}/${name}" SYMBOLIC)
    target_include_directories (${name} PUBLIC "${parvelin_layer_roots}/${name}")
    target_link_libraries (${name} PUBLIC ${layer_USES} PRIVATE ${layer_USES_INSIDE}
                           ${parvelin_warning_flags} ${parvelin_config_flags})

    if (layer_FRAMEWORK)
        parvelin_use_framework (${name})
        parvelin_framework_pch (${name})
    endif()

    if (PARVELIN_FUZZ)
        # Coverage for the fuzzers on this project's own sources; only the fuzz targets link libFuzzer's main.
        target_compile_options (${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# The engine, free of the framework. Its results must not depend on the compiler fusing multiply-adds, whatever the
# instruction set: the flag travels to every target that compiles its headers.
parvelin_layer (dsp SOURCES
    src/dsp/FilterModel.cpp
    src/dsp/EqCore.cpp
    src/dsp/EqGroup.cpp
    src/dsp/FftPlans.cpp
    src/dsp/Convolver.cpp
    src/dsp/ResponseResampler.cpp
    src/dsp/CorrectionResponse.cpp
    src/dsp/ChannelCorrection.cpp
    src/dsp/Measurement.cpp
    src/dsp/TargetCurve.cpp
    src/dsp/ChannelBypass.cpp
    src/dsp/CascadeBaseline.cpp)
target_compile_options (dsp PUBLIC -ffp-contract=off)

# GNU, Clang and AppleClang take the flag alike (clang's and Apple's default is "on", which fuses within a statement).
# Flags that would let the compiler reassociate or fuse behind it are refused outright.
string (TOUPPER "${CMAKE_BUILD_TYPE}" parvelin_build_type)
foreach (flags CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_${parvelin_build_type})
    if ("${${flags}}" MATCHES "-ffast-math|-Ofast|-ffp-contract=(fast|on)|-funsafe-math-optimizations")
        message (FATAL_ERROR "${flags} holds '${CMAKE_MATCH_0}': the signal core must compute the same bits on every "
                             "platform, which that flag gives up. Build without it.")
    endif()
endforeach()

# Impulse responses are convolved through FFTW's transforms, in double precision (Debian's libfftw3-dev), and those
# recorded at another rate than the host's are resampled with the SoX resampler (Debian's libsoxr) or FFTW.
find_package (PkgConfig REQUIRED)
pkg_check_modules (FFTW3 REQUIRED IMPORTED_TARGET fftw3)
pkg_check_modules (SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries (dsp PRIVATE PkgConfig::FFTW3 PkgConfig::SOXR)

# Wider cascade kernels for x86-64, each built with its own instruction set; the engine picks one at run time. A
# universal macOS build compiles each file for both architectures at once: the instruction set goes to the x86-64
# half only.
set (parvelin_x86_64 OFF)
set (only_x86_64)

if (CMAKE_OSX_ARCHITECTURES)
    if ("x86_64" IN_LIST CMAKE_OSX_ARCHITECTURES)
        set (parvelin_x86_64 ON)
    endif()
elseif (CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    set (parvelin_x86_64 ON)
endif()

if (parvelin_x86_64)
    if (APPLE)
        set (only_x86_64 -Xarch_x86_64)
    endif()
    target_sources (dsp PRIVATE src/dsp/CascadeAvx2.cpp src/dsp/CascadeAvx512.cpp)
    set_property (SOURCE src/dsp/CascadeAvx2.cpp APPEND PROPERTY COMPILE_OPTIONS ${only_x86_64} -mavx2)
    set_property (SOURCE src/dsp/CascadeAvx512.cpp APPEND PROPERTY COMPILE_OPTIONS ${only_x86_64} -mavx512f)
endif()

