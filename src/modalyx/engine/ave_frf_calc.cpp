/*
 * Averages auto and cross spectra over measured blocks and solves frequency-response functions
 * from them for any number of excitations and responses. EstablishConnections gives each channel
 * entry an FFT item. BuildItems then builds averaged spectra between the FFT outputs, plus
 * transfer-function items that are filled on demand through NeedData. Calculate pulls blocks, and
 * TakeBlock adds each one into the averages, marks the FRFs stale and checks overload and the stop
 * count. FRFs are solved line by line as H1, H2 or Hv, either item by item or in a tiled batch
 * path over one or two threads. Connected gates most of this.
 */
#include "modalyx/engine/ave_frf_calc.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <string>
#include <utility>

#include "common/error_report.hpp"
#include "common/stream.hpp"
#include "modalyx/engine/averaging_kernels.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/engine/engine_error.hpp"
#include "modalyx/engine/windows.hpp"

namespace engine {
namespace {

constexpr std::int32_t kSettingsVersion = 1;
// Byte size allowed per stored channel entry when bounding the count read from a stream.
constexpr std::int64_t kStoredEntrySize = 32;
// Iteration limit and convergence tolerance passed to the power iteration that gives the Hv
// eigenvector.
constexpr int kEigenIterations = 40;
constexpr float kEigenTolerance = 1e-6f;

std::int32_t ReadEntryCount(common::Stream& stream) {
  const std::int32_t count = common::ReadInt32(stream);
  // With 100 bytes left, at most 3 entries pass (100 / 32). A corrupted count of millions is
  // therefore refused before any vector is sized.
  if (count < 0 || count > stream.Remaining() / kStoredEntrySize) {
    throw common::StreamError("FRF settings: invalid channel count " + std::to_string(count));
  }
  return count;
}

std::vector<std::unique_ptr<TChListEntry>> ReadEntries(common::Stream& stream) {
  std::vector<std::unique_ptr<TChListEntry>> entries(ReadEntryCount(stream));
  for (auto& entry : entries) {
    entry = std::make_unique<TChListEntry>();
    entry->ReadFromStream(stream);
  }
  return entries;
}

void WriteEntries(common::Stream& stream, const std::vector<std::unique_ptr<TChListEntry>>& list) {
  common::WriteInt32(stream, static_cast<std::int32_t>(list.size()));
  for (const auto& entry : list) entry->WriteToStream(stream);
}

TIChannelConnection& ChannelConnectionOf(const TRealFFT& item) {
  // Only the first connection of the item is examined. A missing connection or one of another type
  // is an error.
  auto* c = item.Connections.empty()
                ? nullptr
                : dynamic_cast<TIChannelConnection*>(item.Connections.front().get());
  if (!c) throw EngineError("The FFT item is not bound to a channel");
  return *c;
}

std::shared_ptr<TConnection> SpectrumInput(TRealFFT* source) {
  auto connection = std::make_shared<TComplexBlockConnection>();
  // Each averaged item reads the complex spectrum of its FFT source through a connection of its
  // own.
  connection->ConnectToSource(static_cast<TMathItem*>(source));
  return connection;
}

template <class T>
std::unique_ptr<T> NewAveraged(TRealFFT* a, TRealFFT* b = nullptr) {
  auto item = std::make_unique<T>();
  item->Accumulate = 1;
  // Auto spectra get one source and cross spectra two. A null source, from an entry whose channel
  // is gone, adds no input.
  if (a) item->AddConnection(SpectrumInput(a));
  if (b) item->AddConnection(SpectrumInput(b));
  return item;
}

}  // namespace

TAveFRFCalc::~TAveFRFCalc() {
  // Exceptions must not leave a destructor, so any failure in DropConnections is swallowed here.
  try {
    DropConnections();
  } catch (...) {
  }
}

void TAveFRFCalc::AddFFTChannel(TChListEntry& entry) {
  if (!entry.Connection) return;
  // The channel pumps 2 × LineCount samples per block, e.g. 3200 samples for 1600 lines.
  entry.Connection->SetPumpCount(2 * LineCount);
  auto item = std::make_unique<TRealFFT>();
  item->WindowType = Window;
  item->AddConnection(entry.Connection);
  // The entry keeps a non-owning pointer, and Items owns the FFT item. FFTItems lists the items in
  // the order they are added: excitations first, then responses.
  entry.FFT = item.get();
  FFTItems.push_back(item.get());
  Items.push_back(std::move(item));
}

void TAveFRFCalc::EstablishConnections(const std::shared_ptr<host::IData>& data) {
  try {
    Data = data;
    ReconnectChannels();
    // The spectra refer to the FFT items, so both go before new ones are made.
    Connected = 0;
    FreeSpectra();
    for (auto* list : {&ExcEntries, &RespEntries}) {
      for (auto& entry : *list) entry->FFT = nullptr;
    }
    FFTItems.clear();
    Items.clear();
    // An entry whose channel is gone gets no FFT item and its spectra no input: the measurement
    // pages refuse to measure with it, so it is no error here.
    for (auto* list : {&ExcEntries, &RespEntries}) {
      for (auto& entry : *list) AddFFTChannel(*entry);
    }
    BuildItems();
    SetLines(LineCount);
    Connected = 1;
    HitNotice = 0;
  } catch (const std::exception& e) {
    // Failures are reported, not thrown. If the failure came after the old items were freed,
    // Connected stays 0.
    common::HandleException(e, "AveFRFCalc.EstablishConnections");
  }
}

// For each excitation row i this builds a row of nexc excitation spectra (auto on the diagonal,
// cross elsewhere), one cross spectrum per response, and two transfer functions per response, one
// in FRFs and one in H1FRFs. With 2 excitations and 3 responses that makes 4 excitation spectra, 6
// cross spectra, 3 response spectra and 12 transfer functions.
void TAveFRFCalc::BuildItems() {
  const int nexc = ExcCount(), nresp = RespCount();
  for (auto* m : {&FRFs, &H1FRFs}) {
    m->clear();
    m->resize(nexc);
  }
  ExcSpectra.clear();
  ExcSpectra.resize(nexc);
  CrossSpectra.clear();
  CrossSpectra.resize(nexc);
  TransferList.clear();
  RespSpectra.clear();
  for (int i = 0; i < nexc; ++i) {
    TRealFFT* xi = ExcEntries[i]->FFT;
    for (int j = 0; j < nexc; ++j) {
      if (i == j) {
        ExcSpectra[i].push_back(NewAveraged<TAutoCorr>(xi));
      } else {
        // The row's own excitation is the second source, the same order as the response cross
        // spectra below.
        ExcSpectra[i].push_back(NewAveraged<TCrossCorr>(ExcEntries[j]->FFT, xi));
      }
    }
    for (int r = 0; r < nresp; ++r) {
      CrossSpectra[i].push_back(NewAveraged<TCrossCorr>(RespEntries[r]->FFT, xi));
      for (auto* lists : {&FRFs, &H1FRFs}) {
        auto tf = std::make_unique<TTransferFunction>();
        // Each transfer function knows its calculator and its excitation and response index, so it
        // can be filled on demand.
        tf->Calc = this;
        tf->ExcIndex = i;
        tf->RespIndex = r;
        // TransferList holds only the items of the chosen method, not their H1 companions.
        if (lists == &FRFs) TransferList.push_back(tf.get());
        (*lists)[i].push_back(std::move(tf));
      }
    }
  }
  for (int r = 0; r < nresp; ++r)
    RespSpectra.push_back(NewAveraged<TAutoCorr>(RespEntries[r]->FFT));
}

void TAveFRFCalc::ReconnectChannels() {
  if (!Data) throw EngineError("No host data to find the channels in");
  for (auto* list : {&ExcEntries, &RespEntries}) {
    for (auto& entry : *list) {
      // Entries are matched to host channels by their Key.
      auto channel = Data->FindChannel(entry->Key);
      if (channel) {
        entry->ConnectToChannel(channel);
      } else {
        // Its block connection goes with it, so that no FFT item reads a channel that is gone.
        entry->Channel.reset();
        entry->Connection.reset();
      }
    }
  }
}

std::vector<TAveragedItem*> TAveFRFCalc::SpectrumItems() const {
  std::vector<TAveragedItem*> items;
  for (const auto& row : ExcSpectra) {
    for (const auto& item : row) items.push_back(item.get());
  }
  for (const auto& item : RespSpectra) items.push_back(item.get());
  for (const auto& row : CrossSpectra) {
    for (const auto& item : row) items.push_back(item.get());
  }
  return items;
}

void TAveFRFCalc::SetLines(std::int32_t n) {
  // Without connected items there are no buffers to size, and in that case the new count is not
  // stored either.
  if (!Connected) return;
  try {
    LineCount = n;
    // One peak-mask flag per line, all cleared.
    FRFOptions().PeakMask.assign(n, 0);
    for (auto* item : FFTItems) item->SetBufLength(n);
    for (auto* item : SpectrumItems()) item->SetBufLength(n);
    for (auto* lists : {&FRFs, &H1FRFs}) {
      for (auto& row : *lists) {
        for (auto& tf : row) tf->SetBufLength(n);
      }
    }
  } catch (const std::exception& e) {
    common::HandleException(e, "AveFRFCalc.SetLines");
  }
}

void TAveFRFCalc::InvalidateFRFs() {
  for (auto* lists : {&FRFs, &H1FRFs}) {
    for (auto& row : *lists) {
      for (auto& tf : row) tf->Valid = 0;
    }
  }
}

void TAveFRFCalc::Calculate() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  StopReached = 0;
  if (!Connected) return;
  try {
    // Each pass turns one block from the connections into averages. The loop ends when the FFT
    // items report that they took no new block.
    while (!FFTItems.empty()) {
      bool taken = false;
      for (auto* item : FFTItems) taken = item->Calculate();
      if (!taken) break;
      TakeBlock();
    }
  } catch (const std::exception& e) {
    common::HandleException(e, "AveFRFCalc.Calculate");
  }
}

