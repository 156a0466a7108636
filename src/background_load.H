//
// Documents read, parsed and rendered on worker threads, one per
// processor, while the program's own thread goes on drawing the rest of
// its window; and telling whether drawing goes to a window at all.
// Internal to the library.
//

#ifndef vantrel_background_load_H
#define vantrel_background_load_H

#include "pending_load.H"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class Fl_Window;

namespace vantrel {

/// One document to load from a file and render at one size. The main
/// thread fills in the request and submits the job; until done(), it only
/// reads state, sets cancelled and writes the place to redraw. A worker
/// writes the results before it sets state to finished, and nothing after;
/// a load that overruns its time limit is set timed_out instead, and its
/// worker's results go nowhere.
struct Background_Job {
  enum class State {
    queued,     ///< waiting for a worker
    running,    ///< a worker loads it
    finishing,  ///< its worker is writing the results
    finished,   ///< the results are in
    timed_out,  ///< it overran its time limit: the document failed
    skipped,    ///< cancelled before a worker started it
  };

  // The request.
  std::string path;
  std::string stylesheet;
  int width = 0, height = 0;  // the raster's size in pixels
  std::chrono::milliseconds time_limit{5000};

  // The results, once finished: the document or why none, and the raster
  // (null when the render failed).
  Loaded loaded;
  std::unique_ptr<Raster> raster;

  std::atomic<State> state{State::queued};
  // Set when the image no longer wants the result: a job not yet started
  // is skipped, and nothing is redrawn for it.
  std::atomic<bool> cancelled{false};

  // Main thread only: the window the image was drawn in and the area to
  // redraw there once the job is done.
  Fl_Window *window = nullptr;
  int x = 0, y = 0, w = 0, h = 0;

  /// Whether it will change no more (finished, timed out or skipped).
  bool done() const;
};

/// The time limit of a background load: isolation_time_limit(), in whole
/// milliseconds.
std::chrono::milliseconds background_time_limit();

/// Queues job for the workers (started on the first call) and makes sure
/// the main thread redraws job->window's area once the job is done. A job
/// waits while every worker is busy, however long; false only when no
/// thread runs for the workers and none can be started.
bool submit_background(const std::shared_ptr<Background_Job> &job);

/// Whether source (its text and stylesheet) overran the time limit on a
/// worker while the limit was background_time_limit(), as it is now: such
/// a source is not loaded again, on a worker or anywhere else.
bool known_slow(const Source &source);

/// The shown window that drawing goes to now, its own pixels or its back
/// buffer (a double-buffered window, a subwindow, an overlay); null when
/// drawing goes to an offscreen buffer, an image surface or a printer,
/// where a picture cannot come later.
Fl_Window *drawing_window();

}  // namespace vantrel

#endif
