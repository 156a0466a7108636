//
// vantrel-render: loading, before the sandbox closes, what rendering later
// needs from outside the documents. Internal to the helper.
//

#ifndef vantrel_render_warm_up_H
#define vantrel_render_warm_up_H

namespace vantrel {

/// Reads fontconfig's configuration and loads every image loader librsvg
/// may call on, by opening a loader of each format. Starts no thread, so
/// it can run before the sandbox's first step.
void load_before_threads();

/// Renders a small document with text, so that pango sets up its font
/// map, which may start threads that stay. Afterwards rendering reads no
/// files but fonts.
void warm_up();

}  // namespace vantrel

#endif