void TAveFRFCalc::TakeBlock() {
  if (OnNewBlock) OnNewBlock(*this);
  auto& options = FRFOptions();
  if (options.AverageMode == kPeakHold && !options.PeakMask.empty()) {
    // Under peak hold the first mask entry is marked undecided before each block is combined.
    options.PeakMask[0] = kPeakUndecided;
  }
  UpdateSpectra();
  InvalidateFRFs();
  // AvgCount counts the blocks taken since the last Reset, less those removed by RejectLast.
  ++AvgCount;
  if (TrigType == kTriggered) {
    // Only triggered blocks may be taken back, and only the latest one.
    CanRejectFlag = 1;
    HitNotice = 1;
  }
  CheckOvl();
  // This is an equality test. With StopAfter 3, the third block sets StopReached and fires
  // OnStopAverages. A StopAfter of 0 never matches after the increment.
  if (AvgCount == StopAfter) {
    StopReached = 1;
    if (OnStopAverages) OnStopAverages();
  }
}

// Under linear averaging the items are taken a slice of lines at a time, every item per
// slice: an excitation's lines then come from the cache for all its cross spectra, where item
// by item each of them would read its inputs from memory again.
void TAveFRFCalc::UpdateSpectra() {
  // Slices of 1024 lines: the inputs' slices of 8 excitations and 64 responses (576 KiB) stay
  // in the L2 cache while every item takes its product.
  constexpr std::int32_t kSliceLines = 1024;
  const std::vector<TAveragedItem*> items = SpectrumItems();
  std::vector<TLinearSumTerms> sums(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // As soon as one item cannot give its linear sum terms, every item is updated by its own
    // Calculate instead. All spectra are therefore updated the same way.
    if (!items[i]->LinearSumTerms(sums[i])) {
      for (auto* item : items) item->Calculate();
      return;
    }
  }
  std::int32_t lines = 0;
  // Items may hold different line counts. The slices run to the longest count, and each item stops
  // at its own.
  for (const auto& sum : sums) lines = std::max(lines, sum.lines);
  for (std::int32_t first = 0; first < lines; first += kSliceLines) {
    for (const auto& sum : sums) {
      const std::int32_t count = std::min(kSliceLines, sum.lines - first);
      if (count <= 0) continue;
      // The kernels treat complex values as interleaved float pairs. held is the running sum that
      // the block's product is added to.
      auto* held = reinterpret_cast<float*>(sum.held + first);
      const auto* a = reinterpret_cast<const float*>(sum.a + first);
      if (sum.b != nullptr) {
        kernels::AccumulateCross(held, a, reinterpret_cast<const float*>(sum.b + first), count);
      } else {
        kernels::AccumulatePower(held, a, count);
      }
    }
  }
}

