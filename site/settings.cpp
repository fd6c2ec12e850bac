// Reading and checking the settings file.
#include "site/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>

#include "text/codec.h"

namespace {

// Far more than any settings file needs; a bigger file is no settings file.
constexpr std::size_t MaxFileBytes = 64 * 1024;
// Longer than any site wants between two requests: a value above it is a slip.
constexpr int MaxPauseMs = 60000;

// Strips spaces, tabs and CRs from both ends, so CR LF line ends read like LF ones; a line of only
// such characters becomes empty.
std::string_view Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Tries $HOME first, then the effective user's password entry. A value not starting with '/' is
// passed over, so the result is an absolute path or empty.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

// The text GBK can write whole: the program's paths and markers are GBK.
bool GbkWritable(std::string_view utf8) {
    // Converts to GBK and back; any character GBK lacks comes back changed, and the comparison
    // fails.
    return GbkToUtf8(Utf8ToGbk(utf8)) == utf8;
}

// A value is taken, or the reason it is not.
using Check = std::function<std::string(std::string_view value, Settings& settings)>;

// A host name or address, with a port or without: what goes between
// "http://" and the path of a URL.
std::string CheckHost(std::string_view value, std::string& host) {
    // The name is everything before the first colon; the port is everything after it. Example:
    // "example.net:8080" gives the name "example.net" and the port "8080".
    const std::size_t colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    const bool nameOk = !name.empty() && name.size() <= 253 &&
                        std::all_of(name.begin(), name.end(),
                                    [](char c) {
                                        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                               (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                                               c == '_';
                                    }) &&
                        name.front() != '.' && name.front() != '-';
    bool portOk = true;
    if (colon != std::string_view::npos) {
        const std::string_view port = value.substr(colon + 1);
        int number = 0;
        // The parse must consume the whole port and land in 1..65535. So "80x", "0" and "65536"
        // are refused, and so is "host:" with its empty port.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        portOk = !port.empty() && error == std::errc() && end == port.data() + port.size() &&
                 port.front() != '+' && number >= 1 && number <= 65535;
    }
    if (!nameOk || !portOk) {
        return "须是主机名（可带 :端口），只含字母、数字、点、连字符和下划线，不能含空格或斜杠";
    }
    host = std::string(value);
    return {};
}

std::string CheckSiteName(std::string_view value, Settings& settings) {
    // The unsigned cast keeps GBK and UTF-8 bytes (0x80 and up) out of this test; only bytes below
    // 0x20 count as control.
    const bool control = std::any_of(value.begin(), value.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (value.empty() || control || !GbkWritable(value)) {
        return "须是 GBK 能写出的名字，不能为空";
    }
    settings.site.siteName = std::string(value);
    return {};
}

std::string CheckPause(std::string_view value, Settings& settings) {
    int ms = -1;
    // Like a port, the whole value must parse. "500" gives a 500 ms pause and "0" none; "500ms",
    // "-1" and "60001" are refused.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || ms < 0 ||
        ms > MaxPauseMs) {
        return "须是 0 到 60000 之间的整数（毫秒）";
    }
    settings.site.requestPause = std::chrono::milliseconds(ms);
    return {};
}

std::string CheckBooksFolder(std::string_view value, Settings& settings) {
    std::string path(value);
    // Only a bare "~" or a "~/" prefix is expanded. With home "/home/a", "~/books" becomes
    // "/home/a/books"; "~user/x" stays as written and fails the absolute test.
    if (path == "~" || path.starts_with("~/")) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return "找不到主文件夹，“~”无从展开";
        }
        path = home + path.substr(1);
    }
    if (path.empty() || path.front() != '/') {
        return "须是绝对路径（以 / 或 ~/ 开头）";
    }
    // The program's paths are GBK with '\' as the separator.
    if (path.find('\\') != std::string::npos || !GbkWritable(path)) {
        return "须是 GBK 能写出的路径，不能含反斜杠";
    }
    // Trailing slashes go but a lone "/" stays. Example: "/data/books//" becomes "/data/books".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    settings.booksFolder = std::move(path);
    return {};
}

struct Key {
    std::string_view name;
    Check check;
};

