/*
 * Loads a file's text only after its type and size pass, each refusal giving its reason.
 */
#include "formats/SourceFile.h"

#include <filesystem>

namespace parvelin
{

SourceText readSourceFile (const juce::File& file)
{
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());

    // The overload taking an error code returns false on failure instead of throwing.
    if (! std::filesystem::is_regular_file (path, error))
        return { {}, file.exists() ? "is not a plain file" : "cannot be found" };

    if (file.getSize() > maxSourceFileBytes)
        return { {}, "is larger than " + juce::String (maxSourceFileBytes >> 20) + " MB", true };

    return { file.loadFileAsString(), {} };
}

} // namespace parvelin