void TAveFRFCalc::Reset(bool keepPosition) {
  CanRejectFlag = 0;
  try {
    for (auto* item : FFTItems) {
      item->Clear();
      TIChannelConnection& connection = ChannelConnectionOf(*item);
      // Pump length and overlap are set again on every reset, because LineCount or Overlap may
      // have changed since the connection was made.
      connection.SetPumpCount(2 * LineCount);
      connection.SetOverlap(Overlap);
      // keepPosition continues the data pump from where it stands. Otherwise the pump starts again
      // from the beginning.
      if (keepPosition) {
        connection.StartDataPump();
      } else {
        connection.StartDataPumpFromZero();
      }
    }
    AvgCount = 0;
    // Spectrum items exist only while connected. The FFT items were cleared above in either case.
    if (Connected) {
      for (auto* item : SpectrumItems()) item->Clear();
      InvalidateFRFs();
    }
  } catch (const std::exception& e) {
    common::HandleException(e, "AveFRFCalc.Reset");
  }
}

bool TAveFRFCalc::RejectLast() {
  // CanRejectFlag is set by each triggered block and cleared here and in Reset, so only the last
  // block can be taken back, and only once.
  if (!CanRejectFlag || !Connected) return false;
  try {
    for (auto& row : ExcSpectra) {
      // Each spectrum subtracts the block it last added, which returns the averages to their state
      // before that block.
      for (auto& item : row) item->SubtractCurrent();
    }
    for (auto& row : CrossSpectra) {
      for (auto& item : row) item->SubtractCurrent();
    }
    for (auto& item : RespSpectra) item->SubtractCurrent();
    InvalidateFRFs();
    --AvgCount;
    CanRejectFlag = 0;
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "AveFRFCalc.RejectLast");
    return false;
  }
}

void TAveFRFCalc::UpdateTrigType() {
  // Counts the excitations that got an FFT item. Because those items were added first, the first
  // nexc FFT items are the excitations.
  const int nexc = static_cast<int>(std::count_if(ExcEntries.begin(), ExcEntries.end(),
                                                  [](const auto& e) { return e->FFT != nullptr; }));
  for (int i = 0; i < static_cast<int>(FFTItems.size()); ++i) {
    TRealFFT& item = *FFTItems[i];
    TIChannelConnection& connection = ChannelConnectionOf(item);
    // Triggered mode uses no overlap. Excitations get a rectangular window with EWindowLength, and
    // responses an exponential decay with RespDecay. Free run restores the overlap and the common
    // window with no parameter.
    if (TrigType == kTriggered) {
      connection.SetBlockMode(host::kBlockModeTriggered);
      connection.SetOverlap(0);
      item.WindowType = i < nexc ? kRectangular : kExponentDown;
      item.WindowParam = i < nexc ? EWindowLength : RespDecay;
    } else {
      connection.SetBlockMode(host::kBlockModeFreeRun);
      connection.SetOverlap(Overlap);
      item.WindowType = Window;
      item.WindowParam = 0;
    }
  }
}

void TAveFRFCalc::SetTrigType(std::int32_t type) {
  if (type != TrigType) {
    TrigType = type;
    try {
      UpdateTrigType();
    } catch (const std::exception& e) {
      common::HandleException(e, "AveFRFCalc.SetTrigType");
    }
  }
  // OnTrigTypeChange fires even when the type stayed the same.
  if (OnTrigTypeChange) OnTrigTypeChange(*this);
}

void TAveFRFCalc::SetOverlap(std::int32_t percent) {
  // Triggered blocks keep overlap 0, so a new overlap is ignored and not stored while triggered.
  if (TrigType == kTriggered) return;
  Overlap = percent;
  try {
    for (auto* item : FFTItems) ChannelConnectionOf(*item).SetOverlap(percent);
  } catch (const std::exception& e) {
    common::HandleException(e, "AveFRFCalc.SetOverlap");
  }
}

void TAveFRFCalc::SetWindow(std::uint8_t type) {
  Window = type;
  for (auto* item : FFTItems) item->WindowType = type;
}

