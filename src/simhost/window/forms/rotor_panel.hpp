// The "Rotor" dock: the person at the simulated rotor attaches and removes balancing masses on
// its two planes and sees the once-per-revolution vibration they leave.
#pragma once

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "simhost/window/rotor_masses.hpp"

namespace simhost::window {

class RotorPanel : public QWidget {
 public:
  explicit RotorPanel(Engine& engine, QWidget* parent = nullptr);
  // After a setup change: the masses the lab holds now.
  void Reload();
  // The vibration texts (per chunk).
  void Refresh();
  RotorMasses& Logic() { return masses_; }

  struct PlaneControls {
    QListWidget* masses;
    QDoubleSpinBox* grams;
    QDoubleSpinBox* angle;
    QPushButton* attach;
    QPushButton* remove;
    QLabel* response;
  };
  const PlaneControls& Plane(int plane) const { return planes_[plane]; }

 private:
  QWidget* MakePlane(int plane);
  void Attach(int plane);
  void Remove(int plane);
  void ShowMasses(int plane);

  RotorMasses masses_;
  PlaneControls planes_[RotorMasses::kPlanes];
};

}  // namespace simhost::window
