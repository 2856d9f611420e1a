/*
 * Holds an FRF measurement project and its results. WriteToStream writes a versioned header of
 * settings, then four tagged sections in a fixed order: geometry file, host setup, calculator
 * settings and display extras. ReadFromStream reads them back in the same order, taking each
 * header field only when the stored version has it. The host setup moves in and out through a
 * scratch file, because the host saves and loads setups by file name. CopyDataToResults turns
 * every excitation–response FRF of the calculator into a result with coherence, then adds
 * excitation spectra and the mode indicator.
 */
#include "modalyx/project/frf_project.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "common/section_markers.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/project/mode_indicator.hpp"
#include "modalyx/project/program_settings.hpp"
#include "modalyx/project/settings_summary.hpp"

namespace project {

namespace fs = std::filesystem;

namespace {

// Each section is framed by its tag, and the reader checks the tags in the writer's order, so the
// two must stay in step.
constexpr const char* kGeometryTag = "GEOMTY";
constexpr const char* kHostSetupTag = "VTSetp";
constexpr const char* kCalculatorTag = "FRFSet";
constexpr const char* kDisplayTag = "DISPLY";
// Written at the start of every section; the reader reads it and ignores it.
constexpr std::int32_t kSectionVersion = 1;

// Uses programFolder/sub when that folder exists, else the program folder itself; a failed check
// counts as absent instead of throwing.
std::string FolderOrProgram(const fs::path& programFolder, const char* sub) {
  std::error_code ec;
  return fs::is_directory(programFolder / sub, ec) ? (programFolder / sub).string()
                                                   : programFolder.string();
}

// Reads the whole file into memory and throws when it cannot be opened.
std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Errors are swallowed, because this runs in a destructor and in cleanup before a rethrow.
void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The file through which the host's setup passes on its way into or out of a project: a new
// file with a unique name, created exclusively (so nothing planted under a known name can
// redirect the write), and removed again when done.
class ScratchSetupFile {
 public:
  explicit ScratchSetupFile(const fs::path& folder) {
    std::string pattern = (folder / "Temp-XXXXXX.qls").string();
    // mkstemps fills in the six X's, keeps the 4-character ".qls" suffix, and writes the chosen
    // name back into pattern's buffer. That is why path_ is taken from pattern only after the
    // call.
    fd_ = mkstemps(pattern.data(), 4);
    if (fd_ < 0) {
      throw std::runtime_error("Cannot create a temporary setup file in " + folder.string() + ": " +
                               std::strerror(errno));
    }
    path_ = pattern;
  }
  // Because the destructor deletes the file, the scratch file is also removed when an exception
  // leaves the scope.
  ~ScratchSetupFile() {
    Close();
    RemoveQuietly(path_);
  }
  ScratchSetupFile(const ScratchSetupFile&) = delete;
  ScratchSetupFile& operator=(const ScratchSetupFile&) = delete;