void TAveFRFCalc::SetEWindowLength(std::int32_t percent) {
  // Outside triggered mode the value is neither stored nor applied.
  if (TrigType != kTriggered) return;
  EWindowLength = percent;
  const std::size_t count = std::min(ExcEntries.size(), FFTItems.size());
  for (std::size_t i = 0; i < count; ++i) FFTItems[i]->WindowParam = percent;
}

void TAveFRFCalc::SetRespDecay(std::int32_t percent) {
  if (TrigType != kTriggered) return;
  RespDecay = percent;
  // FFT items from the excitation count on are taken as responses.
  for (std::size_t i = ExcEntries.size(); i < FFTItems.size(); ++i) {
    FFTItems[i]->WindowParam = percent;
  }
}

void TAveFRFCalc::CheckOvl() {
  Overloaded = 0;
  for (auto* list : {&ExcEntries, &RespEntries}) {
    for (auto& entry : *list) {
      entry->Overload = 0;
      // Entries without a channel or an FFT item are skipped and stay unflagged.
      if (!entry->Channel || !entry->FFT) continue;
      const double lo = entry->Channel->RangeMin(), hi = entry->Channel->RangeMax();
      // The range limits are put in order first, so a channel reporting min and max swapped is
      // handled the same way.
      const double top = std::max(lo, hi), bottom = std::min(lo, hi);
      // The margin is 1 % of the span. For a range of −10 to 10 it is 0.2, so a block maximum
      // above 9.8 or a minimum below −9.8 counts as overload.
      const double margin = (top - bottom) / 100;
      if (entry->FFT->BlockMax > top - margin || entry->FFT->BlockMin < bottom + margin) {
        entry->Overload = 1;
        Overloaded = 1;
      }
    }
  }
  if (Overloaded && OnOverload) OnOverload();
}

void TAveFRFCalc::NeedData(TTransferFunction& tf) {
  // A valid FRF, or a calculator that is not connected, needs no work.
  if (tf.Valid || !Connected) return;
  const std::uint8_t method = FRFOptions().FRFMethod;
  // Solves the chosen method into FRFs. The H1 companions are solved too unless the method already
  // is H1, because the coherence reads them.
  CalculateH(FRFs, tf, method);
  if (method != kH1) CalculateH(H1FRFs, tf, kH1);
}

// Spectrum values at line k. The indices follow the matrices that BuildItems created.
TComplex TAveFRFCalc::Gxx(int row, int col, int k) const {
  return ExcSpectra[row][col]->ComplexBuffer[k];
}

TComplex TAveFRFCalc::Gxy(int exc, int resp, int k) const {
  return CrossSpectra[exc][resp]->ComplexBuffer[k];
}

TComplex TAveFRFCalc::Gyy(int resp, int k) const { return RespSpectra[resp]->ComplexBuffer[k]; }

// Solves line k for response r and returns one value per excitation. H1 solves the Gxx system with
// the cross spectra of r as right side; with one excitation that is Gxy/Gxx. Hv instead builds an
// (nexc+1)-square matrix of Gxx bordered by those cross spectra, with Gyy in the corner. It runs
// the power iteration from a vector of ones and keeps the first nexc components of the result.
TCxVector TAveFRFCalc::SolveLine(std::uint8_t method, int r, int k) const {
  const int nexc = ExcCount();
  if (method == kH1) {
    TCxMatrix a(nexc, TCxVector(nexc));
    TCxVector b(nexc);
    for (int row = 0; row < nexc; ++row) {
      for (int col = 0; col < nexc; ++col) a[col][row] = Gxx(row, col, k);
      b[row] = Gxy(row, r, k);
    }
    return CxSolveSysPV(a, b, nexc);
  }
  if (method == kH2) {
    TCxMatrix a(nexc, TCxVector(nexc));
    TCxVector b(nexc);
    for (int row = 0; row < nexc; ++row) {
      for (int col = 0; col < nexc; ++col) a[col][row] = CxConj(Gxy(row, col, k));
      b[row] = Gyy(row, k);
    }
    return CxSolveSysPV(a, b, nexc);
  }
  const int size = nexc + 1;
  TCxMatrix a(size, TCxVector(size));
  for (int row = 0; row < nexc; ++row) {
    for (int col = 0; col < nexc; ++col) a[col][row] = Gxx(row, col, k);
    a[nexc][row] = Gxy(row, r, k);
    a[row][nexc] = CxConj(Gxy(row, r, k));
  }
  a[nexc][nexc] = Gyy(r, k);
  TCxEigen eigen;
  CxPowerIteration(a, TCxVector(size, TComplex{1, 0}), size, eigen, kEigenIterations,
                   kEigenTolerance);
  // An empty eigenvector is treated as a failure rather than as a zero FRF.
  if (eigen.Vector.empty()) throw EngineError("The eigenvector could not be computed");
  eigen.Vector.resize(nexc);
  return eigen.Vector;
}

void TAveFRFCalc::CheckMethod(std::uint8_t method) const {
  if (method == kH2 && ExcCount() != RespCount()) {
    throw EngineError("H2 needs as many excitations as responses");
  }
  // The method codes are ordered, so anything past kHv is unknown.
  if (method > kHv) throw EngineError("Unknown FRF method " + std::to_string(method));
}

