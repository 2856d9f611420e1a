/*
 * Turns the geometry menu's node and traceline commands into calls on the point maker. Values are
 * asked through the text input, and "another?" questions go through the message service. The
 * canvas's display switches are reached through pointers in CanvasSwitches; a null pointer is left
 * alone. Each editing command calls the optional BeforeEdit callback, and redraws go through the
 * optional Repaint callback. The input commands repeat until a question is cancelled or another is
 * declined, and some also stop on empty input.
 */
#include "modalyx/app/geoview/geometry_menu.hpp"

namespace appgeo {

namespace {

constexpr const char* kAddNodeDefault = "NodeNumber ;x;y;z";

}  // namespace

GeometryMenuCommands::GeometryMenuCommands(geometry::TUNVPointMaker& maker,
                                           appshell::TextInput& input,
                                           common::MessageService& messages,
                                           CanvasSwitches canvas)
    : maker_(maker), input_(input), messages_(messages), canvas_(canvas) {}

void GeometryMenuCommands::Toggle(bool* flag) {
  // With a null flag nothing is toggled, but the canvas is still repainted.
  if (flag) *flag = !*flag;
  Changed();
}

void GeometryMenuCommands::TogglePointDescription() { Toggle(canvas_.showLabels); }
void GeometryMenuCommands::ToggleTracelineDescription() { Toggle(canvas_.showTraceNames); }
void GeometryMenuCommands::ToggleShowOnlyNodes() { Toggle(canvas_.onlyNodes); }

bool GeometryMenuCommands::Another(const char* question) {
  return messages_.Show(common::MessageKind::kInformation, question,
                        common::MessageButtons::kYesNo) == common::MessageAnswer::kYes;
}

void GeometryMenuCommands::Edit() {
  if (BeforeEdit) BeforeEdit();
}

void GeometryMenuCommands::Changed() {
  if (Repaint) Repaint();
}

void GeometryMenuCommands::AddNode() {
  if (canvas_.showLabels) *canvas_.showLabels = true;
  Edit();
  Changed();
  for (;;) {
    const auto text =
        input_.InputQuery("Add Node", "Enter Node(NodeNumber ;x;y;z):", kAddNodeDefault);
    // Leaving the default text unchanged ends the command just as cancelling or empty input does.
    if (!text || text->empty() || *text == kAddNodeDefault) return;
    // A repaint follows only when nodes were created; another is asked either way.
    if (maker_.CreateNodes(*text)) Changed();
    if (!Another("Add another?")) return;
  }
}

void GeometryMenuCommands::AddTraceLine() {
  Edit();
  for (;;) {
    const auto list = input_.InputQuery("Add Traceline", "Enter Node Number(s)(Expl: 1,5,3,6...):", "");
    if (!list) return;
    const auto name = input_.InputQuery("Add Traceline", "Enter Traceline Name:", "");
    if (!name) return;
    if (maker_.AddTraceLineCommand(*list, *name)) Changed();
    if (!Another("Add another?")) return;
  }
}

void GeometryMenuCommands::DeleteNode() {
  Edit();
  for (;;) {
    const auto label = input_.InputQuery("Delete Node", "Enter node number:", "");
    if (!label || label->empty()) return;
    // Labels are switched on so the node numbers left on the canvas can be read.
    if (canvas_.showLabels) *canvas_.showLabels = true;
    maker_.DeleteNodes(*label);
    Changed();
    if (!Another("Delete another?")) return;
  }
}

void GeometryMenuCommands::SelectFromScreen() {
  Edit();
  if (canvas_.showLabels) *canvas_.showLabels = true;
  // Picking works on the node under the pointer, which the hover test finds.
  if (canvas_.hoverHints) *canvas_.hoverHints = true;
  if (canvas_.deleteMode) *canvas_.deleteMode = true;
  Changed();
}

void GeometryMenuCommands::DeleteTraceLine() {
  Edit();
  for (;;) {
    // Trace names are hidden while the name is asked and then restored to their former state.
    const bool namesShown = canvas_.showTraceNames && *canvas_.showTraceNames;
    if (canvas_.showTraceNames) *canvas_.showTraceNames = false;
    Changed();
    const auto name = input_.InputQuery("Delete Traceline", "Enter traceline name:", "");
    if (canvas_.showTraceNames) *canvas_.showTraceNames = namesShown;
    if (!name) {
      // Repaints with the restored trace names before ending on a cancel.
      Changed();
      return;
    }
    maker_.DeleteTraceLineByName(*name);
    Changed();
    if (!Another("Delete another?")) return;
  }
}

}  // namespace appgeo
