//
// vantrel-render: parses and renders SVG documents for the isolated images
// of one program, inside a sandbox, one request at a time.
//
//   vantrel-render --memory-limit=BYTES
//
// The library starts it with its end of a SOCK_SEQPACKET socket pair as
// descriptor 3 (see isolation/protocol.H), nothing else open, and an
// environment holding only what fontconfig, gdk-pixbuf and the locale
// read. It ends when the library closes the socket, when the program's
// thread that started it ends (the kernel kills it), and whenever librsvg
// crashes, which is what it is for. It exits with status 3 when it cannot
// confine what it reads (see sandbox.H).
//

#include "run.H"

int main(int argc, char **argv) {
  return vantrel::run_helper(argc, argv, nullptr);
}
