#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Layout
{
/** The largest square centred in an area: the longer side loses half the difference (integer
    division) at each end, so for an odd difference it stays one pixel longer that way. */
inline juce::Rectangle<int> centredSquare (juce::Rectangle<int> area)
{
    const auto w = juce::jmax (0, area.getWidth());
    const auto h = juce::jmax (0, area.getHeight());

    if (w > h)
    {
        const auto d = (w - h) / 2;
        return { area.getX() + d, area.getY(), w - 2 * d, h };
    }

    const auto d = (h - w) / 2;
    return { area.getX(), area.getY() + d, w, h - 2 * d };
}
} // namespace Layout

namespace Layout
{
/** The frame of the tap and click views: the square, the left column (type selector, ring badge at its
    foot), the top row (name or parameter, delete), the bottom row of small controls placed from the
    right, and the middle area. */
struct Frame
{
    juce::Rectangle<int> square, rest; // rest: the square less the left column
    int bottomTop = 0, controlSize = 0;
    juce::Rectangle<int> middle;
    int nextRight = 0, leftEdge = 0;

    /** The next bottom-row slot from the right, (slot x, row top + 4, slot width - 4, control size). */
    juce::Rectangle<int> nextSlot()
    {
        const auto width = juce::jmax (0, juce::jmin (controlSize + 4, nextRight - leftEdge));
        nextRight -= width;
        return { nextRight, bottomTop + 4, juce::jmax (0, width - 4), juce::jmax (0, controlSize) };
    }
};

inline Frame frameLayout (juce::Rectangle<int> bounds, juce::Component& typeSelector, juce::Component& badge,
                          juce::Component& nameLabel, juce::Component& parameterSelector, juce::Component& deleteButton)
{
    Frame f;
    f.square = centredSquare (bounds);
    const auto& s = f.square;

    const auto c = juce::jmin (30, s.getWidth());
    typeSelector.setBounds (s.getX(), s.getY(), c, s.getHeight());
    const auto badgeHeight = juce::jmin (30, s.getHeight());
    badge.setBounds (s.getX(), s.getBottom() - badgeHeight, c, badgeHeight);
    f.rest = s.withTrimmedLeft (c);
    const auto& r = f.rest;

    const auto t = juce::jmin (30, s.getHeight());
    const auto nameWidth = r.getWidth() - 8 > 30 ? r.getWidth() - 38 : 0;
    nameLabel.setBounds (r.getX() + 4, r.getY() + 4, juce::jmax (0, nameWidth), juce::jmax (0, t - 8));
    parameterSelector.setBounds (nameLabel.getBounds());
    const auto d = juce::jmin (30, r.getWidth());
    deleteButton.setBounds (r.getRight() - d + 6, r.getY() + 6, juce::jmax (0, d - 12), juce::jmax (0, t - 12));

    const auto b = juce::jmin (30, s.getHeight() - t);
    f.bottomTop = s.getBottom() - b;
    f.controlSize = b - 8;
    f.leftEdge = r.getX() + 8;
    f.nextRight = f.leftEdge + juce::jmax (0, r.getWidth() - 12);

    f.middle = { r.getX(), s.getY() + t, juce::jmax (0, r.getWidth() - 30), juce::jmax (0, f.bottomTop - (s.getY() + t)) };
    return f;
}
} // namespace Layout
