// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes small ELF files of either class and byte order for the tests:
// PT_LOAD segments with their bytes, one allocated section for each (so
// objcopy reads them the same way), and .bss-like segments with no file
// bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::test {

struct ElfSegment {
  uint64_t paddr = 0;
  uint64_t vaddr = 0;
  std::string bytes;     // the file bytes (p_filesz)
  uint64_t memsz = 0;    // 0: the file bytes' length; larger for .bss
  uint32_t type = 1;     // PT_LOAD
};

// Each segment's bytes start at a multiple of `align` in the file.
inline std::string MakeElf(bool wide, bool bigEndian, const std::vector<ElfSegment>& segments,
                           uint64_t align = 16) {
  std::string out;
  auto put = [&](uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
      out.push_back(static_cast<char>(value >> shift));
    }
  };
  const uint64_t ehsize = wide ? 64 : 52, phentsize = wide ? 56 : 32, shentsize = wide ? 64 : 40;
  const int word = wide ? 8 : 4;
  const uint64_t phoff = ehsize;
  uint64_t data = phoff + phentsize * segments.size();
  std::vector<uint64_t> offsets;
  for (const ElfSegment& s : segments) {
    data = (data + align - 1) / align * align;
    offsets.push_back(data);
    data += s.bytes.size();
  }
  const std::string names = std::string("\0.shstrtab\0.s\0", 14);  // every section named ".s"
  const uint64_t namesAt = data;
  const uint64_t shoff = (namesAt + names.size() + 7) / 8 * 8;
  const uint64_t shnum = segments.size() + 2;

  out += std::string("\x7F" "ELF", 4);
  out.push_back(wide ? 2 : 1);
  out.push_back(bigEndian ? 2 : 1);
  out.push_back(1);
  out.append(9, '\0');
  put(2, 2);       // e_type EXEC
  put(0, 2);       // e_machine none
  put(1, 4);       // e_version
  put(segments.empty() ? 0 : segments[0].vaddr, word);  // e_entry
  put(phoff, word);
  put(shoff, word);
  put(0, 4);       // e_flags
  put(ehsize, 2);
  put(phentsize, 2);
  put(segments.size(), 2);
  put(shentsize, 2);
  put(shnum, 2);
  put(1, 2);       // e_shstrndx
  for (size_t i = 0; i < segments.size(); ++i) {
    const ElfSegment& s = segments[i];
    const uint64_t memsz = s.memsz ? s.memsz : s.bytes.size();
    put(s.type, 4);
    if (wide) put(s.bytes.empty() ? 7 : 5, 4);  // p_flags
    put(offsets[i], word);
    put(s.vaddr, word);
    put(s.paddr, word);
    put(s.bytes.size(), word);
    put(memsz, word);
    if (!wide) put(s.bytes.empty() ? 7 : 5, 4);
    put(1, word);  // p_align
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    out.resize(offsets[i], '\0');
    out += segments[i].bytes;
  }
  out.resize(namesAt, '\0');
  out += names;
  out.resize(shoff, '\0');
  auto section = [&](uint32_t name, uint32_t type, uint64_t flags, uint64_t addr, uint64_t offset,
                     uint64_t size) {
    put(name, 4);
    put(type, 4);
    put(flags, word);
    put(addr, word);
    put(offset, word);
    put(size, word);
    put(0, 4);  // sh_link
    put(0, 4);  // sh_info
    put(1, word);
    put(0, word);
  };
  section(0, 0, 0, 0, 0, 0);
  section(1, 3, 0, 0, namesAt, names.size());  // .shstrtab
  for (size_t i = 0; i < segments.size(); ++i) {
    const ElfSegment& s = segments[i];
    const bool bss = s.bytes.empty();
    section(11, bss ? 8 : 1, bss ? 3 : 6, s.vaddr, offsets[i], bss ? s.memsz : s.bytes.size());
  }
  return out;
}

}  // namespace quarvel::test