void TAveFRFCalc::CalculateH(ItemMatrix<TTransferFunction>& lists, TTransferFunction& tf,
                             std::uint8_t method) {
  try {
    const int nexc = ExcCount(), r = tf.RespIndex;
    CheckMethod(method);
    CheckLines();
    // Solving one line for response r gives a value for every excitation, so the items of every
    // excitation for that response are written together.
    for (std::int32_t k = 0; k < LineCount; ++k) {
      const TCxVector h = SolveLine(method, r, k);
      if (static_cast<int>(h.size()) < nexc) throw EngineError("Not enough memory");
      for (int c = 0; c < nexc; ++c) lists[c][r]->ComplexBuffer[k] = h[c];
    }
    // Every item written here is current now; tf is one of them when it belongs to lists.
    for (int c = 0; c < nexc; ++c) lists[c][r]->Valid = 1;
  } catch (const std::exception& e) {
    // Errors are reported, not thrown. Valid is then never set, so the items are solved again on
    // the next request.
    common::HandleException(e, "TAveFRFCalc.CalculateH");
  }
}

// Multiple coherence of response r at each line: the sum over i and c of conj(H_i)·Gxx(i,c)·H_c,
// divided by Gyy, real part kept. With one excitation this reduces to |H|²·Gxx/Gyy.
void TAveFRFCalc::CalculateCoherence(TCoherence& coherence) {
  if (!Connected) throw EngineError("The calculator is not connected");
  const int nexc = ExcCount(), r = coherence.RespIndex;
  CheckLines();
  // Always reads H1 results: the FRFs list when H1 is the method, the companion list otherwise.
  auto& lists = FRFOptions().FRFMethod != kH1 ? H1FRFs : FRFs;
  // Brings the H1 items of this response up to date before their buffers are read.
  for (int c = 0; c < nexc; ++c) lists[c][r]->Calculate();
  coherence.SetBufLength(LineCount);
  for (std::int32_t k = 0; k < LineCount; ++k) {
    TComplex sum;
    for (int i = 0; i < nexc; ++i) {
      const TComplex hi = CxConj(lists[i][r]->ComplexBuffer[k]);
      for (int c = 0; c < nexc; ++c) {
        const TComplex term =
            CxMultiply(CxMultiply(hi, Gxx(i, c, k)), lists[c][r]->ComplexBuffer[k]);
        sum = CxAdd(sum, term);
      }
    }
    coherence.ComplexBuffer[k] = {CxDivide(sum, Gyy(r, k)).re, 0};
  }
}

namespace {

// Each tile of the batch path covers 64 consecutive lines.
constexpr int kTileLines = 64;
// Lines × responses × excitations (Hv counted eightfold) from which two threads solve.
constexpr std::int64_t kParallelWork = 200'000;
// Items copied together: one cache line of the tile per line.
constexpr std::size_t kTileGroup = 8;

// A few consecutive lines of many items, line by line. The batch path gathers its inputs and
// collects its outputs here: the items' buffers lie a power of two apart, so reading line k of
// every item directly would make each access miss the cache. Items move in groups that fill
// one cache line of a tile line, and tile lines are padded off powers of two for the same
// reason.
class LineTile {
 public:
  // The stride is the item count plus one group, which keeps tile lines off powers of two. For
  // example, 16 items give a stride of 24.
  explicit LineTile(std::vector<TComplex*> items)
      : items_(std::move(items)),
        stride_(items_.size() + kTileGroup),
        values_(stride_ * kTileLines) {}
  // The values of items first, first + 1, ... at one line.
  TComplex* At(int line, std::size_t first = 0) { return &values_[line * stride_ + first]; }
  const TComplex* At(int line, std::size_t first = 0) const {
    return &values_[line * stride_ + first];
  }
  void Gather(std::int32_t first, int count) {
    // Groups are the outer loop and lines the inner one, so the 8 items of a group are copied for
    // every tile line before the next group.
    for (std::size_t j0 = 0; j0 < items_.size(); j0 += kTileGroup) {
      const std::size_t j1 = std::min(items_.size(), j0 + kTileGroup);
      for (int line = 0; line < count; ++line) {
        TComplex* to = At(line);
        for (std::size_t j = j0; j < j1; ++j) to[j] = items_[j][first + line];
      }
    }
  }
  // Asks the cache for lines [first, first + count) of every item, so that memory works while
  // the solver does.
  void Prefetch(std::int32_t first, int count, bool forWriting) const {
    // Taking 64-byte cache lines and a TComplex of two floats, that is 8 lines per prefetch.
    constexpr int kLinesPerCacheLine = 64 / sizeof(TComplex);
    for (TComplex* item : items_) {
      for (int line = 0; line < count; line += kLinesPerCacheLine) {
        if (forWriting) {
          // __builtin_prefetch needs its read/write hint as a constant, hence the two branches.
          __builtin_prefetch(item + first + line, 1);
        } else {
          __builtin_prefetch(item + first + line, 0);
        }
      }
    }
  }
  // Reverse of Gather: writes the tile's lines back into the items at the same positions.
  void Scatter(std::int32_t first, int count) const {
    for (std::size_t j0 = 0; j0 < items_.size(); j0 += kTileGroup) {
      const std::size_t j1 = std::min(items_.size(), j0 + kTileGroup);
      for (int line = 0; line < count; ++line) {
        const TComplex* from = At(line);
        for (std::size_t j = j0; j < j1; ++j) items_[j][first + line] = from[j];
      }
    }
  }

 private:
  std::vector<TComplex*> items_;
  std::size_t stride_;
  std::vector<TComplex> values_;
};

template <class Matrix>
std::vector<TComplex*> BuffersOf(const Matrix& lists) {
  std::vector<TComplex*> buffers;
  for (const auto& row : lists) {
    for (const auto& item : row) buffers.push_back(item->ComplexBuffer);
  }
  return buffers;
}

// Solution `row` for every response into the items row * columns + r of one line; a system
// with one right side serves every response.
void StoreSolution(const TLineSystem& system, int line, int columns, LineTile& out) {
  for (int row = 0; row < system.Size(); ++row) {
    TComplex* to = out.At(line, static_cast<std::size_t>(row) * columns);
    // A single right side (H2) is copied to every response column. Otherwise each row holds one
    // value per response.
    if (system.Columns() == 1) {
      std::fill(to, to + columns, system.Row(row)[0]);
    } else {
      std::copy(system.Row(row), system.Row(row) + columns, to);
    }
  }
}

}  // namespace

