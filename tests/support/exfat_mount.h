// A real exFAT file system through FUSE, as USB sticks and memory cards carry
// it: a 64 MiB image in a folder of the test's, formatted, attached to a loop
// device (exfat-fuse mounts block devices only) and mounted; unmounted and
// detached when the object goes. Where the machine does not allow it (not
// root, no loop device, no FUSE, the tools missing), Mounted() is false and
// WhyNot() says why, for the test to skip with.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ExfatMount {
  public:
    explicit ExfatMount(const std::filesystem::path& work)
        : image_(work / "exfat.img"), folder_(work / "exfat") {
        whyNot_ = Mount();
    }
    ~ExfatMount() {
        if (mounted_) {
            Run("umount " + Quoted(folder_.string()) + " || umount -l " + Quoted(folder_.string()));
        }
        if (!device_.empty()) {
            Run("losetup -d " + Quoted(device_));
        }
    }
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return whyNot_; }
    // The root of the mounted file system.
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::string Mount() {
        if (::geteuid() != 0) {
            return "attaching a loop device needs root";
        }
        struct stat st {};
        if (::stat("/dev/fuse", &st) != 0 || ::stat("/dev/loop-control", &st) != 0) {
            return "no /dev/fuse or /dev/loop-control here";
        }
        for (const char* tool : {"mkfs.exfat", "losetup", "mount.exfat-fuse"}) {
            if (!Run(std::string("command -v ") + tool)) {
                return std::string(tool) + " is not installed (exfatprogs, exfat-fuse)";
            }
        }
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (!Run("truncate -s 64M " + Quoted(image_.string()) + " && mkfs.exfat " +
                 Quoted(image_.string()))) {
            return "mkfs.exfat failed";
        }
        device_ = Output("losetup -f --show " + Quoted(image_.string()));
        if (device_.empty()) {
            return "no free loop device";
        }
        if (!Run("mount.exfat-fuse " + Quoted(device_) + " " + Quoted(folder_.string()))) {
            return "mount.exfat-fuse failed";
        }
        mounted_ = true;
        return {};
    }

    static std::string Quoted(const std::string& s) { return "'" + s + "'"; }
    // Runs a shell line quietly; true when it succeeded.
    static bool Run(const std::string& line) {
        const std::string quiet = "(" + line + ") >/dev/null 2>&1";
        return std::system(quiet.c_str()) == 0;
    }
    // The first line a shell line prints; empty when it fails.
    static std::string Output(const std::string& line) {
        FILE* pipe = ::popen((line + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) {
            return {};
        }
        char buffer[256] = {};
        std::string out = std::fgets(buffer, sizeof buffer, pipe) != nullptr ? buffer : "";
        if (::pclose(pipe) != 0) {
            return {};
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    std::filesystem::path image_;
    std::filesystem::path folder_;
    std::string device_;
    bool mounted_ = false;
    std::string whyNot_;
};
