#pragma once
// Per-line spectrum items of the FRF calculator: averaged auto and cross spectra, complex
// division, polar form, and the lazily computed transfer functions and coherence.

#include <cstdint>
#include <vector>

#include "modalyx/engine/math_items.hpp"

namespace engine {

class TAveFRFCalc;

enum TAverageMode : std::uint8_t { kLinearAverage = 0, kPeakHold = 1, kExpAverage = 2 };
enum TFRFMethod : std::uint8_t { kH1 = 0, kH2 = 1, kHv = 2 };

inline constexpr std::int8_t kPeakUndecided = -1;

// Process-wide averaging settings shared by the calculator, the setup and the project.
struct TFRFOptions {
  std::uint8_t AverageMode = kLinearAverage;
  float ExpWeight = 1.0f;
  std::uint8_t FRFMethod = kH1;
  // Per line: 1 = this block replaces the held values; -1 in element 0 = not decided yet.
  std::vector<std::int8_t> PeakMask;
};
TFRFOptions& FRFOptions();

class TComplexMathItem : public TBlockMathItem {
 public:
  TComplexMathItem() { ItemKind = kComplexItem; }
  void Clear() override;

 protected:
  // Lines of input i (a complex block connection); raises when it cannot serve BufLength.
  const TComplex* InputLines(int i) const;
};

// What Calculate adds under linear averaging: conj(a) b (b null: |a|^2 into the real parts)
// onto the held lines.
struct TLinearSumTerms {
  TComplex* held = nullptr;
  const TComplex* a = nullptr;
  const TComplex* b = nullptr;
  std::int32_t lines = 0;
};

// Held auto or cross spectrum, averaged by the process-wide rule.
class TAveragedItem : public TComplexMathItem {
 public:
  std::uint8_t Accumulate = 0;
  // Takes the product of the current input blocks out of the held values again.
  virtual void SubtractCurrent() = 0;
  // When Calculate is a plain sum of the current product (linear averaging) over inputs that
  // serve every line: its terms, so that a caller can add them a slice of lines at a time
  // for many items while those lines of the inputs are cached. Else false (Calculate then
  // does the update, or reports why it cannot).
  bool LinearSumTerms(TLinearSumTerms& terms) const;

 protected:
  virtual int InputCount() const = 0;
};

class TAutoCorr : public TAveragedItem {
 public:
  bool Calculate() override;
  void SubtractCurrent() override;

 protected:
  int InputCount() const override { return 1; }
};

class TCrossCorr : public TAveragedItem {
 public:
  bool Calculate() override;
  void SubtractCurrent() override;

 protected:
  int InputCount() const override { return 2; }
};

class TComplexDiv : public TComplexMathItem {
 public:
  bool Calculate() override;
};

class TPolarMathItem : public TComplexMathItem {
 public:
  bool Calculate() override;
};

class TTransferFunction : public TComplexMathItem {
 public:
  TAveFRFCalc* Calc = nullptr;
  std::int32_t ExcIndex = 0;
  std::int32_t RespIndex = 0;
  std::uint8_t Valid = 0;
  bool Calculate() override;
};

class TCoherence : public TComplexMathItem {
 public:
  TAveFRFCalc* Calc = nullptr;
  std::int32_t RespIndex = 0;
  bool Calculate() override;
};

}  // namespace engine
