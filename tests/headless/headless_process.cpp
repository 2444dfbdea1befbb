/*
 * Plays the host and the page for one child process over two pipes: a command goes down as one
 * line, and its reply is read back up to "ok" or "error ...". Writes and reads must alternate,
 * because a reply carries no mark of the command it belongs to. Lines starting with "eval " are
 * turned back into page calls on request, by undoing the script string literal and then the
 * Base64. A HeadlessHome supplies the folders and the environment that points the child at them,
 * so it has to outlive the process that uses it.
 */
#include "headless_process.hpp"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "sounds/base64.hpp"

namespace tolvane::testing {
namespace {

// Reverses the script string literal of the editor.
bool readLiteral(const std::string& text, std::size_t& pos, std::string& out) {
    // On success pos stands just past the closing quote, so the caller can go on reading there. A
    // missing opening quote, or text that ends inside the literal, gives false.
    if (pos >= text.size() || text[pos] != '"') return false;
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++pos >= text.size()) return false;
        switch (text[pos]) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            const unsigned code = static_cast<unsigned>(std::stoul(text.substr(pos + 1, 4), nullptr, 16));
            pos += 4;
            if (code < 0x80) out.push_back(static_cast<char>(code));
            else {  // U+2028 and U+2029 only
                out.push_back('\xE2');
                out.push_back('\x80');
                // U+2028 keeps its low six bits, 0x28, and becomes the last UTF-8 byte 0xA8, after
                // E2 80.
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
            break;
        }
        default: out.push_back(text[pos]); break;
        }
    }
    return false;
}

std::string readLine(std::FILE* file, bool& ended) {
    std::string line;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // A last line without a line break comes back with its text and ended set, so callers must
    // look at both.
    ended = c == EOF;
    return line;
}

}  // namespace

bool parsePageCall(const std::string& script, PageCall& call) {
    static const std::string head = "typeof(stateChanged) === 'function' && stateChanged(";
    if (script.compare(0, head.size(), head) != 0) return false;
    std::size_t pos = head.size();
    std::string value;
    // The comma is consumed inside the condition, and what remains must be exactly ")". On false,
    // call.name may already be filled.
    if (!readLiteral(script, pos, call.name) || pos >= script.size() || script[pos++] != ',' ||
        !readLiteral(script, pos, value) || script.substr(pos) != ")")
        return false;
    call.text = call.name == "patch" ? value : base64DecodeText(value);
    return true;
}

std::vector<PageCall> Reply::calls() const {
    std::vector<PageCall> out;
    for (const std::string& line : lines) {
        PageCall call;
        if (line.compare(0, 5, "eval ") == 0 && parsePageCall(line.substr(5), call)) out.push_back(std::move(call));
    }
    return out;
}

std::vector<PageCall> Reply::callsNamed(const std::string& name) const {
    std::vector<PageCall> out;
    for (PageCall& call : calls())
        if (call.name == name) out.push_back(std::move(call));
    return out;
}

HeadlessProcess::HeadlessProcess(const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        // Set after the fork, so the variables reach the child and the test's own environment
        // stays as it was.
        for (const auto& [key, value] : environment) ::setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        std::string binary = TOLVANE_HEADLESS;
        argv.push_back(binary.data());
        // execv wants writable char pointers, and these point into the copies, which must stay
        // unchanged until the call.
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = ::fdopen(toChild[1], "w");
    out_ = ::fdopen(fromChild[0], "r");
}

HeadlessProcess::~HeadlessProcess() {
    if (in_) {
        std::fputs("quit\n", in_);
        std::fclose(in_);
    }
    if (out_) {
        // Reading to the end first lets a child that is blocked on a full pipe finish, otherwise
        // the wait below could hang.
        bool ended = false;
        while (!ended) readLine(out_, ended);
        std::fclose(out_);
    }
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
}

Reply HeadlessProcess::command(const std::string& line) {
    std::fputs((line + "\n").c_str(), in_);
    // Without the flush the command could stay in the stdio buffer while both processes wait for
    // each other.
    std::fflush(in_);
    Reply reply;
    for (;;) {
        bool ended = false;
        std::string text = readLine(out_, ended);
        // An empty line in the middle of a reply is kept as a line. The end of output counts as
        // the child's end once no text is left.
        if (ended && text.empty()) {
            reply.status = "error the process ended";
            return reply;
        }
        if (text == "ok" || text.compare(0, 6, "error ") == 0) {
            reply.status = text;
            return reply;
        }
        reply.lines.push_back(std::move(text));
    }
}

HeadlessHome::HeadlessHome() {
    static int counter = 0;
    // The process id keeps test programs that run in parallel apart, the counter keeps homes
    // within one program apart.
    root = std::filesystem::temp_directory_path() /
           ("tolvane-headless-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    data = root / "data";
    home = root / "home";
    temporary = root / "tmp";
    documents = root / "Documents";
    for (const auto& folder : {data, home, temporary, documents}) std::filesystem::create_directories(folder);
}

HeadlessHome::~HeadlessHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::map<std::string, std::string> HeadlessHome::environment() const {
    return {{"XDG_DATA_HOME", data.string()},
            {"HOME", home.string()},
            {"TMPDIR", temporary.string()},
            {"XDG_DOCUMENTS_DIR", documents.string()}};
}

}  // namespace tolvane::testing
