#pragma once

// Where a test finds what the build made and what the sources hold. They are kept out of the compiler's command lines
// (a file the build generates defines them), so that a build of another clone compiles the tests to the same objects,
// which ccache then gives back.
namespace parvelin::test::paths
{
extern const char* const examples;     ///< the examples folder of the sources
extern const char* const pictures;     ///< where tests put the pictures they draw
extern const char* const cli;          ///< the built command-line companion
extern const char* const vst3;         ///< the built PARVELIN.vst3 (empty when not built)
extern const char* const surroundVst3; ///< the built PARVELIN Surround.vst3 (empty when not built)
extern const char* const lv2;          ///< the folder of the built PARVELIN.lv2 (empty when not built)
extern const char* const immersiveLv2; ///< the folder of the built PARVELIN Immersive.lv2 (empty when not built)
extern const char* const surroundLv2;  ///< the folder of the built PARVELIN Surround.lv2 (empty when not built)
} // namespace parvelin::test::paths
