/*
 * Runs one ModeFilter per configured mode. Each block of force is scaled by that mode's shape at
 * the excitation point and filtered, and the per-mode responses stay in responses_ until the next
 * Process. The FRFs sum the same participation products over the modes, using either the
 * continuous or the discrete response.
 */
#include "simhost/modal_model.hpp"

#include <algorithm>

namespace simhost {

ModalModel::ModalModel(const ModalConfig& config, double sampleRate) : modes_(config.modes) {
  filters_.reserve(modes_.size());
  // ModeFilter's constructor fits the filter and throws HostError for a bad frequency or damping,
  // so one bad mode fails the whole model.
  for (const auto& mode : modes_) filters_.emplace_back(mode.frequency, mode.damping, sampleRate);
  responses_.resize(modes_.size());
}

double ModalModel::Shape(std::size_t mode, const PointLabel& point) const {
  const auto& shape = modes_[mode].shape;
  // The key is the node number followed by the direction, so node 3 with "Z" gives "3Z"; the
  // point's sign flips the coefficient.
  auto it = shape.find(std::to_string(point.node) + point.direction);
  return it == shape.end() ? 0.0 : point.sign * it->second;
}

std::complex<double> ModalModel::ContinuousFrf(const PointLabel& response,
                                               const PointLabel& excitation,
                                               double frequencyHz) const {
  std::complex<double> h = 0;
  for (std::size_t r = 0; r < filters_.size(); ++r) {
    h += Shape(r, response) * Shape(r, excitation) * filters_[r].Continuous(frequencyHz);
  }
  return h;
}

std::complex<double> ModalModel::SimulatedFrf(const PointLabel& response,
                                              const PointLabel& excitation,
                                              double frequencyHz) const {
  std::complex<double> h = 0;
  for (std::size_t r = 0; r < filters_.size(); ++r) {
    h += Shape(r, response) * Shape(r, excitation) * filters_[r].Discrete(frequencyHz);
  }
  return h;
}

double ModalModel::MaxFitError() const {
  double worst = 0;
  // Gives 0 when there are no modes.
  for (const auto& f : filters_) worst = std::max(worst, f.FitError());
  return worst;
}

void ModalModel::Reset() {
  for (auto& f : filters_) f.Reset();
}

void ModalModel::Prime(const float* force, const PointLabel& excitation) {
  const auto n = static_cast<std::size_t>(ModeFilter::kLookahead);
  modalForce_.resize(n);
  for (std::size_t r = 0; r < filters_.size(); ++r) {
    const double participation = Shape(r, excitation);
    // force must hold at least kLookahead samples.
    for (std::size_t i = 0; i < n; ++i) modalForce_[i] = participation * force[i];
    filters_[r].Prime(modalForce_.data());
  }
}

void ModalModel::Process(const float* force, std::int32_t count, const PointLabel& excitation) {
  const auto n = static_cast<std::size_t>(count);
  modalForce_.resize(n);
  modalResponse_.resize(n);
  for (std::size_t r = 0; r < filters_.size(); ++r) {
    const double participation = Shape(r, excitation);
    // The filters keep history that was already scaled, so a change of excitation point applies
    // only to newly supplied samples.
    for (std::size_t i = 0; i < n; ++i) modalForce_[i] = participation * force[i];
    filters_[r].Process(modalForce_.data(), modalResponse_.data(), count);
    auto& out = responses_[r];
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(modalResponse_[i]);
  }
}

}  // namespace simhost
