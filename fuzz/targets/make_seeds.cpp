// Writes the binary seeds of the fuzz corpus with the suite's own writers, so that every seed
// starts as a file the readers accept:
//   make_seeds CORPUS_FOLDER
// gives project_file_fuzz/plate.mpr, host_data_fuzz/{sampled,async}.qld and
// host_setup_fuzz/default.qls. The text seeds of the universal files are kept by hand.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/stream.hpp"
#include "display_graphs.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"
#include "simhost/app.hpp"
#include "simhost/data_file.hpp"
#include "simhost/setup_file.hpp"

namespace fs = std::filesystem;

namespace {

// The default setup cut to three channels, so that the seeds stay small.
simhost::Setup SmallSetup() {
  simhost::Setup setup = simhost::DefaultSetup();
  setup.channels.resize(3);
  setup.lab.modal.modes.resize(1);
  return setup;
}

void WriteProject(const fs::path& file) {
  simhost::Options options;
  options.defaultSetup = SmallSetup();
  auto app = simhost::CreateApp(options);
  engine::TAveFRFCalc calc;
  project::TFRFProject project(app, calc, file.parent_path());
  DisplayGraphs displays;
  project.OnWriteExtra = [&](common::Stream& s) { displays.Write(s); };
  project.ExportedFiles = {"plate.unv"};
  project.GeometryFile = "plate.unv";
  common::MemoryStream stream;
  project.WriteToStream(stream);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.Data().data()),
             static_cast<std::streamsize>(stream.Data().size()));
}

void WriteData(const fs::path& folder) {
  auto channels = SmallSetup().channels;
  {
    simhost::DataFileWriter writer((folder / "sampled.qld").string(), 1000, 0, channels);
    std::vector<float> a(40), b(40), c(40);
    for (int i = 0; i < 40; ++i) a[i] = 0.1f * i, b[i] = -0.2f * i, c[i] = 1.0f;
    writer.Append({a.data(), b.data(), c.data()}, 40);
    writer.Close();
  }
  channels[2].async = true;
  channels[2].source = "cycle period=0.01";
  simhost::DataFileWriter writer((folder / "async.qld").string(), 1000, 0, channels, {0, 0, 16});
  std::vector<float> a(30, 0.5f), b(30, -0.5f);
  writer.Append({a.data(), b.data()}, 30);
  for (int k = 1; k <= 3; ++k) writer.AddValue(2, 0.01 * k, static_cast<float>(k));
  writer.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  for (const char* target : {"project_file_fuzz", "host_data_fuzz", "host_setup_fuzz"})
    fs::create_directories(corpus / target);
  WriteProject(corpus / "project_file_fuzz" / "plate.mpr");
  WriteData(corpus / "host_data_fuzz");
  simhost::SaveSetupFile((corpus / "host_setup_fuzz" / "default.qls").string(), SmallSetup());
  return 0;
}
