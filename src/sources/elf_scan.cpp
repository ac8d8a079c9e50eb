// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/elf_scan.h"

#include <cstring>
#include <vector>

namespace quarvel {

namespace {

// Turns an ELF file of either class and byte order into the extents of an image. ScanHeaders
// checks the file header, walks the program header table and keeps the physical address, size and
// file offset of each PT_LOAD segment that has file bytes. Scan returns its result directly, while
// PlaceOf runs it a second time to learn which header an extent came from, since the extents do
// not carry that index. The first fault ends the walk with a message naming the field, and an
// empty message means success.
constexpr uint32_t kPtLoad = 1;

// Reads the fields of one header in the file's byte order.
class Fields {
 public:
  Fields(const uint8_t* bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
  // Goes from the most significant byte down in both byte orders. The little-endian bytes 34 12
  // are read as 0x12, then 0x34, which gives 0x1234. `size` may be 8 at most, or the top bytes are
  // shifted out.
  uint64_t At(size_t offset, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      const uint8_t byte = bytes_[big_ ? offset + i : offset + size - 1 - i];
      value = value << 8 | byte;
    }
    return value;
  }
  bool bigEndian() const { return big_; }

 private:
  const uint8_t* bytes_;
  bool big_;
};

// ReadAt may deliver less than was asked, so this goes on until the buffer is full. End of file
// and an error both give false, and the buffer may then be partly written.
bool ReadExactly(ByteInput& input, uint64_t pos, uint8_t* buffer, size_t size) {
  while (size > 0) {
    const ptrdiff_t got = input.ReadAt(pos, buffer, size);
    if (got <= 0) return false;
    pos += static_cast<uint64_t>(got);
    buffer += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// e_phnum's value when the real count does not fit it: the count is then
// section 0's sh_info.
constexpr uint64_t kPnXnum = 0xFFFF;

// The program header count kept in section 0, for a file whose e_phnum is
// 0xFFFF. Sets `fault` to the field that does not hold it.
uint64_t ExtendedHeaderCount(ByteInput& input, const Fields& file, bool wide, uint64_t length, std::string& fault) {
  const uint64_t shoff = wide ? file.At(40, 8) : file.At(32, 4);
  const size_t sectionSize = wide ? 64 : 40;
  uint8_t section[64];
  // The test of shoff against length comes before the subtraction, which is unsigned and would
  // wrap for an offset past the end.
  if (shoff == 0 || shoff > length || length - shoff < sectionSize || !ReadExactly(input, shoff, section, sectionSize)) {
    fault = "e_shoff";
    return 0;
  }
  const uint64_t count = Fields(section, file.bigEndian()).At(wide ? 44 : 28, 4);
  // Only a count that e_phnum cannot hold is kept there.
  if (count < kPnXnum) fault = "shdr[0].sh_info";
  return count;
}

std::string Field(size_t header, const char* name) {
  return "phdr[" + std::to_string(header) + "]." + name;
}

}  // namespace

static Message ScanHeaders(ByteInput& input, const std::string& name, SourceImage& image, std::vector<size_t>* headers);

Message ElfMessage(const std::string& name, const std::string& field, Message reason) {
  return Message("源文件\"{}\"的 ELF 字段 {}：{}。", name, field, std::move(reason));
}

bool ElfReader::Names(std::string_view extension) const {
  return extension == "elf" || extension == "axf" || extension == "out";
}

bool ElfReader::Recognises(ByteInput& input) const {
  uint8_t magic[4];
  return input.ReadAt(0, magic, 4) == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0;
}

// The scan reports its message to nobody here, so the name can be empty. The result is 0 when the
// scan fails or no extent matches, as well as for header 0.
uint64_t ElfReader::PlaceOf(ByteInput& input, const DataExtent& extent) const {
  SourceImage image;
  std::vector<size_t> headers;
  if (ScanHeaders(input, "", image, &headers)) return 0;
  for (size_t i = 0; i < image.extents.size(); ++i) {
    // Address and origin are compared together, because two segments may share either one.
    // headers[i] belongs to extents[i] only while the extents keep the order of the scan, which is
    // why a fresh image is used and not the sorted one.
    if (image.extents[i].address == extent.address && image.extents[i].origin == extent.origin) return headers[i];
  }
  return 0;
}

Message ElfReader::Scan(ByteInput& input, const std::string& name, SourceImage& image) const {
  return ScanHeaders(input, name, image, nullptr);
}

// The scan, telling `headers` (when given) each extent's program header.
Message ScanHeaders(ByteInput& input, const std::string& name, SourceImage& image, std::vector<size_t>* headers) {
  const uint64_t length = input.Length();
  uint8_t header[64] = {};
  // The first 16 bytes are read alone because the class among them decides whether the whole
  // header takes 52 or 64 bytes.
  if (length < 16 || !ReadExactly(input, 0, header, 16)) return ElfMessage(name, "e_ident", Message("超出文件范围"));
  if (std::memcmp(header, "\x7F" "ELF", 4) != 0) return ElfMessage(name, "e_ident", Message("取值无效"));
  const uint8_t elfClass = header[4];
  const uint8_t elfData = header[5];
  if (elfClass != 1 && elfClass != 2) return ElfMessage(name, "e_ident[EI_CLASS]", Message("取值无效"));
  if (elfData != 1 && elfData != 2) return ElfMessage(name, "e_ident[EI_DATA]", Message("取值无效"));
  const bool wide = elfClass == 2;
  const size_t headerSize = wide ? 64 : 52;
  if (length < headerSize || !ReadExactly(input, 0, header, headerSize)) {
    return ElfMessage(name, "e_ehsize", Message("超出文件范围"));
  }
  const Fields file(header, elfData == 2);
  const uint64_t phoff = wide ? file.At(32, 8) : file.At(28, 4);
  const uint64_t phentsize = wide ? file.At(54, 2) : file.At(42, 2);
  uint64_t phnum = wide ? file.At(56, 2) : file.At(44, 2);
  // No entry point is written as 0.
  const uint64_t entryPoint = wide ? file.At(24, 8) : file.At(24, 4);
  // An entry point above 32 bits leaves the start unset and is no error. This stands before the
  // program headers are looked at, so a file without them still yields its start.
  if (entryPoint != 0 && entryPoint <= UINT32_MAX) image.start = StartAddress{static_cast<uint32_t>(entryPoint)};
  if (phnum == kPnXnum) {
    std::string fault;
    phnum = ExtendedHeaderCount(input, file, wide, length, fault);
    if (!fault.empty()) return ElfMessage(name, fault, Message(fault == "e_shoff" ? "超出文件范围" : "取值无效"));
  }
  if (phnum == 0) return {};
  const size_t entrySize = wide ? 56 : 32;
  // Entries may be longer than the fields read here: the walk steps by phentsize but reads only
  // entrySize bytes of each.
  if (phentsize < entrySize) return ElfMessage(name, "e_phentsize", Message("取值无效"));
  // phnum is below 2^32 and phentsize below 2^16, so their product stays below 2^48 and cannot
  // overflow.
  if (phoff > length || phnum * phentsize > length - phoff) {
    return ElfMessage(name, "e_phoff", Message("程序头表超出文件范围"));
  }
  uint8_t entry[56];
  for (size_t i = 0; i < phnum; ++i) {
    if (!ReadExactly(input, phoff + i * phentsize, entry, entrySize)) {
      return ElfMessage(name, "e_phoff", Message("无法读取"));
    }
    const Fields ph(entry, elfData == 2);
    if (ph.At(0, 4) != kPtLoad) continue;
    const uint64_t offset = wide ? ph.At(8, 8) : ph.At(4, 4);
    const uint64_t paddr = wide ? ph.At(24, 8) : ph.At(12, 4);
    const uint64_t filesz = wide ? ph.At(32, 8) : ph.At(16, 4);
    // A segment with no file bytes, such as one of zeroed data only, is skipped before its offset
    // and address are checked, so odd values there do not refuse the file.
    if (filesz == 0) continue;
    if (offset > length || filesz > length - offset) {
      return ElfMessage(name, Field(i, "p_offset") + "/p_filesz", Message("段超出文件范围"));
    }
    // The first two tests keep the subtraction from wrapping and make the casts below exact. A
    // segment at 0xFFFFFF00 may have 0x100 bytes, ending right at 2^32, but not 0x101.
    if (paddr >= (uint64_t{1} << 32) || filesz >= (uint64_t{1} << 32) ||
        filesz > (uint64_t{1} << 32) - paddr) {
      return ElfMessage(name, Field(i, "p_paddr"), Message("段超出 4 GiB 地址范围"));
    }
    image.extents.Edit().push_back({static_cast<uint32_t>(paddr), static_cast<uint32_t>(filesz), offset});
    // Pushed together with the extent, to keep both lists in step for PlaceOf.
    if (headers) headers->push_back(i);
  }
  return {};
}

}  // namespace quarvel
