# The plug-ins: PARVELIN, stereo by default, and PARVELIN Surround, the same plug-in with eight channels by default
# for the hosts that take a plug-in's default layout and never ask for another (Ardour, Bitwig). Each is the shared
# processor and editor plus its entry point; the LV2 builds need a URI of their own.

function (parvelin_plugin target)
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "NAME;CODE;BUNDLE;LV2URI;DEFAULT_CHANNELS" "FORMATS")
    juce_add_plugin (${target}
        PRODUCT_NAME "${arg_NAME}"
        COMPANY_NAME "Helmora Audio"
        COMPANY_WEBSITE "https://helmora-audio.com"
        BUNDLE_ID "${arg_BUNDLE}"
        VERSION ${PROJECT_VERSION}
        PLUGIN_MANUFACTURER_CODE Hlmr
        PLUGIN_CODE ${arg_CODE}
        LV2URI "${arg_LV2URI}"
        FORMATS ${arg_FORMATS}
        VST3_CATEGORIES Fx
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # JUCE 8 links the plug-in client module into each plug-in's shared code, and with it the sources of every module
    # it builds on: those are compiled once already, in the framework library, so the shared code takes the client
    # module's headers and definitions only (as under JUCE 7).
    if (JUCE_VERSION VERSION_GREATER_EQUAL 8)
        foreach (property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property (libraries ${target} ${property})
            list (REMOVE_ITEM libraries juce::juce_audio_plugin_client "$<LINK_ONLY:juce::juce_audio_plugin_client>")
            set_target_properties (${target} PROPERTIES ${property} "${libraries}")
        endforeach()

        target_include_directories (${target} PRIVATE
            $<TARGET_PROPERTY:juce::juce_audio_plugin_client,INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions (${target} PRIVATE
            $<TARGET_PROPERTY:juce::juce_audio_plugin_client,INTERFACE_COMPILE_DEFINITIONS>)
    endif()

    # The framework writes the LV2 bundle's metadata after linking; a step after it mends what does not validate.
    # Its entry point is renamed so that ours, which reads the host's options as hosts write them, stands before it.
    if (TARGET ${target}_LV2)
        target_sources (${target}_LV2 PRIVATE src/Lv2Entry.cpp)
        target_compile_definitions (${target}_LV2 PRIVATE lv2_descriptor=juce_lv2_descriptor)
        add_custom_command (TARGET ${target}_LV2 POST_BUILD
            COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:${target}_LV2>"
                    -P "${PROJECT_SOURCE_DIR}/cmake/Lv2Metadata.cmake"
            VERBATIM)
    endif()

    target_sources (${target} PRIVATE src/PluginEntry.cpp)
    # The framework gives the LV2 URI to its LV2 wrapper only; Debian's framework warns wherever else it is missing.
    target_compile_definitions (${target}
        PRIVATE PARVELIN_DEFAULT_CHANNELS=${arg_DEFAULT_CHANNELS}
        PUBLIC JucePlugin_LV2URI="${arg_LV2URI}")
    target_link_libraries (${target} PRIVATE parvelin_shared parvelin_framework)

    if (TARGET ${target}_Standalone)
        # The application around the Standalone is our own: the framework's, with a channel-layout choice.
        target_sources (${target}_Standalone PRIVATE src/StandaloneApp.cpp src/StandaloneJack.cpp
                                                      src/StandaloneSettings.cpp)
        set_source_files_properties (src/StandaloneApp.cpp src/StandaloneJack.cpp src/StandaloneSettings.cpp
            PROPERTIES COMPILE_OPTIONS "$<TARGET_PROPERTY:parvelin_warnings,INTERFACE_COMPILE_OPTIONS>")
        target_compile_definitions (${target}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
                                                                  PARVELIN_DEFAULT_CHANNELS=${arg_DEFAULT_CHANNELS})
    endif()

    # A plug-in binary loads only the shared libraries it calls, and exports nothing of the static ones it takes in
    # (pugixml). (The impulse-response resampler, libsoxr, brings the OpenMP runtime; it is run on one thread, so
    # that runtime never starts threads that would outlive an unload.)
    if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
        foreach (format VST3 LV2 Standalone)
            if (TARGET ${target}_${format})
                target_link_options (${target}_${format} PRIVATE -Wl,--as-needed -Wl,--exclude-libs,ALL)
            endif()
        endforeach()
    endif()

    if (PARVELIN_SANITIZE AND TARGET ${target}_VST3)
        # The sanitizer runtime lives in the host executable that loads the bundle: let the module leave it unresolved.
        if (APPLE)
            target_link_options (${target}_VST3 PRIVATE LINKER:-undefined,dynamic_lookup)
        else()
            target_link_options (${target}_VST3 PRIVATE LINKER:-z,undefs)
        endif()
    endif()
endfunction()

parvelin_plugin (PARVELIN
    NAME "PARVELIN"
    CODE Prvx
    BUNDLE "com.helmora-audio.parvelin"
    LV2URI "https://helmora-audio.com/plugins/parvelin"
    DEFAULT_CHANNELS 2
    FORMATS ${parvelin_formats})

# One standalone application is enough: it lets the user pick the layout.
set (parvelin_surround_formats ${parvelin_formats})
list (REMOVE_ITEM parvelin_surround_formats Standalone)

parvelin_plugin (PARVELIN_SURROUND
    NAME "PARVELIN Surround"
    CODE Prv8
    BUNDLE "com.helmora-audio.parvelin-surround"
    LV2URI "https://helmora-audio.com/plugins/parvelin-surround"
    DEFAULT_CHANNELS 8
    FORMATS ${parvelin_surround_formats})

# PARVELIN Immersive: the same plug-in for rooms of more than eight speakers, 7.1.4 by default and any bus of 1 to
# 16 channels a host asks for, with a Standalone of its own that offers the immersive layouts.
parvelin_plugin (PARVELIN_IMMERSIVE
    NAME "PARVELIN Immersive"
    CODE Prvi
    BUNDLE "com.helmora-audio.parvelin-immersive"
    LV2URI "https://helmora-audio.com/plugins/parvelin-immersive"
    DEFAULT_CHANNELS 12
    FORMATS ${parvelin_formats})

# The same on 9.1.6 by default, for the hosts that keep a plug-in's default output (Ardour 7 feeds a 16-channel track
# into the twelve outputs of a 7.1.4 default).
parvelin_plugin (PARVELIN_IMMERSIVE_16
    NAME "PARVELIN Immersive 16"
    CODE Prvj
    BUNDLE "com.helmora-audio.parvelin-immersive-16"
    LV2URI "https://helmora-audio.com/plugins/parvelin-immersive-16"
    DEFAULT_CHANNELS 16
    FORMATS ${parvelin_surround_formats})
