// A second process with one linked control, steered line by line over standard input:
//   state            → "step=<s> dual=<0|1> measuring=<0|1> mass1=<t> mass2=<t> creator=<0|1>"
//   next | dual      → clicks NEXT / "Dual plane balancing" on the painted page
//   measure          → MEASURE as a click does it
//   masses <a> <b>   → trial masses through a stored setup
//   hold             → takes the link's lock, answers "holding" and keeps it until killed
//   quit
// Every command first applies the link's queued changes and answers with one line.
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "common/message_service.hpp"
#include "gyrobal_control.hpp"
#include "setup_stream.hpp"
#include "steady_channels.hpp"
#include "suite_runtime.hpp"

using namespace gyrobal::vc;

namespace {

void ClickOn(GyrobalControl& control, HitKind kind) {
  const DisplayList list = control.Paint({0, 0, 700, 500}, 1.0, false);
  if (const HitArea* hit = list.FindHit(kind)) {
    control.Click(hit->rect.x + hit->rect.w / 2, hit->rect.y + hit->rect.h / 2);
  }
}

std::string State(const GyrobalControl& control) {
  const auto& s = control.Procedure().State();
  std::ostringstream line;
  line << "step=" << s.Step << " dual=" << s.DualPlane << " measuring=" << s.Measuring
       << " mass1=" << s.TrialMass1 << " mass2=" << s.TrialMass2
       << " creator=" << (control.Link() && control.Link()->Creator());
  return line.str();
}

}  // namespace

int main() {
  runtime::InstallMessageService(std::make_shared<common::ScriptedMessageService>());
  testing::SteadyChannels channels;
  GyrobalControl control({{}, {}, [](const std::string& line) { std::cerr << line << "\n"; }});
  control.SetChannels(&channels);
  std::cout << "ready linked=" << control.Linked() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    control.ProcessLinkEvents();
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") break;
    if (command == "next") ClickOn(control, HitKind::kNext);
    if (command == "dual") ClickOn(control, HitKind::kDualPlane);
    if (command == "measure") control.Measure();
    if (command == "paint") control.Paint({0, 0, 700, 500}, 1.0, false);
    if (command == "masses") {
      ControlSetup setup = ReadSetupStream(control.SaveSetup());
      words >> setup.procedure.TrialMass1 >> setup.procedure.TrialMass2;
      control.LoadSetup(WriteSetupStream(setup));
    }
    if (command == "hold") {
      control.Link()->Write([](SharedBytes&) {
        std::cout << "holding" << std::endl;
        std::this_thread::sleep_for(std::chrono::hours(1));
      });
    }
    std::cout << State(control) << std::endl;
  }
  return 0;
}
