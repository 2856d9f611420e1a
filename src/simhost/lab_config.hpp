// Parameters of the lab's signal models, as a setup stores them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace simhost {

struct ModeConfig {
  double frequency = 100;  // Hz
  double damping = 0.02;   // ratio of critical damping
  // Mass-normalised shape coefficients by node and direction ("3Z"); missing entries are 0.
  std::map<std::string, double> shape;
};

struct HammerConfig {
  double widthMs = 1.0;       // half-sine pulse width
  double height = 200;        // N, nominal peak force
  double heightSpread = 0.1;  // relative spread of the peak force
  double intervalS = 2.0;     // mean time between hits
  double jitter = 0.3;        // relative spread of the interval
  double firstHitS = 0.5;     // time of the first hit after the start of a run
  double doubleHitProbability = 0;
};

struct ShakerConfig {
  double rms = 20;    // N
  double bandHz = 0;  // upper band edge; 0 = 0.4 × sample rate
};

struct ModalConfig {
  std::vector<ModeConfig> modes;
  std::string excitation = "hammer";  // "hammer" or "shaker"
  HammerConfig hammer;
  ShakerConfig shaker;
  double forceNoise = 0.02;      // N rms
  double responseNoise = 0.002;  // m/s² rms
};

struct RotorConfig {
  double rpm = 1500;
  double speedNoise = 0.5;      // rpm rms
  double vibrationNoise = 0.5;  // µm rms
  // Once-per-revolution response of the initial unbalance at planes 1 and 2 (µm, degrees).
  double unbalanceAmplitude[2] = {40, 25};
  double unbalancePhase[2] = {30, 200};
  // Influence coefficients: response at plane i per gram at plane j (µm/g, degrees).
  double influenceAmplitude[2][2] = {{0.8, 0.25}, {0.3, 0.7}};
  double influencePhase[2][2] = {{-40, -120}, {-100, -25}};
  // Added balancing masses at planes 1 and 2 (g, degrees).
  double massGrams[2] = {0, 0};
  double massAngle[2] = {0, 0};
};

struct LabConfig {
  std::uint64_t seed = 1;
  ModalConfig modal;
  RotorConfig rotor;
};

}  // namespace simhost
