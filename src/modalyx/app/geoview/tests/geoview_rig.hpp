// A small geometry, results that move it, and the scripted services the geometry commands
// are driven through.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appgeo::testing {

// Label is kept as the decimal text of the number, the form that trace lines compare against.
inline geometry::NodeRef MakeNode(std::int32_t label, double x, double y, double z) {
  auto node = std::make_shared<geometry::TNode>();
  node->Label = std::to_string(label);
  node->X = x;
  node->Y = y;
  node->Z = z;
  return node;
}

// Four nodes of a 2 × 1 rectangle; results measured in Z at every node, the value at line
// 10 growing with the node's x so that the shape is a tilt.
struct GeoRig {
  // The process id and a per-process serial keep concurrent test processes and successive rigs in
  // one process from sharing a folder. maker is built from geometry and messages, which are
  // declared before it.
  GeoRig()
      : folder(std::filesystem::temp_directory_path() /
               ("app_geoview_" + std::to_string(::getpid()) + "_" + std::to_string(++serial))),
        maker(&geometry, messages) {
    std::filesystem::create_directories(folder);
    project = std::make_unique<project::TFRFProject>(nullptr, calc, folder);
    project->SetupFolder = (folder / "setups").string();
    project->DataFolder = (folder / "data").string();
    std::filesystem::create_directories(project->SetupFolder);
    std::filesystem::create_directories(project->DataFolder);
    const double xy[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      // Each node is stored under its label and widens the geometry's bounds.
      geometry.StoreNode(i + 1, MakeNode(i + 1, xy[i][0], xy[i][1], 0));
      geometry.ExtendBounds(xy[i][0], xy[i][1], 0);
    }
  }
  // The error_code overload is used, so a failed cleanup cannot throw from the destructor.
  ~GeoRig() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // One response in +Z at each node, excitation fixed at node 1: value (x + 1) · (re, im).
  void AddResults(float re = 1, float im = 0) {
    for (int label = 1; label <= 4; ++label) {
      project::TFRFResult& r = project->Results.AddItem();
      r.SetSize(20, true);
      r.FreqStep = 1;
      r.Excitation = {"Hammer", "Hammer", 13, "Excitation Force", 1, 'Z', '+', "", "N"};
      r.Response = {"Accel", "Accel", 12, "Acceleration", label, 'Z', '+', "", "g"};
      const double scale = geometry.Node(label)->X + 1;
      for (int k = 0; k < 20; ++k) {
        r.Re[k] = static_cast<float>(scale * re * (k == 10 ? 1 : 0.1));
        r.Im[k] = static_cast<float>(scale * im * (k == 10 ? 1 : 0.1));
        r.Coherence[k] = 1;
      }
    }
  }

  std::string File(const std::string& name) const { return (folder / name).string(); }

  static inline int serial = 0;
  std::filesystem::path folder;
  engine::TAveFRFCalc calc;
  std::unique_ptr<project::TFRFProject> project;
  common::ScriptedMessageService messages;
  appshell::ScriptedFileDialogs dialogs;
  appshell::ScriptedTextInput input;
  geometry::TUNVImport geometry;
  geometry::TUNVPointMaker maker;
};

inline std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int CountDatasets(const std::string& file, const std::string& number) {
  const std::string text = ReadAll(file);
  // The line "-1", then the dataset number right-aligned in six columns, each ending in CRLF; "58"
  // gives four spaces before it.
  const std::string marker = "    -1\r\n" + std::string(6 - number.size(), ' ') + number + "\r\n";
  int count = 0;
  // Searching again from one past the last hit counts each marker once.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace appgeo::testing
