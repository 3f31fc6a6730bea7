// Whole-file reads of the script side (scripts, #include and #incdef files,
// "Dat" files), in one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// Finds `name` in `category` ("Script", "Dat") and reads it whole into data;
// path receives the name as it was resolved (for messages). False when it
// cannot be found or read; the caller reports it.
bool ReadCategoryFile(Engine& e, const char* name, const char* category, std::vector<uint8_t>& data,
                      std::string& path);

}  // namespace tavo::script
