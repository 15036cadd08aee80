#pragma once

#include <string>
#include <vector>

namespace parvelin::cli
{

int runRender (const std::vector<std::string>& args);

} // namespace parvelin::cli
