//
// vantrel-render: loading, before the sandbox closes, what rendering later
// needs from outside the documents. Internal to the helper.
//

#ifndef vantrel_render_warm_up_H
#define vantrel_render_warm_up_H

namespace vantrel {

/// Reads the font configuration and loads every image loader librsvg may
/// call on, by rendering a small document with text and by opening a
/// loader of each format. Afterwards rendering reads no files but fonts.
void warm_up();

}  // namespace vantrel

#endif
