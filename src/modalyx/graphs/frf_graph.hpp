// The FRF display: FRF amplitude in the lower two thirds, a second quantity (coherence,
// phase, real or imaginary part, mode indicator) in the upper third, over one frequency
// axis. The live display reads the running estimator through FrfLiveSource; the analysis
// display reads the project's stored results through FrfProjectView.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modalyx/graphs/analyses.hpp"
#include "modalyx/graphs/data_graph.hpp"
#include "modalyx/graphs/graph_positioning.hpp"
#include "modalyx/project/frf_result.hpp"
#include "modalyx/project/mode_indicator.hpp"

namespace engine {
class TAveFRFCalc;
}

namespace graphs {

enum DisplayModeKind : std::uint8_t {
  kShowCoherence = 0,
  kShowPhase = 1,
  kShowReal = 2,
  kShowImaginary = 3,
  kShowMIF = 4
};

// What the analysis display needs of the project.
class FrfProjectView {
 public:
  virtual ~FrfProjectView() = default;
  virtual const project::TFRFData& Results() const = 0;
  virtual const project::ModeIndicator& ModeIndicator() const = 0;
  // The saved zoom range of the analysis display; (−1, −1) is the full range.
  virtual void SetZoomRange(float min, float max) = 0;
};

// What the live display needs of the running estimator (implemented over the engine by
// TFRFCalc).
class FrfLiveSource {
 public:
  virtual ~FrfLiveSource() = default;
  virtual std::recursive_mutex& EstimatorLock() = 0;
  // Set up, but no averaged result yet.
  virtual bool WaitingForResult() const = 0;
  virtual std::int32_t Lines() const = 0;
  virtual std::int32_t ChannelCount() const = 0;
  virtual std::int32_t ExcitationCount() const = 0;
  // Called with EstimatorLock held before the channels of one paint are read: a source may
  // compute them together.
  virtual void PrepareChannels(const std::int32_t* /*indices*/, std::int32_t /*count*/) {}
  // Computes the FRF of channel `index` in slot `slot` and copies `lines` values of the
  // magnitude and of the upper quantity (by display mode) into amp and sec. Called with
  // EstimatorLock held.
  virtual void ReadChannel(std::int32_t index, std::int32_t slot, std::uint8_t displayMode,
                           float* amp, float* sec, std::int32_t lines) = 0;
  virtual Color ChannelColor(std::int32_t index) const = 0;
  virtual std::string ChannelName(std::int32_t index) const = 0;
  virtual std::string ResponseUnits(std::int32_t index) const = 0;
  virtual std::string ExcitationUnits(std::int32_t index) const = 0;
  // 100 × larger absolute range limit of the response / that of the excitation.
  virtual double RangeRatio(std::int32_t index) const = 0;
};

class TFRFCalc;

class TFRFGraph : public TDataGraph {
 public:
  static constexpr int kSlots = 41;
  static constexpr int kMaxLines = 131074;

  TFRFGraph();
  ~TFRFGraph() override;

  std::mutex DrawLock;
  TAnalyses Analyses;
  TXYTicks LowerGrid, UpperGrid;
  TMultiYAxis AmpAxis, SecAxis;
  TGraphPositioning LowerPos, UpperPos;
  SavedArea UpperCursorBuf;
  bool StoredMode = false;
  FrfProjectView* Project = nullptr;
  std::int32_t FirstIndex = 0, LastIndex = -1;
  // The running estimator (live display) and the converters over it; LiveSource is what the
  // live display reads (FRFCalc once SetFRFCalc made it).
  engine::TAveFRFCalc* Estimator = nullptr;
  std::unique_ptr<TFRFCalc> FRFCalc;
  FrfLiveSource* LiveSource = nullptr;
  TIconImage* EditIcon = nullptr;
  TIconImage* ZoomIcon = nullptr;
  std::int32_t SelectedLine = -1;
  TZoomCursor ZoomCursor;
  std::uint8_t DisplayMode = kShowPhase;
  std::uint8_t AmpScale = 1;
  std::int32_t Lines = 256;
  std::int32_t TextEnd = 0;
  std::function<void(TFRFGraph&)> OnReload;
  std::int32_t UpperHeight = 0;
  double RangeMax = 1000;  // full frequency range of the display

  // Curve s (1-based) of the stores.
  float* AmpData(int s) { return amp_.get() + static_cast<std::size_t>(s - 1) * kMaxLines; }
  float* SecData(int s) { return sec_.get() + static_cast<std::size_t>(s - 1) * kMaxLines; }

  // Live display: creates FRFCalc; both: 256 lines.
  void SetFRFCalc();
  void SetLines(std::int32_t n);
  void ClearData() override;
  void ReadFromStream(common::Stream& stream) override;
  void WriteToStream(common::Stream& stream) override;
  void GetWholeAxisRange(double& min, double& max);
  void DrawData(Painter& canvas, const Rect& rect, std::uint8_t mode) override;
  void AfterDrawData(Painter& canvas) override;
  void Initiate() override;
  void GetDims(Painter& canvas, const Rect& rect) override;
  void Axis(Painter& canvas, std::uint8_t mode);
  void ChangeTimeScale() override;
  void AutoScaleAxis();
  void DrawCursorValue(Painter& canvas);
  void DrawAnalysis(Painter& canvas, std::uint8_t mode);
  bool GetXAxisLog() const { return XAxis.LogScale; }
  void SetXAxisLog(bool on);
  void DropConnections() {}
  void SetupYAxis();
  void AddChannelByIndex(std::int32_t index) override;
  std::int32_t SelectionLimit() const override { return kSlots; }
  void AutoScaleY();
  void IconClicked(float factor);
  void ZoomClicked(int index);
  // Frequency of line j.
  double LineFrequency(int j) const;
  // Number of curves drawn (bounded by the stores).
  int CurveCount() const;
  // Lines × df zoom of the X axis from the drag; false when the drag was too short.
  bool ZoomAxis(double df);

  void MouseDown(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseMove(ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;

 private:
  bool FillStores();
  void FillLive();
  void FillStored();
  void SetupUpperAxis();
  void ComputeXPixels();
  void DrawFRFGraph(Painter& canvas, bool upper);
  void DrawZoom(Painter& canvas);
  void DrawMarker(Painter& canvas, const TAnalysis& marker, std::uint8_t mode);
  int YPixel(bool upper, double v) const;
  std::string LiveCursorText(int curve, int point);
  std::string StoredCursorText(int curve, int point) const;
  std::string UpperValueText(double v) const;
  Color CurveColor(int curve) const;
  bool InPlot(int x, int y) const;
  double FrequencyStep() const;
  void MoveCursor(Painter& overlay, std::int32_t curve, std::int32_t point);
  FrfLiveSource* Live() const;

  std::unique_ptr<float[]> amp_, sec_;
  std::vector<int> xPixels_;
  std::vector<Point> polyline_;
  Transform xT_, lowerT_, upperT_;
  int lowerTop_ = 0, lowerBottom_ = 0, upperTop_ = 0, upperBottom_ = 0;
  std::int32_t upperPoint_ = -1;
};

}  // namespace graphs
