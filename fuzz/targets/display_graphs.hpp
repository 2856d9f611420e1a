// The window program's display section of a project file: an FRF graph and four simple graphs
// (excitation and response scope, instant and averaged excitation spectrum), in this order.
#pragma once

#include <array>

#include "common/stream.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/graphs/simple_graph.hpp"

struct DisplayGraphs {
  graphs::TFRFGraph frf;
  graphs::TSimpleGraph excScope, respScope, instFft, aveFft;

  void Read(common::Stream& s) {
    frf.ReadFromStream(s);
    for (graphs::TSimpleGraph* g : Simple()) g->ReadFromStream(s);
  }
  void Write(common::Stream& s) {
    frf.WriteToStream(s);
    for (graphs::TSimpleGraph* g : Simple()) g->WriteToStream(s);
  }

 private:
  std::array<graphs::TSimpleGraph*, 4> Simple() {
    return {&excScope, &respScope, &instFft, &aveFft};
  }
};
