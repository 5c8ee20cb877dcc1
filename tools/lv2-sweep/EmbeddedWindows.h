#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/*  What X shows of a plug-in's own editor inside a window of the host's.

    A plug-in's editor makes its X windows through an X connection of its own, inside a window the host
    gives it, so its windows are told apart from the host's by the client that made them (the client's
    part of a window's id). Only X is asked, through a connection of this module's own: what is found is
    what a person sees, whatever the host's components believe their sizes to be. */
namespace EmbeddedWindows
{
struct Shown
{
    unsigned long window = 0;
    juce::Rectangle<int> bounds;  ///< the whole window, in the top window's coordinates
    juce::Rectangle<int> visible; ///< the part of it that its ancestors up to the top window leave in view
};

/** The outermost viewable windows below `top` that another X client made than the one that made `top`,
    from the bottom of the stacking order to the top. Empty without a display. */
std::vector<Shown> findForeign (unsigned long top);

/** The part of a window that X shows now, its children's contents included, in the window's size;
    an invalid image without a display or for a window that is not viewable. */
juce::Image capture (unsigned long window);
} // namespace EmbeddedWindows
