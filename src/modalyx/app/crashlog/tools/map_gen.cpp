// crashlog_mapgen: writes the detailed link map of a linked program, compressed with zlib, for
// embedding as the program's "MAPFILE" section. Procedures come from the symbol table (nm),
// units and line numbers from the DWARF line tables (objdump). All addresses are offsets within
// the program's first executable segment.
//
//   crashlog_mapgen [--nm TOOL] [--objdump TOOL] [--text MAP.txt] PROGRAM OUTPUT

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "elf_image.hpp"

namespace {

// Tool names go into a shell command as given, so a bare name is looked up the way the shell finds
// programs; an empty text_output means no plain-text copy of the map is written.
struct Options {
  std::string nm = "nm";
  std::string objdump = "objdump";
  std::string text_output;
  std::string program;
  std::string output;
};

// After ReadProcedures, address is an offset from the start of the code segment, not a virtual
// address.
struct Symbol {
  std::uint64_t address = 0;
  std::string name;
};

// line holds the line number as text; end_marker marks the row added at a sequence's end; order is
// the read position across all units and breaks ties in OrderedRows.
struct Row {
  std::uint64_t address = 0;
  std::string line;
  bool end_marker = false;
  std::size_t order = 0;
};

// Half-open: end is the first address past the range, so end - start is its length.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string unit;
};

// One sequence of a line table: contiguous code of one unit.
struct Sequence {
  Range range;
  std::vector<Row> rows;
};

struct LineTables {
  std::vector<Sequence> sequences;
  std::map<std::string, std::string> source_of_unit;  // unit -> source file name
};

// Contains tests the half-open interval [vaddr, vaddr + size).
struct Segment {
  std::uint64_t vaddr = 0;
  std::uint64_t size = 0;
  bool Contains(std::uint64_t a) const { return a >= vaddr && a < vaddr + size; }
};

// Wraps s in single quotes for the shell; each embedded quote becomes '\'' (close, escaped quote,
// reopen), so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Lines longer than the 4096-byte buffer arrive over several fgets calls and are joined in `line`
// until the newline; a final line without a newline is kept too; a nonzero exit status throws only
// after all output has been read.
std::vector<std::string> RunLines(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::vector<std::string> lines;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(std::move(line));
      // The moved-from string is cleared so the next chunk starts a fresh line.
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
  return lines;
}

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Example: "CU: ./src/foo.cpp:" loses the "CU: " prefix, the trailing colon, the directory and the
// extension, giving "foo"; dot > 0 keeps a name like ".init" whole; spaces and '(' become '_' so
// the unit name stays one token in the map.
std::string UnitName(std::string path) {
  if (path.rfind("CU: ", 0) == 0) path.erase(0, 4);
  if (!path.empty() && path.back() == ':') path.pop_back();
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == ' ' || c == '('; }, '_');
  return name;
}

// Same stripping as UnitName but keeps the extension: "CU: ./src/foo.cpp:" gives "foo.cpp".
std::string FileName(std::string path) {
  if (path.rfind("CU: ", 0) == 0) path.erase(0, 4);
  if (!path.empty() && path.back() == ':') path.pop_back();
  return path.substr(path.find_last_of('/') + 1);
}