// Everything the batch path reads and writes for one tile of lines.
struct TAveFRFCalc::BatchTiles {
  // The inputs are gxx, gxy and gyy, and the outputs h1, frf and coherence. Each is a tile over
  // its own list of items.
  LineTile gxx, gxy, gyy, h1, frf, coherence;
  // The responses solved, in the order of the response columns of the tiles.
  std::vector<int> responses;
  // Per response of a line: whether the Hv secular equation decided it.
  std::vector<std::uint8_t> hvSolved = {};
};

// Solves one tile line. H1 is solved with the nexc × nexc Gxx and one right side per response,
// then the coherence is taken from that solution, and H2 is solved only when asked for. Hv is
// added afterwards by SolveTiles.
void TAveFRFCalc::SolveBatchLine(BatchTiles& tiles, int line, std::uint8_t method, TLineSystem& h1,
                                 TLineSystem& h2) const {
  const int nexc = ExcCount(), nresp = static_cast<int>(tiles.responses.size());
  h1.Resize(nexc, nresp);
  for (int row = 0; row < nexc; ++row) {
    const TComplex* g = tiles.gxx.At(line, static_cast<std::size_t>(row) * nexc);
    for (int col = 0; col < nexc; ++col) h1.SetMatrix(row, col, g[col]);
    const TComplex* right = tiles.gxy.At(line, static_cast<std::size_t>(row) * nresp);
    std::copy(right, right + nresp, h1.Row(row));
  }
  h1.Solve();
  StoreSolution(h1, line, nresp, tiles.h1);
  // Coherence always comes from the H1 solution, whatever the method.
  StoreCoherence(tiles, line, h1);
  if (method != kH2) return;
  // The H2 system does not depend on the response: one solution serves every response.
  h2.Resize(nexc, 1);
  for (int row = 0; row < nexc; ++row) {
    const TComplex* g = tiles.gxy.At(line, static_cast<std::size_t>(row) * nresp);
    for (int col = 0; col < nexc; ++col) h2.SetMatrix(row, col, CxConj(g[col]));
    h2.Row(row)[0] = tiles.gyy.At(line)[row];
  }
  h2.Solve();
  StoreSolution(h2, line, nresp, tiles.frf);
}

// With G_xx H = G_xy, the quadratic form H^H G_xx H of the coherence is G_xy^H H.
void TAveFRFCalc::StoreCoherence(BatchTiles& tiles, int line, const TLineSystem& h1) const {
  const int nexc = ExcCount(), nresp = static_cast<int>(tiles.responses.size());
  TComplex* out = tiles.coherence.At(line);
  // Sums Gxy·H1 over the excitations for each response, starting from zero.
  std::fill(out, out + nresp, TComplex{});
  for (int i = 0; i < nexc; ++i) {
    const TComplex* gxy = tiles.gxy.At(line, static_cast<std::size_t>(i) * nresp);
    kernels::AccumulateCross(reinterpret_cast<float*>(out), reinterpret_cast<const float*>(gxy),
                             reinterpret_cast<const float*>(h1.Row(i)), nresp);
  }
  const TComplex* gyy = tiles.gyy.At(line);
  for (int r = 0; r < nresp; ++r) {
    // Multiplying by Gyy's components and dividing by |Gyy|² takes the real part of sum/Gyy. A
    // zero divisor becomes kZeroDivisorGuard, so the zero numerator gives 0 instead of NaN.
    const double g = double(gyy[r].re) * gyy[r].re + double(gyy[r].im) * gyy[r].im;
    double d = static_cast<float>(g);
    if (d == 0) d = kZeroDivisorGuard;
    out[r] = {
        static_cast<float>((double(out[r].re) * gyy[r].re + double(out[r].im) * gyy[r].im) / d), 0};
  }
}

// Hv of every response of one line into the FRF tile; lines and responses the secular
// equation cannot decide go through the general eigenvector solver.
void TAveFRFCalc::SolveHvLine(BatchTiles& tiles, std::int32_t k, int line, THvLine& hv) const {
  const int nexc = ExcCount(), nresp = static_cast<int>(tiles.responses.size());
  hv.SetMatrix(nexc, tiles.gxx.At(line));
  // SolveAll is tried only when Gxx could be diagonalised. It marks each response it decided in
  // solved.
  const bool diagonal = hv.Diagonalise();
  std::vector<std::uint8_t>& solved = tiles.hvSolved;
  solved.assign(static_cast<std::size_t>(nresp), 0);
  if (diagonal) {
    hv.SolveAll(tiles.gxy.At(line), nresp, tiles.gyy.At(line), nresp, tiles.frf.At(line),
                solved.data());
  }
  for (int r = 0; r < nresp; ++r) {
    if (solved[static_cast<std::size_t>(r)]) continue;
    TComplex* h = tiles.frf.At(line, r);
    // SolveLine works on the full spectra, so it takes the absolute line k, while line indexes the
    // tile.
    const TCxVector general = SolveLine(kHv, tiles.responses[r], k);
    // The FRF tile is laid out by row: excitation c of response r sits at c × nresp + r.
    for (int c = 0; c < nexc; ++c) h[static_cast<std::size_t>(c) * nresp] = general[c];
  }
}

