// The points-setup page's tool bar: adding and removing excitations and responses.
#pragma once

#include <QWidget>

#include "modalyx/app/setup/measure_setup.hpp"

namespace appsetup {

class PointsSetupToolBar : public QWidget {
  Q_OBJECT

 public:
  explicit PointsSetupToolBar(MeasureSetup& setup, QWidget* parent = nullptr);

 private:
  MeasureSetup& setup_;
};

}  // namespace appsetup