std::vector<Symbol> ReadProcedures(const Options& options, const Segment& code) {
  std::vector<Symbol> procs;
  for (const std::string& line :
       RunLines(Quote(options.nm) + " -C --defined-only " + Quote(options.program))) {
    // "0000000000001139 T name with spaces"
    const std::size_t first_space = line.find(' ');
    // Needs at least "ADDR X N": a one-letter type between single spaces and one name character.
    if (first_space == std::string::npos || line.size() < first_space + 4) continue;
    // Keeps only nm's code symbol types: T/t for text and W/w for weak symbols.
    if (std::string("tTwW").find(line[first_space + 1]) == std::string::npos) continue;
    if (line[first_space + 2] != ' ') continue;
    const std::uint64_t address = std::stoull(line.substr(0, first_space), nullptr, 16);
    if (!code.Contains(address)) continue;
    // Symbols outside the first executable segment are dropped; the rest are stored relative to
    // its start.
    procs.push_back({address - code.vaddr, line.substr(first_space + 3)});
  }
  // The stable sort keeps nm's order among equal addresses; unique then drops only adjacent exact
  // duplicates, so aliases with different names at one address all stay.
  std::stable_sort(procs.begin(), procs.end(),
                   [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
  procs.erase(std::unique(procs.begin(), procs.end(),
                          [](const Symbol& a, const Symbol& b) {
                            return a.address == b.address && a.name == b.name;
                          }),
              procs.end());
  return procs;
}

// Reads the decoded line tables: a compilation unit starts with its file name line followed by
// the "File name  Line number  Starting address ..." heading; a row ends with the address
// (optionally followed by a view number and a statement mark); "-" as line number ends a sequence.
LineTables ReadLineTables(const Options& options, const Segment& code) {
  LineTables tables;
  std::string unit;
  std::string previous;
  std::optional<Sequence> sequence;
  std::size_t order = 0;
  for (const std::string& line :
       RunLines(Quote(options.objdump) + " --dwarf=decodedline -w " + Quote(options.program))) {
    // The unit is named after the last non-empty line before the heading; emplace keeps the first
    // source name, so a/x.cpp and later b/x.c share unit "x" with source "x.cpp". Any unfinished
    // sequence is dropped.
    if (line.rfind("File name", 0) == 0 && line.find("Line number") != std::string::npos) {
      unit = UnitName(previous);
      tables.source_of_unit.emplace(unit, FileName(previous));
      sequence.reset();
    }
    // Blank lines do not overwrite previous, so the file name line survives blank lines before the
    // heading.
    if (!line.empty()) previous = line;
    const std::vector<std::string> tokens = Tokens(line);
    // The address is the rightmost token starting with "0x", which skips a trailing view number or
    // statement mark.
    auto address_token = std::find_if(tokens.rbegin(), tokens.rend(),
                                      [](const std::string& t) { return t.rfind("0x", 0) == 0; });
    if (unit.empty() || address_token == tokens.rend()) continue;
    // Turns the reverse iterator into a forward index: in ["foo.c","12","0x1139","x"] the address
    // sits at index 2, and index < 2 would leave no room for a file name and a line number before
    // it.
    const auto index = static_cast<std::size_t>(tokens.rend() - address_token - 1);
    if (index < 2) continue;
    const std::string& number = tokens[index - 1];
    // Only a digit string or "-" counts as a line number; headings and other text lines are
    // skipped here.
    if (number != "-" && number.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::uint64_t address = std::stoull(*address_token, nullptr, 16);
    if (number != "-") {
      if (!sequence) sequence = Sequence{Range{address, address, unit}, {}};
      sequence->rows.push_back({address, number, false, order++});
      continue;
    }
    // Code the linker discarded keeps its sequences, at addresses outside the code segment.
    if (sequence && code.Contains(sequence->range.start) && !sequence->rows.empty()) {
      sequence->range.end = std::min(address, code.vaddr + code.size);
      sequence->rows.push_back({sequence->range.end, sequence->rows.back().line, true, order++});
      for (Row& row : sequence->rows) row.address -= code.vaddr;
      sequence->range.start -= code.vaddr;
      sequence->range.end -= code.vaddr;
      tables.sequences.push_back(std::move(*sequence));
    }
    sequence.reset();
  }
  // The linker points the line tables of duplicate inline functions at the copy it kept;
  // that code belongs to the first unit that lists it.
  std::stable_sort(
      tables.sequences.begin(), tables.sequences.end(),
      [](const Sequence& a, const Sequence& b) { return a.range.start < b.range.start; });
  // The stable sort keeps read order among equal starts, so unique keeps the first-read copy; only
  // adjacent sequences with the same start and end are dropped.
  tables.sequences.erase(std::unique(tables.sequences.begin(), tables.sequences.end(),
                                     [](const Sequence& a, const Sequence& b) {
                                       return a.range.start == b.range.start &&
                                              a.range.end == b.range.end;
                                     }),
                         tables.sequences.end());
  return tables;
}

// Joins consecutive sequences of one unit into one range: A[0,10) A[10,20) B[20,30) A[30,40) gives
// A[0,20) B[20,30) A[30,40), so a unit can appear more than once.
std::vector<Range> UnitRanges(const std::vector<Sequence>& sequences) {
  std::vector<Range> units;
  for (const Sequence& sequence : sequences) {
    if (!units.empty() && units.back().unit == sequence.range.unit) {
      units.back().end = std::max(units.back().end, sequence.range.end);
    } else {
      units.push_back(sequence.range);
    }
  }
  return units;
}

// std::map orders the result by unit name; each unit's rows are appended in the address order of
// its sequences.
std::map<std::string, std::vector<Row>> RowsByUnit(const std::vector<Sequence>& sequences) {
  std::map<std::string, std::vector<Row>> rows;
  for (const Sequence& sequence : sequences) {
    std::vector<Row>& unit_rows = rows[sequence.range.unit];
    unit_rows.insert(unit_rows.end(), sequence.rows.begin(), sequence.rows.end());
  }
  return rows;
}

// One row per address: the last real row there, an end of sequence only where no row starts.
std::vector<Row> OrderedRows(std::vector<Row> rows) {
  // At equal addresses end markers sort first and real rows by read order, so the last row of each
  // address run, which is the one kept, is the latest real row, or the marker when no real row
  // starts there.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.end_marker != b.end_marker) return a.end_marker;
    return a.order < b.order;
  });
  std::vector<Row> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i + 1 < rows.size() && rows[i + 1].address == rows[i].address) continue;
    kept.push_back(rows[i]);
  }
  return kept;
}

