//
// What a skin sets in FLTK beyond its box types: the grey ramp FLTK draws
// its own parts in, the colour its menus highlight with, the basic colours
// of a dark skin, the tooltip's and fl_message()'s icon colours, the box
// types of FLTK's schemes, and the background under a window's own box.
// Internal to the library.
//

#ifndef vantrel_skin_fltk_look_H
#define vantrel_skin_fltk_look_H

#include "skin/markup.H"

#include <FL/Enumerations.H>

#include <utility>
#include <vector>

namespace vantrel {

/// The box types of FLTK's schemes (plastic, gtk+, gleam) and the element
/// of a skin that draws each in place of FLTK's own drawing: the scheme's
/// version of up-box is drawn by `up-box`, and so on.
std::vector<std::pair<Fl_Boxtype, const char *>> scheme_box_aliases();

/// Sets, from the root attributes of a skin's drawing, what FLTK draws in
/// code: `data-ramp="#bottom #top"` (FLTK's grey ramp, FL_GRAY_RAMP to
/// FL_GRAY_RAMP + 23, runs from bottom through the background to top),
/// `data-tooltip="#background #text"`, `data-map-basic-colors="true"`
/// (basic_color_map()); the ramp's top becomes the selection colour when
/// FLTK's menus would otherwise highlight with it (see the guide); the
/// icon of fl_message() takes the field and selection colours. Call after
/// Fl::background() and the other colours are set; the colour map is saved
/// and restored by the caller, the rest by restore_fltk_look().
void apply_fltk_look(const Attributes &root);

/// Puts back the tooltip's and fl_message()'s icon colours as they were
/// before apply_fltk_look(). Does nothing when it was not called.
void restore_fltk_look();

/// The colour a dark skin gives one of FLTK's basic colours \p rgb
/// (0xRRGGBB00): its luminance turned over, so that black becomes \p fg,
/// white becomes \p bg2, and what was far apart stays far apart (in
/// contrast ratio, raised to a power below one); hue and saturation kept.
/// A colour at least 3.4:1 against white (one a light program writes text
/// in) ends at least 4.5:1 against both \p bg2 and \p bg.
unsigned basic_color_map(unsigned rgb, unsigned fg, unsigned bg2, unsigned bg);

/// WCAG 2's relative luminance of 0xRRGGBB00.
double relative_luminance(unsigned rgb);

/// WCAG 2's contrast ratio of two colours 0xRRGGBB00 (1 to 21).
double contrast_ratio(unsigned a, unsigned b);

/// Called before a skin's box of \p type is drawn at x, y, w, h: when it is
/// the own box of the window being drawn, paints the window's parent's
/// colour (the background for a top-level window) under it, so that the
/// corners a rounded box leaves transparent show no stale pixels.
void fill_under_window_box(int type, int x, int y, int w, int h);

/// Called before a skin's box of \p type is drawn at x, y, w, h: when
/// FLTK redraws a widget alone (the window being drawn is not wholly
/// damaged) and that box is the widget's own, paints the colour behind it
/// (of its nearest ancestor that paints, when that is a flat box), so that
/// the box's translucent edges are not drawn over themselves once more at
/// every redraw.
void fill_under_widget_box(int type, int x, int y, int w, int h);

/// Called before a skin's raised box of \p type is drawn at x, w: a bar
/// (a menu bar, a tool bar: an up box no taller than \p bar_height) that
/// spans the whole width of the window being drawn reaches \p corner units
/// past both of the window's edges, so that its rounded ends fall outside
/// the window and it meets the window's edges square.
void reach_window_edges(int type, int &x, int y, int &w, int h, int corner,
                        int bar_height = 40);

/// The colour a skin draws a box of \p type, w x h, asked for in \p c: a
/// nice slider's groove (FLTK draws it as a thin sunken box 4 units
/// across, in FL_FOREGROUND_COLOR or FL_INACTIVE_COLOR) in the grey between
/// the background and the text colour nearest the background that stands
/// out from it at 3:1 (rather than a line of text colour); \p c for every
/// other box.
Fl_Color groove_color(int type, int w, int h, Fl_Color c);

}  // namespace vantrel

#endif  // vantrel_skin_fltk_look_H
