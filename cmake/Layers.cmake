# The layers: dsp <- formats <- plugin <- editor, with look beside the editor. Each is a library that sees only the
# headers of the layers below it, through an include root of its own ("dsp/EqCore.h" resolves only where dsp is
# linked), so an include against the arrows fails to build.

set (parvelin_layer_roots "${CMAKE_BINARY_DIR}/parvelin-layers")

# The framework's headers are parsed once into a precompiled header rather than once for each file: the layers share
# one, and the executables with many files (the unit tests, the command line, the benchmarks) build their own, as
# their definitions differ. The one-file executables gain nothing from one.
set (CMAKE_POSITION_INDEPENDENT_CODE ON)
set (parvelin_framework_headers <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h>)

function (parvelin_framework_pch target)
    get_property (owner GLOBAL PROPERTY parvelin_layers_pch)

    if (owner)
        target_precompile_headers (${target} REUSE_FROM ${owner})
    else()
        set_property (GLOBAL PROPERTY parvelin_layers_pch ${target})
        target_precompile_headers (${target} PRIVATE ${parvelin_framework_headers})
    endif()
endfunction()

# The framework's headers and symbols, for a target of our own.
function (parvelin_use_framework target)
    target_link_libraries (${target} PRIVATE parvelin_framework)
endfunction()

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
                           juce::juce_recommended_warning_flags ${parvelin_config_flags})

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
    src/dsp/FftPlans.cpp
    src/dsp/Convolver.cpp
    src/dsp/ResponseResampler.cpp
    src/dsp/CorrectionResponse.cpp
    src/dsp/Measurement.cpp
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

# Wider cascade kernels for x86-64, each built with its own instruction set; the engine picks one at run time.
if (CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    target_sources (dsp PRIVATE src/dsp/CascadeAvx2.cpp src/dsp/CascadeAvx512.cpp)
    set_property (SOURCE src/dsp/CascadeAvx2.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx2)
    set_property (SOURCE src/dsp/CascadeAvx512.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx512f)
endif()

parvelin_layer (formats FRAMEWORK USES dsp SOURCES
    src/formats/RewParser.cpp
    src/formats/HcorrParser.cpp
    src/formats/NumberText.cpp
    src/formats/SourceFile.cpp
    src/formats/StateText.cpp
    src/formats/ImpulseResponseFile.cpp
    src/formats/MeasurementFile.cpp)

# Impulse responses are read through libsndfile (Debian's libsndfile1-dev): WAV, RF64, Wave64, AIFF, AIFF-C, CAF, FLAC.
# Saved states are parsed by pugixml (Debian's libpugixml-dev), linked in whole.
pkg_check_modules (SNDFILE REQUIRED IMPORTED_TARGET sndfile)
find_package (pugixml CONFIG REQUIRED)
target_link_libraries (formats PRIVATE PkgConfig::SNDFILE pugixml::static)

# The readers stay inside: what the plug-in offers above it speaks of corrections, not of file formats.
parvelin_layer (plugin FRAMEWORK USES dsp USES_INSIDE formats SOURCES
    src/plugin/PluginProcessor.cpp
    src/plugin/ProgramCompiler.cpp
    src/plugin/Worker.cpp
    src/plugin/Corrections.cpp
    src/plugin/ChannelNames.cpp
    src/plugin/ChannelLoading.cpp
    src/plugin/CorrectionImport.cpp
    src/plugin/ImpulseLoading.cpp
    src/plugin/ProcessorState.cpp
    src/plugin/CorrectionsState.cpp
    src/plugin/Measurements.cpp
    src/plugin/History.cpp
    src/plugin/CorrectionSets.cpp)

# The palette, the fonts and the logo; the only layer that sees the embedded resources.
parvelin_layer (look FRAMEWORK SOURCES
    src/look/Fonts.cpp
    src/look/Logo.cpp
    src/look/HelmoraLookAndFeel.cpp)
target_link_libraries (look PRIVATE ParvelinResources)

parvelin_layer (editor FRAMEWORK USES plugin look dsp SOURCES
    src/editor/ResponseCurve.cpp
    src/editor/FilterList.cpp
    src/editor/ChannelTabs.cpp
    src/editor/ParvelinEditor.cpp
    src/editor/LoadingInteractions.cpp)

# The processor with its editor: what both plug-ins, the tools and the tests share.
add_library (parvelin_shared OBJECT src/Parvelin.cpp)
target_link_libraries (parvelin_shared PUBLIC plugin PRIVATE editor)
parvelin_use_framework (parvelin_shared)
