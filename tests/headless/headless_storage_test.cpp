// The window storage that keeps the user's presets, as the editor stores into it: a full disk or
// a read-only data folder leaves the file as it was and the page is told ("windowStoreFailed"
// with the key), and two editors in two processes storing at once keep each other's entries.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "headless_process.hpp"
#include "sounds/base64.hpp"

namespace tolvane::testing {
namespace {

constexpr const char* PRESETS_KEY = "pellaryTolvanePresets";

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A user preset list of `count` presets of about `size` bytes each, as the page stores it.
std::string presetList(int count, std::size_t size) {
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + "{\"name\":\"Preset " + std::to_string(i) + "\",\"patch\":{\"note\":\"" +
                std::string(size, char('a' + i % 26)) + "\"}}";
    return list + "]";
}

// Writes a line to the process's own id map (user namespaces).
bool writeMap(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Runs `check` in a child process that sees a tmpfs of `kilobytes` over `folder` (read-only
// after `prepare` when asked), in mount and user namespaces of its own; what `check` reports
// ("" when all held), or "skip: ..." when this system gives no such namespaces.
std::string inSmallFolder(const std::filesystem::path& folder, int kilobytes, bool readOnly,
                          const std::function<void()>& prepare, const std::function<std::string()>& check) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string outcome;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            writeMap("/proc/self/setgroups", "deny");
            writeMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            writeMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            outcome = "skip: no mount namespace for a small folder";
        }
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (outcome.empty() && (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0))
            outcome = "skip: no tmpfs for a small folder";
        if (outcome.empty()) {
            prepare();
            if (readOnly && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                outcome = "skip: the small folder cannot be made read-only";
        }
        if (outcome.empty()) outcome = check();
        (void)!::write(report[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string outcome;
    char buffer[1024];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome += " (the child ended abnormally)";
    return outcome;
}

// Stores the entry through an editor and returns what failed: the page's word and the file.
std::string storeAndCheck(const HeadlessHome& home, const std::string& key, const std::string& value,
                          const std::string& fileBefore) {
    HeadlessProcess editor({"--editor"}, home.environment());
    editor.command("page plugin store " + key + "|" + base64Encode(value));
    const std::vector<PageCall> failed = editor.command("idle").callsNamed("windowStoreFailed");
    std::string problems;
    if (failed.size() != 1 || failed[0].text != key) problems += "the page was not told the store failed; ";
    const std::string file = readText(home.data / "Quendal" / "Tolvane" / "window-storage.txt");
    if (file != fileBefore)
        problems += "the file changed (" + std::to_string(file.size()) + " bytes, " + std::to_string(fileBefore.size()) +
                    " before); ";
    // the next editor start reads every entry as before
    editor.command("page plugin hello");
    const std::vector<PageCall> storage = editor.command("idle").callsNamed("windowStorage");
    if (storage.empty() || storage[0].text != fileBefore) problems += "the next start reads other entries; ";
    return problems;
}

// A full disk (a 64 KB folder, 40 presets in the file and a store of 41 that does not fit even
// alone) and a read-only folder: the file stays as it was, the page hears of it, the next start
// reads every entry.
TEST(WindowStorageProblems, AFullDiskOrAReadOnlyFolderKeepsTheOldFileAndTellsThePage) {
    const struct {
        const char* what;
        int kilobytes;
        bool readOnly;
        std::string before, stored;
    } cases[] = {
        {"a full disk", 64, false,
         std::string(PRESETS_KEY) + "\t" + base64Encode(presetList(40, 400)) + "\nscale\tMQ==\n", presetList(41, 1200)},
        {"a read-only folder", 256, true, std::string(PRESETS_KEY) + "\t" + base64Encode(presetList(3, 50)) + "\n",
         presetList(4, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessHome home;
        const std::filesystem::path file = home.data / "Quendal" / "Tolvane" / "window-storage.txt";
        const std::string outcome = inSmallFolder(
            home.data, c.kilobytes, c.readOnly, [&] { writeText(file, c.before); },
            [&] { return storeAndCheck(home, PRESETS_KEY, c.stored, c.before); });
        if (outcome.rfind("skip: ", 0) == 0) GTEST_SKIP() << outcome.substr(6);
        EXPECT_EQ(outcome, "");
    }
}

TEST(WindowStorageProblems, TwoEditorsInTwoProcessesKeepEachOthersStores) {
    HeadlessHome home;
    constexpr int STORES = 300;
    // both started here, before any thread: a fork while another thread allocates could stall
    HeadlessProcess editors[2] = {{{"--editor"}, home.environment()}, {{"--editor"}, home.environment()}};
    std::atomic<int> ready{0};
    const auto storeMany = [&](char editor) {
        HeadlessProcess& process = editors[editor - 'a'];
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();  // both at once
        for (int i = 0; i < STORES; ++i) {
            process.command(std::string("page plugin store ") + editor + std::to_string(i) + "|" + base64Encode("v"));
            // the user preset list, which both editors keep storing
            process.command(std::string("page plugin store ") + PRESETS_KEY + "|" + base64Encode(presetList(1 + i % 3, 20)));
            process.command("idle");
        }
    };
    std::thread first(storeMany, 'a'), second(storeMany, 'b');
    first.join();
    second.join();
    const std::string stored = readText(home.data / "Quendal" / "Tolvane" / "window-storage.txt");
    int lost = 0;
    for (const char editor : {'a', 'b'})
        for (int i = 0; i < STORES; ++i)
            if (stored.find("\n" + std::string(1, editor) + std::to_string(i) + "\t") == std::string::npos &&
                stored.rfind(std::string(1, editor) + std::to_string(i) + "\t", 0) != 0)
                ++lost;
    EXPECT_EQ(lost, 0) << "entries lost of " << 2 * STORES;
    EXPECT_NE(stored.find(std::string(PRESETS_KEY) + "\t"), std::string::npos) << "the preset list was lost";
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(home.data / "Quendal" / "Tolvane", none))
        EXPECT_TRUE(entry.path().filename() == "window-storage.txt" || entry.path().filename() == "window-storage.lock")
            << "left behind: " << entry.path().filename();
}

}  // namespace
}  // namespace tolvane::testing
