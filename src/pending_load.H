//
// Loading an image's document: the one place where a source becomes a
// document, and what an image still has to do before it holds one.
// Internal to the library.
//

#ifndef vantrel_pending_load_H
#define vantrel_pending_load_H

#include "document/document.H"
#include "document/raster.H"
#include "document/source_reader.H"

#include <memory>
#include <string>

class Fl_Window;

namespace vantrel {

struct Background_Job;

/// Why a load gave no document.
enum class Load_Failure {
  none,
  unreadable,  ///< the file could not be read
  format,      ///< its bytes hold no document, or loading it took too long
};

/// What a load gave: a document, or why none.
struct Loaded {
  std::shared_ptr<const Document> document;  // null when the load failed
  Load_Failure failure = Load_Failure::none;
  /// An isolated source that failed for want of a helper, not through its
  /// own fault: it may load once a helper runs (see may_load_later()).
  /// Its text is null otherwise.
  Source retry;
};

/// Why reading a file gave no text, as a load failure.
Load_Failure failure_of(Read_Error error);

/// Opens the document of source, in a helper process when isolated.
Loaded load_source(const Source &source, bool isolated);

/// Reads the file at path and opens its document with stylesheet css.
Loaded load_file(const char *path, const std::string &css, bool isolated);

/// What an image still has to do before it holds its document, and where
/// that runs. Made with a file whose load waits for the image's first
/// draw (read, parse and render to do), or with the text of an isolated
/// document that found no helper (parse and render to do, in the helper).
/// A file loaded in the background is handed to a worker thread when the
/// image is first drawn into a window; once the worker is done, render is
/// what is left, with the document open and the pixels maybe made.
class Pending_Load {
public:
  /// Where the document is parsed and first rendered.
  enum class Place {
    here,    ///< on the thread that draws the image
    worker,  ///< on a worker thread, when drawn into a window
    helper,  ///< in the render helper (an isolated image)
  };

  /// A file whose load waits.
  Pending_Load(std::string path, Place place);
  /// A file whose load waits, its intrinsic size known (from the raster
  /// cache): nothing reads it until its document is needed.
  Pending_Load(std::string path, Place place, int width, int height);
  /// An isolated source that waits for a helper.
  explicit Pending_Load(Source source);
  /// The same work for a copy of the image: what a worker already did is
  /// shared, work it is doing is not.
  Pending_Load(const Pending_Load &from);
  Pending_Load &operator=(const Pending_Load &) = delete;
  /// Forgets a worker's load: its results go nowhere.
  ~Pending_Load();

  Place place() const { return place_; }

  /// Whether the document waits in a file (which may still fail).
  bool from_file() const { return !path_.empty(); }
  /// The file's path; empty for a source already read.
  const std::string &path() const { return path_; }

  /// The user stylesheet the document is to be loaded with.
  const std::string &stylesheet() const { return source_.stylesheet; }
  /// Sets it; a worker loading under the former one is forgotten.
  void stylesheet(const std::string &css);

  /// The intrinsic size the root element of the file's first 16 KiB gives,
  /// read without parsing when first asked, unless known when made; 0 when
  /// there is none (or the file is compressed, or the text already read).
  int root_width() const;
  int root_height() const;

  /// For a load on a worker, drawn into window at (X, Y, W, H) of its
  /// units at DW x DH pixels: hands the load to the workers at the first
  /// call, and afterwards tells whether they are done. False while they
  /// work or the load waits for one: the window is redrawn there once they
  /// are done. True when they are done, or when no worker thread can run
  /// at all: finish() then takes their results or does the load here.
  bool in_background(Fl_Window *window, int X, int Y, int W, int H, int DW,
                     int DH);

  /// Does what is still to do, now, on this thread (in the helper for an
  /// isolated image): the document, or why none. A load meant for the
  /// workers fails at once, its file read but not parsed, when its source
  /// is known to overrun their time limit (known_slow()).
  Loaded finish();

  /// The pixels a worker rendered, when they are DW x DH; null otherwise.
  std::unique_ptr<Raster> take_raster(int DW, int DH);

private:
  Place place_;
  bool background_;   // made for the workers (place_ may become here)
  std::string path_;  // the file, while it is still to be read
  Source source_;     // the text once read, and the stylesheet
  mutable int root_width_ = -1, root_height_ = -1;  // -1: not measured yet
  std::shared_ptr<Background_Job> job_;             // the worker's load
  std::shared_ptr<const Document> document_;        // what the worker opened
  std::unique_ptr<Raster> raster_;                  // what the worker rendered

  void measure_root_() const;
  void forget_job_();
  void take_job_();
};

}  // namespace vantrel

#endif