// Pads to at least 8 uppercase hex digits.
std::string Hex8(std::uint64_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// Writes the map with CRLF line ends and segment number 0001 throughout, in this order: segment
// header, one line per unit range, publics by name, publics by value, line numbers per unit, and a
// closing "Bound resource files" heading.
std::string MapText(const Segment& code, const std::vector<Symbol>& procs,
                    const LineTables& tables) {
  const std::vector<Range> units = UnitRanges(tables.sequences);
  std::ostringstream out;
  const char* eol = "\r\n";
  out << eol << " Start         Length     Name                   Class" << eol;
  // The segment line prints the virtual address; every other address below is an offset within the
  // segment.
  out << " 0001:" << Hex8(code.vaddr) << ' ' << Hex8(code.size) << "H .text"
      << "                   CODE" << eol << eol << eol;
  out << "Detailed map of segments" << eol << eol;
  for (const Range& unit : units) {
    out << " 0001:" << Hex8(unit.start) << ' ' << Hex8(unit.end - unit.start)
        << " C=CODE     S=.text    G=(none)   M=" << unit.unit << " ALIGN=16" << eol;
  }
  // Equal names stay in address order because the sort is stable.
  std::vector<Symbol> by_name = procs;
  std::stable_sort(by_name.begin(), by_name.end(),
                   [](const Symbol& a, const Symbol& b) { return a.name < b.name; });
  out << eol << eol << "  Address             Publics by Name" << eol << eol;
  for (const Symbol& s : by_name) out << " 0001:" << Hex8(s.address) << "       " << s.name << eol;
  out << eol << eol << "  Address             Publics by Value" << eol << eol;
  for (const Symbol& s : procs) out << " 0001:" << Hex8(s.address) << "       " << s.name << eol;
  for (const auto& [unit, rows] : RowsByUnit(tables.sequences)) {
    const std::vector<Row> ordered = OrderedRows(rows);
    if (ordered.empty()) continue;
    // at() finds every unit here, because ReadLineTables records a unit's source before reading
    // any of its rows.
    out << eol << eol << "Line numbers for " << unit << '(' << tables.source_of_unit.at(unit)
        << ") segment .text" << eol << eol;
    // Four entries per output line, each line number right-aligned in six columns; six rows give
    // one line of four and one of two.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      char item[48];
      std::snprintf(item, sizeof item, "%6s 0001:%s", ordered[i].line.c_str(),
                    Hex8(ordered[i].address).c_str());
      out << (i % 4 == 0 ? "" : " ") << item << (i % 4 == 3 || i + 1 == ordered.size() ? eol : "");
    }
  }
  out << eol << eol << "Bound resource files" << eol << eol;
  return out.str();
}

std::string Compress(const std::string& text) {
  // compressBound gives the worst-case size; compress2 writes the real length back into size, and
  // the string is trimmed to it.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string compressed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  compressed.resize(size);
  return compressed;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // A stream that failed to open stays failed through write, so the single check below covers both
  // open and write errors.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// An option takes a value only if another argument follows, so a trailing "--nm" becomes a
// positional argument; repeated options keep the last value, and exactly PROGRAM and OUTPUT must
// remain.
Options ParseOptions(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--nm" && has_value) {
      options.nm = argv[++i];
    } else if (arg == "--objdump" && has_value) {
      options.objdump = argv[++i];
    } else if (arg == "--text" && has_value) {
      options.text_output = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    throw std::runtime_error(
        "usage: crashlog_mapgen [--nm TOOL] [--objdump TOOL] [--text MAP.txt] PROGRAM OUTPUT");
  }
  options.program = positional[0];
  options.output = positional[1];
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    const std::string program = ReadFile(options.program);
    const auto segment = crashlog::ElfFindCodeSegment(
        {reinterpret_cast<const std::uint8_t*>(program.data()), program.size()});
    // Without an executable segment no address could be made relative, so the run stops here.
    if (!segment) throw std::runtime_error(options.program + " has no executable segment");
    const Segment code{segment->vaddr, segment->size};

    const std::vector<Symbol> procs = ReadProcedures(options, code);
    const LineTables tables = ReadLineTables(options, code);
    // Missing line tables only warn; the map is still written with procedures alone.
    if (tables.sequences.empty()) {
      std::cerr << "crashlog_mapgen: warning: " << options.program
                << " has no line numbers (compile with -g); its map will not be loaded\n";
    }
    const std::string text = MapText(code, procs, tables);
    // The plain-text copy is written before the compressed output.
    if (!options.text_output.empty()) WriteFile(options.text_output, text);
    WriteFile(options.output, Compress(text));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "crashlog_mapgen: " << e.what() << '\n';
    return 1;
  }
}
