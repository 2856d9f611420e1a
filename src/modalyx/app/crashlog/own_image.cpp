/*
 * Locates the running program in memory and reads named sections from its file on disk.
 * ThisProgram works out once, on first call, the main program's base and code offset from its
 * program headers, and its path from /proc/self/exe. ReadOwnSection maps that file read-only and
 * hands the bytes to ElfSectionStream; a SectionError becomes no result.
 */
#include "own_image.hpp"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "elf_image.hpp"

namespace crashlog {
namespace {

int FindMainProgram(dl_phdr_info* info, std::size_t, void* data) {
  auto* image = static_cast<OwnImage*>(data);
  std::optional<std::uintptr_t> first_load;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    // The first PT_LOAD segment gives the link address of the file's start. If it has vaddr 0 and
    // offset 0 and the executable segment has vaddr 0x1000, then code_offset is 0x1000 and base is
    // dlpi_addr.
    if (!first_load) first_load = segment.p_vaddr - segment.p_offset;
    if (segment.p_flags & PF_X) {
      image->base = info->dlpi_addr + *first_load;
      image->code_offset = segment.p_vaddr - *first_load;
      break;
    }
  }
  return 1;  // the main program is always reported first
}

OwnImage LocateThisProgram() {
  OwnImage image;
  dl_iterate_phdr(FindMainProgram, &image);
  std::error_code error;
  // If the link cannot be read, the error is kept in `error` and the path is left empty.
  image.path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  return image;
}

// The descriptor is closed right after mapping, and the mapping stays valid until destruction. An
// unreadable or empty file leaves Bytes empty.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* data =
          mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = data;
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_) munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  ByteSpan Bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

const OwnImage& ThisProgram() {
  // Function-local static initialisation is done once, even when threads call this at the same
  // time.
  static const OwnImage image = LocateThisProgram();
  return image;
}

std::optional<std::string> ReadOwnSection(std::string_view name) {
  const MappedFile file("/proc/self/exe");
  try {
    const ElfSectionStream stream(file.Bytes(), name);
    const ByteSpan bytes = stream.Bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const SectionError&) {
    return std::nullopt;
  }
}

std::string ProgramTitle() { return std::filesystem::path(ThisProgram().path).stem().string(); }

}  // namespace crashlog
