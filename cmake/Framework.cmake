# The framework: the JUCE modules compiled once, into one library that both plug-ins, the layers, the tools and every
# test link (the VST3 host test too). Its source: Debian's JUCE package, or a checkout named by PARVELIN_JUCE_DIR.

if (PARVELIN_JUCE_DIR)
    add_subdirectory ("${PARVELIN_JUCE_DIR}" juce EXCLUDE_FROM_ALL)
    get_directory_property (JUCE_VERSION DIRECTORY "${PARVELIN_JUCE_DIR}" DEFINITION JUCE_VERSION)
else()
    find_package (JUCE CONFIG REQUIRED)
endif()

# The correction-file reader walks a text as this framework's JSON reader reads it before the reader sees it (the
# reader recurses, and reads past a lone minus sign). The unit test JsonWalk.agreesWithTheFrameworksReader holds the
# two against each other in every build; these are the versions it has passed on.
set (parvelin_checked_juce_versions 7.0.5 8.0.12)

if (NOT JUCE_VERSION IN_LIST parvelin_checked_juce_versions)
    message (STATUS "JUCE ${JUCE_VERSION}: the correction-file reader's walk has not been checked against this "
                    "framework's JSON reader yet; the unit test JsonWalk.agreesWithTheFrameworksReader checks it")
endif()

# The framework's recommended warnings, less two that JUCE 8 adds. This code compares floating-point values exactly on
# purpose (-Wfloat-equal), where a value is unchanged, a gain is exactly one or a result must match bit for bit; and
# -Wextra already warns of missing field initializers, which the tests' tables leave out on purpose and turn off
# (an explicit -Wmissing-field-initializers after that would turn it on again).
set (parvelin_left_out "^-W(float-equal|missing-field-initializers)$")
add_library (parvelin_warnings INTERFACE)
target_compile_options (parvelin_warnings INTERFACE
    "$<FILTER:$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>,EXCLUDE,${parvelin_left_out}>")

# The framework's recommended flags (-O3 in Release), except in sanitizer builds (cmake/Sanitizers.cmake).
if (NOT PARVELIN_SANITIZE)
    set (parvelin_config_flags juce::juce_recommended_config_flags)
endif()

# Embedded resources: the fonts and the logo, compiled in as BinaryData (in this order).

juce_add_binary_data (ParvelinResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        ${PROJECT_SOURCE_DIR}/src/resources/Inter-Regular.ttf
        ${PROJECT_SOURCE_DIR}/src/resources/Inter-Medium.ttf
        ${PROJECT_SOURCE_DIR}/src/resources/Inter-SemiBold.ttf
        ${PROJECT_SOURCE_DIR}/src/resources/Karantina-Bold.ttf
        ${PROJECT_SOURCE_DIR}/src/resources/Karantina-Regular.ttf
        ${PROJECT_SOURCE_DIR}/src/resources/logo.svg)

set_target_properties (ParvelinResources PROPERTIES POSITION_INDEPENDENT_CODE ON)


# The modules read only the formats' switches, which both plug-ins share, and a name for JACK and for accessibility,
# which stays the product's. VST3 hosting is compiled in for the host test, which loads the built bundles as a DAW
# does: the plug-ins never call it, and the framework's VST3 client then takes the SDK's headers only.

set (parvelin_formats ${PARVELIN_FORMATS})
if (APPLE)
    list (APPEND parvelin_formats AU)
endif()

add_library (parvelin_framework STATIC)
set_target_properties (parvelin_framework PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries (parvelin_framework
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        ${parvelin_config_flags}
        parvelin_warnings)

# Debian's framework takes its image codecs from the system, and links them to each of its own targets.
if (TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries (parvelin_framework PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions (parvelin_framework PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1)

foreach (kind AU AUv3 AAX LV2 Standalone Unity VST VST3)
    if (kind IN_LIST parvelin_formats)
        target_compile_definitions (parvelin_framework PRIVATE JucePlugin_Build_${kind}=1)
    else()
        target_compile_definitions (parvelin_framework PRIVATE JucePlugin_Build_${kind}=0)
    endif()
endforeach()

target_compile_definitions (parvelin_framework PRIVATE
    JUCE_SHARED_CODE=1
    JUCE_STANDALONE_APPLICATION=JucePlugin_Build_Standalone
    JucePlugin_Enable_ARA=0
    JucePlugin_Name="PARVELIN"
    JUCE_JACK_CLIENT_NAME="PARVELIN"
    # The Standalone offers JACK beside ALSA (the library is loaded at run time, when present).
    $<$<PLATFORM_ID:Linux>:JUCE_JACK=1>)

# What compiling against the modules takes, without their sources: their include paths and the definitions they
# give (which modules are there, the global settings), passed on to whatever links the framework. The per-plug-in
# switches stay behind; each plug-in sets its own.
target_include_directories (parvelin_framework INTERFACE
    $<TARGET_PROPERTY:juce::juce_audio_utils,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce::juce_dsp,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions (parvelin_framework INTERFACE
    $<FILTER:$<TARGET_PROPERTY:parvelin_framework,COMPILE_DEFINITIONS>,EXCLUDE,JucePlugin_|JUCE_SHARED_CODE|JUCE_STANDALONE_APPLICATION|JUCE_JACK_CLIENT_NAME>)

# The sanitizer builds compile the framework unoptimised: its largest module takes minutes at -O1 with the
# sanitizers' instrumentation, and the tests spend their time in our code, which keeps -O1.
if (PARVELIN_SANITIZE)
    target_compile_options (parvelin_framework PRIVATE -O0)
endif()

# GCC 12 flags the framework's listener lists, which are fine; keep our own warnings readable.
target_compile_options (parvelin_framework PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

if (PARVELIN_LTO)
    target_link_libraries (parvelin_framework PUBLIC juce::juce_recommended_lto_flags)
endif()
