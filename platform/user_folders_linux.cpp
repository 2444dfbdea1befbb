// The user's folders on Linux, from the environment and the XDG user-dirs tool.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/data_folder.hpp"
#include "platform/folder_paths.hpp"
#include "platform/user_folders.hpp"

extern char** environ;

namespace tolvane {
namespace {

// The first line "xdg-user-dir DOCUMENTS" prints, run through argv without a shell.
std::string askUserDirsTool() {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    char tool[] = "xdg-user-dir";
    char which[] = "DOCUMENTS";
    char* argv[] = {tool, which, nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[512];
        ssize_t got = 0;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 && output.size() < 4096)
            output.append(buffer, static_cast<std::size_t>(got));
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output.clear();
    }
    ::close(pipeEnds[0]);
    const std::size_t end = output.find('\n');
    if (end != std::string::npos) output.resize(end);
    return output;
}

// Makes the folder (mode 0700) when missing. True only when it is then a real folder (not a link)
// owned by this user that nobody else may enter; a folder of this user's that others could enter
// is closed to them first.
bool makePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat info {};
    bool mine = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (mine && (info.st_mode & 077) != 0) mine = ::fchmod(folder, 0700) == 0;
    ::close(folder);
    return mine;
}

std::string documentsFolder() {
    std::string documents = environmentValue("XDG_DOCUMENTS_DIR");
    if (documents.empty() || documents[0] != '/') documents = askUserDirsTool();
    const std::string home = withoutTrailingSlashes(environmentValue("HOME"));
    // the tool answers $HOME itself when no Documents folder is configured
    if (documents.empty() || documents[0] != '/' || withoutTrailingSlashes(documents) == home) {
        if (home.empty() || home[0] != '/') return std::string();
        documents = home + "/Documents";
    }
    return withoutTrailingSlashes(documents);
}

}  // namespace

std::string clipsFolderPath() {
    const std::string documents = documentsFolder();
    if (documents.empty()) return std::string();
    return (documents == "/" ? std::string() : documents) + "/Tolvane Clips";
}

std::string dragFolderPath() {
    // The runtime folder is this user's alone; a shared temporary folder gets a name of this
    // user's own, so that nobody else can take the name first.
    std::string base = environmentValue("XDG_RUNTIME_DIR");
    std::string name = "Tolvane Drag";
    if (base.empty() || base[0] != '/') {
        base = environmentValue("TMPDIR");
        if (base.empty() || base[0] != '/') base = "/tmp";
        name += "-" + std::to_string(::geteuid());
    }
    base = withoutTrailingSlashes(base);
    const std::string folder = (base == "/" ? std::string() : base) + "/" + name;
    return makePrivateFolder(folder) ? folder : std::string();
}

std::string handoffFolderPath() {
    const std::string data = dataFolderPath();  // .../Quendal/Tolvane
    const std::size_t slash = data.rfind('/');
    if (data.empty() || slash == std::string::npos) return std::string();
    return data.substr(0, slash) + "/Handoff";
}

}  // namespace tolvane
