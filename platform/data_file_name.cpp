// Which names the data folder accepts: the same rule on every system.
#include "platform/data_folder.hpp"

namespace tolvane {

bool isPlainDataFileName(const std::string& utf8Name) {
    if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") return false;
    return utf8Name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace tolvane
