#pragma once
// The FRF calculator: averages the auto and cross spectra of the excitation and response
// channels block by block and computes FRFs (H1, H2, Hv) and coherence on demand.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/data.hpp"
#include "modalyx/engine/ch_list_entry.hpp"
#include "modalyx/engine/complex_matrix.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/engine/hv_line.hpp"
#include "modalyx/engine/line_system.hpp"
#include "modalyx/engine/math_items.hpp"
#include "modalyx/engine/real_fft.hpp"

namespace common {
class Stream;
}

namespace engine {

enum TTrigType : std::int32_t { kFreeRun = 0, kTriggered = 1 };

class TAveFRFCalc : public TListCalc {
 public:
  using TNotifyEvent = std::function<void(TAveFRFCalc&)>;
  using TSignalEvent = std::function<void()>;
  template <class T>
  using ItemMatrix = std::vector<std::vector<std::unique_ptr<T>>>;

  std::int32_t LineCount = 1024;
  std::uint8_t Window = 0;
  std::int32_t Overlap = 0;
  std::int32_t AvgCount = 0;
  std::int32_t TrigType = kFreeRun;
  std::uint8_t CanRejectFlag = 0;
  std::int32_t EWindowLength = 10;
  std::int32_t RespDecay = 10;
  TNotifyEvent OnTrigTypeChange, OnNewBlock;
  TSignalEvent OnOverload, OnStopAverages;
  std::recursive_mutex Lock;
  std::uint8_t Connected = 0;
  std::vector<TRealFFT*> FFTItems;  // owned by Items
  std::vector<std::unique_ptr<TChListEntry>> ExcEntries, RespEntries;
  std::vector<TTransferFunction*> TransferList;
  ItemMatrix<TAveragedItem> ExcSpectra;
  ItemMatrix<TCrossCorr> CrossSpectra;
  ItemMatrix<TTransferFunction> FRFs, H1FRFs;
  std::vector<std::unique_ptr<TAutoCorr>> RespSpectra;
  std::uint8_t HitNotice = 0;
  std::uint8_t Overloaded = 0;
  std::int32_t StopAfter = 0;
  std::uint8_t StopReached = 0;
  // The host data the channels are looked up in (set by EstablishConnections, ReadSettings).
  std::shared_ptr<host::IData> Data;

  TAveFRFCalc() = default;
  ~TAveFRFCalc() override;

  void EstablishConnections(const std::shared_ptr<host::IData>& data);
  void ReconnectChannels();
  void DropConnections();
  void SetLines(std::int32_t n);
  void Calculate() override;
  void Reset(bool keepPosition);
  // Takes the last triggered average out again; false when there is none to reject.
  bool RejectLast();
  bool GetCanReject() const { return CanRejectFlag && TrigType == kTriggered; }
  void SetOverlap(std::int32_t percent);
  void SetWindow(std::uint8_t type);
  void SetTrigType(std::int32_t type);
  void UpdateTrigType();
  void SetEWindowLength(std::int32_t percent);
  void SetRespDecay(std::int32_t percent);
  void CheckOvl();
  // The auto and cross spectrum updates of one block (every held spectrum takes the current
  // blocks' product by the averaging rule).
  void UpdateSpectra();
  void NeedData(TTransferFunction& tf);
  void CalculateH(ItemMatrix<TTransferFunction>& lists, TTransferFunction& tf, std::uint8_t method);
  void CalculateCoherence(TCoherence& coherence);
  // Every FRF of the chosen method (and H1 beside it) in one pass over the lines, one
  // factorisation per line serving all responses; with `coherence`, also the multiple
  // coherence of every response (LineCount values each). For taking over a whole measurement;
  // the displays keep asking single items. Raises what the items would report (not connected,
  // H2 without as many excitations as responses, lines not set); the items then stay as
  // they were marked.
  void CalculateAll(std::vector<std::vector<float>>* coherence = nullptr);
  // The same one pass for some responses only (what a display shows): every FRF of those
  // responses (and H1 beside the chosen method) is current afterwards. H2 solves them all.
  void CalculateResponses(const std::vector<int>& responses);
  void WriteSettings(common::Stream& stream) const;
  void ReadSettings(common::Stream& stream, const std::shared_ptr<host::IData>& data);
  void Clear() override;
  void AddFFTChannel(TChListEntry& entry);

  int ExcCount() const { return static_cast<int>(ExcEntries.size()); }
  int RespCount() const { return static_cast<int>(RespEntries.size()); }

 private:
  void BuildItems();
  void FreeSpectra();
  // Raises unless every spectrum and FRF item holds LineCount lines (SetLines was called).
  void CheckLines() const;
  void TakeBlock();
  void InvalidateFRFs();
  std::vector<TAveragedItem*> SpectrumItems() const;
  TComplex Gxx(int row, int col, int k) const;
  TComplex Gxy(int exc, int resp, int k) const;
  TComplex Gyy(int resp, int k) const;
  TCxVector SolveLine(std::uint8_t method, int r, int k) const;
  void CheckMethod(std::uint8_t method) const;
  struct BatchTiles;
  void SolveBatchLine(BatchTiles& tiles, int line, std::uint8_t method, TLineSystem& h1,
                      TLineSystem& h2) const;
  void StoreCoherence(BatchTiles& tiles, int line, const TLineSystem& h1) const;
  void SolveHvLine(BatchTiles& tiles, std::int32_t k, int line, THvLine& hv) const;
  void SolveTiles(BatchTiles& tiles, std::uint8_t method, int firstTile, int step) const;
  void SolveResponses(const std::vector<int>& responses,
                      std::vector<std::vector<float>>* coherence);
};

}  // namespace engine
