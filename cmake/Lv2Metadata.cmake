# Mends what the framework's LV2 generator writes into a bundle's .ttl files so that they validate against the LV2
# vocabularies (Debian's lv2_validate), keeping every URI, port, state property and the UI as hosts read them:
#   - the plug-in is also a doap:Project, which doap:maintainer and doap:release belong to;
#   - a maintainer's empty homepage or e-mail (<>, which readers resolve to the file itself) is left out;
#   - a parameter's lv2:portProperty (a property of ports, not of patch parameters) is left out; its scale points stay;
#   - the UI's lv2:extensionData names no feature (ui:noUserResize) and its lv2:optionalFeature no extension data
#     (opts:interface);
#   - the property the presets' state is written with is declared, with a label.
# Run after the framework's generator, on the bundle folder: cmake -DBUNDLE=<folder> -P Lv2Metadata.cmake
# Each mend applies only where the generator wrote the text it mends, so a framework that writes it right is left as
# it is.

if (NOT IS_DIRECTORY "${BUNDLE}")
    message (FATAL_ERROR "Lv2Metadata.cmake: no bundle folder '${BUNDLE}'")
endif()

function (mend_file name)
    set (path "${BUNDLE}/${name}")

    if (NOT EXISTS "${path}")
        message (FATAL_ERROR "Lv2Metadata.cmake: the framework wrote no ${name} in ${BUNDLE}")
    endif()

    file (READ "${path}" text)
    set (before "${text}")
    set (tab "\t")

    if (name STREQUAL "dsp.ttl")
        # The plug-in's own block: the one that carries its doap:name.
        string (REPLACE "${tab}a lv2:Plugin ;\n${tab}doap:name" "${tab}a lv2:Plugin , doap:Project ;\n${tab}doap:name"
                text "${text}")
        string (REPLACE "${tab}${tab}foaf:homepage <> ;\n" "" text "${text}")
        string (REPLACE "${tab}${tab}foaf:mbox <> ;\n" "" text "${text}")
        # Parameters are blocks of their own, one tab in; real ports' properties sit two tabs in and stay.
        string (REGEX REPLACE "\n${tab}lv2:portProperty lv2:enumeration( , lv2:toggled)? ;\n" "\n" text "${text}")
    elseif (name STREQUAL "ui.ttl")
        string (REGEX REPLACE "(lv2:extensionData\n[^;]*)${tab}${tab}ui:noUserResize ,\n" "\\1" text "${text}")
        string (REGEX REPLACE "(lv2:optionalFeature\n[^;]*)${tab}${tab}opts:interface ,\n" "\\1" text "${text}")
    elseif (name STREQUAL "manifest.ttl")
        string (REGEX MATCH "state:state \\[ <([^>]+:Program)>" found "${text}")
        set (program "${CMAKE_MATCH_1}")

        if (program AND NOT text MATCHES "rdf-syntax-ns#Property")
            string (APPEND text "\n<${program}>\n"
                    "${tab}a <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                    "${tab}rdfs:label \"program\" ;\n"
                    "${tab}rdfs:comment \"The index of the program a preset recalls.\" .\n")
        endif()
    endif()

    if (NOT text STREQUAL before)
        file (WRITE "${path}" "${text}")
    endif()
endfunction()

foreach (name dsp.ttl ui.ttl manifest.ttl)
    mend_file (${name})
endforeach()
