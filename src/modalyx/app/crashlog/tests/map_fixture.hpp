#pragma once

#include <zlib.h>

#include <string>

namespace crashlog_test {

// A small detailed map: two units in segment 1, a data segment, a by-name list that must not
// count as procedures, and line numbers for both units.
inline std::string SampleMapText() {
  return "\r\n"
         " Start         Length     Name                   Class\r\n"
         " 0001:00401000 00000400H .text                   CODE\r\n"
         "\r\n"
         "Detailed map of segments\r\n"
         "\r\n"
         " 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=Alpha ALIGN=4\r\n"
         " 0001:00000100 00000080 C=CODE     S=.text    G=(none)   M=Beta ALIGN=4\r\n"
         " 0002:00000000 00000040 C=DATA     S=.data    G=DGROUP   M=Alpha ALIGN=4\r\n"
         "\r\n"
         "  Address             Publics by Name\r\n"
         "\r\n"
         " 0001:00000180       ByNameOnly\r\n"
         "\r\n"
         "  Address             Publics by Value\r\n"
         "\r\n"
         " 0001:00000000       Alpha.First\r\n"
         " 0001:00000040       Alpha.Second\r\n"
         " 0001:00000100       Beta.Run\r\n"
         " 0002:00000010       Alpha.SomeData\r\n"
         "\r\n"
         "Line numbers for Alpha(Alpha.pas) segment .text\r\n"
         "\r\n"
         "    10 0001:00000000    11 0001:00000010    14 0001:00000020    20 0001:00000040\r\n"
         "    21 0001:00000050    22 0001:000000F0\r\n"
         "\r\n"
         "Line numbers for Beta(Beta.pas) segment .text\r\n"
         "\r\n"
         "     5 0001:00000100     6 0001:00000120     7 0001:00000170\r\n"
         "\r\n"
         "Bound resource files\r\n"
         "\r\n";
}

inline std::string Compressed(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

// The text with the lines from the one starting with `from` up to (not including) the one
// starting with `to` left out.
inline std::string Without(std::string text, const std::string& from, const std::string& to) {
  const std::size_t first = text.find(from);
  const std::size_t last = text.find(to, first);
  return text.erase(first, last - first);
}

}  // namespace crashlog_test