// Built on first call. Each key name is paired with its check, and the two host keys differ only
// in the field CheckHost writes. An entry here is what makes a key known to TakeLine.
const std::array<Key, 5>& Keys() {
    static const std::array<Key, 5> keys{{
        {"book-host",
         [](std::string_view v, Settings& s) { return CheckHost(v, s.site.bookHost); }},
        {"search-host",
         [](std::string_view v, Settings& s) { return CheckHost(v, s.site.searchHost); }},
        {"site-name", CheckSiteName},
        {"pause-ms", CheckPause},
        {"books-folder", CheckBooksFolder},
    }};
    return keys;
}

// Takes "key = value"; a problem when it is not one, or not a good one.
void TakeLine(std::string_view line, SettingsProblem where, Settings& settings,
              std::vector<SettingsProblem>& problems) {
    // Splits at the first '=', so a value may itself contain '='.
    const std::size_t equals = line.find('=');
    const std::string_view key = Trim(line.substr(0, equals));
    // The whole line's encoding is checked first. The key is still named when the '=' is there and
    // the key alone is valid, so a bad byte in a value points at its key.
    if (!IsValidUtf8(line)) {
        where.key = equals != std::string_view::npos && IsValidUtf8(key) ? std::string(key) : "";
        where.reason = "不是 UTF-8 文本";
        problems.push_back(std::move(where));
        return;
    }
    if (equals == std::string_view::npos || key.empty()) {
        where.reason = "不是“键 = 值”：" + std::string(Trim(line));
        problems.push_back(std::move(where));
        return;
    }
    where.key = std::string(key);
    const auto known =
        std::find_if(Keys().begin(), Keys().end(), [&](const Key& k) { return k.name == key; });
    if (known == Keys().end()) {
        where.reason = "未知的设置项";
        problems.push_back(std::move(where));
        return;
    }
    // A bad value leaves the settings as they were.
    Settings changed = settings;
    where.reason = known->check(Trim(line.substr(equals + 1)), changed);
    // The check returns the reason; an empty reason means the copy it wrote into replaces
    // settings.
    if (where.reason.empty()) {
        settings = std::move(changed);
    } else {
        problems.push_back(std::move(where));
    }
}

// The file's bytes; false with the reason when it cannot be read.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& reason, bool& missing) {
    // Only ENOENT counts as missing, so a file that exists but will not open is always reported.
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        reason = missing ? "文件不存在" : "无法读取";
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    reason = ok ? "" : "无法读取：不是文件";
    while (ok) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. Zero is end of file and ends in success; a
        // negative result is a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            reason = ok ? "" : "无法读取";
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked after each append, so reading stops once the total passes MaxFileBytes.
        if (bytes.size() > MaxFileBytes) {
            ok = false;
            reason = "无法读取：文件过大";
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string DescribeProblem(const SettingsProblem& problem) {
    std::string text = problem.source;
    if (problem.line > 0) {
        text += ":" + std::to_string(problem.line);
    }
    text += ": ";
    if (!problem.key.empty()) {
        text += problem.key + ": ";
    }
    return text + problem.reason;
}

std::string DefaultSettingsPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // The base directory specification ignores a relative value.
    std::string base = configHome != nullptr && configHome[0] == '/' ? configHome : "";
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        base = home + "/.config";
    }
    return base + "/novel-downloader/settings.ini";
}

void ReadSettingsFile(const std::string& path, bool mustExist, Settings& settings,
                      std::vector<SettingsProblem>& problems) {
    std::string bytes;
    std::string reason;
    bool missing = false;
    if (!ReadWhole(path, bytes, reason, missing)) {
        if (!missing || mustExist) {
            problems.push_back({path, 0, "", reason});
        }
        return;
    }
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first key and make it
    // unknown.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    std::string_view rest = bytes;
    // Blank and comment lines are counted too, so numbers match the file. A last line without LF
    // is still read; a final LF adds no line because rest is then empty.
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        // Lines are taken in order, so a key given twice keeps its last good value.
        TakeLine(line, {path, number, "", ""}, settings, problems);
    }
}

void SetSetting(std::string_view assignment, Settings& settings,
                std::vector<SettingsProblem>& problems) {
    // A --set passes the same checks as a file line. Whichever of the two is taken later wins.
    TakeLine(assignment, {"--set", 0, "", ""}, settings, problems);
}
