// Any benchmark that makes a processor or a view may be the first to open the X display, and the
// framework keeps what it learned of the window manager's atoms from then on. The atoms are made to
// exist once for the whole program, before the first benchmark runs, and kept until it ends (a bare
// X server forgets them when its last client goes).

#include "WindowManagerAtoms.h"

namespace
{
const tessel::test::WindowManagerAtoms atoms;
} // namespace
