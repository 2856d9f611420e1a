// The geometry pop-up menu's editing commands and their input loops: add nodes, add and
// delete trace lines, delete nodes by number or by picking them on the canvas. Every prompt
// goes through the text-input service and every question through the message service;
// Cancel of a prompt ends the command.
#pragma once

#include <functional>

#include "common/message_service.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/geometry/point_maker.hpp"

namespace appgeo {

// The canvas switches the commands turn on or off (fields of the canvas).
struct CanvasSwitches {
  bool* showLabels = nullptr;
  bool* showTraceNames = nullptr;
  bool* onlyNodes = nullptr;
  bool* deleteMode = nullptr;
  bool* hoverHints = nullptr;
};

class GeometryMenuCommands {
 public:
  GeometryMenuCommands(geometry::TUNVPointMaker& maker, appshell::TextInput& input,
                       common::MessageService& messages, CanvasSwitches canvas);

  // Called before the geometry changes (the owner stops the animation there) and after it
  // changed or a switch was turned (the owner repaints the canvas).
  std::function<void()> BeforeEdit;
  std::function<void()> Repaint;

  // "Point Description", "Traceline Description", "Show Only Nodes".
  void TogglePointDescription();
  void ToggleTracelineDescription();
  void ToggleShowOnlyNodes();
  // "Add Node..."
  void AddNode();
  // "Enter Node Number(s)" (add a trace line)
  void AddTraceLine();
  // "Enter Node Number..." (delete a node)
  void DeleteNode();
  // "Select From Screen": node labels and delete mode on; the canvas asks per click.
  void SelectFromScreen();
  // "Delete..." (trace line by name)
  void DeleteTraceLine();

 private:
  void Toggle(bool* flag);
  bool Another(const char* question);
  void Edit();
  void Changed();

  geometry::TUNVPointMaker& maker_;
  appshell::TextInput& input_;
  common::MessageService& messages_;
  CanvasSwitches canvas_;
};

}  // namespace appgeo
