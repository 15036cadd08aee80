# The layers above the signal core (cmake/Core.cmake): formats <- plugin <- editor, with look beside the editor.

# The framework's headers are parsed once into a precompiled header rather than once for each file: the layers share
# one, and the executables with many files (the unit tests, the command line, the benchmarks) build their own, as
# their definitions differ. The one-file executables gain nothing from one.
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
# Debian builds pugixml against libstdc++: a Linux build with clang's libc++ takes its shared library, which brings
# libstdc++ along for pugixml's own use (its interface that we call passes no standard-library types).
if (CMAKE_CXX_FLAGS MATCHES "-stdlib=libc\\+\\+" AND NOT APPLE)
    set (parvelin_pugixml pugixml::shared)
else()
    set (parvelin_pugixml pugixml::static)
endif()
target_link_libraries (formats PRIVATE PkgConfig::SNDFILE ${parvelin_pugixml})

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
    src/plugin/CorrectionSets.cpp
    src/plugin/Targets.cpp
    src/plugin/Aim.cpp
    src/plugin/Fitting.cpp
    src/plugin/BandFit.cpp)

# The band fit's optimiser (Debian's libnlopt-dev).
find_package (NLopt REQUIRED)
target_link_libraries (plugin PRIVATE NLopt::nlopt)

# The palette, the fonts and the logo; the only layer that sees the embedded resources.
parvelin_layer (look FRAMEWORK SOURCES
    src/look/Fonts.cpp
    src/look/Logo.cpp
    src/look/HelmoraLookAndFeel.cpp)
target_link_libraries (look PRIVATE ParvelinResources)

# A plot view is a file of its own, listed in PlotView.cpp: the build takes every one there is.
file (GLOB plotViews CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/editor/*View.cpp)
list (REMOVE_ITEM plotViews ${CMAKE_CURRENT_SOURCE_DIR}/src/editor/PlotView.cpp)

parvelin_layer (editor FRAMEWORK USES plugin look dsp SOURCES
    src/editor/PlotAxes.cpp
    src/editor/PlotView.cpp
    ${plotViews}
    src/editor/ResponseCurve.cpp
    src/editor/FilterList.cpp
    src/editor/ChannelTabs.cpp
    src/editor/MeterPair.cpp
    src/editor/ParvelinEditor.cpp
    src/editor/LoadingInteractions.cpp
    src/editor/AimInteractions.cpp)

# The processor with its editor: what both plug-ins, the tools and the tests share.
add_library (parvelin_shared OBJECT src/Parvelin.cpp)
target_link_libraries (parvelin_shared PUBLIC plugin PRIVATE editor)
parvelin_use_framework (parvelin_shared)
