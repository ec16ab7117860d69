// `virmal.sweep`: the sweep's own runs on its own threads, their rows of
// runs.csv and series.csv read into pandas as the files would be.
#include <algorithm>
#include <csignal>
#include <map>

#include "driver/StopRequest.h"
#include "python/Bindings.h"
#include "sweep/Plan.h"
#include "sweep/Rows.h"
#include "sweep/RunJobs.h"
#include "sweep/Sweep.h"
#include "tick/parallel/Workers.h"

namespace virmal::python {
namespace {

// "20x30,40x40", or a list of such strings and (rows, cols) pairs.
std::string MapsText(const py::object& maps) {
  if (py::isinstance<py::str>(maps)) return py::cast<std::string>(maps);
  std::string text;
  for (const py::handle item : maps) {
    if (!text.empty()) text += ',';
    if (py::isinstance<py::str>(item)) {
      text += py::cast<std::string>(item);
    } else if (py::isinstance<py::sequence>(item) && py::len(item) == 2) {
      text += std::string(py::str(item[py::int_(0)])) + "x" + std::string(py::str(item[py::int_(1)]));
    } else {
      Throw(PyExc_ValueError, "map " + std::string(py::str(py::repr(item))) +
                                  " is neither 'ROWSxCOLS' (for example '20x30') nor a (rows, cols) pair");
    }
  }
  return text;
}

// "1-100,4711", a seed, or a list (a range) of seeds and such strings.
std::string SeedsText(const py::object& seeds) {
  if (py::isinstance<py::str>(seeds)) return py::cast<std::string>(seeds);
  if (PyIndex_Check(seeds.ptr()) && !py::isinstance<py::bool_>(seeds)) return py::str(seeds);
  std::string text;
  for (const py::handle item : seeds) {
    if (!text.empty()) text += ',';
    text += std::string(py::str(item));
  }
  return text;
}

// The rows read as runs.csv and series.csv are: integers as int64, `over`
// as bool, the names as str ('' for none).
py::object Frame(const std::string_view header, const std::string& rows, bool runs) {
  py::module_ pd = py::module_::import("pandas");
  py::module_ io = py::module_::import("io");
  py::dict types;
  types["leader_hex"] = py::str("str");
  if (runs) types["leader"] = py::str("str");
  py::object frame = pd.attr("read_csv")(io.attr("StringIO")(std::string(header) + rows), py::arg("dtype") = types,
                                         py::arg("keep_default_na") = false);
  if (runs) frame["over"] = frame["over"].attr("astype")("bool");
  return frame;
}

}  // namespace

py::object Sweep(const py::object& maps, const py::object& seeds, uint64_t ticks, std::optional<int> jobs,
                 bool series, bool progress) {
  sweep::Plan plan;
  std::string error;
  if (!sweep::ParseMaps(MapsText(maps), plan.maps, error) || !sweep::ParseSeeds(SeedsText(seeds), plan.seeds, error))
    Throw(PyExc_ValueError, error);
  plan.tickCap = ticks;
  plan.series = series;
  if (!sweep::CheckPlan(plan, error)) Throw(PyExc_ValueError, error);
  if (jobs && *jobs < 1) Throw(PyExc_ValueError, "jobs must be at least 1");
  // Imported before any run, so that a missing pandas costs no runs.
  py::module_::import("pandas");

  sweep::JobsSetup setup;
  setup.plan = &plan;
  setup.jobs = std::min(jobs.value_or(Workers::Cores()), Workers::Cores());
  std::map<uint64_t, sweep::FinishedRun> finished;
  setup.finished = [&](sweep::FinishedRun& run, std::string&) {
    finished.emplace(run.id, std::move(run));
    return true;
  };
  py::object bar;
  if (progress) {
    try {
      bar = py::module_::import("tqdm").attr("tqdm")(py::arg("total") = plan.RunCount(), py::arg("unit") = "run");
    } catch (py::error_already_set&) {
      // No tqdm: no bar.
    }
  }
  std::size_t shown = 0;
  std::optional<py::error_already_set> interrupt;
  // Called inside the sweep's loop, which no Python error may cross: one
  // raised here (Ctrl+C's KeyboardInterrupt, a failing bar) stops the sweep
  // and is raised again once it has stopped.
  setup.progress = [&] {
    py::gil_scoped_acquire held;
    if (interrupt) return;
    try {
      if (bar) {
        bar.attr("update")(finished.size() - shown);
        shown = finished.size();
      }
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    } catch (py::error_already_set& e) {
      interrupt.emplace(std::move(e));
      RequestStop(SIGINT);
    }
  };

  // The process's stop request is cleared, while Python keeps its own
  // SIGINT handler: Ctrl+C comes to the progress call as KeyboardInterrupt.
  struct sigaction oldInt {}, oldTerm {};
  sigaction(SIGINT, nullptr, &oldInt);
  sigaction(SIGTERM, nullptr, &oldTerm);
  InstallStopHandlers();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);

  sweep::RunEnd end;
  {
    py::gil_scoped_release free;
    end = sweep::RunJobs(setup, error);
  }
  if (bar) bar.attr("close")();
  if (interrupt) throw std::move(*interrupt);
  if (end == sweep::RunEnd::kStopped) Throw(PyExc_KeyboardInterrupt, "the sweep was stopped");
  if (end == sweep::RunEnd::kFailed) Throw(PyExc_RuntimeError, error);

  std::string runs, ticksRows;
  for (auto& [id, run] : finished) {
    runs += run.row;
    ticksRows += run.series;
  }
  py::object frame = Frame(sweep::kRunsHeader, runs, true);
  if (!series) return frame;
  return py::make_tuple(frame, Frame(sweep::kSeriesHeader, ticksRows, false));
}

}  // namespace virmal::python
