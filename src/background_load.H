//
// Images whose documents are read, parsed and rendered on worker threads,
// one per processor, while the program's own thread goes on drawing the
// rest of its window. Internal to the library.
//

#ifndef vantrel_background_load_H
#define vantrel_background_load_H

#include "document/document.H"
#include "document/raster.H"

#include <atomic>
#include <memory>
#include <string>

class Fl_Window;

namespace vantrel {

/// One document to load from a file and render at one size. The main
/// thread fills in the request, submits the job and, until done is set,
/// only reads done and writes cancelled and the place to redraw; the
/// worker then writes the results and sets done last.
struct Background_Job {
  // The request.
  std::string filename;
  std::string stylesheet;
  int width = 0, height = 0;  // the raster's size in pixels

  // The results: the document (null when it failed, with error saying
  // why: one of Fl_Image's ERR_ codes) and the raster (null when the
  // render failed).
  std::shared_ptr<const Document> document;
  std::unique_ptr<Raster> raster;
  int error = 0;

  std::atomic<bool> done{false};
  // Set when the image no longer wants the result: a job not yet started
  // is skipped, and nothing is redrawn for it.
  std::atomic<bool> cancelled{false};

  // Main thread only: the window the image was drawn in and the area to
  // redraw there once the job is done.
  Fl_Window *window = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
};

/// Queues job for the workers (started on the first call) and makes sure
/// the main thread redraws job->window's area once the job is done.
void submit_background(const std::shared_ptr<Background_Job> &job);

/// Whether drawing now goes to a shown window's pixels rather than to an
/// offscreen buffer, an image surface or a printer: only there can a
/// picture come later.
bool drawing_to_window();

}  // namespace vantrel

#endif
