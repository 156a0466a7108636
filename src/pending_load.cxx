//
// Loading documents, and the loads images wait for.
//

#include "pending_load.H"

#include "background_load.H"
#include "document/parsed.H"
#include "document/root.H"
#include "document_opener.H"

#include <algorithm>

namespace vantrel {

Load_Failure failure_of(Read_Error error) {
  switch (error) {
  case Read_Error::none: return Load_Failure::none;
  case Read_Error::not_text: return Load_Failure::format;
  case Read_Error::unreadable:
  case Read_Error::too_large:
  case Read_Error::no_memory: break;
  }
  return Load_Failure::unreadable;
}

Loaded load_source(const Source &source, bool isolated) {
  Loaded out;
  out.document = open_document(source, isolated);
  if (out.document) return out;
  out.failure = Load_Failure::format;
  if (may_load_later(source, isolated)) out.retry = source;
  return out;
}

Loaded load_file(const char *path, const std::string &css, bool isolated) {
  const Source_Text read = read_source_text(path);
  if (!read.text) {
    Loaded out;
    out.failure = failure_of(read.error);
    return out;
  }
  Source source;
  source.text = read.text;
  source.stylesheet = css;
  return load_source(source, isolated);
}

Pending_Load::Pending_Load(std::string path, Place place)
    : place_(place), background_(place == Place::worker),
      path_(std::move(path)) {}

Pending_Load::Pending_Load(std::string path, Place place, int width, int height)
    : place_(place), background_(place == Place::worker),
      path_(std::move(path)), root_width_(width), root_height_(height) {}

Pending_Load::Pending_Load(Source source)
    : place_(Place::helper), background_(false), source_(std::move(source)) {}

Pending_Load::Pending_Load(const Pending_Load &from)
    : place_(from.place_), background_(from.background_), path_(from.path_),
      source_(from.source_), root_width_(from.root_width_),
      root_height_(from.root_height_), document_(from.document_) {}

Pending_Load::~Pending_Load() { forget_job_(); }

void Pending_Load::forget_job_() {
  if (!job_) return;
  // A finished job still gets its area redrawn: the draw that took its
  // result may have been clipped to another image's area.
  if (!job_->done()) job_->cancelled = true;
  job_.reset();
}

void Pending_Load::stylesheet(const std::string &css) {
  source_.stylesheet = css;
  // What a worker loads or loaded is under the former stylesheet.
  forget_job_();
  document_.reset();
  raster_.reset();
}

namespace {

// Bytes of a file read for its root element's size: Inkscape puts dozens of
// namespace declarations and attributes in the start tag.
const size_t root_read_size = 16384;

}  // namespace

void Pending_Load::measure_root_() const {
  if (root_width_ >= 0) return;
  root_width_ = root_height_ = 0;
  if (path_.empty()) return;
  Source_Reader reader(path_.c_str());
  double width = 0, height = 0;
  if (!root_extent(reader.start(root_read_size), width, height)) return;
  root_width_ = std::max(0, round_size(width));
  root_height_ = std::max(0, round_size(height));
}

int Pending_Load::root_width() const {
  measure_root_();
  return root_width_;
}

int Pending_Load::root_height() const {
  measure_root_();
  return root_height_;
}

bool Pending_Load::in_background(Fl_Window *window, int X, int Y, int W, int H,
                                 int DW, int DH) {
  if (place_ != Place::worker || document_) return true;
  if (!job_) {
    auto job = std::make_shared<Background_Job>();
    job->path = path_;
    job->stylesheet = source_.stylesheet;
    job->width = DW;
    job->height = DH;
    job->time_limit = background_time_limit();
    if (!submit_background(job)) {
      // No thread can run for the workers: loaded here, as when_drawn.
      place_ = Place::here;
      return true;
    }
    job_ = std::move(job);
  } else if (job_->done()) {
    return true;
  }
  // Where to redraw, as of the latest draw (the window may scroll). The
  // draw that hands the load over draws nothing, however fast it is done.
  job_->window = window;
  job_->x = X;
  job_->y = Y;
  job_->w = W;
  job_->h = H;
  return false;
}

void Pending_Load::take_job_() {
  if (!job_) return;
  switch (job_->state.load()) {
  case Background_Job::State::finished:
    document_ = job_->loaded.document;
    raster_ = std::move(job_->raster);
    if (!document_) return;  // finish() gives the worker's failure
    break;
  case Background_Job::State::timed_out: return;
  default:
    // Still to start or running: done here instead.
    break;
  }
  forget_job_();
}

Loaded Pending_Load::finish() {
  take_job_();
  if (job_) {
    // A worker's failure: its file, its document, or its time ran out.
    Loaded out;
    out.failure = job_->state == Background_Job::State::timed_out
                      ? Load_Failure::format
                      : job_->loaded.failure;
    forget_job_();
    return out;
  }
  if (document_) {
    Loaded out;
    out.document = document_;
    return out;
  }
  if (path_.empty()) return load_source(source_, true);
  if (!background_)
    return load_file(path_.c_str(), source_.stylesheet,
                     place_ == Place::helper);
  const Source_Text read = read_source_text(path_.c_str());
  Loaded out;
  if (!read.text) {
    out.failure = failure_of(read.error);
    return out;
  }
  Source source;
  source.text = read.text;
  source.stylesheet = source_.stylesheet;
  if (known_slow(source)) {
    out.failure = Load_Failure::format;
    return out;
  }
  return load_source(source, false);
}

std::unique_ptr<Raster> Pending_Load::take_raster(int DW, int DH) {
  if (!raster_ || raster_->width() != DW || raster_->height() != DH)
    return nullptr;
  return std::move(raster_);
}

}  // namespace vantrel