  const fs::path& Path() const { return path_; }
  void Write(const std::uint8_t* bytes, std::size_t size) {
    // write may store fewer bytes than asked, so the loop moves on by what was written. EINTR
    // retries, and an error or a zero-byte write throws.
    while (size > 0) {
      const ssize_t written = ::write(fd_, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        throw std::runtime_error("Cannot write " + path_.string() + ": " + std::strerror(errno));
      }
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  // Can be called twice. Callers close before the host opens the file by name.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

// The coherence of every response through the coherence item, once per response (it depends
// on the response only).
std::vector<std::vector<float>> ItemCoherences(engine::TAveFRFCalc& calc, std::size_t lines) {
  // Makes one vector per response, each cut to `lines`, taking only the real part of the coherence
  // buffer. The caller keeps `lines` within LineCount, so the reads stay inside the buffer.
  std::vector<std::vector<float>> coherences(static_cast<std::size_t>(calc.RespCount()));
  engine::TCoherence coherence;
  coherence.Calc = &calc;
  coherence.SetBufLength(calc.LineCount);
  for (int r = 0; r < calc.RespCount(); ++r) {
    coherence.RespIndex = r;
    coherence.Calculate();
    auto& values = coherences[static_cast<std::size_t>(r)];
    values.resize(lines);
    for (std::size_t k = 0; k < lines; ++k) values[k] = coherence.ComplexBuffer[k].re;
  }
  return coherences;
}

// One end of a result from a channel entry: its point label and the channel's texts.
void FillEnd(FunctionEnd& end, const engine::TChListEntry& entry, bool excitation) {
  // Point, direction and sign are always copied; the note and channel name and unit only when the
  // entry has a channel.
  end.point = entry.Point;
  end.direction = entry.Direction;
  end.sign = entry.Sign;
  if (entry.Channel) {
    end.text = entry.Channel->Note();
    end.SetChannel(entry.Channel->Name(), entry.Channel->Unit(), excitation);
  }
}

}  // namespace

// Setup and data folders fall back to the program folder when their subfolders are missing.
TFRFProject::TFRFProject(std::shared_ptr<host::IApp> app, engine::TAveFRFCalc& calc,
                         fs::path programFolder)
    : Calc(calc), app_(std::move(app)), programFolder_(std::move(programFolder)) {
  SetupFolder = FolderOrProgram(programFolder_, "setups");
  DataFolder = FolderOrProgram(programFolder_, "data");
}

void TFRFProject::Clear() {
  Calc.Clear();
  if (app_) {
    app_->NewSetup();
    const auto inputs = app_->Data()->InputChannels();
    // Marks at most the first two input channels as used, so a host with fewer channels is fine.
    for (std::int32_t i = 0; i < std::min<std::int32_t>(2, inputs->Count()); ++i) {
      inputs->Item(i)->SetUsed(true);
    }
    MakeDefaultSetup();
  }
  GeometryFile.clear();
  if (ClearGeometry) ClearGeometry();
  Results.Clear();
  ExcResults.Clear();
  ExportedFiles.clear();
  ProjectName.clear();
  TriggerLevel = 0;
  Pretrigger = 0;
  // −1 means no frequency limits; an InsertIndex of −1 means new results are appended at the end.
  FreqMin = FreqMax = -1;
  Results.InsertIndex = -1;
}

void TFRFProject::MakeDefaultSetup() {
  if (!app_) return;
  const auto data = app_->Data();
  for (std::int32_t k = 0; k < 2; ++k) {
    // Marks each default channel the host returns as used, skipping any it does not provide.
    if (auto channel = data->DefaultChannel(2, 1, k, 0, 0, 0)) channel->SetUsed(true);
  }
}

void TFRFProject::WriteToStream(common::Stream& s) {
  // The leading version lets ReadFromStream handle older files; any change in the order here must
  // be matched there.
  common::WriteInt32(s, kFileVersion);
  common::WriteSingle(s, TriggerLevel);
  common::WriteSingle(s, Pretrigger);
  common::WriteInt32(s, Span);
  common::WriteInt32(s, Lines);
  // The FRF method is stored in the global options, not in this object.
  common::WriteUInt8(s, engine::FRFOptions().FRFMethod);
  common::WriteUInt8(s, StopOnOverload);
  common::WriteInt32(s, StopAfterCount);
  common::WriteSingle(s, FreqMin);
  common::WriteSingle(s, FreqMax);
  common::WriteUInt8(s, ScaleGeometry);
  common::WriteInt32(s, static_cast<std::int32_t>(ExportedFiles.size()));
  for (const auto& file : ExportedFiles) common::WriteStringToStreamD(s, file);

  common::WriteSectionBegin(s, kGeometryTag);
  common::WriteInt32(s, kSectionVersion);
  common::WriteStringToStreamD(s, GeometryFile);
  common::WriteSectionEnd(s, kGeometryTag);

  WriteHostSetupSection(s);

  common::WriteSectionBegin(s, kCalculatorTag);
  common::WriteInt32(s, kSectionVersion);
  Calc.WriteSettings(s);
  common::WriteSectionEnd(s, kCalculatorTag);

  WriteDisplaySection(s);
}

void TFRFProject::WriteHostSetupSection(common::Stream& s) {
  std::vector<std::uint8_t> setup;
  if (app_) {
    // Closed before the host writes the file by name. Its bytes are read back, and the file is
    // deleted when temp leaves scope. Without a host a zero size is written, so the section is
    // still there for the reader.
    ScratchSetupFile temp(programFolder_);
    temp.Close();
    app_->SaveSetup(temp.Path().string());
    setup = ReadFileBytes(temp.Path());
  }
  common::WriteSectionBegin(s, kHostSetupTag);
  common::WriteInt32(s, kSectionVersion);
  common::WriteInt32(s, static_cast<std::int32_t>(setup.size()));
  if (!setup.empty()) s.Write(setup.data(), setup.size());
  common::WriteSectionEnd(s, kHostSetupTag);
}

void TFRFProject::WriteDisplaySection(common::Stream& s) {
  common::WriteSectionBegin(s, kDisplayTag);
  common::WriteInt32(s, kSectionVersion);
  // The display section is always written, and stays empty when no OnWriteExtra callback is set.
  if (OnWriteExtra) OnWriteExtra(s);
  common::WriteSectionEnd(s, kDisplayTag);
}

std::int32_t TFRFProject::ReadFromStream(common::Stream& s) {
  const std::int32_t v = common::ReadInt32(s);
  // Version rules: from 2 trigger, pretrigger, span and lines; from 3 FRF method, else H1; from 5
  // StopOnOverload; from 6 stop count and limits, else −1; from 8 ScaleGeometry; from 7 exported
  // files. Fields that are absent keep their current values unless a default is given here.
  if (v >= 2) {
    TriggerLevel = common::ReadSingle(s);
    Pretrigger = common::ReadSingle(s);
    Span = common::ReadInt32(s);
    Lines = common::ReadInt32(s);
  } else {
    TriggerLevel = 0;
    Pretrigger = 0;
  }
  engine::FRFOptions().FRFMethod = v >= 3 ? common::ReadUInt8(s) : std::uint8_t{engine::kH1};
  StopOnOverload = v >= 5 ? common::ReadUInt8(s) : 0;
  if (v >= 6) {
    StopAfterCount = common::ReadInt32(s);
    FreqMin = common::ReadSingle(s);
    FreqMax = common::ReadSingle(s);
  } else {
    StopAfterCount = -1;
    FreqMin = FreqMax = -1;
  }
  if (v >= 8) ScaleGeometry = common::ReadUInt8(s);
  if (v >= 7) {
    const std::int32_t count = common::ReadInt32(s);
    // Rejects negative counts and counts above a quarter of the remaining bytes before reading or
    // allocating anything.
    if (count < 0 || count > s.Remaining() / 4) {
      throw common::StreamError("Invalid count of exported files: " + std::to_string(count));
    }
    std::vector<std::string> files;
    for (std::int32_t i = 0; i < count; ++i) files.push_back(common::ReadStringFromStreamD(s));
    // Assigned only after every name is read, so a failing read leaves ExportedFiles as it was.
    ExportedFiles = std::move(files);
  }

  common::GenCheckFore(s, kGeometryTag);
  common::ReadInt32(s);
  GeometryFile = common::ReadStringFromStreamD(s);
  // Loads from the named file, not the stream, so the stream is still inside the geometry section
  // for the closing check.
  LoadGeometry();
  common::GenCheckBack(s, kGeometryTag);

  ReadHostSetupSection(s);

  common::GenCheckFore(s, kCalculatorTag);
  common::ReadInt32(s);
  // The calculator gets no host data when there is no host.
  Calc.ReadSettings(s, app_ ? app_->Data() : nullptr);
  common::GenCheckBack(s, kCalculatorTag);

  if (v > 3) ReadDisplaySection(s);
  return v;
}

void TFRFProject::ReadHostSetupSection(common::Stream& s) {
  common::GenCheckFore(s, kHostSetupTag);
  common::ReadInt32(s);
  const std::int32_t size = common::ReadInt32(s);
  // The size is checked against the remaining bytes before the buffer is allocated.
  if (size < 0 || size > s.Remaining()) {
    throw common::StreamError("Invalid size of the stored host setup: " + std::to_string(size));
  }
  std::vector<std::uint8_t> setup(static_cast<std::size_t>(size));
  s.ReadExact(setup.data(), setup.size(), "host setup");
  // Connections are dropped even when no setup is loaded, that is, in StoredMode or without a
  // host. In those cases the bytes are only consumed.
  Calc.DropConnections();
  if (app_ && !StoredMode) {
    ScratchSetupFile temp(programFolder_);
    temp.Write(setup.data(), setup.size());
    temp.Close();
    app_->LoadSetup(temp.Path().string());
  }
  common::GenCheckBack(s, kHostSetupTag);
}

void TFRFProject::ReadDisplaySection(common::Stream& s) {
  common::GenCheckFore(s, kDisplayTag);
  common::ReadInt32(s);
  if (OnReadExtra) OnReadExtra(s);
  common::GenCheckBack(s, kDisplayTag);
}

void TFRFProject::ReadSettings() {
  common::FileStream file(FileName, common::FileMode::kRead);
  ReadFromStream(file);
}

void TFRFProject::WriteSettings() {
  // Writes to FileName + ".partial" and renames it over the target, so the old project survives a
  // failed write. The inner scope closes the file before the rename; on any exception the partial
  // file is removed and the error rethrown.
  const fs::path target(FileName);
  fs::path partial = target;
  partial += ".partial";
  try {
    {
      common::FileStream file(partial, common::FileMode::kCreate);
      WriteToStream(file);
    }
    fs::rename(partial, target);
  } catch (...) {
    RemoveQuietly(partial);
    throw;
  }
}

void TFRFProject::LoadGeometry() {
  std::error_code ec;
  // An empty or missing geometry file leaves the current geometry alone; an error while checking
  // counts as missing.
  if (GeometryFile.empty() || !fs::exists(GeometryFile, ec)) return;
  if (ImportGeometry) ImportGeometry(GeometryFile);
  if (OnGeometryLoaded) OnGeometryLoaded();
}

void TFRFProject::SetGeometrySetup(const std::string& file) {
  GeometryFile = file;
  LoadGeometry();
}

void TFRFProject::CopyDataToResults() {
  // Without a host the sample rate is 0, so every FreqStep below becomes 0.
  const double fs = app_ ? app_->Data()->SampleRate() : 0;
  const std::int32_t n = Calc.LineCount;
  // The number of lines copied is min(Lines, LineCount), never below 0. Each result is still sized
  // to Lines.
  const auto lines = static_cast<std::size_t>(std::max(0, std::min(Lines, n)));
  // Every FRF and every response's coherence in one pass. Should that be refused, the items
  // compute them one by one and report what they refuse, as they always have.
  std::vector<std::vector<float>> coherences;
  try {
    Calc.CalculateAll(&coherences);
  } catch (const std::exception&) {
    coherences = ItemCoherences(Calc, lines);
  }
  for (int i = 0; i < Calc.ExcCount(); ++i) {
    for (int r = 0; r < Calc.RespCount(); ++r) {
      auto& h = *Calc.FRFs[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)];
      h.Calculate();
      // Results are appended excitation by excitation. With 2 excitations and 3 responses the
      // order is (0,0), (0,1), (0,2), (1,0), and so on.
      TFRFResult& result = Results.AddItem();
      // fs/n/2: for example 1024 Hz and 2048 lines give 0.25 Hz.
      result.FreqStep = static_cast<float>(fs / n / 2);
      FillEnd(result.Excitation, *Calc.ExcEntries[static_cast<std::size_t>(i)], true);
      FillEnd(result.Response, *Calc.RespEntries[static_cast<std::size_t>(r)], false);
      result.SetSize(Lines, true);
      // Coherence is indexed by response only, so every excitation of one response shares it.
      const auto& coh = coherences[static_cast<std::size_t>(r)];
      for (std::size_t k = 0; k < lines; ++k) {
        result.Re[k] = h.ComplexBuffer[k].re;
        result.Im[k] = h.ComplexBuffer[k].im;
        result.Coherence[k] = coh[k];
      }
    }
  }
  // Excitation spectra go to ExcResults, so they never enter the mode indicator or the insert move
  // below.
  AppendExcitationSpectra(fs);
  AddMIFData();
  // Only the last appended result moves to the recorded InsertIndex. An index out of range leaves
  // everything at the end, and the index is cleared either way.
  if (Results.InsertIndex >= 0 && Results.InsertIndex < Results.Count()) {
    Results.Move(Results.Count() - 1, Results.InsertIndex);
  }
  Results.InsertIndex = -1;
}

void TFRFProject::AppendExcitationSpectra(double sampleRate) {
  const std::int32_t n = Calc.LineCount;
  const auto lines = static_cast<std::size_t>(std::max(0, std::min(Lines, n)));
  // At least 1, so the division cannot be by zero.
  const double averages = std::max(Calc.AvgCount, 1);
  for (int i = 0; i < Calc.ExcCount(); ++i) {
    const auto& entry = *Calc.ExcEntries[static_cast<std::size_t>(i)];
    const auto& gxx = *Calc.ExcSpectra[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
    TFRFResult& result = ExcResults.AddItem();
    result.FreqStep = static_cast<float>(sampleRate / n / 2);
    FillEnd(result.Excitation, entry, true);
    // A response point of −1 marks a result that has no response end.
    result.Response.point = -1;
    result.SetSize(Lines, false);
    for (std::size_t k = 0; k < lines; ++k) {
      // The real part holds sqrt(Gxx.re/averages)/n; the imaginary part is copied raw.
      result.Re[k] = static_cast<float>(std::sqrt(gxx.ComplexBuffer[k].re / averages) / n);
      result.Im[k] = gxx.ComplexBuffer[k].im;
    }
  }
}

void TFRFProject::AddMIFData() {
  // MIF and Significance are rebuilt from all of Results, the newly added rows included.
  auto indicator = ComputeModeIndicator(Results);
  MIF = std::move(indicator.MIF);
  Significance = std::move(indicator.Significance);
}

// Builds the summary from the current fields and today's local date into SettingsText. PrintToFile
// and StringInList use that text, so call this first for current values.
void TFRFProject::PrintToScreen() {
  SummaryFields fields;
  fields.projectName = ProjectName;
  fields.span = Span;
  fields.lines = Lines;
  fields.freqMin = FreqMin;
  fields.freqMax = FreqMax;
  fields.triggerLevel = TriggerLevel;
  fields.pretrigger = Pretrigger;
  fields.stopOnOverload = StopOnOverload != 0;
  fields.stopAfterCount = StopAfterCount;
  fields.frfMethod = engine::FRFOptions().FRFMethod;
  fields.exportedFiles = ExportedFiles;
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  SettingsText = BuildSettingsSummary(fields, today);
}

// Writes whatever SettingsText holds now, which is empty or stale before PrintToScreen.
void TFRFProject::PrintToFile(const fs::path& file) { WriteSummaryFile(file, SettingsText); }

bool TFRFProject::StringInList(const std::string& text) const {
  // Searches the last built summary, not the live fields.
  return project::StringInList(SettingsText, text);
}

}  // namespace project
