// Ticks from Python: the driver's loop in slices, the interpreter released
// within a slice and asked for Ctrl+C between them.
#include <chrono>

#include "python/Bindings.h"

namespace virmal::python {
namespace {

using Clock = std::chrono::steady_clock;
// A Ctrl+C is seen within a slice and a tick; short enough not to notice,
// long enough that taking the interpreter back costs nothing beside the ticks.
constexpr auto kSlice = std::chrono::milliseconds(50);

// Ends the loop's call once its slice is used up.
class SliceHook final : public RunHook {
 public:
  explicit SliceHook(Clock::time_point end) : end_(end) {}
  bool AfterTick(const World&, const TickResult&) override { return Clock::now() < end_; }

 private:
  Clock::time_point end_;
};

// tqdm's bar when it is installed, else a line on stderr that counts the ticks.
class ProgressBar {
 public:
  ProgressBar(bool on, std::optional<uint64_t> total) {
    if (!on) return;
    try {
      py::object tqdm = py::module_::import("tqdm").attr("tqdm");
      bar_ = tqdm(py::arg("total") = total ? py::cast(*total) : py::none(), py::arg("unit") = "tick");
    } catch (py::error_already_set&) {
      line_ = true;  // no tqdm here
    }
  }
  void Add(uint64_t ticks, uint64_t tick) {
    if (bar_) bar_.attr("update")(ticks);
    if (line_) py::print(py::str("\rtick {}").format(tick), py::arg("end") = "", py::arg("file") = Stderr(),
                         py::arg("flush") = true);
  }
  ~ProgressBar() {
    try {
      if (bar_) bar_.attr("close")();
      if (line_) py::print(py::arg("file") = Stderr());
    } catch (py::error_already_set&) {
      // An error already under way is the one to report.
    }
  }

 private:
  static py::object Stderr() { return py::module_::import("sys").attr("stderr"); }
  py::object bar_;
  bool line_ = false;
};

// Whatever ends the call, the tap stops keeping events and drops those not handed over.
struct Collecting {
  EventTap& tap;
  ~Collecting() {
    tap.Collect(false, 0);
    tap.Events().clear();
    tap.Kills().clear();
  }
};

}  // namespace

py::object Step(Simulation& s, std::optional<uint64_t> ticks, bool events, bool progress) {
  ProgressBar bar(progress, ticks);
  uint64_t ran = 0;
  Collecting collecting{s.Tap()};
  {
    std::unique_lock<std::mutex> lock = LockWorld(s);
    s.Tap().Collect(events, s.Grid().TicksDone + 1);
  }
  for (;;) {
    std::optional<uint64_t> left;
    if (ticks) {
      if (ran >= *ticks) break;
      left = *ticks - ran;
    }
    LoopResult loop;
    {
      py::gil_scoped_release free;
      std::lock_guard<std::mutex> lock(s.Busy());
      SliceHook hook(Clock::now() + kSlice);
      loop = s.Run(left, &hook);
      // Every tick's lines are in the file before Python sees the world again.
      s.WaitForLog();
    }
    ran += loop.ticks;
    bar.Add(loop.ticks, s.Grid().TicksDone);
    if (loop.end == LoopEnd::kLogFailed) {
      Throw(PyExc_OSError, "cannot write the " + s.LogError() + "; stopped after tick " +
                               std::to_string(s.Grid().TicksDone));
    }
    if (loop.end != LoopEnd::kHook || loop.last.GameOver) break;
    // Between ticks: a KeyboardInterrupt leaves the world as the last tick left it.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  if (events) return TakeEvents(s.Tap());
  return py::int_(ran);
}

}  // namespace virmal::python
