// "Recorder": a visual control built with the plugin framework that writes every command it
// receives into a log the tests read back (command 100), paints a filled rectangle whose
// colour follows the light-background flag, keeps a label in its setup stream (set with
// command 102) and asks for a repaint from a worker thread on command 101.
#include <QPainter>
#include <QWidget>
#include <sstream>
#include <utility>
#include <thread>

#include "common/stream.hpp"
#include "host/visual_control.hpp"
#include "module_exports.hpp"
#include "page_slot.hpp"
#include "recording_identity.hpp"
#include "setup_blob.hpp"

namespace simhost::vc::recorder {
namespace {

// Values the registration tool writes into the control's record; the tests read them back and
// expect MaxParameters 2, a 240 by 120 size, 2 columns and Bitmap "REC".
pluginfw::VCInfo RecorderInfo() {
  using pluginfw::RegistryValue;
  return {"Recorder",
          "RecorderControl",
          "Recorder",
          host::Guid::Parse(kRecorderGuid),
          {RegistryValue::Text("Name", "Recorder"), RegistryValue::Text("Version", "1.0"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("MaxParameters", 2),
           RegistryValue::Integer("Width", 240), RegistryValue::Integer("Height", 120),
           RegistryValue::Integer("Columns", 2), RegistryValue::Flag("ExtendOnAdd", false),
           RegistryValue::Flag("DrawPosition", true),
           RegistryValue::Flag("SupportsFreezeMode", true), RegistryValue::Text("Bitmap", "REC")}};
}

// Every command except the log request goes through Dispatch, and an exception thrown there is
// logged and turned into kUnexpected instead of leaving the control.
class RecordingControl : public host::IVisualControl {
 public:
  host::Result ProcessCommand(std::int32_t command, const host::Variant& parameter,
                              host::Variant& result) override {
    // The log request is answered before Dispatch and is never logged itself, so reading the log
    // does not change it.
    if (command == kCommandLog) {
      host::VariantArray lines;
      for (const std::string& line : log_) lines.emplace_back(line);
      result = std::move(lines);
      return host::kOk;
    }
    try {
      return Dispatch(command, parameter, result);
    } catch (const std::exception& error) {
      // A failed save, for example, logs "4 fault cannot save".
      log_.push_back(std::to_string(command) + " fault " + error.what());
      return host::kUnexpected;
    }
  }

 private:
  host::Result Dispatch(std::int32_t command, const host::Variant& parameter,
                        host::Variant& result) {
    switch (command) {
      // Command 0 logs "0" and answers 1; every display log in the tests starts with it.
      case 0:
        log_.push_back("0");
        result = std::int32_t{1};
        return host::kOk;
      case 1:
        return Paint(parameter.AsArray());
      case 2:
        // Element 0 of the array is the host's app and element 1 the control's context; commands
        // 3, 5, 6 and 101 and painting use them without checks, so they need command 2 to have
        // come first.
        app_ = parameter.AsArray().at(0).AsInterface<host::IApp>();
        context_ = parameter.AsArray().at(1).AsInterface<host::IVCContext>();
        log_.push_back(std::string("2 app=") + (app_ ? "1" : "0") +
                       " context=" + (context_ ? "1" : "0"));
        return host::kOk;
      case 3: {
        auto channel = parameter.AsArray().at(0).AsInterface<host::IChannel>();
        // "assigned" counts the context's channels when the command arrives; the tests' log shows
        // 0 then 1 for two channels, so the context adds a channel only after this command accepts
        // it.
        log_.push_back("3 " + (channel ? channel->Name() : std::string("null")) +
                       " assigned=" + std::to_string(context_->Channels()->Count()));
        result = true;
        return host::kOk;
      }
      case kCommandFailNextSave:
        failNextSave_ = true;
        return host::kOk;
      case 4: {
        log_.push_back("4");
        // std::exchange clears the flag before the throw, so command 103 makes exactly one save
        // fail.
        if (std::exchange(failNextSave_, false)) throw std::runtime_error("cannot save");
        common::MemoryStream s;
        // Stream layout: int32 version 1, int32 label length, then the label bytes; command 5
        // reads back the same layout.
        common::WriteInt32(s, 1);
        common::WriteInt32(s, static_cast<std::int32_t>(label_.size()));
        common::WriteBytes(s, label_.data(), label_.size());
        result = pluginfw::StreamToVariant(s);
        return host::kOk;
      }
      case 5: {
        common::MemoryStream s = pluginfw::VariantToStream(parameter);
        // A stream of another version throws, and ProcessCommand reports that as kUnexpected; the
        // test's refused stream fails this way.
        if (common::ReadInt32(s) != 1) throw std::runtime_error("unknown stream version");
        const std::int32_t length = common::ReadInt32(s);
        // Checked against the bytes left before reading, so a negative or oversized length throws
        // instead of reading past the end.
        if (length < 0 || length > s.Remaining()) throw std::runtime_error("bad label length");
        const auto bytes = common::ReadBytes(s, static_cast<std::size_t>(length));
        label_.assign(bytes.begin(), bytes.end());
        log_.push_back("5 " + label_ + " channels=" +
                       std::to_string(context_->Channels()->Count()));
        return host::kOk;
      }
      case 6: {
        const auto data = app_->Data();
        const auto p = data->DisplayPosition();
        // The caller's array must already hold four elements, since at() throws otherwise; the
        // display position goes in twice, as start and end.
        auto& out = result.AsArray();
        out.at(0) = p.block;
        out.at(1) = p.offset;
        out.at(2) = p.block;
        out.at(3) = p.offset;
        log_.push_back("6");
        return host::kOk;
      }
      case 11:
        log_.push_back("11 " + std::to_string(parameter.AsArray().at(2).AsInt()) + "," +
                       std::to_string(parameter.AsArray().at(3).AsInt()));
        return host::kOk;
      case 17:
        log_.push_back("17 " + std::to_string(parameter.AsArray().at(0).AsInt()));
        return host::kOk;
      case 19: {
        log_.push_back("19");
        // A second request while the panel is up returns kFalse without building a page; the
        // test's second ShowOptions sees false.
        if (panel_.IsShown()) return host::kFalse;
        auto page = std::make_unique<QWidget>();
        page->setObjectName("RecorderOptions");
        // The page's height equals the 400 that command 21 reports.
        page->resize(174, 400);
        panel_.Show(pluginfw::WindowHandleFrom(parameter.AsArray().at(0)), std::move(page));
        return host::kOk;
      }
      case 20:
        log_.push_back("20");
        panel_.Hide();
        return host::kOk;
      case 21:
        log_.push_back("21");
        // Command 21 writes the options page height into element 0 of the caller's array.
        result.AsArray().at(0) = std::int32_t{400};
        return host::kOk;
      case kCommandRepaintFromWorker: {
        // The request is made on another thread and joined, so the context sees a call from
        // outside the UI thread while the command returns only after that call has finished.
        std::thread worker([this] { context_->Repaint(); });
        worker.join();
        return host::kOk;
      }
      case kCommandSetLabel:
        label_ = parameter.AsString();
        return host::kOk;
      default:
        // Other commands are logged by number and accepted, so the tests see every command the
        // display sends.
        log_.push_back(std::to_string(command));
        return host::kOk;
    }
  }

  host::Result Paint(const host::VariantArray& p) {
    // Element 0's device context handle is the painter the host draws with.
    auto* painter = static_cast<QPainter*>(p.at(0).AsDeviceContext().handle);
    // Elements 1 to 4 are left, top, right and bottom, with right and bottom exclusive; 1 is
    // subtracted for QRect's inclusive corners and added back in the log, so a 200 by 100 widget
    // logs rect=0,0,200,100.
    const QRect area(QPoint(p.at(1).AsInt(), p.at(2).AsInt()),
                     QPoint(p.at(3).AsInt() - 1, p.at(4).AsInt() - 1));
    // Element 7 is the light-background flag.
    const bool light = p.at(7).AsBool();
    // A frame of 10 pixels stays the host's background; the rest is the control's colour.
    painter->fillRect(area.adjusted(10, 10, -10, -10),
                      light ? QColor(0, 0, 128) : QColor(255, 255, 0));
    // Freeze and position come from the app's data, so a display's freeze and pinned time show up
    // in the logged line.
    const auto data = app_->Data();
    const auto position = data->DisplayPosition();
    std::ostringstream line;
    line << "1 light=" << light << " rect=" << area.left() << "," << area.top() << ","
         << area.right() + 1 << "," << area.bottom() + 1 << " frozen=" << data->Frozen()
         << " at=" << position.block << ":" << position.offset;
    log_.push_back(line.str());
    return host::kOk;
  }

  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<host::IVCContext> context_;
  std::vector<std::string> log_;
  // Saved until command 5 or 102 replaces it.
  std::string label_ = "initial";
  bool failNextSave_ = false;
  // The options page goes in the host's panel at the top left.
  pluginfw::PageSlot panel_{pluginfw::PageSlot::Placement::kTopLeft};
};

// Built once on first use and shared by every instance the module creates.
pluginfw::TVCObjectFactory& Factory() {
  static pluginfw::TVCObjectFactory factory(
      RecorderInfo(), pluginfw::MakeCreator<RecordingControl, host::IVisualControl>());
  return factory;
}

}  // namespace
}  // namespace simhost::vc::recorder

PLUGINFW_EXPORT_ENTRY_POINTS(simhost::vc::recorder::Factory());
