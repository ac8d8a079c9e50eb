// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File systems mounted for a test, unmounted when the object goes: exFAT
// through FUSE (no swapping of names, no hard links, no unnamed files), a
// FUSE view of a folder (bindfs), XFS as mkfs.xfs makes it (reflinks: copies
// share blocks) and a small tmpfs. Each needs root and the machine's loop
// devices or FUSE; mounted() says whether it worked.

#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace merge_test {

class TestMount {
 public:
  // `size`: the bytes of the exFAT or XFS image or of the tmpfs.
  TestMount(const std::string& kind, const std::filesystem::path& base, uint64_t size = 16 << 20)
      : point_(base / (kind + "_mnt")) {
    namespace fs = std::filesystem;
    fs::create_directories(point_);
    const fs::path image = base / (kind + ".img");
    if (kind == "exfat") {
      if (!MakeImage(image, size, "mkfs.exfat -q " + image.string() + " >/dev/null 2>&1 || mkfs.exfat " +
                                      image.string() + " >/dev/null 2>&1")) {
        return;
      }
      const std::string loop = Output("losetup -f --show " + image.string() + " 2>/dev/null");
      if (loop.empty()) return;
      loop_ = loop;
      mounted_ = Run("mount.exfat-fuse " + loop_ + " " + point_.string() + " >/dev/null 2>&1");
    } else if (kind == "xfs") {
      // XFS needs some 300 MiB at the least.
      mounted_ = MakeImage(image, size, "mkfs.xfs -q " + image.string() + " >/dev/null 2>&1") &&
                 Run("mount -o loop " + image.string() + " " + point_.string() + " >/dev/null 2>&1");
    } else if (kind == "tmpfs") {
      mounted_ = ::mount("tmpfs", point_.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) == 0;
    } else {
      fs::create_directories(base / "bind_src");
      mounted_ = Run("bindfs " + (base / "bind_src").string() + " " + point_.string() + " >/dev/null 2>&1");
    }
  }
  ~TestMount() {
    if (mounted_) Run("umount " + point_.string() + " 2>/dev/null || fusermount -u " + point_.string());
    if (!loop_.empty()) Run("losetup -d " + loop_);
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& point() const { return point_; }

 private:
  static bool MakeImage(const std::filesystem::path& image, uint64_t size, const std::string& mkfs) {
    std::ofstream(image, std::ios::binary | std::ios::trunc);
    std::error_code ec;
    std::filesystem::resize_file(image, size, ec);
    return !ec && Run(mkfs);
  }
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
  static std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  std::filesystem::path point_;
  std::string loop_;
  bool mounted_ = false;
};

}  // namespace merge_test