// Solves every response. When asked for, the coherence comes back per response and line.
void TAveFRFCalc::CalculateAll(std::vector<std::vector<float>>* coherence) {
  std::vector<int> all(static_cast<std::size_t>(RespCount()));
  for (int r = 0; r < RespCount(); ++r) all[static_cast<std::size_t>(r)] = r;
  SolveResponses(all, coherence);
}

void TAveFRFCalc::CalculateResponses(const std::vector<int>& responses) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  for (int r : responses) {
    // All indices are checked before anything is solved, so a bad index leaves every item
    // untouched.
    if (r < 0 || r >= RespCount()) throw EngineError("No response " + std::to_string(r));
  }
  // The H2 system of a line takes every response; it is solved for all of them.
  if (FRFOptions().FRFMethod == kH2) {
    // Under H2 every response is solved. The recursive lock lets CalculateAll's SolveResponses
    // take the lock again.
    CalculateAll();
    return;
  }
  SolveResponses(responses, nullptr);
}

// The tiles firstTile, firstTile + step, ... of every line: gathered, solved line by line,
// scattered back. Tiles write disjoint lines of the items, so workers may share the items.
void TAveFRFCalc::SolveTiles(BatchTiles& tiles, std::uint8_t method, int firstTile,
                             int step) const {
  TLineSystem h1, h2;
  // Solver workspaces, reused for every line of every tile this worker takes.
  THvLine hv;
  for (std::int32_t first = firstTile * kTileLines; first < LineCount;
       first += step * kTileLines) {
    // A worker with firstTile 1 and step 2 takes tiles 1, 3, 5 and so on. With 1600 lines there
    // are 25 tiles of 64, and 12 of them go to the helper.
    const int tileCount = std::min<std::int32_t>(kTileLines, LineCount - first);
    tiles.gxx.Gather(first, tileCount);
    tiles.gxy.Gather(first, tileCount);
    tiles.gyy.Gather(first, tileCount);
    const std::int32_t next = first + step * kTileLines;
    // The next tile this worker will take. Past the end its count is 0, so nothing is prefetched.
    const int nextCount = std::max(0, std::min<std::int32_t>(kTileLines, LineCount - next));
    for (const LineTile* input : {&tiles.gxx, &tiles.gxy, &tiles.gyy}) {
      input->Prefetch(next, nextCount, false);
    }
    for (const LineTile* output : {&tiles.h1, &tiles.frf, &tiles.coherence}) {
      output->Prefetch(first, tileCount, true);
    }
    for (int line = 0; line < tileCount; ++line) {
      SolveBatchLine(tiles, line, method, h1, h2);
      if (method == kHv) SolveHvLine(tiles, first + line, line, hv);
    }
    tiles.h1.Scatter(first, tileCount);
    tiles.frf.Scatter(first, tileCount);
    tiles.coherence.Scatter(first, tileCount);
  }
}

void TAveFRFCalc::SolveResponses(const std::vector<int>& responses,
                                 std::vector<std::vector<float>>* coherence) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  if (!Connected) throw EngineError("The calculator is not connected");
  const std::uint8_t method = FRFOptions().FRFMethod;
  CheckMethod(method);
  CheckLines();
  // The H1 solution goes to FRFs when H1 is the method and to the companion list otherwise. Under
  // H1 the frf tile has no items.
  auto& h1Lists = method == kH1 ? FRFs : H1FRFs;
  const auto count = static_cast<int>(responses.size());
  if (ExcCount() == 0 || count == 0) {
    // Nothing to solve; without excitations nothing is coherent with a response.
    if (coherence) coherence->assign(count, std::vector<float>(LineCount, 0.0f));
    return;
  }
  // The items of the wanted responses, excitation by excitation (row-major like the tiles).
  const auto ofResponses = [&](auto& lists) {
    std::vector<TComplex*> buffers;
    for (auto& row : lists) {
      for (int r : responses) buffers.push_back(row[static_cast<std::size_t>(r)]->ComplexBuffer);
    }
    return buffers;
  };
  // Each response's coherence is collected line by line in gammaLines through the coherence tile.
  std::vector<std::vector<TComplex>> gammaLines(count, std::vector<TComplex>(LineCount));
  std::vector<TComplex*> gammaOut;
  for (auto& lines : gammaLines) gammaOut.push_back(lines.data());
  std::vector<TComplex*> gyy;
  for (int r : responses) gyy.push_back(RespSpectra[static_cast<std::size_t>(r)]->ComplexBuffer);
  // Each worker builds its own tiles, because the tiles hold per-worker values. The items they
  // point into are shared.
  const auto makeTiles = [&] {
    return BatchTiles{LineTile(BuffersOf(ExcSpectra)),
                      LineTile(ofResponses(CrossSpectra)),
                      LineTile(gyy),
                      LineTile(ofResponses(h1Lists)),
                      LineTile(method != kH1 ? ofResponses(FRFs) : std::vector<TComplex*>{}),
                      LineTile(gammaOut),
                      responses};
  };
  // Lines are independent: a second thread takes every other tile when the work is large
  // enough to pay for it (Hv, whose per-response eigenvalue dominates, or many systems).
  const std::int64_t work =
      static_cast<std::int64_t>(LineCount) * count * ExcCount() * (method == kHv ? 8 : 1);
  // For 1600 lines, 20 responses and 2 excitations, H1 gives 64,000 and runs on one thread. Hv
  // gives 512,000 and uses two.
  const int workers = work >= kParallelWork && std::thread::hardware_concurrency() > 1 ? 2 : 1;
  std::exception_ptr failure;
  std::thread helper;
  if (workers == 2) {
    helper = std::thread([&] {
      try {
        BatchTiles tiles = makeTiles();
        SolveTiles(tiles, method, 1, 2);
      } catch (...) {
        // The helper's exception is kept and rethrown on the calling thread after the join.
        failure = std::current_exception();
      }
    });
  }
  try {
    BatchTiles tiles = makeTiles();
    SolveTiles(tiles, method, 0, workers);
  } catch (...) {
    // The helper must be joined before the frame unwinds. It refers to locals here, and destroying
    // a joinable std::thread terminates the program.
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (failure) std::rethrow_exception(failure);
  // Solved items are marked valid only after both workers have finished, so a failure leaves them
  // invalid.
  for (auto* lists : {&FRFs, &h1Lists}) {
    for (auto& row : *lists) {
      for (int r : responses) row[static_cast<std::size_t>(r)]->Valid = 1;
    }
  }
  if (coherence) {
    // The coherence of each response is the real part of its gamma values.
    coherence->assign(count, std::vector<float>(LineCount));
    for (int r = 0; r < count; ++r) {
      for (std::int32_t k = 0; k < LineCount; ++k) (*coherence)[r][k] = gammaLines[r][k].re;
    }
  }
}

