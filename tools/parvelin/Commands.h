#pragma once

#include <string>
#include <vector>

namespace parvelin::cli
{

int runInspect (const std::vector<std::string>& args);
int runLoad (const std::vector<std::string>& args);
int runRender (const std::vector<std::string>& args);
int runResponse (const std::vector<std::string>& args);
int runFit (const std::vector<std::string>& args);
int runSnapshot (const std::vector<std::string>& args);

} // namespace parvelin::cli
