//
// Fl_Icon_Theme: icons by name from the desktop's icon themes.
//

#include "Fl_Icon_Theme.H"

#include "theme/environment.H"
#include "theme/icon_name.H"
#include "theme/symbolic.H"
#include "theme/theme_set.H"

#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_XPM_Image.H>

namespace vantrel {

namespace {

const Fl_Color default_warning = 0xf5790000;
const Fl_Color default_error = 0xcc000000;
const Fl_Color default_success = 0x4e9a0600;

uint32_t rgb(Fl_Color c) {
  uchar r, g, b;
  Fl::get_color(c, r, g, b);
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

}  // namespace

Fl_Symbolic_Icon::Fl_Symbolic_Icon(const char *filename, int W, int H,
                                   Fl_Color bg, Fl_Color fg, Load when)
    : Fl_SVG_Image(filename, W, H, bg, when), foreground_(fg),
      warning_(default_warning), error_(default_error),
      success_(default_success) {
  restyle_();
}

// Gives the image the stylesheet of the colours as they are now; only a
// change of the stylesheet renders afresh.
void Fl_Symbolic_Icon::restyle_() {
  if (!has_document()) return;
  Fl_Color fg = foreground_;
  if (widget_ != nullptr) {
    fg = widget_->labelcolor();
    if (!widget_->active_r()) fg = fl_inactive(fg);
    bgcolor(widget_->color());
  }
  const std::string css = symbolic_stylesheet(
      Symbolic_Colors{rgb(fg), rgb(warning_), rgb(error_), rgb(success_)});
  if (css == applied_) return;
  if (stylesheet(css.c_str()) == 0) applied_ = css;
}

void Fl_Symbolic_Icon::draw(int XP, int YP, int WP, int HP, int cx, int cy) {
  restyle_();
  Fl_SVG_Image::draw(XP, YP, WP, HP, cx, cy);
}

Fl_Icon_Theme::Fl_Icon_Theme(const char *name)
    : name_(name ? std::string(name) : environment_theme()),
      warning_(default_warning), error_(default_error),
      success_(default_success) {}

Fl_Icon_Theme::~Fl_Icon_Theme() = default;

std::string Fl_Icon_Theme::environment_theme() {
  return vantrel::environment_theme();
}

const Theme_Set &Fl_Icon_Theme::set_for_lookup_() const {
  if (!set_) {
    std::vector<std::string> folders = search_path_.empty()
                                           ? default_search_path()
                                           : split_path_list(search_path_);
    set_.reset(new Theme_Set(std::move(folders), name_));
  }
  return *set_;
}

bool Fl_Icon_Theme::found() const { return set_for_lookup_().theme_found(); }

void Fl_Icon_Theme::search_path(const char *folders) {
  search_path_ = folders ? folders : "";
  set_.reset();
}

std::string Fl_Icon_Theme::search_path() const {
  const std::vector<std::string> folders = search_path_.empty()
                                               ? default_search_path()
                                               : split_path_list(search_path_);
  std::string out;
  for (const std::string &f : folders) {
    if (!out.empty()) out += ':';
    out += f;
  }
  return out;
}

void Fl_Icon_Theme::rescan() { set_.reset(); }

std::string Fl_Icon_Theme::file(const char *name, int size, int scale) const {
  if (name == nullptr) return std::string();
  return set_for_lookup_().find(name, size, scale).path;
}

Fl_Image *Fl_Icon_Theme::get(const char *name, int size, int scale) const {
  if (name == nullptr || size <= 0 || scale <= 0 || size > 65536 || scale > 64)
    return nullptr;
  const Icon_File f = set_for_lookup_().find(name, size, scale);
  if (f.path.empty()) return nullptr;
  const int px = size * scale;
  switch (f.format) {
  case Icon_Format::svg:
    if (is_symbolic_name(f.name)) {
      auto *icon = new Fl_Symbolic_Icon(f.path.c_str(), px, px, bgcolor_,
                                        foreground_, load_);
      icon->warning(warning_);
      icon->error(error_);
      icon->success(success_);
      return icon;
    }
    return new Fl_SVG_Image(f.path.c_str(), px, px, bgcolor_, load_);
  case Icon_Format::png:
  case Icon_Format::xpm: {
    Fl_Image *img = nullptr;
    if (f.format == Icon_Format::png)
      img = new Fl_PNG_Image(f.path.c_str());
    else
      img = new Fl_XPM_Image(f.path.c_str());
    if (img->w() > 0 && img->h() > 0 && (img->w() != px || img->h() != px)) {
      Fl_Image *sized = img->copy(px, px);
      delete img;
      img = sized;
    }
    return img;
  }
  }
  return nullptr;
}

Fl_Image *Fl_Icon_Theme::get(const char *name, int size,
                             const Fl_Widget *w) const {
  Fl_Image *img = get(name, size, 1);
  if (img == nullptr || w == nullptr) return img;
  if (auto *icon = dynamic_cast<Fl_Symbolic_Icon *>(img)) {
    icon->widget(w);
  } else if (auto *svg = dynamic_cast<Fl_SVG_Image *>(img)) {
    svg->bgcolor(w->color());
  }
  return img;
}

}  // namespace vantrel
