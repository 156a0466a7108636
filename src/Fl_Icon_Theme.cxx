//
// Fl_Icon_Theme: icons by name from the desktop's icon themes.
//

#include "Fl_Icon_Theme.H"

#include "Fl_Desktop.H"

#include "color_value.H"
#include "theme/environment.H"
#include "theme/icon_name.H"
#include "theme/symbolic.H"
#include "theme/theme_set.H"

#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_XPM_Image.H>

#include <algorithm>

namespace vantrel {

Fl_Symbolic_Icon::Fl_Symbolic_Icon(const char *filename, int W, int H,
                                   Fl_Color bg,
                                   const Fl_Symbolic_Colors &colors, Load when,
                                   const Fl_Widget *widget)
    : Fl_SVG_Image(filename, W, H, bg, when), Fl_Symbolic_Colors(colors),
      widget_(widget) {
  // The colours' stylesheet from the start: a document loaded at once is
  // given it now, one whose load waits loads with it.
  std::string css;
  look_(css, bg);
  bgcolor(bg);
  stylesheet(css.c_str());
}

bool Fl_Symbolic_Icon::look_(std::string &css, Fl_Color &bg) const {
  Fl_Color fg = foreground();
  if (widget_ != nullptr) {
    fg = widget_->labelcolor();
    if (!widget_->active_r()) fg = fl_inactive(fg);
    bg = widget_->color();
  }
  const unsigned rgb[4] = {rgb_of(fg), rgb_of(warning()), rgb_of(error()),
                           rgb_of(success())};
  if (!std::equal(rgb, rgb + 4, made_for_)) {
    css_ = symbolic_stylesheet(rgb[0], rgb[1], rgb[2], rgb[3]);
    std::copy(rgb, rgb + 4, made_for_);
  }
  css = css_;
  return true;
}

Fl_Icon_Theme::Fl_Icon_Theme(const char *name)
    : name_(name ? std::string(name) : environment_theme()),
      follows_(name == nullptr), seen_(Fl_Desktop::changes()) {}

Fl_Icon_Theme::~Fl_Icon_Theme() = default;

std::string Fl_Icon_Theme::environment_theme() {
  return Fl_Desktop::icon_theme();
}

void Fl_Icon_Theme::follow_() const {
  if (!follows_ || !Fl_Desktop::following() || Fl_Desktop::changes() == seen_)
    return;
  seen_ = Fl_Desktop::changes();
  std::string now = Fl_Desktop::icon_theme();
  if (now != name_) {
    name_ = std::move(now);
    set_.reset();
  }
}

const char *Fl_Icon_Theme::name() const {
  follow_();
  return name_.c_str();
}

const Theme_Set &Fl_Icon_Theme::set_for_lookup_() const {
  follow_();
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
  return get_(name, size, scale, nullptr);
}

Fl_Image *Fl_Icon_Theme::get(const char *name, int size,
                             const Fl_Widget *w) const {
  return get_(name, size, 1, w);
}

Fl_Image *Fl_Icon_Theme::get_(const char *name, int size, int scale,
                              const Fl_Widget *w) const {
  if (name == nullptr || size <= 0 || scale <= 0 || size > 65536 || scale > 64)
    return nullptr;
  const Icon_File f = set_for_lookup_().find(name, size, scale);
  if (f.path.empty()) return nullptr;
  const int px = size * scale;
  const Fl_Color bg = w ? w->color() : bgcolor_;
  switch (f.format) {
  case Icon_Format::svg:
    if (is_symbolic_name(f.name))
      return new Fl_Symbolic_Icon(f.path.c_str(), px, px, bg, *this, load_, w);
    return new Fl_SVG_Image(f.path.c_str(), px, px, bg, load_);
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

}  // namespace vantrel