void TAveFRFCalc::DropConnections() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  try {
    // Connected is cleared first, so later calls see the calculator as disconnected while the
    // items are freed.
    Connected = 0;
    for (auto* list : {&ExcEntries, &RespEntries}) {
      // Only the channels are released. Entries keep their block connections, and
      // ReconnectChannels connects them again.
      for (auto& entry : *list) entry->Channel.reset();
    }
    FreeSpectra();
  } catch (const std::exception& e) {
    common::HandleException(e, "AVEFRFCalc.DropConnections");
  }
}

void TAveFRFCalc::CheckLines() const {
  bool ok = true;
  // Every spectrum and transfer function must hold exactly LineCount lines, since the solvers
  // index up to LineCount.
  for (auto* item : SpectrumItems()) ok = ok && item->BufLength == LineCount;
  for (auto* lists : {&FRFs, &H1FRFs}) {
    for (const auto& row : *lists) {
      for (const auto& tf : row) ok = ok && tf->BufLength == LineCount;
    }
  }
  if (!ok) throw EngineError("The spectra do not hold " + std::to_string(LineCount) + " lines");
}

void TAveFRFCalc::FreeSpectra() {
  // TransferList holds raw pointers into the FRF items, so it is emptied along with them.
  TransferList.clear();
  ExcSpectra.clear();
  CrossSpectra.clear();
  FRFs.clear();
  H1FRFs.clear();
  RespSpectra.clear();
}

void TAveFRFCalc::WriteSettings(common::Stream& stream) const {
  // The layout is version, used flag, overlap, trigger type, window byte, line count, response
  // decay and exponential window length, then the excitation and response entry lists, each
  // preceded by its count. ReadSettings reads the same order.
  common::WriteInt32(stream, kSettingsVersion);
  common::WriteInt32(stream, Used ? 1 : 0);
  common::WriteInt32(stream, Overlap);
  common::WriteInt32(stream, TrigType);
  common::WriteUInt8(stream, Window);
  common::WriteInt32(stream, LineCount);
  common::WriteInt32(stream, RespDecay);
  common::WriteInt32(stream, EWindowLength);
  WriteEntries(stream, ExcEntries);
  WriteEntries(stream, RespEntries);
}

void TAveFRFCalc::ReadSettings(common::Stream& stream, const std::shared_ptr<host::IData>& data) {
  // Everything is read before anything is replaced, so a bad record leaves the calculator
  // as it was.
  common::ReadInt32(stream);  // version, not checked
  // Any value other than 1 reads as not used.
  const bool used = common::ReadInt32(stream) == 1;
  const std::int32_t overlap = common::ReadInt32(stream);
  const std::int32_t trigType = common::ReadInt32(stream);
  const std::uint8_t window = common::ReadUInt8(stream);
  const std::int32_t lines = common::ReadInt32(stream);
  const std::int32_t respDecay = common::ReadInt32(stream);
  const std::int32_t eWindowLength = common::ReadInt32(stream);
  auto exc = ReadEntries(stream);
  auto resp = ReadEntries(stream);
  // The checks come after all the reads, and a failure throws before Clear, so the present
  // settings stay.
  if (window >= kWindowTypeCount) {
    throw common::StreamError("FRF settings: invalid window type " + std::to_string(window));
  }
  // Only a positive line count is accepted. Overlap, decay and window length are taken as read.
  if (lines <= 0) {
    throw common::StreamError("FRF settings: invalid line count " + std::to_string(lines));
  }
  std::lock_guard<std::recursive_mutex> guard(Lock);
  // Clear drops the connections, items and entries. EstablishConnections must run again before
  // anything is measured.
  Clear();
  SetUsed(used);
  Overlap = overlap;
  TrigType = trigType;
  Window = window;
  LineCount = lines;
  RespDecay = respDecay;
  EWindowLength = eWindowLength;
  Data = data;
  for (auto* stored : {&exc, &resp}) {
    auto& list = stored == &exc ? ExcEntries : RespEntries;
    for (auto& entry : *stored) {
      // Stored entries whose channel the host data lacks are dropped, and so are all of them when
      // data is null. The rest are connected and kept in stored order.
      auto channel = data ? data->FindChannel(entry->Key) : nullptr;
      if (!channel) continue;
      entry->ConnectToChannel(channel);
      list.push_back(std::move(entry));
    }
  }
}

void TAveFRFCalc::Clear() {
  // Connections are dropped before the items they refer to are freed.
  DropConnections();
  FFTItems.clear();
  Items.clear();
  ExcEntries.clear();
  RespEntries.clear();
}

}  // namespace engine
