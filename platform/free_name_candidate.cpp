// The names tried for a new file: "take.wav", "take 2.wav", "take 3.wav", ...
#include "platform/free_name_file.hpp"

namespace tolvane {

std::string freeNameCandidate(const std::string& name, unsigned attempt) {
    if (attempt <= 1) return name;
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    return stem + " " + std::to_string(attempt) + extension;
}

}  // namespace tolvane
