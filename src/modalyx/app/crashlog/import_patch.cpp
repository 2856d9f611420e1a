/*
 * Finds the images loaded in this process and redirects imported function pointers held in their
 * global offset tables. LoadedImages collects each image's load bias and program headers through
 * dl_iterate_phdr. ReplaceImport finds an image's dynamic segment and reads from it the string
 * table, symbol table and both relocation tables. It then checks that the image imports from the
 * named library, walks the jump-slot and global-data relocations, and overwrites each matching
 * slot. Slots inside the RELRO range are written only after their pages are made writable for the
 * moment.
 */
#include "import_patch.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>

#include "common/text.hpp"

namespace crashlog {
namespace {

#if defined(__x86_64__)
using Reloc = ElfW(Rela);
// Only these two relocation types are patched: both name a pointer-sized slot that the loader
// fills with a resolved symbol address.
constexpr unsigned kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr unsigned kGlobDat = R_X86_64_GLOB_DAT;
constexpr unsigned RelocType(ElfW(Xword) info) { return ELF64_R_TYPE(info); }
constexpr unsigned RelocSymbol(ElfW(Xword) info) { return ELF64_R_SYM(info); }
#elif defined(__i386__)
using Reloc = ElfW(Rel);
constexpr unsigned kJumpSlot = R_386_JMP_SLOT;
constexpr unsigned kGlobDat = R_386_GLOB_DAT;
constexpr unsigned RelocType(ElfW(Word) info) { return ELF32_R_TYPE(info); }
constexpr unsigned RelocSymbol(ElfW(Word) info) { return ELF32_R_SYM(info); }
#else
#error "crashlog: unsupported machine"
#endif

// A run of `count` relocation entries starting at `first`; count stays zero when the table is
// absent.
struct RelocTable {
  const Reloc* first = nullptr;
  std::size_t count = 0;
};

// `needed` and `soname` keep string-table offsets, not pointers, because DT_STRTAB may come after
// them in the dynamic array.
struct DynamicInfo {
  const char* strings = nullptr;
  const ElfW(Sym) * symbols = nullptr;
  std::vector<std::size_t> needed;  // offsets into `strings`
  std::optional<std::size_t> soname;
  RelocTable plt;
  RelocTable data;
};

// Half-open: Contains accepts `first` but not `last`, and a default Range contains nothing.
struct Range {
  std::uintptr_t first = 0;
  std::uintptr_t last = 0;  // one past
  bool Contains(std::uintptr_t a) const { return first <= a && a < last; }
};

// Returning 0 makes dl_iterate_phdr go on to the next image; a null image name is stored as empty
// text.
int CollectImage(dl_phdr_info* info, std::size_t, void* data) {
  auto* images = static_cast<std::vector<LoadedImage>*>(data);
  images->push_back(
      {info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum, info->dlpi_name ? info->dlpi_name : ""});
  return 0;
}

// The loader may already have relocated the pointers of the dynamic section in place.
std::uintptr_t DynamicPointer(const LoadedImage& image, std::uintptr_t value) {
  // With bias 0x7f0000000000 an unrelocated value 0x3e8 becomes 0x7f00000003e8, while a value at
  // or above the bias is kept as already absolute.
  return value < image.bias ? value + image.bias : value;
}

DynamicInfo ReadDynamic(const LoadedImage& image, const ElfW(Dyn) * dynamic) {
  DynamicInfo info;
  std::size_t plt_size = 0;
  std::size_t data_size = 0;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    const auto pointer = [&] {
      return reinterpret_cast<const void*>(DynamicPointer(image, entry->d_un.d_ptr));
    };
    switch (entry->d_tag) {
      case DT_STRTAB:
        info.strings = static_cast<const char*>(pointer());
        break;
      case DT_SYMTAB:
        info.symbols = static_cast<const ElfW(Sym)*>(pointer());
        break;
      case DT_NEEDED:
        info.needed.push_back(entry->d_un.d_val);
        break;
      case DT_SONAME:
        info.soname = entry->d_un.d_val;
        break;
      case DT_JMPREL:
        info.plt.first = static_cast<const Reloc*>(pointer());
        break;
      case DT_PLTRELSZ:
        plt_size = entry->d_un.d_val;
        break;
      // The case label is a constant picked at compile time: the RELA tags on x86-64 and the REL
      // tags on i386.
      case (sizeof(Reloc) == sizeof(ElfW(Rela)) ? DT_RELA : DT_REL):
        info.data.first = static_cast<const Reloc*>(pointer());
        break;
      case (sizeof(Reloc) == sizeof(ElfW(Rela)) ? DT_RELASZ : DT_RELSZ):
        data_size = entry->d_un.d_val;
        break;
      default:
        break;
    }
  }
  // Sizes are byte counts: 72 bytes of 24-byte Rela entries give 3. A size with no table pointer
  // gives a count of zero.
  info.plt.count = info.plt.first ? plt_size / sizeof(Reloc) : 0;
  info.data.count = info.data.first ? data_size / sizeof(Reloc) : 0;
  return info;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return common::SameText(a, b); }

bool ImportsFrom(const DynamicInfo& info, std::string_view library) {
  if (!info.strings) return false;
  // Matching the soname lets the named library's own image pass as well as the images that list it
  // as needed.
  if (info.soname && SameNameIgnoringCase(info.strings + *info.soname, library)) return true;
  return std::any_of(info.needed.begin(), info.needed.end(), [&](std::size_t offset) {
    return SameNameIgnoringCase(info.strings + offset, library);
  });
}

Range SegmentsRange(const LoadedImage& image, ElfW(Word) type) {
  // The range starts inverted so the first matching segment sets both ends. When no segment has
  // `type` the result is the empty Range{}.
  Range range{UINTPTR_MAX, 0};
  for (int i = 0; i < image.segment_count; ++i) {
    const ElfW(Phdr)& segment = image.segments[i];
    if (segment.p_type != type) continue;
    range.first = std::min<std::uintptr_t>(range.first, image.bias + segment.p_vaddr);
    range.last =
        std::max<std::uintptr_t>(range.last, image.bias + segment.p_vaddr + segment.p_memsz);
  }
  return range.first < range.last ? range : Range{};
}

// Static images have no PT_DYNAMIC segment, and for them this returns nullptr.
const ElfW(Dyn) * DynamicSection(const LoadedImage& image) {
  for (int i = 0; i < image.segment_count; ++i) {
    if (image.segments[i].p_type == PT_DYNAMIC) {
      return reinterpret_cast<const ElfW(Dyn)*>(image.bias + image.segments[i].p_vaddr);
    }
  }
  return nullptr;
}

void WriteSlot(void** slot, void* value, const Range& read_only) {
  const auto address = reinterpret_cast<std::uintptr_t>(slot);
  if (!read_only.Contains(address)) {
    __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
    return;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  void* first = reinterpret_cast<void*>(address & ~(page - 1));
  // With 4096-byte pages and a slot at 0x5ff8, the end rounds up to 0x6000 and the start down to
  // 0x5000, giving one page of length 0x1000.
  const std::size_t length =
      (address + sizeof(void*) + page - 1) / page * page - reinterpret_cast<std::uintptr_t>(first);
  // If the protection cannot be changed the slot is left as it was; ReplaceImport notices this by
  // reading the slot back.
  if (mprotect(first, length, PROT_READ | PROT_WRITE) != 0) return;
  __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
  // The pages are set back to read-only, the state the loader leaves RELRO in.
  mprotect(first, length, PROT_READ);
}

}  // namespace

std::vector<LoadedImage> LoadedImages() {
  std::vector<LoadedImage> images;
  dl_iterate_phdr(CollectImage, &images);
  return images;
}

bool ReplaceImport(const LoadedImage& image, std::string_view library, void* old_fn, void* new_fn) {
  const ElfW(Dyn)* dynamic = DynamicSection(image);
  if (!dynamic || !old_fn) return false;
  const DynamicInfo info = ReadDynamic(image, dynamic);
  if (!info.symbols || !ImportsFrom(info, library)) return false;

  Dl_info known{};
  // Only when old_fn is exactly the start of a symbol known to dladdr is its name used; otherwise
  // the lazy-stub case is never taken.
  const char* old_name =
      dladdr(old_fn, &known) && known.dli_saddr == old_fn ? known.dli_sname : nullptr;
  // An unbound jump slot still points back into the image's own PLT, so a value inside any loaded
  // segment of the image counts as not yet bound.
  const Range own_code = SegmentsRange(image, PT_LOAD);
  const Range read_only = SegmentsRange(image, PT_GNU_RELRO);
  bool replaced = false;
  for (const RelocTable& table : {info.plt, info.data}) {
    for (std::size_t i = 0; i < table.count; ++i) {
      const Reloc& reloc = table.first[i];
      const unsigned type = RelocType(reloc.r_info);
      if (type != kJumpSlot && type != kGlobDat) continue;
      auto** slot = reinterpret_cast<void**>(image.bias + reloc.r_offset);
      void* current = __atomic_load_n(slot, __ATOMIC_SEQ_CST);
      // The symbol index in the relocation selects the entry whose name is then compared with
      // old_name.
      const char* name = info.strings + info.symbols[RelocSymbol(reloc.r_info)].st_name;
      const bool lazy_stub = type == kJumpSlot && old_name &&
                             own_code.Contains(reinterpret_cast<std::uintptr_t>(current)) &&
                             std::strcmp(name, old_name) == 0;
      if (current != old_fn && !lazy_stub) continue;
      WriteSlot(slot, new_fn, read_only);
      // This counts only slots that read back as new_fn, so a slot whose write failed does not
      // make the result true.
      replaced = replaced || __atomic_load_n(slot, __ATOMIC_SEQ_CST) == new_fn;
    }
  }
  return replaced;
}

}  // namespace crashlog
