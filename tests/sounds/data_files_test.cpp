#include "sounds/data_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_data_folder.hpp"

namespace tolvane {
namespace {

TEST(DataFiles, WritesAndReadsWholeFilesAcrossPieceBoundaries) {
    TempDataFolder folder;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{3 * 4096 + 17}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        ASSERT_TRUE(writeDataFile("piece.bin", bytes)) << size;
        EXPECT_EQ(std::filesystem::file_size(folder.dataFolder() / "piece.bin"), size);
        const std::vector<uint8_t> read = readDataFile("piece.bin");
        EXPECT_EQ(std::string(read.begin(), read.end()), bytes) << size;
    }
}

TEST(DataFiles, ReplacesAnExistingFile) {
    TempDataFolder folder;
    ASSERT_TRUE(writeDataFile("window-storage.txt", std::string("a longer first text")));
    ASSERT_TRUE(writeDataFile("window-storage.txt", std::string("short")));
    const std::vector<uint8_t> read = readDataFile("window-storage.txt");
    EXPECT_EQ(std::string(read.begin(), read.end()), "short");
}

TEST(DataFiles, AReplacementIsWholeAndLeavesNothingBeside) {
    TempDataFolder folder;
    ASSERT_TRUE(writeDataFile("window-storage.txt", std::string(100000, 'a')));
    ASSERT_TRUE(writeDataFile("window-storage.txt", std::string("b")));
    std::filesystem::create_directories(folder.dataFolder() / "taken.bin");
    EXPECT_FALSE(writeDataFile("taken.bin", std::string("x")));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.dataFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"taken.bin", "window-storage.txt"})) << "a temporary file was left";
    const std::vector<uint8_t> read = readDataFile("window-storage.txt");
    EXPECT_EQ(std::string(read.begin(), read.end()), "b");
}

TEST(DataFiles, MissingOrUnopenableFilesGiveNothing) {
    TempDataFolder folder;
    EXPECT_TRUE(readDataFile("missing.bin").empty());
    EXPECT_FALSE(writeDataFile("../escape.bin", std::string("x")));
    EXPECT_FALSE(writeDataFile("", std::string("x")));
    // A folder standing where the file should be cannot be opened for writing.
    std::filesystem::create_directories(folder.dataFolder() / "taken.bin");
    EXPECT_FALSE(writeDataFile("taken.bin", std::string("x")));
}

}  // namespace
}  // namespace tolvane
